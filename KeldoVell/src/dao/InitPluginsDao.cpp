/*
 * Finds the plug-in folders, loads the libraries that their configuration files list, and calls
 * the entries those libraries export. LoadAllPlugins scans and sorts the folders; for each one
 * LoadSinglePlugin has ReadPluginsConfigFile fill a record and stores it in m_plugins. CallEntry
 * then runs one stage over a stored record, so a plug-in has to be in the map before its stages
 * are called. At start-up the InitResource calls of all plug-ins come before the first
 * InitOutline. Modules are held by shared pointers that others may copy, so a release unloads the
 * library explicitly instead of waiting for the last holder.
 */
#include "KeldoVell/src/dao/InitPluginsDao.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/Module.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

InitPluginsDao* InitPluginsDao::GetInstance() {
    return Singleton<InitPluginsDao>::GetInstance();
}

InitPluginsDao::InitPluginsDao(GlobalFun* global, CPluginStatusDao* store) : m_pGlobal(global), m_pStore(store) {}

InitPluginsDao::~InitPluginsDao() = default;

GlobalFun* InitPluginsDao::Global() const {
    return m_pGlobal ? m_pGlobal : GlobalFun::GetInstance();
}

CPluginStatusDao* InitPluginsDao::Store() const {
    return m_pStore ? m_pStore : CPluginStatusDao::GetInstance();
}

// GetPlugin and ReleaseSinglePlugin compare the key as given and do not normalise it, so a caller
// that holds a folder path has to convert it here first.
std::string InitPluginsDao::KeyOf(const std::string& folder) {
    return HFileEx::NormalizeDirPath(folder);
}

bool InitPluginsDao::GetPlugin(const std::string& key, PluginModuleInfo& info) const {
    auto it = m_plugins.find(key);
    if (it == m_plugins.end()) return false;
    // The copy shares its module objects with the map, so a module unloaded later is unloaded for
    // the holder of this copy too.
    info = it->second;
    return true;
}

void InitPluginsDao::LoadAllPlugins() {
    const std::string plugins = Global()->GetExeDir() + "plugins/";
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms report a missing or unreadable folder without throwing. A failure
    // part-way ends the scan, and the names found up to then are still loaded.
    for (std::filesystem::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec)) {
        // Separate from ec, so that an entry whose type cannot be read is skipped without ending
        // the scan.
        std::error_code kind;
        if (it->is_directory(kind)) names.push_back(it->path().filename().string());
    }
    if (ec)
        Log::Write(Log::kInfo, kLogSource, __LINE__, "LoadAllPlugins, the folder:[%s] cannot be read [%d]",
                   plugins.c_str(), ec.value());
    // The map orders the plug-ins by key; the scan in name order keeps the
    // log lines in that order too.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) LoadSinglePlugin(plugins + name + "/", false);
    InitAllPluginResources();
    InitAllPluginOutlines();
}

void InitPluginsDao::LoadSinglePlugin(const std::string& folder, bool force) {
    // 1.
    const std::string configPath = folder + kConfigFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(configPath, ec)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "LoadSinglePlugin, config file:[%s] isn't exist.",
                   configPath.c_str());
        return;
    }
    // 2.
    PluginModuleInfo info;
    // On false the map is untouched and an earlier record of the folder stays. A hidden managed
    // plug-in gives true with an empty record, so it still gets an entry in the map, just without
    // libraries.
    if (!ReadPluginsConfigFile(configPath, info, folder, force)) return;
    // 3. A record loaded before is replaced; its libraries stay loaded for
    // whoever still holds them.
    m_plugins[KeyOf(folder)] = std::move(info);
}

bool InitPluginsDao::ReadPluginsConfigFile(const std::string& configPath, PluginModuleInfo& info,
                                           const std::string& folder, bool force) {
    // 1. Bounded before the parser sees it: the file is a package's.
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, configPath, true)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "ReadPluginsConfigFile, config file:[%s] Load Failed.",
                   configPath.c_str());
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "ReadPluginsConfigFile, The Root:[%s] is NULL.",
                   configPath.c_str());
        return false;
    }
    // 2.
    if (!root->Attribute("id")) return false;
    const std::string id = Jquery::GetAttr(root, "id");
    // 3.
    const bool load = force || Jquery::GetAttr(root, "manager") != "true" || !Store()->IsPluginHidden(id);
    // For example, manager="true" with a hidden id loads nothing unless force is set, while any
    // other manager value loads without the store being asked. The info is still empty at this
    // point, its id included.
    if (!load) return true;
    // 4.
    info.id = Jquery::GetAttrW(root, "id");
    info.name = Jquery::GetAttrW(root, "name");
    info.version = Jquery::GetAttrW(root, "version");
    // 5.
    for (const TiXmlElement* point = root->FirstChildElement(); point; point = point->NextSiblingElement()) {
        if (Jquery::GetAttr(point, "point") != kConfigPoint) continue;
        for (const TiXmlElement* child = point->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const std::string name = Jquery::GetAttr(child, "plugin");
            // Used for the log line below only; the load itself works with resolved.
            const std::string path = folder + "/" + name;
            // Only a file inside the plug-in folder is loaded: the name comes
            // with the package.
            const std::string resolved =
                name.empty() ? std::string() : HFile::ResolveUnder(folder, plat::Module::FileNameOf(name));
            auto module = std::make_shared<plat::Module>();
            bool loaded = false;
            int error = 0;
            if (!resolved.empty()) {
                // Load takes the directory and the file name apart: "/p/a/libX.so" becomes "/p/a/"
                // and "libX.so". Without a slash, rfind gives npos, slash + 1 wraps to 0, and the
                // whole text is the file name.
                const size_t slash = resolved.rfind('/');
                loaded = module->Load(resolved.substr(0, slash + 1), resolved.substr(slash + 1),
                                      [&error](int lastError) { error = lastError; });
            }
            // One failed library does not keep the next ones from loading. The logged error is 0
            // when no load was tried, that is for an empty name or one that did not resolve inside
            // the folder.
            if (!loaded) {
                Log::Write(Log::kError, kLogSource, __LINE__, "LoadLibrary:[%s] failed, LastError is [%d]",
                           path.c_str(), error);
                continue;
            }
            // The name is kept as the file spells it, since GetModuleByName compares exactly that
            // spelling.
            info.libraries.push_back(ConfigLibrary{name, std::move(module)});
        }
    }
    // 6.
    return true;
}

// InitResource is the one entry called with an argument, the program folder; any other name is
// called as a function without arguments or result. An entry with a different signature needs a
// branch of its own here. A library that lacks the entry is logged and the rest still get their
// call.
void InitPluginsDao::CallEntry(const PluginModuleInfo& info, const char* entry) {
    const bool resource = std::string(entry) == "InitResource";
    // A local copy, so that the pointer given to the libraries stays valid throughout the loop. It
    // ends with this method, so a library has to copy the text to keep it.
    const std::string exeDir = Global()->GetExeDir();
    for (const ConfigLibrary& library : info.libraries) {
        if (!library.module || !library.module->IsLoaded()) continue;
        void* symbol = library.module->GetSymbol(entry);
        if (!symbol) {
            Log::Write(Log::kError, kLogSource, __LINE__, "GetProcAddress [%s] failed, LastError is [%d]", entry, errno);
            continue;
        }
        if (resource)
            reinterpret_cast<InitResourceFunc>(symbol)(exeDir.c_str());
        else
            reinterpret_cast<void (*)()>(symbol)();
    }
}

// Works on a copy of the record, so an entry that leads to a load or release cannot invalidate the
// list being walked. An unknown key does nothing.
void InitPluginsDao::InitPluginResource(const std::string& key) {
    PluginModuleInfo info;
    if (GetPlugin(key, info)) CallEntry(info, "InitResource");
}

void InitPluginsDao::InitPluginOutline(const std::string& key) {
    PluginModuleInfo info;
    if (GetPlugin(key, info)) CallEntry(info, "InitOutline");
}

// This and the two methods below walk a copy of the map in key order, so a change to m_plugins
// during a call shows up in the next stage, not in the current one.
void InitPluginsDao::InitAllPluginResources() {
    for (const auto& [key, info] : GetPlugins()) CallEntry(info, "InitResource");
}

void InitPluginsDao::InitAllPluginOutlines() {
    for (const auto& [key, info] : GetPlugins()) CallEntry(info, "InitOutline");
}

void InitPluginsDao::InitAllPluginsOnline() {
    for (const auto& [key, info] : GetPlugins()) CallEntry(info, "InitOnline");
}

void InitPluginsDao::ReleaseSinglePlugin(const std::string& key) {
    auto it = m_plugins.find(key);
    if (it == m_plugins.end()) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "ReleaseSinglePlugin, The Plugins:[%s] isn't find.",
                   key.c_str());
        return;
    }
    PluginModuleInfo info = it->second;
    for (ConfigLibrary& library : info.libraries) {
        if (!library.module) continue;
        // Has to come before Unload, because the entry's code lives in the library. The entry is
        // optional here: when it is missing, the library is unloaded all the same.
        if (auto destroy = library.module->Get<OnDlgDestroyFunc>("OnDlgDestroy")) destroy();
        // Acts on the module object shared with all holders, such as the page table of
        // InitConfigDao, whereas the reset below gives up just this copy's reference. The map's
        // own reference goes with the erase.
        library.module->Unload();
        library.module.reset();
    }
    // Erasing by key works even when an OnDlgDestroy call has changed the map and the iterator is
    // no longer valid.
    m_plugins.erase(key);
}

void InitPluginsDao::ReleaseAllPlugins() {
    // Walks the map's own records, not copies, so the reset pointers stay behind as null. The
    // module checks in CallEntry and GetModuleByName skip them.
    for (auto& [key, info] : m_plugins) {
        for (ConfigLibrary& library : info.libraries) {
            if (library.module) library.module->Unload();
            library.module.reset();
        }
    }
}

plat::Module* InitPluginsDao::GetModuleByName(const std::string& libraryName) const {
    plat::Module* found = nullptr;
    for (const auto& [key, info] : m_plugins) {
        for (const ConfigLibrary& library : info.libraries) {
            if (library.name == libraryName && library.module && library.module->IsLoaded()) {
                found = library.module.get();
                // Leaves the inner loop only, so a later plug-in replaces the match: when a/ and
                // b/ both have "X.dll" loaded, the one of b/ is returned. The raw pointer holds no
                // share in the module, so a caller must not keep it beyond the plug-in's release.
                break;
            }
        }
    }
    return found;
}
