// The test-only entry of the plug-in status store: what a catalogue
// refresh and the shut-down give the store, put in by the tests without the
// upgrade service, and the store's inner state read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "KeldoVell/src/dao/CPluginStatusDao.h"

// Holds no state of its own; each function works on the store passed in. Those touching the
// store's lists directly take m_listLock, and the queue and download readers take the lock of what
// they read. Readers hand back copies, so a test can compare them after the lock is gone while the
// store's threads go on.
struct PluginStoreTestEntry {
    // A catalogue item at the end of the display list (as a refresh puts
    // it there); its children, for a library, in the catalogue's and the
    // local library map.
    static PluginItem* AddCatalogueItem(CPluginStatusDao& store, const PluginInfo& info,
                                        const std::vector<LibraryPluginEntry>& children = {}) {
        // Held over the whole insertion, so no other holder of the lock finds the item in the
        // display list but not yet in the catalogue map. The mutex is recursive, so the store's
        // own functions may take it again on this thread.
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        PluginItem* item = store.MakeCatalogueItem(info);
        store.m_vecDisplayList.push_back(item);
        // The list and the map share one pointer. Adding an id twice would append a second list
        // entry while the map moves on to the newer item, so tests should use distinct ids.
        store.m_mapCatalogue[info.id] = item;
        // Children passed with a record that is not a library are ignored.
        if (info.islibrary) {
            store.m_mapCatalogueLibraries[info.id] = children;
            store.m_mapLocalLibraries[info.id] = children;
        }
        return item;
    }
    // The local list replaced by these records.
    static void SetLocalEntries(CPluginStatusDao& store, const std::vector<PluginInfo>& entries) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        // The map owns its items, so they are deleted before it is cleared. A pointer to a local
        // item fetched before this call is dangling afterwards.
        for (auto& entry : store.m_mapLocal) delete entry.second;
        store.m_mapLocal.clear();
        // The item is given the address of the store's window handle, not its present value, so
        // the store has to outlive the item. The ids in entries must differ, as the map holds one
        // pointer per id.
        for (const PluginInfo& info : entries) store.m_mapLocal[info.id] = new PluginItem(info, &store.m_hNotifyWnd);
    }
    static std::vector<std::string> LocalIds(CPluginStatusDao& store) {
        std::vector<std::string> ids;
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        for (const auto& entry : store.m_mapLocal) ids.push_back(entry.first);
        return ids;
    }
    static void SetSoftwareVersions(CPluginStatusDao& store, const std::string& server, const std::string& local) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        store.m_strServerSoftwareVersion = server;
        store.m_strLocalSoftwareVersion = local;
    }
    static void SetMainWindow(CPluginStatusDao& store, plat::WindowHandle window) { store.m_hMainWnd = window; }
    // Runs on the worker before each task.
    static void SetTaskHook(CPluginStatusDao& store, std::function<void(const PluginTask&)> hook) {
        // No lock is taken, so set the hook while the worker is not running tasks; assigning a
        // std::function that another thread is calling is a data race.
        store.m_taskHook = std::move(hook);
    }
    // Gives nullopt for an id without a local item, otherwise a copy of its record. The item is
    // read after LocalItem has returned, so SetLocalEntries, which deletes items, must not run at
    // the same time.
    static std::optional<PluginInfo> Local(CPluginStatusDao& store, const std::string& id) {
        PluginItem* item = store.LocalItem(id);
        if (!item) return std::nullopt;
        return item->GetInfo();
    }
    static std::vector<LibraryPluginEntry> LocalChildren(CPluginStatusDao& store, const std::string& id) {
        std::vector<LibraryPluginEntry> children;
        // Whether the id was found is not passed on; the caller sees just the children that were
        // filled in.
        store.GetLocalLibrary(id, children);
        return children;
    }
    static std::vector<PluginTask> Queue(CPluginStatusDao& store) {
        // The copy is a snapshot: with the worker running, the real queue may have changed by the
        // time the caller looks at it.
        std::lock_guard<std::recursive_mutex> g(store.m_queueLock);
        return store.m_vecTaskQueue;
    }
    static std::vector<std::string> Downloads(CPluginStatusDao& store) {
        std::vector<std::string> ids;
        std::lock_guard<std::recursive_mutex> g(store.m_downloadLock);
        for (const auto& entry : store.m_mapDownloads) ids.push_back(entry.first);
        return ids;
    }
    static bool IsRestartBound(CPluginStatusDao& store, const std::string& id) { return store.IsRestartBoundId(id); }
    static std::set<std::string> KnownIds(CPluginStatusDao& store) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        return store.m_setKnownIds;
    }
    static void SetLargeDesktopNextStart(CPluginStatusDao& store, bool next) { store.m_bLargeDesktopNextStart = next; }
    // What a refresh finds of the built-in plug-ins: the large desktop
    // listed and not installed, listed and older than the listing, the
    // feature library listed and not installed.
    static void SetBuiltInNeeds(CPluginStatusDao& store, bool desktopInstall, bool desktopUpgrade, bool feature) {
        const std::string desktop = CPluginStatusDao::BuiltInId(CPluginStatusDao::kBuiltInDesktop);
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        // Both listings are dropped first, so each call sets the needs afresh instead of adding to
        // those of an earlier call. With all three flags false, neither plug-in is listed.
        store.m_mapVersions.erase(desktop);
        store.m_mapVersions.erase(CPluginStatusDao::BuiltInId(CPluginStatusDao::kBuiltInFeature));
        const std::string config = store.m_strExeDir + "plugins/keldodesktop/PlugInConfig.xml";
        // Removing the folder makes the large desktop count as not installed, unless the upgrade
        // branch below writes its configuration again.
        std::filesystem::remove_all(store.m_strExeDir + "plugins/keldodesktop");
        // The listing offers 2.0 and the configuration written below says 1.0, which makes an
        // upgrade. If both desktop flags are true, the upgrade wins, because the configuration
        // file then exists.
        if (desktopInstall || desktopUpgrade) store.m_mapVersions[desktop] = "2.0";
        if (desktopUpgrade) {
            std::filesystem::create_directories(store.m_strExeDir + "plugins/keldodesktop");
            // The temporary stream is closed at the end of this statement, so the file is complete
            // on disk before the function returns.
            std::ofstream(config) << "<plugin id=\"" << desktop << "\" version=\"1.0\"/>";
        }
        // The feature library's folder is not touched here, so "not installed" holds as long as
        // the test has not put one there.
        if (feature) store.m_mapVersions[CPluginStatusDao::BuiltInId(CPluginStatusDao::kBuiltInFeature)] = "1.0";
    }
    // The version a refresh's file list gives an id.
    static void SetListedVersion(CPluginStatusDao& store, const std::string& id, const std::string& version) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        store.m_mapVersions[id] = version;
    }
    static std::vector<std::string> DisplayIds(CPluginStatusDao& store) {
        std::vector<std::string> ids;
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        for (PluginItem* item : store.m_vecDisplayList) ids.push_back(item->GetId());
        return ids;
    }
    static std::optional<PluginInfo> Catalogue(CPluginStatusDao& store, const std::string& id) {
        PluginItem* item = store.CatalogueItem(id);
        if (!item) return std::nullopt;
        return item->GetInfo();
    }
    static std::set<std::string> HiddenTabPluginsToUnload(CPluginStatusDao& store) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        return store.m_setHiddenTabPluginsToUnload;
    }
    static std::map<std::string, std::vector<LibraryPluginEntry>> LocalLibraries(CPluginStatusDao& store) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        return store.m_mapLocalLibraries;
    }
    static void SetAutoAddIds(CPluginStatusDao& store, const std::vector<std::string>& ids) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        store.m_vecAutoAddIds = ids;
    }
    static void SetFirstRefresh(CPluginStatusDao& store, bool first) { store.m_bFirstRefresh = first; }
    static void SetHiddenTabs(CPluginStatusDao& store, const std::vector<std::string>& tabs) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        store.m_vecHiddenTabIds = tabs;
    }
    static void SetKnownIds(CPluginStatusDao& store, const std::set<std::string>& ids) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        store.m_setKnownIds = ids;
    }
    // The merge of one plug-in list's package element into the catalogue.
    static void MergePackage(CPluginStatusDao& store, const TiXmlElement* package) {
        // The flag is read in a scope of its own, so the list lock is released before the merge
        // starts and the merge can take its locks in its own order. It is true when the store
        // knows no ids yet.
        bool noKnownIds = false;
        {
            std::lock_guard<std::recursive_mutex> g(store.m_listLock);
            noKnownIds = store.m_setKnownIds.empty();
        }
        store.MergePackage(package, noKnownIds);
    }
    static bool NewVisibleItem(CPluginStatusDao& store) { return store.m_bNewVisibleItem; }
    static void SetPackageModule(CPluginStatusDao& store, int module) { store.m_nPackageModuleId = module; }
    // Runs the task on the calling thread, past the queue, so its effects can be checked as soon
    // as the call returns.
    static void ProcessTask(CPluginStatusDao& store, const PluginTask& task) { store.ProcessTask(task); }
};
