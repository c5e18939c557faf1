/*
 * Keeps a table from page name to the configuration library that offers the page, and forwards the
 * settings window's requests to that library. LoadPlugin takes a plug-in's libraries from the
 * loader, lets each load its configuration and then registers its pages. The requests for a single
 * page find the owner through Find, resolve an exported entry and call it. The table shares the
 * module objects with the loader's records. UnloadPlugin has to run while the libraries are still
 * loaded, because it asks them for their page names again.
 */
#include "KeldoVell/src/dao/InitConfigDao.h"

#include <cerrno>
#include <set>

#include "KeldoVell/src/dao/ConfigLibraryEntries.h"
#include "KeldoVell/src/dao/InitPluginsDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/Module.h"
#include "utils/ShellMessages.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

InitConfigDao* InitConfigDao::GetInstance() {
    return Singleton<InitConfigDao>::GetInstance();
}

InitConfigDao::InitConfigDao(InitPluginsDao* loader, GlobalFun* global) : m_pLoader(loader), m_pGlobal(global) {}

InitConfigDao::~InitConfigDao() = default;

// The shared loader is fetched at the time of use, so constructing this object does not create it.
InitPluginsDao* InitConfigDao::Loader() const {
    return m_pLoader ? m_pLoader : InitPluginsDao::GetInstance();
}

GlobalFun* InitConfigDao::Global() const {
    return m_pGlobal ? m_pGlobal : GlobalFun::GetInstance();
}

// The caller casts the result to a function type, and nothing checks that the type fits, so the
// name and the cast have to be changed together.
void* InitConfigDao::Entry(const plat::Module& module, const char* entry) const {
    void* symbol = module.GetSymbol(entry);
    if (!symbol)
        Log::Write(Log::kError, kLogSource, __LINE__, "GetProcAddress [%s] failed, LastError is [%d]", entry, errno);
    return symbol;
}

// Null covers an unknown name, an entry without a module, and a module that was unloaded while the
// table still held it. The last can happen because the loader unloads the shared module object in
// place. The pointer returned is valid until the entry is erased from the table.
const InitConfigDao::Page* InitConfigDao::Find(const StdString& page) const {
    auto it = m_pages.find(WideToGbk(page));
    if (it == m_pages.end() || !it->second.module || !it->second.module->IsLoaded()) return nullptr;
    return &it->second;
}

void InitConfigDao::LoadAll() {
    // GetPlugins returns a copy that lives for the whole loop, so a library that causes a change
    // in the loader's map does not disturb this walk.
    for (const auto& [key, info] : Loader()->GetPlugins()) LoadPlugin(key);
}

void InitConfigDao::LoadPlugin(const std::string& key) {
    PluginModuleInfo info;
    if (!Loader()->GetPlugin(key, info)) return;
    for (const ConfigLibrary& library : info.libraries) {
        if (!library.module || !library.module->IsLoaded()) continue;
        LoadConfig(library.module);
        RegisterPages(library.module);
    }
}

void InitConfigDao::UnloadPlugin(const std::string& key) {
    PluginModuleInfo info;
    if (!Loader()->GetPlugin(key, info)) return;
    // A library that is already unloaded cannot name its pages, so they stay in the table, where
    // Find treats them as absent.
    for (const ConfigLibrary& library : info.libraries)
        if (library.module && library.module->IsLoaded()) UnregisterPages(library.module);
}

void InitConfigDao::LoadConfig(const std::shared_ptr<plat::Module>& module) {
    if (!module) return;
    if (auto load = reinterpret_cast<LoadConfigFunc>(Entry(*module, "LoadConfig"))) load(module->GetHandle());
}

// A null list still gives true and leaves names as it was, which is empty for both callers here.
bool InitConfigDao::PageNamesOf(const plat::Module& module, std::vector<std::string>& names) const {
    auto list = reinterpret_cast<GetInterfaceListFunc>(Entry(module, "GetInterfaceList"));
    if (!list) return false;
    // The list is the caller's: it goes once it is read.
    std::unique_ptr<std::vector<std::string>> pages(list());
    if (pages) names = *pages;
    return true;
}

void InitConfigDao::RegisterPages(const std::shared_ptr<plat::Module>& module) {
    if (!module) return;
    std::vector<std::string> names;
    if (!PageNamesOf(*module, names)) return;
    // Because emplace does not overwrite, a plug-in that is loaded again keeps its old modules in
    // the table unless UnloadPlugin ran first.
    for (const std::string& name : names) m_pages.emplace(name, Page{name, module});
}

void InitConfigDao::UnregisterPages(const std::shared_ptr<plat::Module>& module) {
    if (!module) return;
    std::vector<std::string> names;
    if (!PageNamesOf(*module, names)) return;
    for (const std::string& name : names) m_pages.erase(name);
}

void InitConfigDao::GetPageNames(std::vector<StdString>& names) const {
    // The keys are GBK and are widened for the window; Find converts in the other direction when
    // the window passes a name back.
    for (const auto& [name, page] : m_pages) names.push_back(StdString(GbkToWString(name)));
}

std::vector<StdString> InitConfigDao::GetPageNames() const {
    std::vector<StdString> names;
    GetPageNames(names);
    return names;
}

void InitConfigDao::ShowDlg(const StdString& page, plat::WindowHandle parent, int left, int top, int right,
                            int bottom) {
    const Page* owner = Find(page);
    if (!owner) return;
    if (auto show = reinterpret_cast<ShowDlgFunc>(Entry(*owner->module, "ShowDlg")))
        show(owner->name, parent, left, top, right, bottom);
}

void InitConfigDao::HideDlg(const StdString& page) {
    const Page* owner = Find(page);
    if (!owner) return;
    if (auto hide = reinterpret_cast<HideDlgFunc>(Entry(*owner->module, "HideDlg"))) hide(owner->name);
}

void InitConfigDao::SaveConfig(const StdString& page) {
    const Page* owner = Find(page);
    if (!owner) return;
    auto save = reinterpret_cast<SaveConfigFunc>(Entry(*owner->module, "SaveConfig"));
    if (!save) return;
    // The entry takes no page name, so the request reaches the library as a whole.
    save();
    // Asked after the save, so that the answer can take the new settings into account. A false
    // answer does not clear a flag that an earlier save has set.
    auto restart = reinterpret_cast<IsNeedRestartFunc>(Entry(*owner->module, "IsNeedRestart"));
    if (restart && restart()) m_bNeedRestart = true;
}

void InitConfigDao::SetWindowDestory(const StdString& page) {
    const Page* owner = Find(page);
    if (!owner) return;
    if (auto destroy = reinterpret_cast<SetWindowDestoryFunc>(Entry(*owner->module, "SetWindowDestory")))
        destroy(owner->name);
}

void InitConfigDao::RefreshData(const StdString& page) {
    // This request looks for no owner: the name is merely passed on and may be one that no library
    // has registered.
    const std::string name = WideToGbk(page);
    // A copy: a library's answer may not change the table under the walk.
    // Each library once, however many of its pages the table holds.
    const std::map<std::string, Page> pages = m_pages;
    // With pages A and B from one library and C from another, RefreshData is called twice, both
    // times with the same name.
    std::set<const plat::Module*> called;
    for (const auto& [key, entry] : pages) {
        if (!entry.module || !entry.module->IsLoaded() || !called.insert(entry.module.get()).second) continue;
        if (auto refresh = reinterpret_cast<RefreshDataFunc>(Entry(*entry.module, "RefreshData"))) refresh(name);
    }
}

void InitConfigDao::InitServerIpAndPort(const StdString& page, const std::string& host, int port) {
    const Page* owner = Find(page);
    if (!owner) return;
    auto init = reinterpret_cast<InitServerIpAndPortFunc>(owner->module->GetSymbol("InitServerIpAndPort"));
    if (!init) {
        Log::Write(Log::kError, kLogSource, __LINE__,
                   "GetProcAddress [TransmitServerIPandPortoMaintenace] failed, LastError is [%d]", errno);
        return;
    }
    // The host pointer is valid during this call only, so a library that needs the address later
    // has to copy the text.
    init(host.c_str(), port);
}

bool InitConfigDao::AskRestart(const BoxRunner& box) {
    if (!m_bNeedRestart) return false;
    GlobalFun* global = Global();
    const StdString text = global->GetText(u"tray.main.hint.save");
    const StdString caption = global->GetText(u"tray.hint");
    const unsigned int style = plat::kMbOkCancel | plat::kMbIconInformation;
    // The two ways of asking take their texts in a different order: box wants the text first,
    // ShowMessage the caption.
    const int answer =
        box ? box(text, caption, style) : plat::GetDesktopDialog().ShowMessage(caption, text, style, plat::kInfinite);
    // Any answer but OK leaves the flag set, so the next call asks again.
    if (answer != plat::kIdOk) return false;
    plat::PostMessage(global->GetMainWindow(), WM_VELL_RESTART, 0, 0);
    return true;
}
