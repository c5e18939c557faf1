#include "Init/LaterServices.h"

#include <mutex>

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/TaskListDao.h"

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

bool DownloadUtils::Init() {
    LOG_INFO("download library not available");
    return false;
}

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
bool SearchWordsManage::Load() {
    return false;
}

CollectionFileList* CollectionFileList::GetInstance() {
    static CollectionFileList instance;
    return &instance;
}
bool CollectionFileList::Load() {
    return false;
}

void InitHighlighterTags() {
    LOG_INFO("search highlighting not available");
}

void LibService::InitLib() {
    LOG_INFO("library service not available: no libraries are loaded");
}
void LibService::RunIndexJobs() {}
bool LibService::SaveBin() {
    // Nothing was loaded, so there is nothing to save.
    return true;
}
StdString LibService::LoadAssoLibFromKpgi(const std::string& startFile) {
    StdString path = SysToWide(startFile);
    if (path.EndsWithIgnoreCase(StdString(u".kpgi"))) return StdString(u"file=") + UrlEncode(path);
    LOG_INFO("library addition not available: package [%s] not added", startFile.c_str());
    return StdString();
}

void LibDao::Reset() {}

void LibTreeProperty::RemoveStaleDtoPropertiesOf(size_t) {}

bool DataBaseManage::Open(const std::string& path) {
    LOG_INFO("notes database not available: [%s] not opened", path.c_str());
    return false;
}
bool DataBaseManage::Close() {
    return true;
}

void UpgradeService::Init() {
    LOG_INFO("upgrade service not available");
}
void UpgradeService::RefreshOnline() {
    LOG_INFO("upgrade service not available: no online check");
}

UpgradeTray* UpgradeTray::GetInstance() {
    static UpgradeTray instance;
    return &instance;
}
void UpgradeTray::Start() {}
void UpgradeTray::Stop() {}
void UpgradeTray::PostTrayState(int) {}

DownloadState* DownloadState::GetInstance() {
    static DownloadState instance;
    return &instance;
}
DownloadConfig DownloadState::GetDownloadConfig() {
    return DownloadConfig();
}
void DownloadState::SetAutoUpdateSoft(bool on) {
    m_bAutoUpdateSoft = on;
}
bool DownloadState::IsAutoUpdateSoft() {
    return m_bAutoUpdateSoft;
}
void DownloadState::LoadUserConfig() {}

void DownloadLibFileList::LoadLastTaskFromFile() {
    LOG_INFO("LoadLastTaskFromFile: no download tasks");
}

CloudMessageDao* CloudMessageDao::GetInstance() {
    static CloudMessageDao instance;
    return &instance;
}
void CloudMessageDao::RefreshBackupCount() {}

std::string UserUtils::GetCurUserName() {
    return std::string();
}

namespace {
std::mutex g_agentLock;
std::string g_agentOs, g_agentBrowser, g_agentSoftware, g_agentLanguage;
}  // namespace

void HConnectServer::SetUserAgentValues(const std::string& osType, const std::string& browserType,
                                        const std::string& software, const std::string& language) {
    std::lock_guard<std::mutex> g(g_agentLock);
    g_agentOs = osType;
    g_agentBrowser = browserType;
    g_agentSoftware = software;
    g_agentLanguage = language;
}

std::string HConnectServer::GetUserAgent(const std::string& clientTag) {
    std::lock_guard<std::mutex> g(g_agentLock);
    return "Mozilla/4.0 (" + g_agentSoftware + "; " + clientTag + "; " + g_agentLanguage + "; (" + g_agentOs + "; " +
           g_agentBrowser + "))";
}

DownloadDAO* DownloadDAO::GetInstance() {
    static DownloadDAO instance;
    return &instance;
}
void DownloadDAO::CheckUpgradeOnStart() {}
void DownloadDAO::ClearUpgradePatchMapResult() {}

TaskListDao* KeldoWispDlTaskManager::GetTaskList() {
    static TaskListDao list;
    return &list;
}

TaskListDao* NaviMD5Task::GetTaskList() {
    static TaskListDao list;
    return &list;
}
void NaviMD5Task::AddAllLibs(TaskListDao*) {}

RereshCGI24HourDao* RereshCGI24HourDao::GetInstance() {
    static RereshCGI24HourDao instance;
    return &instance;
}
void RereshCGI24HourDao::Configure() {
    LOG_INFO("24-hour refresher not available");
}
void RereshCGI24HourDao::Stop() {}

void ExtractTextDao::StopFolderTextTool() {}

void CmpLibraryService::StopCompare() {}
void* CmpLibraryService::GetComparePluginHandle() {
    return nullptr;
}
void CmpTaskThreadList::StopAll() {}

void VtlFldrService::StopWatcher() {}

OpenAdDao* OpenAdDao::GetInstance() {
    static OpenAdDao instance;
    return &instance;
}
void OpenAdDao::StopRefreshThread() {}

OfficeConvertTaskMap* OfficeConvertTaskMap::GetInstance() {
    static OfficeConvertTaskMap instance;
    return &instance;
}
void OfficeConvertTaskMap::TerminateAll() {}
