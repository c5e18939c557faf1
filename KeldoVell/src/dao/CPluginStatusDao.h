// The shell's one plug-in status store: the plug-ins the user has added
// (userdata/pluginmanager.xml), the catalogue of the last refresh, the
// children of library packages, the tab table (userdata/itemtable.xml), and
// the queue of add, delete and upgrade tasks with their downloads. Two
// threads of the store do the work: the check thread follows the
// downloads of the download engine (module "pluginmanager"), the task
// worker installs. A package is installed only after its size, its MD5
// and its detached signature (plat::VerifySignedFile, the installation's
// key) are checked, and unpacks through ZipFile inside its own folder.
//
// The store tells the other parts of the system what changed: KeldoHS
// (/pluginManager.cgi), the desktop launcher (WM_COPYDATA 13003, 2037), the
// main dialog (4128, 4038) and the plug-in manager window (WM_COPYDATA
// 1225 for each task state). At shut-down (Release) the packages that wait
// for a restart are handed to the upgrade programs through
// appearance/upgrade.xml.
//
// Locks, always taken in this order when nested: the processing lock (one
// for the process: a whole task, each download's result, the clearing of
// the catalogue), then the restart-bound lock, the queue lock, the download
// lock, the lists lock (the maps and lists below), each item's own lock.
// No notification is sent while a lock other than the processing lock is
// held; the receivers of the worker's synchronous messages must not wait
// for the processing lock.
//
// Paths are narrow system text with "/" separators; the program folder ends
// with "/".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeldoVell/src/dto/PluginInfo.h"
#include "KeldoVell/src/dto/PluginItem.h"
#include "platform/MessageEndpoint.h"
#include "platform/PeriodicTimer.h"
#include "platform/Semaphore.h"
#include "utils/InitPluginManager.h"
#include "utils/core/StdString.h"
#include "utils/task/HThread.h"

class GlobalFun;
class TiXmlDocument;
class TiXmlElement;

class CPluginStatusDao {
public:
    // The messages and records the store sends.
    static constexpr uint32_t kMsgConfigPlugin = 4128;       // to the main window: wParam 0 loaded, 1 unloaded
    static constexpr uint32_t kMsgRestartShell = 4038;       // to the main window
    static constexpr uint32_t kMsgDesktopDrawNew = 2037;     // WM_DESKTOP_DRAW_NEW, to the desktop
    static constexpr uint64_t kDesktopPluginStatus = 13003;  // DESKTOP_COPYDATA_PLUGIN_STATUS
    static constexpr const char16_t* kDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
    static constexpr const char16_t* kLargeDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";
    static constexpr const char16_t* kDesktopTitle = u"Keldo Vell Desktop";
    static constexpr int kCheckPeriodMs = 500;
    static constexpr int kThreadEndWaitMs = 500;
    static constexpr int kDownloadRetries = 3;

    // The store of the running shell (over GlobalFun::GetInstance()),
    // created on first use, destroyed at process exit.
    static CPluginStatusDao* GetInstance();
    // A store over another program record (tests make their own).
    explicit CPluginStatusDao(GlobalFun& global);
    ~CPluginStatusDao();
    CPluginStatusDao(const CPluginStatusDao&) = delete;
    CPluginStatusDao& operator=(const CPluginStatusDao&) = delete;

    // --- life ---
    // Once, from the main dialog's initialisation: keeps the main window,
    // loads the local list, the known ids and the tab table, takes the
    // download engine the process holds and registers the modules
    // "pluginmanager" and "packagedownload", starts the check timer and the
    // two threads. False when the plug-in module was not registered or a
    // thread did not start; the store is used all the same.
    bool Init(plat::WindowHandle mainWindow);
    // Shut-down (from the main dialog's exit paths; a second call does
    // nothing): stops the threads (500 ms each, then a cooperative stop
    // between the two Warning lines), cancels every download, hands the
    // packages waiting for a restart over, and saves the local list.
    void Release();

    // --- the local list and its files ---
    // userdata/pluginmanager.xml, with the entries of
    // userdata/pluginmanager_bak.xml taken over (the main file's record wins
    // for an id in both; the backup is deleted and the merged list saved).
    void LoadFile();
    // The local list to the path (empty: the local list's), replaced
    // atomically, its folder made first.
    bool SaveFile(const std::string& path = std::string());
    // "true" or "false" of the local entry's hide, else of the local library
    // whose children hold the id, else empty; empty for any other
    // attribute.
    std::string GetHideValue(const std::string& id, const std::string& attribute);
    bool IsPluginHidden(const std::string& id);
    // The tabs of userdata/itemtable.xml and the hidden ones.
    void LoadItemTable();
    std::vector<std::string> GetHiddenTabIds() const;
    std::vector<ItemTab> GetItemTabs() const;
    bool IsRefreshing() const { return m_bRefreshing; }
    // The plug-in manager window: its handle for the item notifications,
    // and the owner of the prompts.
    void SetNotifyWindow(plat::WindowHandle window) { m_hNotifyWnd = window; }
    void SetPluginManagerWindow(plat::WindowHandle window) { m_hPluginManagerWnd = window; }
    plat::WindowHandle GetMainWindow() const { return m_hMainWnd; }

    // --- tasks ---
    // The manager's button: "noadd" adds, "upgreade" upgrades, "" and
    // "doingtask" do nothing (false), any other text deletes.
    bool OperatePlugin(const std::string& statusText, const std::string& id, bool restartBound);
    // False when the id is not in the catalogue; else the download starts
    // or the task is queued.
    bool DoTask(const std::string& id, int type, bool restartBound);
    // The id's queued task or download; always true.
    bool CancelTask(const std::string& id);
    // Every download cancelled and deleted, the queue emptied.
    void CancelAllTasks();
    // Not a library, and a local entry of the same package waits for a
    // restart.
    bool IsRestartPending(const PluginInfo& info);
    void CompleteRestartBoundPlugins();
    std::string GetDownloadDir() const;
    // The desktop deleted a plug-in (2237): the entries of the id become
    // "noadd" and the list is saved.
    void UpdateAfterTask(const std::string& id, bool deleted, const std::string& md5,
                         const std::string& path = std::string(), bool needdownload = false);
    void UpdateAfterTask(const StdString& id, int deleted, const StdString& md5);

    // --- notifications ---
    // action 0 "load", 1 "unload": /pluginManager.cgi to KeldoHS; true when
    // it was sent and a reply with a body came.
    bool RefreshHSData(const std::string& pluginName, int action, const std::string& online, const std::string& type);
    plat::WindowHandle FindDesktopWindow() const;
    void NotifyDesktopItem(const PluginInfo& info, uint64_t wParam, const std::string& path);
    void NotifyDesktopLibraryPlugin(const std::string& pluginName, uint64_t wParam, const std::string& itemtabid);
    void PostDesktopRedrawNew();

    // --- update status file and hand-over ---
    void SetUpdatePending();
    bool NoUpdatePending();
    void HandOverOldVersions();
    void ClearStagingFolders();
    void EndUpgradeProgram();

    // --- operations of the plug-in manager window (its thread) ---
    void OperateFromWindow(const std::string& id);
    void DeleteAll();
    // The first display-list item of the id; null when none.
    PluginItem* FindItem(const std::string& id);
    bool HasItems();
    bool IsSoftwareUpToDate();
    void AddRestartBound(const std::string& id);
    void RemoveRestartBound(const std::string& id);
    void MarkNewVisibleItem() { m_bNewVisibleItem = true; }
    void SaveKnownIds();
    void LoadKnownIds();

    // --- the catalogue refresh and its neighbours (not built yet: nothing
    // is downloaded or refreshed; the built-in downloads are never needed) ---
    void StartRefresh() {}
    void StartCompleteUpgrade() {}
    void WriteDesktopIconFile() {}
    void RestoreDesktopIcons(const std::string&) {}
    bool DesktopNeedsInstall() const { return m_bDesktopNeedsInstall; }
    bool DesktopNeedsUpgrade() const { return m_bDesktopNeedsUpgrade; }
    bool FeatureNeedsInstall() const { return m_bFeatureNeedsInstall; }
    void ShowTab(const std::string&) {}
    void SetTabRemind(const std::string&, bool) {}
    void ClearTabRemindIfUnused(const std::string&) {}

private:
    friend struct PluginStoreTestEntry;

    // --- the task engine ---
    void ThreadCheckStatus();
    void ThreadDoTask();
    void StartDownload(const PluginInfo& info);
    // Starts the download of the package's first plug-in whose own one
    // waited for another that ended without the file.
    void StartWaitingDownload(const std::string& md5);
    void OnDownloadFinished(const std::string& id, const std::string& savedFileName);
    void ProcessTask(const PluginTask& task);
    // The downloaded file's size, MD5 and signature against the record; a
    // file whose content is wrong is deleted, one of another size kept
    // (logged). True when all three check.
    bool CheckPackage(const std::string& file, const PluginInfo& info);
    // Unpacks the package into the folder within the free space of the
    // program folder's disk; false (logged) on any failure.
    bool UnzipPackage(const std::string& file, const std::string& folder);
    std::string InstallSystemItem(const std::string& unpackFolder, PluginItem* item, PluginInfo& info);
    bool AddLibrary(const std::string& unpackFolder, const std::string& itemtabid, PluginItem* item,
                    const PluginInfo& info, bool fromPackage);
    bool UpgradeLibrary(const std::string& unpackFolder, const std::string& itemtabid, PluginItem* item,
                        const PluginInfo& info);
    bool InstallLibraryPlugin(const std::string& packageRoot, const std::string& name);
    void UnloadLibraryPlugins(const std::vector<std::string>& names, const std::string& itemtabid);
    void UnzipPluginToOldVersion(const std::string& packageFile, PluginItem* item, PluginInfo& info);
    void DeferWithoutDownload(PluginItem* item, const PluginInfo& info);
    void MarkRestartRequired(const std::string& id);
    // The folders of a library package (the one top folder's sub-folders);
    // false when there is not exactly one top folder.
    bool ListPackagePlugins(const std::string& unpackFolder, std::string& packageRoot, std::vector<std::string>& names);
    // The names are plain folder names that stay under plugins/; a refused
    // one is logged, the unpack folder removed and the task failed (state 5).
    bool CheckPluginNames(const std::vector<std::string>& names, PluginItem* item, const std::string& unpackFolder);
    // plugins/<name>/ under the program folder, confined; empty when refused.
    std::string PluginFolder(const std::string& name) const;
    void FailTask(PluginItem* item, const char16_t* textKey);
    void LoadLibraryPlugin(const std::string& name, const std::string& itemtabid,
                           const std::vector<LibraryPluginEntry>& children);
    void SendConfigPluginMessage(uint64_t wParam, const std::string& pluginName);
    std::string MakeUnpackFolder();
    bool IsRestartBoundId(const std::string& id);

    // --- the lists ---
    PluginItem* CatalogueItem(const std::string& id);
    PluginItem* LocalItem(const std::string& id);
    // The catalogue items of a package (same md5), in catalogue order.
    std::vector<PluginItem*> CatalogueItemsOfPackage(const std::string& md5);
    std::vector<PluginItem*> DisplayItemsOfPackage(const std::string& md5);
    // The local entry of the id: the given record copied in, replacing the
    // record of an entry that exists.
    PluginItem* PutLocal(const PluginInfo& info);
    bool GetLocalLibrary(const std::string& id, std::vector<LibraryPluginEntry>& children);
    void ReadListElements(TiXmlElement* root);
    bool IsStopping() const { return m_bStop; }
    // The global processing lock.
    static std::recursive_mutex& ProcessingLock();
    void ClearCatalogue();
    std::string Text(const char16_t* key) const;
    void WaitForThread(HThread::Handle& thread, const char* name);
    // The store's files: byte-order mark, the printer's lines with four
    // blanks a level and CR LF, replaced whole (the folder made first).
    // root: the new document's root element "root".
    static TiXmlElement* NewStoreDocument(TiXmlDocument& doc);
    // The root of a store file, null (logged: missing, not loading, no
    // root) otherwise.
    static TiXmlElement* LoadStoreDocument(TiXmlDocument& doc, const std::string& path);
    // Ends a task with state 5 and the text, logs, removes the unpack
    // folder; false.
    bool FailAndClean(PluginItem* item, const char16_t* textKey, int level, const char* logText,
                      const std::string& unpackFolder);
    static bool WriteStoreDocument(const std::string& path, TiXmlDocument& doc);
    void ClearLists();

    GlobalFun& m_global;
    const std::string m_strExeDir;

    // Guards every list and map below (never held while a message is sent).
    mutable std::recursive_mutex m_listLock;
    std::vector<PluginItem*> m_vecDisplayList;  // owns the catalogue items
    std::map<std::string, PluginItem*> m_mapCatalogue;
    std::map<std::string, PluginItem*> m_mapLocal;  // owns its items
    std::map<std::string, std::vector<LibraryPluginEntry>> m_mapLocalLibraries;
    std::map<std::string, std::vector<LibraryPluginEntry>> m_mapCatalogueLibraries;
    std::map<std::string, std::string> m_mapVersions;
    std::set<std::string> m_setKnownIds;
    std::vector<PluginItem*> m_vecNewItems;
    std::vector<ItemTab> m_vecItemTabs;
    std::vector<std::string> m_vecHiddenTabIds;
    std::vector<std::string> m_vecAutoAddIds;
    std::set<std::string> m_setHiddenTabPluginsToUnload;
    std::string m_strServerSoftwareVersion;
    std::string m_strLocalSoftwareVersion;

    std::atomic<plat::WindowHandle> m_hMainWnd{0};
    std::atomic<plat::WindowHandle> m_hNotifyWnd{0};
    std::atomic<plat::WindowHandle> m_hPluginManagerWnd{0};

    HThread::Handle m_checkThreadHandle;
    HThread::Handle m_doTaskThreadHandle;
    plat::Semaphore m_taskSemaphore{0, plat::Semaphore::kMaxCount};
    plat::Semaphore m_checkSemaphore{0, plat::Semaphore::kMaxCount};
    plat::PeriodicTimer m_checkTimer;

    std::recursive_mutex m_queueLock;
    std::vector<PluginTask> m_vecTaskQueue;
    std::recursive_mutex m_downloadLock;
    std::map<std::string, uint64_t> m_mapDownloads;
    // The third lock: the restart-bound sets.
    std::recursive_mutex m_restartLock;
    std::set<std::string> m_setRestartBoundPackages;
    std::set<std::string> m_setRestartBoundPlugins;

    int m_nPluginModuleId = -1;
    int m_nPackageModuleId = -1;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bReleased{false};
    std::atomic<bool> m_bInitialised{false};
    std::atomic<bool> m_bRefreshing{false};
    std::atomic<bool> m_bNewVisibleItem{false};
    bool m_bFirstRefresh = true;
    // The built-in plug-ins' needs, which the catalogue refresh finds
    // (none until then).
    std::atomic<bool> m_bDesktopNeedsInstall{false};
    std::atomic<bool> m_bDesktopNeedsUpgrade{false};
    std::atomic<bool> m_bFeatureNeedsInstall{false};
    // The large desktop goes with the next restart (set by the restart-bound
    // unpacking, read by the hand-over).
    std::atomic<bool> m_bLargeDesktopNextStart{false};
    std::string m_strUpgradeFilePath;
    std::string m_strSeedUrl;
    std::string m_strLocalListPath;

    // Tests: runs on the worker before each task (a hook that holds it).
    std::function<void(const PluginTask&)> m_taskHook;
};
