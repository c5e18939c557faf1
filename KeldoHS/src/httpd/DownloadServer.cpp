#include "httpd/DownloadServer.h"

#include "utils/core/Log.h"

DownloadServer* DownloadServer::GetInstance() {
    static DownloadServer instance;
    return &instance;
}
bool DownloadServer::Init() {
    LOG_INFO("download engine not available, downloads are off");
    return false;
}
void DownloadServer::HSDestroyDownload() {}
void DownloadServer::RefreshUserData() {}
