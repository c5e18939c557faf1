// The test-only entry of the plug-in status store: what the catalogue
// refresh (not built yet) and the shut-down give the store, put in by the
// tests, and the store's inner state read back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/CPluginStatusDao.h"

struct PluginStoreTestEntry {
    // A catalogue item at the end of the display list (as a refresh puts
    // it there); its children, for a library, in the catalogue's and the
    // local library map.
    static PluginItem* AddCatalogueItem(CPluginStatusDao& store, const PluginInfo& info,
                                        const std::vector<LibraryPluginEntry>& children = {}) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        PluginItem* item = new PluginItem(info, &store.m_hNotifyWnd);
        store.m_vecDisplayList.push_back(item);
        store.m_mapCatalogue[info.id] = item;
        if (info.islibrary) {
            store.m_mapCatalogueLibraries[info.id] = children;
            store.m_mapLocalLibraries[info.id] = children;
        }
        return item;
    }
    // The local list replaced by these records.
    static void SetLocalEntries(CPluginStatusDao& store, const std::vector<PluginInfo>& entries) {
        std::lock_guard<std::recursive_mutex> g(store.m_listLock);
        for (auto& entry : store.m_mapLocal) delete entry.second;
        store.m_mapLocal.clear();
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
        store.m_taskHook = std::move(hook);
    }
    static std::optional<PluginInfo> Local(CPluginStatusDao& store, const std::string& id) {
        PluginItem* item = store.LocalItem(id);
        if (!item) return std::nullopt;
        return item->GetInfo();
    }
    static std::vector<LibraryPluginEntry> LocalChildren(CPluginStatusDao& store, const std::string& id) {
        std::vector<LibraryPluginEntry> children;
        store.GetLocalLibrary(id, children);
        return children;
    }
    static std::vector<PluginTask> Queue(CPluginStatusDao& store) {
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
    // What the refresh would find of the built-in plug-ins.
    static void SetBuiltInNeeds(CPluginStatusDao& store, bool desktopInstall, bool desktopUpgrade, bool feature) {
        store.m_bDesktopNeedsInstall = desktopInstall;
        store.m_bDesktopNeedsUpgrade = desktopUpgrade;
        store.m_bFeatureNeedsInstall = feature;
    }
    static void ProcessTask(CPluginStatusDao& store, const PluginTask& task) { store.ProcessTask(task); }
};
