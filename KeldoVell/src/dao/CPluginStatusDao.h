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
// The catalogue comes from the maker's upgrade service, over HTTPS only: a
// seed document names file lists (the tab table, the manager's icons, the
// five built-in plug-ins) and plug-in lists, which a refresh merges with
// the local list. Every file fetched from it passes the same checks as a
// package before it is used. The store also completes an applied update,
// keeps the tab table's flags, and writes and restores the desktop's icons
// for the cloud backup.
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
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/PluginStoreThread.h"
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

    // --- the plug-in manager's page fragments (its thread) ---
    // The texts of the fragments are the shell's of this record.
    GlobalFun& GetGlobal() const { return m_global; }
    // The navigation and the list of the display list's plug-ins of the
    // edition type (empty: all) and the tab (empty: all), in display-list
    // order, the tips first when no plug-in is highlighted; both empty when
    // no plug-in passes. False, with the outputs untouched, when the display
    // list is empty.
    bool BuildPluginPage(const std::string& type, const std::string& tabId, const std::string& highlightId,
                         StdString& navHtml, StdString& listHtml);
    // The list of the plug-ins of the edition whose name holds text (GBK,
    // as the window's search box gives it).
    void SearchPlugins(const std::string& type, const std::string& text, StdString& listHtml);
    // The notices at a position of the list area (x and y may be negative).
    StdString BuildRefreshingFragment(int x, int y) const;
    StdString BuildRefreshFailFragment(int x, int y) const;
    // The first-use tip with the plug-in's button tooltip.
    StdString BuildTipsFragment(const PluginItem& item) const;
    // The first-use tip's flag from userdata/pluginmanager_guide_config.xml
    // (no file: shown).
    void LoadGuideConfig();
    // The tip is closed: off for this run, and for good when the file is
    // not there yet (an existing file stays as it is).
    void DisableGuide();
    bool IsShowTips() const { return m_bShowTips; }
    // The program folder's userdata/.
    std::string GetUserDataDir() const { return m_strExeDir + "userdata/"; }
    std::string GetGuideConfigPath() const { return GetUserDataDir() + "pluginmanager_guide_config.xml"; }

    // --- the catalogue refresh (from the maker's upgrade service, HTTPS only) ---
    // The seed address and the local software version of
    // appearance/upgrade.xml (failures logged, the earlier values kept).
    void ReadUpgradeFile();
    // The refresh on its own thread; false while one runs, when the last
    // one's thread has not ended, or when no thread can be made.
    bool StartRefresh();
    // After the login: ReadUpgradeFile, StartRefresh, and KeldoHS asked to
    // send the main window 2238 once per refresh period.
    void RefreshAfterLogin();
    // The refresh itself: the catalogue rebuilt from the seed, its file
    // lists and plug-in lists, merged with the local list. False only
    // without a seed address.
    bool GetPluginData();
    // A direct download of the engine into text: 0, or 3 on any failure
    // (an address that is not https: included).
    int DownloadText(const std::string& url, std::string& text);
    // The tab table or the icon set of a file list's entry, fetched through
    // the package module and installed once its size, MD5 and signature
    // check; true when it was installed.
    bool DownloadItemTable(const CatalogueFileEntry& entry);
    bool DownloadPluginManagerIcon(const CatalogueFileEntry& entry);

    // --- upgrade completion and the tab table's flags ---
    // CompleteUpgradePlugins on a thread of its own (message 6030).
    void StartCompleteUpgrade();
    // After an applied update: a refresh, the removed plug-ins unloaded,
    // the listed tabs shown, the handed-over packages installed.
    void CompleteUpgradePlugins();
    void CheckItemtablesUpgrade();
    void UnloadRemovedPlugins();
    // The tabs of userdata/itemtable.xml and the hidden ones.
    void LoadHiddenTabs() { LoadItemTable(); }
    // itemtable.xml rewritten whole: the tabs of the map shown (remind
    // "true" where its flag is), one tab shown, one tab's remind mark.
    void ShowTabs(const std::map<std::string, bool>& tabs);
    void ShowTab(const std::string& tabId);
    void SetTabRemind(const std::string& tabId, bool on);
    void ClearTabRemindIfUnused(const std::string& tabId);
    // The user's bhide, remind and bchecked carried over from
    // itemtable_bak.xml into a new itemtable.xml, then the backup deleted.
    void MergeItemTableBackup();
    // The root's version of an XML file; empty when anything is missing.
    static std::string GetFileVersion(const std::string& path);
    bool IsItemTableOutdated(const std::string& version) const;
    bool IsIconSetOutdated(const std::string& version) const;
    // The ids of the common items of the tabs' data files.
    void LoadCommonItemIds();
    // On the first refresh only: a common item the local list lacks is
    // added (hide false, "added") and put into the local list.
    void AutoAddCommonItem(PluginInfo& info);

    // --- the five built-in plug-ins ("com.tavrel.keldo." ...) ---
    enum BuiltIn { kBuiltInDesktop, kBuiltInFeature, kBuiltInXpdf, kBuiltInMsgData, kBuiltInMassData, kBuiltInCount };
    static const char* BuiltInId(BuiltIn which);
    // The version of the plug-in folder under plugins/ whose
    // PlugInConfig.xml has the id; empty when none is installed.
    std::string GetInstalledVersion(const std::string& id) const;
    // What the desktop and the feature lack against the listed versions,
    // from one look at plugins/.
    struct RunningPartNeeds {
        bool desktopInstall = false;
        bool desktopUpgrade = false;
        bool featureInstall = false;
    };
    RunningPartNeeds ReadRunningPartNeeds() const;
    bool DesktopNeedsInstall() const;
    bool DesktopNeedsUpgrade() const;
    bool FeatureNeedsInstall() const;
    // Whether the item waits for the next start, which installs what a
    // running part lacks: the desktop (for an item of its tab) or its
    // upgrade, and, withFeature, the feature.
    bool TakenAtNextStart(const PluginInfo& info, bool withFeature) const;
    bool XpdfNeedsDownload() const;
    bool MsgDataNeedsDownload() const;
    bool MassDataNeedsDownload() const;
    void DownloadKeldoDeskTop() { StartBuiltInDownload(kBuiltInDesktop); }
    void DownloadFeature() { StartBuiltInDownload(kBuiltInFeature); }
    void DownloadXpdf() { StartBuiltInDownload(kBuiltInXpdf); }
    void DownloadMsgData() { StartBuiltInDownload(kBuiltInMsgData); }
    void DownloadKeldoMassData() { StartBuiltInDownload(kBuiltInMassData); }
    bool IsBuiltInDownloading(BuiltIn which) const { return m_builtIns[which].downloading; }
    bool IsBuiltInDownloaded(BuiltIn which) const { return m_builtIns[which].downloaded; }
    // The staged xpdf/ tree copied into the plug-in folder; the old
    // version's configuration and xpdf_bak/ go after the copy succeeded.
    bool ReplaceXpdf(const std::string& pluginFolder, const std::string& stagedFolder);

    // --- the desktop's icons in the cloud backup ---
    static constexpr uint64_t kDesktopBackupIcons = 2425;   // DESKTOP_COPYDATA_BACKUP_ICONS
    static constexpr uint64_t kDesktopRestoreIcons = 2426;  // DESKTOP_COPYDATA_RESTORE_ICONS
    static constexpr uint32_t kMsgRefreshState = 1225;      // to the plug-in manager window: 1 started, 0 ended
    // userdata/clouddeskiconsync.xml written, completed by the desktop and
    // by the local list; 1579 to the main window (wParam 0 written, 1
    // failed, 3 refused while an update is pending; lParam the number the
    // cloud backup manager hands the file's path over under, 0 with 3).
    void BackupDesktopIcons();
    bool NotifyDeskToBakupIcon(const std::string& path);
    bool MergeAddedIconToBakupFile(const std::string& path);
    // The plug-ins a downloaded icon file names added again, the file handed
    // to the desktop, 1580 once their tasks have settled (wParam 1 done, 2
    // done with a restart to come, 8 or 16 a newer software needed, 32
    // failed).
    void RevertDesktopIcons(const std::string& path);
    void StartCheckRevertStatus();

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
    // program folder's disk; false on any failure, logged with the texts
    // (an archive that does not open; a refused entry or a bound passed).
    bool UnzipPackage(const std::string& file, const std::string& folder,
                      const char* openFailText = "CPluginStatusDao: cannot open new version file",
                      const char* unzipFailText = "CPluginStatusDao: unzip new version file throw error");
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
    // The folders directly under a folder (names in listing order, links
    // left out).
    static std::vector<std::string> SubFolderNames(const std::string& folder);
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
    // A catalogue item for the record: the object this id had in an
    // earlier catalogue when it is free (a reader may still hold it: the
    // objects live as long as the store), else a new one.
    PluginItem* MakeCatalogueItem(const PluginInfo& info);
    // Waits up to ms; false once the store stops.
    bool PauseUnlessStopping(int ms);
    // Sets the stop flag; no thread of the store's own starts afterwards.
    void StopStartingThreads();
    // Waits for one of the store's threads at shut-down: 500 ms, then, with
    // name, between the two Warning lines until it has ended.
    void JoinStoreThread(PluginStoreThread& thread, const char* name);

    // --- the refresh ---
    // Marks a refresh as running unless one is; false when one is.
    bool BeginRefresh();
    void RefreshThread();
    // The tab is one the user hid.
    bool IsHiddenTab(const std::string& tabId) const;
    // A downloaded document parsed within the bounds; false (logged with
    // the refresh's parse text) when it is not XML or passes a bound.
    static bool ParseServiceDocument(TiXmlDocument& doc, const std::string& text, const std::string& url);
    void ProcessFileLists(const std::vector<std::string>& urls);
    void MergePackage(const TiXmlElement* package, bool noKnownIds);
    void AddToCatalogue(PluginInfo info, bool noKnownIds);
    void MergeLocalState(PluginInfo& record, PluginInfo local);
    // A file of the upgrade service through the package module on the
    // calling thread (3 retries, a look every 500 ms). The engine's task is
    // left for the caller (DeleteServiceTask) once it saved the file.
    struct ServiceDownload {
        enum Result { kSaved, kFailed, kLost, kStopped, kRefused };
        Result result = kRefused;
        uint64_t taskId = 0;
        std::string file;       // the saved file (kSaved)
        std::string errorText;  // the engine's (kFailed)
    };
    ServiceDownload DownloadServiceFile(const std::string& url);
    void DeleteServiceTask(const ServiceDownload& download, bool keepFile);
    // The saved file's size, MD5 and signature against the entry (a file
    // whose content is wrong is deleted).
    bool CheckServiceFile(const std::string& file, const CatalogueFileEntry& entry);
    // The tab table rewritten whole when it exists and loads; change gets
    // its root and answers whether to save.
    void RewriteItemTable(const std::function<bool(TiXmlElement* root)>& change);
    std::string ItemTablePath() const { return m_strExeDir + "userdata/itemtable.xml"; }

    // --- built-in plug-ins ---
    // The version the seed's file list gives the id; false when it gives none.
    bool ListedVersion(const std::string& id, std::string* version) const;
    // The id and version of the PlugInConfig.xml of each folder under
    // plugins/ (an id in two folders: the first in listing order), read in
    // one look.
    using InstalledVersions = std::map<std::string, std::string>;
    InstalledVersions ReadInstalledVersions() const;
    // Listed, and the plug-in whose version decides (the message plug-in
    // for the message data, else its own) not installed or older.
    bool ListedAndNewer(BuiltIn which, const InstalledVersions& installed) const;
    void DecideBuiltInDownloads();
    void StartBuiltInDownload(BuiltIn which);
    void BuiltInDownloadThread(BuiltIn which, CatalogueFileEntry entry);
    bool StageBuiltIn(BuiltIn which, const std::string& file);

    // --- upgrade completion ---
    void CompleteDesktopPackage(const std::string& package);
    void CompleteLibraryPackage(const std::string& package, const std::vector<std::string>& names);
    // The names that are plain folder names under plugins/ (others logged).
    std::vector<std::string> PlainPluginNames(const std::vector<std::string>& names) const;

    // --- desktop icons ---
    void RevertThread();
    int CheckRevertFile(const std::string& path);
    int RevertElementResult(const TiXmlElement* element);
    int PrepareRevertPlugin(PluginItem* item, const PluginInfo& info);
    void CheckRevertStatusThread(std::shared_ptr<std::atomic<bool>> stop);
    // Under m_threadLock: an earlier restore's check ends (at its next
    // look) and is joined; nothing once the store stops, whose release
    // joins it.
    void StopCheckRevertStatusLocked();
    void PostRevertResult(uint64_t result);

    GlobalFun& m_global;
    const std::string m_strExeDir;

    // Guards every list and map below (never held while a message is sent).
    mutable std::recursive_mutex m_listLock;
    std::vector<PluginItem*> m_vecDisplayList;
    std::map<std::string, PluginItem*> m_mapCatalogue;
    // Owns every catalogue item made, by id: a refresh clears the lists,
    // never an item a window or a thread of the store may still read.
    std::map<std::string, std::vector<PluginItem*>> m_mapItemPool;
    std::set<PluginItem*> m_setItemsInCatalogue;
    // Local entries the catalogue deleted, kept for the same reason.
    std::vector<PluginItem*> m_vecRetiredLocal;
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
    std::set<std::string> m_setRevertWaitingIds;
    std::string m_strRevertFilePath;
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
    std::atomic<bool> m_bFirstRefresh{true};
    std::atomic<bool> m_bShowTips{true};
    // One refresh at a time, whichever thread runs it.
    std::mutex m_refreshRunLock;
    std::mutex m_threadLock;  // starts of the store's own threads
    PluginStoreThread m_refreshThread;
    PluginStoreThread m_completeUpgradeThread;
    PluginStoreThread m_hRevertDesktopiconHandle;
    PluginStoreThread m_hThreadCheckRevertStatus;
    std::shared_ptr<std::atomic<bool>> m_checkRevertStop;
    std::mutex m_stopWaitLock;
    std::condition_variable m_stopWait;

    // The built-in plug-ins: the seed list's entry (under the lists lock),
    // the download's flags and thread (started under the threads lock).
    struct BuiltInState {
        CatalogueFileEntry entry;
        std::atomic<bool> downloading{false};
        std::atomic<bool> downloaded{false};
        PluginStoreThread thread;
    };
    BuiltInState m_builtIns[kBuiltInCount];
    // The last decision: the large desktop or the feature library was needed.
    std::atomic<bool> m_bLargeDesktopNeeded{false};
    std::atomic<bool> m_bFeatureNeeded{false};
    std::atomic<bool> m_bClearStagingOnce{true};
    // The large desktop goes with the next restart (set by the restart-bound
    // unpacking, read by the hand-over).
    std::atomic<bool> m_bLargeDesktopNextStart{false};
    const std::string m_strUpgradeFilePath;
    std::string m_strSeedUrl;  // under the lists lock
    std::string m_strLocalListPath;
    // The shell's copy of the plug-in manager files (the tabs' data files),
    // read by the first refresh.
    InitPluginManager m_pluginManagerFiles;

    // Tests: runs on the worker before each task (a hook that holds it).
    std::function<void(const PluginTask&)> m_taskHook;
};
