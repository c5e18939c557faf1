// The loader of the plug-in libraries that add pages to the settings window
// (and other shell features): each plug-in folder plugins/<name>/ with a
// PlugInConfig.xml whose extension point "vell.dlg.configDlg.config" lists
// libraries (attribute `plugin`, a file name in the plug-in folder: "X.dll"
// is the file libX.so) that the shell loads into its own process and drives
// through InitResource, InitOutline, InitOnline and OnDlgDestroy, each
// looked up by name at every call.
//
// The loaded plug-ins are kept in one map keyed by the plug-in folder
// normalised ("/" separators, one trailing "/"). A library name that leads
// out of its plug-in folder is refused, and PlugInConfig.xml is bounded
// before it is parsed.
//
// All calls come from the shell's main thread; the map has no lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

namespace plat {
class Module;
}  // namespace plat
class CPluginStatusDao;
class GlobalFun;

// One library of a plug-in: its name as the file writes it, and the loaded
// library (null once released). Copies share the library.
struct ConfigLibrary {
    std::string name;
    std::shared_ptr<plat::Module> module;
};

// One plug-in's configuration: its libraries in file order and the root's
// attributes.
struct PluginModuleInfo {
    std::vector<ConfigLibrary> libraries;
    StdString id;
    StdString name;
    StdString version;
};

class InitPluginsDao {
public:
    static constexpr char kLogSource[] = "src/dao/InitPluginsDao.cpp";
    static constexpr char kConfigPoint[] = "vell.dlg.configDlg.config";
    static constexpr char kConfigFileName[] = "PlugInConfig.xml";

    // The shell's own, over GlobalFun's record and the plug-in status store.
    static InitPluginsDao* GetInstance();
    // One over the program record and store given (tests make their own);
    // the process's when null.
    explicit InitPluginsDao(GlobalFun* global = nullptr, CPluginStatusDao* store = nullptr);
    ~InitPluginsDao();
    InitPluginsDao(const InitPluginsDao&) = delete;
    InitPluginsDao& operator=(const InitPluginsDao&) = delete;

    // The start-up scan: every folder of <program folder>plugins/ loaded
    // (not forced), then InitResource and InitOutline of every library.
    void LoadAllPlugins();
    // folder: a plug-in folder ending in "/". Reads its PlugInConfig.xml
    // and loads its libraries; the record replaces one of the same folder.
    void LoadSinglePlugin(const std::string& folder, bool force);
    // Parses one configuration into info and loads its libraries (none
    // when a managed plug-in is hidden, unless forced); true when the root
    // has an id.
    bool ReadPluginsConfigFile(const std::string& configPath, PluginModuleInfo& info, const std::string& folder,
                               bool force);
    void InitPluginResource(const std::string& key);
    void InitPluginOutline(const std::string& key);
    void InitAllPluginResources();
    void InitAllPluginOutlines();
    // After a login.
    void InitAllPluginsOnline();
    // OnDlgDestroy of each library, the library freed, the record removed.
    void ReleaseSinglePlugin(const std::string& key);
    // Every library freed (no OnDlgDestroy); the records stay, without
    // libraries loaded.
    void ReleaseAllPlugins();
    // The loaded library of that exact name: the last plug-in in key order
    // that has one, its first such library; null when there is none.
    plat::Module* GetModuleByName(const std::string& libraryName) const;

    // The map's key of a plug-in folder.
    static std::string KeyOf(const std::string& folder);
    // A copy of the loaded-plug-in map, in key order.
    std::map<std::string, PluginModuleInfo> GetPlugins() const { return m_plugins; }
    // A copy of one record; false when the key is not in the map.
    bool GetPlugin(const std::string& key, PluginModuleInfo& info) const;

private:
    GlobalFun* Global() const;
    CPluginStatusDao* Store() const;
    // entry() of every library of the record (a copy), its missing entry
    // logged.
    void CallEntry(const PluginModuleInfo& info, const char* entry);

    GlobalFun* m_pGlobal;
    CPluginStatusDao* m_pStore;
    std::map<std::string, PluginModuleInfo> m_plugins;
};
