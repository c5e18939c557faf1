// Services of other modules that the start-up sequence calls and that are
// not built yet. Each stand-in logs what it skips and answers "nothing
// there"; the module that builds the real service replaces its stand-in
// here with an include of its own header.
#pragma once

#include <cstddef>
#include <string>

#include "utils/core/StdString.h"

class TaskListDao;

// Download engine binding.
class DownloadServer {
public:
    static DownloadServer* GetInstance();
    bool Init();
    void HSDestroyDownload();
    // The account and proxy settings to the engine, once.
    void RefreshUserData();
};

// Account and download library bindings.
namespace DownloadUtils {
bool Init();
}

// Usage statistics.
#include "ameliorate/dao/AmeliorateManage.h"

// Search core configuration and the search page tables.
class SearchConfigParser {
public:
    static SearchConfigParser* GetInstance();
    bool Init(const std::string& path);
};

class SearchFieldConfig {
public:
    static SearchFieldConfig* GetInstance();
    bool Load(const std::string& path);
};

class SearchWordsManage {
public:
    static SearchWordsManage* GetInstance();
    bool Load();
};

// Collections.
class CollectionFileList {
public:
    static CollectionFileList* GetInstance();
    bool Load();
};

// Search highlighting marks.
void InitHighlighterTags();

// Library service and package reader.
class LibService {
public:
    static void InitLib();
    static void RunIndexJobs();
    static bool SaveBin();
    // The text the shell turns into a package import.
    static StdString LoadAssoLibFromKpgi(const std::string& startFile);
};

class LibDao {
public:
    static void Reset();
};

// Library tree properties: entries of libraries no longer installed.
class LibTreeProperty {
public:
    template <class LibraryMap>
    static void RemoveStaleDtoProperties(const LibraryMap& libraries) {
        RemoveStaleDtoPropertiesOf(libraries.size());
    }

private:
    static void RemoveStaleDtoPropertiesOf(size_t libraryCount);
};

// Notes and bookmarks database.
class DataBaseManage {
public:
    bool Open(const std::string& path);
    bool Close();
};

// Upgrade service, its tray watcher and the download module.
class UpgradeService {
public:
    static void Init();
    // The once-per-process online work after a login.
    static void RefreshOnline();
};

class UpgradeTray {
public:
    static UpgradeTray* GetInstance();
    static void Start();
    static void Stop();
    void PostTrayState(int state);
};

struct DownloadConfig {
    bool m_bPostTrayState = false;  // post the tray state at start-up
    int m_nTrayState = 0;
};

class DownloadState {
public:
    static DownloadState* GetInstance();
    DownloadConfig GetDownloadConfig();
    void SetAutoUpdateSoft(bool on);
    bool IsAutoUpdateSoft();
    // Loads the download settings the first time.
    void LoadUserConfig();

private:
    bool m_bAutoUpdateSoft = false;
};

// The unfinished download tasks handed to KeldoWisp again after a login.
class DownloadLibFileList {
public:
    static void LoadLastTaskFromFile();
};

// The user's cloud backups.
class CloudMessageDao {
public:
    static CloudMessageDao* GetInstance();
    void RefreshBackupCount();
};

// The account library binding.
class UserUtils {
public:
    // The current account user (GBK); empty without the account library.
    static std::string GetCurUserName();
};

// The User-Agent of the online-service client.
class HConnectServer {
public:
    // The values the refresh-data page stores for every later agent text.
    static void SetUserAgentValues(const std::string& osType, const std::string& browserType,
                                   const std::string& software, const std::string& language);
    static std::string GetUserAgent(const std::string& clientTag);
};

class DownloadDAO {
public:
    static DownloadDAO* GetInstance();
    void CheckUpgradeOnStart();
    void ClearUpgradePatchMapResult();
};

// The task list that hands download tasks to KeldoWisp.
class KeldoWispDlTaskManager {
public:
    static TaskListDao* GetTaskList();
};

// Navigation checksum jobs.
class NaviMD5Task {
public:
    static TaskListDao* GetTaskList();
    static void AddAllLibs(TaskListDao* taskList);
};

// 24-hour CGI refresher.
class RereshCGI24HourDao {
public:
    static RereshCGI24HourDao* GetInstance();
    void Configure();
    void Stop();
};

// Text extraction of virtual folders: the running FolderTextTool child.
class ExtractTextDao {
public:
    // Ends the child when one runs.
    static void StopFolderTextTool();
};

// Library comparison.
class CmpLibraryService {
public:
    static void StopCompare();
    // The comparison library's module; null when it was never loaded.
    static void* GetComparePluginHandle();
};

class CmpTaskThreadList {
public:
    static void StopAll();
};

// Virtual-folder watcher.
class VtlFldrService {
public:
    static void StopWatcher();
};

// Advertisement refresh.
class OpenAdDao {
public:
    static OpenAdDao* GetInstance();
    void StopRefreshThread();
};

// Running Office-to-HTML conversions.
class OfficeConvertTaskMap {
public:
    static OfficeConvertTaskMap* GetInstance();
    void TerminateAll();
};
