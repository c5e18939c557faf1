// The one configuration object of the server: home folder, config.xml
// values, routing and MIME maps, plug-ins, the shell window, and the small
// state values several subsystems share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "Init/SysParam.h"
#include "httpd/RoutingEntry.h"
#include "platform/Module.h"
#include "utils/core/HLock.h"
#include "utils/Singleton.h"
#include "utils/core/StdString.h"

// A loaded module held for calls into it: the module is not freed while
// the reference lives (unloading waits for it).
class LoadedModuleRef {
public:
    const plat::Module* Get() const { return m_module; }
    const plat::Module* operator->() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }

private:
    friend class Config;
    std::shared_lock<std::shared_mutex> m_lock;
    const plat::Module* m_module = nullptr;
};

struct AutoLoginEntry {
    StdString m_strHost;  // lower-cased
    StdString m_strLoginType;
    int m_nPriority = 0;
};

class Config {
public:
    static Config* GetInstance();

    void SetRootPath(const std::string& path) { m_strRootPath = path; }
    std::string GetRootPath() const { return m_strRootPath; }
    // The root path with a "/" at its end, to put relative paths after.
    std::string GetRootFolder() const;
    void SetParentHwnd(uint32_t hwnd) { m_hParentHwnd = hwnd; }
    uint32_t GetParentHwnd() const { return m_hParentHwnd; }
    void SetStartFile(const std::string& file) { m_strStartFile = file; }
    std::string GetStartFile() const { return m_strStartFile; }

    void Init();
    SysParam& GetSysParam() { return m_sysParam; }
    std::string GetConfigFilePath() const { return m_strConfigFilePath; }
    std::string GetLibPathFilePath() const { return m_strLibPathFilePath; }

    // The flag and its copy in config.xml, changed together: two requests
    // at once leave the file saying what the flag says.
    void SetIsNewPage(bool v);
    void SetIsNeedTip(bool v);
    void SetOldConfigPath(const std::string& v);
    bool IsNewPage() { return m_sysParam.IsNewPage(); }
    bool IsNeedTip() { return m_sysParam.IsNeedTip(); }
    std::string GetOldConfigPath() { return m_sysParam.GetOldConfigPath(); }

    // Library folders.
    std::string GetLibraryDefaultPath();
    // The next GetLibraryDefaultPath reads appearance/LibPath.xml again.
    void ForgetLibraryDefaultPath();
    std::string GetLibraryDefaultPathForTask();
    std::string ReadLibraryDefaultPath();
    std::string GetNonKpgDocPath();
    // Tests: the folder of downloaded non-package documents, in place of the
    // registry's.
    void SetNonKpgDocPath(const std::string& path);
    // Reads mimetype.ini of the root folder (Init does it at start).
    void LoadMimeTypes();

    // Index markers.
    static bool IndexLockExists(const std::string& folder);
    static void CreateIndexLock(const std::string& folder);
    static void RemoveIndexLock(const std::string& folder);

    // The global server lock.
    void Lock() { m_globalLock.Lock(); }
    void Unlock() { m_globalLock.Unlock(); }
    bool TryLockFor(int milliseconds);

    bool IsIndexing();
    void SetIndexing(bool v);
    // From the server's start until the start-up index work has ended and
    // the searchers the first search reads are open: the start-up is over
    // for whoever asks only then.
    bool IsStartUpIndexing();
    void SetOpeningSearchers(bool v);
    int GetInitIndexCount();
    void AddInitIndexCount(int n);
    int GetInitIndexTotal();
    void SetInitIndexTotal(int n);
    int GetInitIndexLeft();
    void SetInitIndexLeft(int n);
    bool IsIndexStopRequested();
    void SetIndexStopRequested(bool v);
    bool IsIndexInitDone();
    void SetIndexInitDone(bool v);
    // Raised (ScopedCounter) while index work runs: a merge, the index jobs,
    // an index folder's deletion; the progress page reads above 1 as busy.
    std::atomic<int32_t>* GetIndexWorkCounter() { return &m_nIndexWorkCount; }
    bool IsLibLoading();
    void SetLibLoading(bool v);
    bool IsLibReloading() const { return m_bLibReloading; }
    void SetLibReloading(bool v) { m_bLibReloading = v; }
    // Sets the reloading flag when it was clear: of two reloads asked for
    // at one moment only one gets true.
    bool TryBeginLibReload() {
        bool expected = false;
        return m_bLibReloading.compare_exchange_strong(expected, true);
    }
    bool IsUserDataRefreshed() const { return m_bUserDataRefreshed; }
    void SetUserDataRefreshed() { m_bUserDataRefreshed = true; }
    // The advertisement switch: on at start, set by the shell ("1" on).
    bool GetAdSwitch() const { return m_bOpenAd; }
    void SetAdSwitch(const StdString& text) { m_bOpenAd = text == u"1"; }
    std::string GetVellSource() const { return m_strVellSource; }

    // Routing.
    void LoadServletIni();
    bool IsServletPath(const StdString& path) const;
    bool IsPluginServletPath(const StdString& path) const;
    // The mark of the route that serves the path (the built-in one first);
    // false for a path no servlet serves.
    bool ChangesState(const StdString& path) const;
    // Whether the route that serves the path answers a package's own bytes
    // (servlet.ini's "packagebytes"); false for a path no servlet serves.
    bool ServesPackageBytes(const StdString& path) const;
    StdString GetServletClass(const StdString& path);
    StdString GetPluginServletClass(const StdString& path);
    StdString GetMimeType(const StdString& ext) const;
    // Adds or removes plug-in routes (under the plug-in map's own lock). A
    // route remembers the library that added it; a removal that names a
    // library leaves another library's route alone.
    bool AddPluginRoute(const RoutingEntry& entry, const StdString& owner = StdString());
    void RemovePluginRoute(const StdString& path, const StdString& owner = StdString());

    // Plug-ins: the loader thread and the waits on it.
    std::vector<StdString> ScanPlugins();
    void StartPluginLoader();
    void PluginLoaderThread();
    bool IsPluginLoaderDone() const { return m_bPluginLoaderDone; }
    void SetPluginLoaderDone();
    bool WaitPluginLoader();
    void JoinPluginLoader();
    std::vector<StdString> GetPluginLibraries() const { return m_vtPluginLibraries; }
    // Loads one library (path under the home folder; "X.dll" is the file
    // "libX.so" in the same folder) and registers its servlets.
    void LoadPlugin(const StdString& path);
    // On request from the shell, under the plug-in lock; folder is a plug-in
    // folder name under plugins/.
    bool LoadPluginByName(const std::string& folder);
    bool UnloadPlugin(const std::string& folder);
    // At server stop: every loaded library is told and freed.
    void UnloadPlugins();
    // A loaded library by its file name ("feature.dll"); null when not
    // loaded.
    const plat::Module* GetLoadedModule(const StdString& name);
    // The module by its file name, kept loaded while the reference lives.
    LoadedModuleRef AcquireLoadedModule(const StdString& name);
    // A name that may stand for a folder or file under plugins/: letters,
    // digits, "_", "-" and ".", but not "." or ".." alone.
    static bool IsPluginFileName(const std::string& name);

    // The login form type of the first auto-login entry (by priority) whose
    // host is the address's host name or a domain above it; empty for none
    // and for an address that is not absolute.
    StdString GetAutoLoginType(const StdString& url) const;
    // The address lower-cased, URL-decoded while it holds no "://" (at most
    // three times), then from behind "://" up to the first "/".
    static StdString ExtractHost(const StdString& url);
    // Of that, the host name alone: no user information, port, or anything
    // from "?", "#" or a backslash on; empty when the address never holds "://".
    static StdString ExtractHostName(const StdString& url);

    // Start-up steps (public for tests).
    void WriteDefaultLibTree();
    void WriteDefaultLibPath();
    static bool ZipOldLog(const std::string& path);
    void LoadVellSourceFile();
    void LoadAutoLoginConfig();
    const std::vector<AutoLoginEntry>& GetAutoLoginList() const { return m_vtAutoLogin; }

    // Puts the object back to its state before Init (tests only).
    void ResetForTest();

private:
    Config() = default;
    ~Config();
    friend class Singleton<Config>;
    static bool FindEntry(const std::map<StdString, RoutingEntry>& map, const StdString& path, RoutingEntry* out);
    // The mark of the route that serves the path, the built-in one first;
    // false for a path no servlet serves.
    bool RouteMark(const StdString& path, bool RoutingEntry::*mark) const;
    static StdString HostPartOf(const StdString& url, bool* absolute);
    StdString ResolveClass(const RoutingEntry& entry);
    // The library folder cache, filled on first use with the fallback when
    // LibPath.xml names none.
    std::string CachedLibraryDefaultPath(const std::string& fallback);

    std::string m_strRootPath;
    std::atomic<bool> m_bPluginLoaderDone{false};
    std::string m_strConfigFilePath;
    std::string m_strLibPathFilePath;
    SysParam m_sysParam;
    std::thread m_pluginLoaderThread;
    std::map<StdString, StdString> m_mapMimeType;
    std::map<StdString, RoutingEntry> m_mapServlet;
    std::map<StdString, RoutingEntry> m_mapPluginServlet;
    mutable std::shared_mutex m_pluginMapLock;
    std::vector<AutoLoginEntry> m_vtAutoLogin;
    uint32_t m_hParentHwnd = 0;
    bool m_bIndexing = false;
    bool m_bOpeningSearchers = false;
    std::atomic<bool> m_bLibLoading{false};
    int m_nInitIndexCount = 0;
    std::atomic<int32_t> m_nIndexWorkCount{0};
    bool m_bIndexStopRequested = false;
    std::string m_strLibraryDefaultPath;
    int m_nInitIndexLeft = 0;
    bool m_bIndexInitDone = false;
    int m_nInitIndexTotal = 0;
    std::atomic<bool> m_bUserDataRefreshed{false};
    std::vector<StdString> m_vtPluginLibraries;
    std::map<StdString, plat::Module> m_mapLoadedModule;
    // Libraries loaded under a file name another one holds already: they
    // serve their servlets, but unloading by name reaches only the first, so
    // they stay to the end of the process. Under m_moduleLock.
    std::list<plat::Module> m_lstOverlaidModules;
    std::mutex m_moduleLock;                               // the loaded modules
    std::shared_mutex m_moduleUseLock;                     // shared: a call into a module; exclusive: freeing one
    std::map<StdString, StdString> m_mapPluginRouteOwner;  // under m_pluginMapLock
    std::atomic<bool> m_bPluginLoaderStop{false};
    std::string m_strStartFile;
    std::atomic<bool> m_bOpenAd{true};
    std::string m_strVellSource;
    std::atomic<bool> m_bLibReloading{false};
    std::string m_strNonKpgDocPath;

    HLock m_globalLock;
    HLock m_indexLock;
    HLock m_libLoadingLock;
    HLock m_pathLock;    // the library folder and non-package folder caches
    HLock m_pluginLock;  // loading and unloading plug-ins, one at a time
    std::mutex m_pageFlagLock;  // SetIsNewPage, SetIsNeedTip
    std::mutex m_loaderMutex;
    std::condition_variable m_loaderDone;
};
