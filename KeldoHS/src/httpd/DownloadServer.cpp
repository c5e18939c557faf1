/*
 * Binds the download engine's functions to member pointers at run time and passes task calls on to
 * them. Init has to come first, since it loads the library and has Bind look up the entries before
 * anything is forwarded; RefreshUserData can hand over the account only once the library is
 * loaded. Requests travel in fixed-size records that the engine reads and fills in place, so texts
 * are checked for length before a call. The engine's return value goes back to the caller
 * unchanged in most wrappers, and a missing entry costs only the operation that needs it.
 */
#include "httpd/DownloadServer.h"

#include <cstring>

#include "httpd/Config.h"
#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"

namespace {
const char* const kDownloadServerSource = "src/httpd/DownloadServer";
const char kLibraryName[] = "Download.dll";

// The text with its terminator into a field; false when it does not fit.
bool CopyField(char* field, size_t size, const std::string& text) {
    // The terminator needs a byte as well, hence ">=": a 40-byte field takes 39 characters and
    // refuses 40. A refused text leaves the field untouched.
    if (text.size() >= size) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace

// Never freed: the engine's workers may run while the process exits.
DownloadServer* DownloadServer::GetInstance() {
    return Singleton<DownloadServer>::GetInstance();
}

// The steps build on each other: file check, load, binding, then the engine's own start with the
// root folder. When that last step fails the library stays loaded, so IsLoaded being true does not
// mean that Init succeeded.
bool DownloadServer::Init() {
    std::string root = Config::GetInstance()->GetRootPath();
    std::string file = root + plat::Module::FileNameOf(kLibraryName);
    if (!HFile::IsFileExist(file)) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "The Download Dll is not exist![%s]", kLibraryName);
        return false;
    }
    if (!m_module.Load(root, kLibraryName,
                       [](int) { Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "The download dll load fail!"); }))
        return false;
    Bind();
    // InitDownload is the one entry whose absence fails Init; the others may be missing with only
    // a log line from Bind. The null test comes first so that a missing entry is never called.
    if (!m_funHSInitDownload || !m_funHSInitDownload(root.c_str())) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "Init Download module fail!");
        return false;
    }
    return true;
}

// Each entry's function type is taken from the member it is stored in. Nothing compares that type
// with the library's function, so a changed signature in the engine needs the matching alias in
// the header changed too.
void DownloadServer::Bind() {
    auto bind = [this](auto& entry, const char* name) {
        using Entry = std::remove_reference_t<decltype(entry)>;
        // A name that is not found leaves its member null and binding goes on, which is why the
        // wrappers test their pointer on every call.
        entry = m_module.Get<Entry>(name);
        if (!entry) Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "GetProcAddress [%s] fail!", name);
    };
    bind(m_funHSInitDownload, "InitDownload");
    bind(m_funHSSetUserConfig, "Download_SetUserConfig");
    bind(m_funHSDestroyDownload, "DestroyDownload");
    bind(m_funHSAddTask, "UrlAddTask");
    bind(m_funHSQueryTaskProgress, "UrlQueryTaskProgress");
    bind(m_funHSPauseTask, "UrlPauseTask");
    bind(m_funHSRestartTask, "UrlRestartTask");
    bind(m_funHSDelTask, "UrlDelTask");
    bind(m_funHSGetAllTask, "UrlGetAllTask");
    bind(m_funHSDirectDownload, "UrlDirectDownload");
    bind(m_funHSDeleteBuff, "Download_DeleteBuff");
}

// The lock is held to the end, so of two callers at once the second waits and then sees the flag
// set. Every early return leaves the flag clear, and a later call tries again with freshly read
// settings.
void DownloadServer::RefreshUserData() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_bUserConfigSet || !m_module.IsLoaded()) return;
    std::string root = Config::GetInstance()->GetRootPath();
    UserUtils::Init(root);
    int proxyType = UserUtils::GetProxyType();
    int proxyPort = UserUtils::GetProxyPort();
    std::string proxyUrl = UserUtils::GetProxyUrl();
    std::string proxyUser = UserUtils::GetProxyUserName();
    std::string proxyPassword = UserUtils::GetProxyPassword();
    std::string user = UserUtils::GetCurUserName();
    std::string password = UserUtils::GetPasswordByName(user);

    DownloadUserConfig config{};
    if (user.empty()) {
        Log::Write(Log::kError, kDownloadServerSource, __LINE__, "Get User name is empty!");
        return;
    }
    // Texts that are too long are refused, not cut, because a shortened name or password would be
    // a different credential.
    if (!CopyField(config.szUserName, sizeof config.szUserName, user) ||
        !CopyField(config.szPassword, sizeof config.szPassword, password)) {
        Log::Write(Log::kFatal, kDownloadServerSource, __LINE__, "user name or password is too long!");
        return;
    }
    if (!CopyField(config.szProxyUserName, sizeof config.szProxyUserName, proxyUser) ||
        !CopyField(config.szProxyPassword, sizeof config.szProxyPassword, proxyPassword)) {
        Log::Write(Log::kFatal, kDownloadServerSource, __LINE__, "proxy username or proxy password is too long!");
        return;
    }
    if (!CopyField(config.szProxyUrl, sizeof config.szProxyUrl, proxyUrl)) {
        Log::Write(Log::kFatal, kDownloadServerSource, __LINE__, "Proxy url is too long!");
        return;
    }
    config.nProxyPort = proxyPort;
    config.nProxyType = proxyType;
    if (!m_funHSSetUserConfig) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "RefreshUserData: m_funHSSetUserConfig is NULL, call Download_SetUserConfig fail");
        return;
    }
    // The engine gets the address of a local that is wiped right after the call, so the pointer is
    // good only for the length of the call.
    m_funHSSetUserConfig(&config);
    // The secrets leave this frame's copy.
    memset(&config, 0, sizeof config);
    // From here on calls return at the top, so an account or proxy changed later does not reach
    // the engine through this method.
    m_bUserConfigSet = true;
}

void DownloadServer::HSDestroyDownload() {
    if (!m_funHSDestroyDownload) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "m_funHSDestroyDownload is NULL!");
        return;
    }
    m_funHSDestroyDownload();
}

// The record starts zeroed, carries the three texts in and brings the new task's id back. On
// failure taskId keeps the caller's value.
bool DownloadServer::HSAddTask(const std::string& url, const std::string& path, const std::string& module,
                               int64_t& taskId) {
    DownloadTaskRecord record{};
    if (url.empty() || path.empty() || module.empty() || !CopyField(record.szUrl, sizeof record.szUrl, url) ||
        !CopyField(record.szLocalPath, sizeof record.szLocalPath, path) ||
        !CopyField(record.szModuleName, sizeof record.szModuleName, module))
        return false;
    if (!m_funHSAddTask) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "HSAddTask: m_funHSAddTask is NULL, call UrlAddTask fail");
        return false;
    }
    if (!m_funHSAddTask(&record)) return false;
    taskId = record.llTaskId;
    return true;
}

// The caller's own record goes to the engine by address, so what the engine writes there is
// visible to the caller.
bool DownloadServer::HSQueryTaskProgress(DownloadTaskRecord& record) {
    if (!m_funHSQueryTaskProgress) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "HSQueryTaskProgress: m_funHSQueryTaskProgress is NULL, call UrlQueryTaskProgress fail");
        return false;
    }
    return m_funHSQueryTaskProgress(&record);
}

// The task id is tested before the pointer, so a record of task 0 gets its error code even when
// the entry is missing. A missing entry returns false and leaves the code as it was.
bool DownloadServer::HSPauseTask(DownloadTaskRecord& record) {
    if (record.llTaskId == 0) {
        record.nErrorCode = 101;
        return false;
    }
    if (!m_funHSPauseTask) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "HSPauseTask: m_funHSPauseTask is NULL, call UrlPauseTask fail");
        return false;
    }
    return m_funHSPauseTask(&record);
}

// There is no test for task 0 here, nor in HSDelTask: unlike in HSPauseTask, such a record goes on
// to the engine.
bool DownloadServer::HSRestartTask(DownloadTaskRecord& record) {
    if (!m_funHSRestartTask) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "HSRestartTask: m_funHSRestartTask is NULL, call UrlRestartTask fail");
        return false;
    }
    return m_funHSRestartTask(&record);
}

bool DownloadServer::HSDelTask(DownloadTaskRecord& record) {
    if (!m_funHSDelTask) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__, "HSDelTask: m_funHSDelTask is NULL, call UrlDelTask fail");
        return false;
    }
    return m_funHSDelTask(&record);
}

// An empty module or a missing entry returns before text is touched; once the engine has been
// called, text is replaced, and is empty if the call fails.
bool DownloadServer::HSGetAllTask(const std::string& module, std::string& text) {
    if (module.empty()) return false;
    if (!m_funHSGetAllTask) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "HSGetAllTask: m_funHSGetAllTask is NULL, call UrlGetAllTask fail");
        return false;
    }
    char* list = nullptr;
    int length = 0;
    bool ok = m_funHSGetAllTask(module.c_str(), &list, &length);
    text.clear();
    if (ok && list) {
        // The list is read up to its terminator; length is only there because the entry asks for
        // it. The copy must come before the release, which ends the buffer's life.
        text = list;
        if (m_funHSDeleteBuff) m_funHSDeleteBuff(&list);
    }
    return ok;
}

// The early returns write none of the four outputs, so the caller's variables then still hold what
// they held before.
bool DownloadServer::HSGetResource(const std::string& url, const std::string& module, char** content,
                                   int* contentLength, char** header, int* headerLength) {
    DownloadTaskRecord record{};
    if (module.empty() || !CopyField(record.szModuleName, sizeof record.szModuleName, module) ||
        !CopyField(record.szUrl, sizeof record.szUrl, url))
        return false;
    if (!m_funHSDirectDownload) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "HSGetResource: m_funHSDirectDownload is NULL, call m_funHSDirectDownload fail");
        return false;
    }
    return m_funHSDirectDownload(&record, content, contentLength, header, headerLength);
}

// Buffers go back through the engine, not through free or delete, because the engine allocated
// them and may use a different heap.
void DownloadServer::HSDeleteBuff(char** buffer) {
    if (!m_funHSDeleteBuff) {
        Log::Write(Log::kWarning, kDownloadServerSource, __LINE__,
                   "HSDeleteBuff: m_funHSDeleteBuff is NULL, call Download_DeleteBuff fail");
        return;
    }
    m_funHSDeleteBuff(buffer);
}
