#include "Init/LaterServices.h"

#include "utils/Log.h"

DownloadServer* DownloadServer::GetInstance() {
    static DownloadServer instance;
    return &instance;
}
bool DownloadServer::Init() {
    LOG_INFO("download engine not available, downloads are off");
    return false;
}

bool DownloadUtils::Init() {
    LOG_INFO("download library not available");
    return false;
}

AmeliorateManage* AmeliorateManage::GetInstance() {
    static AmeliorateManage instance;
    return &instance;
}
void AmeliorateManage::ConverOldTxtToNewTxt() {}
void AmeliorateManage::BackUpTxtFileConditional() {}

SearchConfigParser* SearchConfigParser::GetInstance() {
    static SearchConfigParser instance;
    return &instance;
}
bool SearchConfigParser::Init(const std::string& path) {
    LOG_INFO("search configuration [%s] not read: search is not available", path.c_str());
    return false;
}

SearchFieldConfig* SearchFieldConfig::GetInstance() {
    static SearchFieldConfig instance;
    return &instance;
}
bool SearchFieldConfig::Load(const std::string& path) {
    LOG_INFO("search selector [%s] not read: search is not available", path.c_str());
    return false;
}

SearchWordsManage* SearchWordsManage::GetInstance() {
    static SearchWordsManage instance;
    return &instance;
}
bool SearchWordsManage::Load() { return false; }

CollectionFileList* CollectionFileList::GetInstance() {
    static CollectionFileList instance;
    return &instance;
}
bool CollectionFileList::Load() { return false; }
