/*
 * Holds the server's settings in one process-wide object, maps request paths to servlet class
 * names, and loads and unloads plug-in libraries. Init reads the files below the root path, which
 * must be set before, and then starts a thread that loads the scanned plug-ins and adds their
 * routes. The servlet.ini routes are read without a lock once Init has filled them, while plug-in
 * routes change at run time under m_pluginMapLock. m_pluginLock serialises loading and unloading,
 * m_moduleLock guards the map of libraries, and m_moduleUseLock keeps a library in memory while a
 * caller works with it.
 */
#include "httpd/Config.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <tinyxml.h>

#include "Init/ConfigService.h"
#include "ameliorate/dao/AmeliorateManage.h"
#include "collect/dao/CollectionFileList.h"
#include "comparelibrary/service/CmpLibraryService.h"
#include "httpd/DownloadServer.h"
#include "libraries/dao/SearchWordsManage.h"
#include "search-core/SearchConfigParser.h"
#include "search/util/SearchFieldConfig.h"
#include "utils/DownloadUtils.h"
#include "httpd/PluginServletRegistry.h"
#include "httpd/ServletNode.h"
#include "platform/AtomicFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/InitPluginManager.h"
#include "utils/Jquery.h"
#include "utils/RegUtils.h"
#include "utils/StrUtils.h"
#include "platform/ZipFile.h"
#include "utils/core/Log.h"
#include "utils/MessageBundle.h"
#include "utils/Singleton.h"
#include "utils/ShellMessages.h"
#include "utils/ShellWindow.h"
#include "utils/VellSource.h"
#include "utils/core/StringConvert.h"
#include "utils/XmlLimits.h"

namespace {
// Rewrites an XML file that is missing or not well-formed with its default
// text; a valid file stays as it is.
void WriteDefaultXml(const std::string& path, const char* text) {
    TiXmlDocument doc;
    if (HFile::IsFileExist(path) && XmlLimits::LoadDocument(doc, path, true)) return;
    size_t slash = path.rfind('/');
    // The cut keeps the trailing slash, so "a/LibPath.xml" gives the folder "a/"; a path without a
    // slash has no folder to create.
    if (slash != std::string::npos) HFile::CreateDirs(path.substr(0, slash + 1));
    HFile::SetWritable(path);
    if (!WriteFileAtomic(path, text)) LOG_WARN("write xml head error");
}
}  // namespace

// Released once at process exit (its destructor joins the loader thread).
static Singleton<Config>::ReleaseAtExit g_configRelease;

Config* Config::GetInstance() {
    return Singleton<Config>::GetInstance();
}

Config::~Config() {
    // The loader thread works on members of this object, so it must end before they are destroyed.
    // Destroying a std::thread that is still joinable would also terminate the process.
    JoinPluginLoader();
    // Libraries that were never unloaded stay to the end of the process:
    // code of theirs may still run or be registered.
    for (auto& m : m_mapLoadedModule) m.second.KeepLoaded();
    for (plat::Module& m : m_lstOverlaidModules) m.KeepLoaded();
}

void Config::ResetForTest() {
    JoinPluginLoader();
    // Copied to locals because they must outlive the object that Destroy deletes. These two values
    // are all that is carried over to the fresh instance.
    std::string root = m_strRootPath;
    uint32_t hwnd = m_hParentHwnd;
    Singleton<Config>::Destroy();  // this object is gone from here on
    Config* fresh = Singleton<Config>::GetInstance();
    fresh->m_strRootPath = root;
    fresh->m_hParentHwnd = hwnd;
}

void Config::Init() {
    // Both defaults are written before ConfigService::Load is handed LibPath.xml, so a missing or
    // broken file has been replaced by then.
    WriteDefaultLibTree();
    WriteDefaultLibPath();
    if (!HFile::IsDirExist(m_strRootPath + "libraries/")) HFile::CreateDirs(m_strRootPath + "libraries/");
    m_strConfigFilePath = m_strRootPath + "config.xml";
    m_strLibPathFilePath = m_strRootPath + "appearance/LibPath.xml";
    Log::Init(m_strRootPath + "log/", "KeldoHS", "system.log");
    ZipOldLog(Log::GetLogPath());
    ZipOldLog(m_strRootPath + "log/" + "download.log");

    if (ConfigService::Load(m_strConfigFilePath, m_sysParam, m_strLibPathFilePath))
        LOG_INFO("load file '%s' successfully", "config.xml");
    if (m_sysParam.GetServerPort() <= 0) {
        // config.xml never gave a port: never serve on port 0.
        int port = ConfigService::FindFreePort(ConfigService::kDefaultPort);
        m_sysParam.SetServerPort(port);
        LOG_WARN("server_port was not read from config.xml, using port '%d'", port);
    }
    LoadAutoLoginConfig();
    // Sent only once the port is settled, whether it was read from config.xml or searched for
    // above.
    SendMessageToWindow(m_hParentHwnd, WM_VELL_HS_PORT, static_cast<uint32_t>(m_sysParam.GetServerPort()), 0);

    LoadMimeTypes();
    if (!HFile::IsFileExist(m_strRootPath + "servlet.ini")) LOG_ERROR("file '%s' is not exist", "servlet.ini");
    // The scan only collects paths. The list must be complete before StartPluginLoader, because
    // the loader thread walks it without a lock.
    m_vtPluginLibraries = ScanPlugins();
    LoadServletIni();

    DownloadServer::GetInstance()->Init();
    AmeliorateManage::GetInstance()->ConverOldTxtToNewTxt();
    DownloadUtils::Init();
    // Started after the language and the port are known, since LoadPlugin hands both to the
    // libraries. The steps below run while plug-ins may still be loading.
    StartPluginLoader();
    SearchConfigParser::GetInstance()->Init(m_strRootPath + "search_config.xml");
    SearchFieldConfig::GetInstance()->Load(m_strRootPath + "search_selector.xml");
    SearchWordsManage::GetInstance()->Load();
    CollectionFileList::GetInstance()->Load();
    LoadVellSourceFile();
}

void Config::SetIsNewPage(bool v) {
    // One lock covers both the value in memory and the write to config.xml, so two callers cannot
    // leave them different. SetIsNeedTip shares the lock because it writes the same file.
    std::lock_guard<std::mutex> guard(m_pageFlagLock);
    m_sysParam.SetIsNewPage(v);
    ConfigService::SaveIsNewPage(m_strConfigFilePath, v);
}

void Config::SetIsNeedTip(bool v) {
    std::lock_guard<std::mutex> guard(m_pageFlagLock);
    m_sysParam.SetIsNeedTip(v);
    ConfigService::isneedtip(m_strConfigFilePath, v);
}

void Config::SetOldConfigPath(const std::string& v) {
    m_sysParam.SetOldConfigPath(v);
    ConfigService::oldconfigpath(m_strConfigFilePath, v);
}

std::string Config::GetRootFolder() const {
    return HFile::AppendSlash(m_strRootPath);
}

std::string Config::GetLibraryDefaultPath() {
    return CachedLibraryDefaultPath(m_strRootPath + "libraries/");
}

void Config::ForgetLibraryDefaultPath() {
    HAutoLock guard(m_pathLock);
    // An empty string marks the path as not cached, so the next request for it reads LibPath.xml
    // again.
    m_strLibraryDefaultPath.clear();
}

std::string Config::GetLibraryDefaultPathForTask() {
    return CachedLibraryDefaultPath("libraries/");
}

std::string Config::CachedLibraryDefaultPath(const std::string& fallback) {
    // The lock is held through the read, the normalising and the creation of the folder, so
    // threads asking at the same time do this work once and get the same path.
    HAutoLock guard(m_pathLock);
    if (m_strLibraryDefaultPath.empty()) {
        std::string p = ReadLibraryDefaultPath();
        if (p.empty()) p = fallback;
        p = SysParam::NormalizePath(p);
        if (!HFile::IsDirExist(p)) HFile::CreateDirs(p);
        m_strLibraryDefaultPath = p;
    }
    return m_strLibraryDefaultPath;
}

// An empty result stands for an unreadable file, a missing element or attribute, and also for the
// value="" that WriteDefaultLibPath writes. In each case the caller takes its fallback.
std::string Config::ReadLibraryDefaultPath() {
    TiXmlDocument doc;
    std::string path = m_strRootPath + "appearance/LibPath.xml";
    if (!XmlLimits::LoadDocument(doc, path, true)) return std::string();
    TiXmlElement* root = doc.RootElement();
    if (!root) return std::string();
    TiXmlElement* el = root->FirstChildElement("library_default_path");
    if (!el || !el->Attribute("value")) return std::string();
    return el->Attribute("value");  // UTF-8, as system paths are
}

std::string Config::GetNonKpgDocPath() {
    HAutoLock guard(m_pathLock);
    // The registry is read once and the result cached, so a later change there is not seen.
    // Trimming comes before the second empty test, so a value of blanks also leads to the folder
    // on the drive with the most free space.
    if (m_strNonKpgDocPath.empty()) {
        StdString reg = ReadRegString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Keldo\\KeldoVell\\", u"nonkpgdocpath");
        std::string p = SysText(reg);
        StrTrim(p);
        if (p.empty()) p = HFileEx::NormalizeDirPath(HFileEx::GetLargestFreeDrive() + "KeldoDownload/NonKpgDoc/");
        m_strNonKpgDocPath = SysParam::NormalizePath(p);
    }
    return m_strNonKpgDocPath;
}

void Config::SetNonKpgDocPath(const std::string& path) {
    HAutoLock guard(m_pathLock);
    // The path is stored as given, without normalising. An empty path clears the cache, and the
    // next GetNonKpgDocPath reads the registry again.
    m_strNonKpgDocPath = path;
}

void Config::LoadMimeTypes() {
    std::string mime = m_strRootPath + "mimetype.ini";
    if (!HFile::IsFileExist(mime)) LOG_ERROR("file '%s' is not exist", "mimetype.ini");
    m_mapMimeType = LoadProperties(mime);
}

bool Config::IndexLockExists(const std::string& folder) {
    // No separator is added, so the folder must end with a slash: "idx/" gives "idx/indexlock".
    // The same holds for creating and removing the lock file.
    return HFile::IsFileExist(folder + "indexlock");
}

void Config::CreateIndexLock(const std::string& folder) {
    HFile::CreateDirs(folder);
    // An empty file is enough, because IndexLockExists looks only at whether it exists.
    FILE* f = fopen((folder + "indexlock").c_str(), "wb");
    if (f) fclose(f);
}

void Config::RemoveIndexLock(const std::string& folder) {
    std::string path = folder + "indexlock";
    HFile::SetWritable(path);
    if (remove(path.c_str()) != 0) LOG_WARN("remove index:[%s] error", path.c_str());
}

bool Config::TryLockFor(int milliseconds) {
    // Polls about every 5 ms, on the steady clock so that a change of the system time does not
    // alter the wait. The loop tests its condition last, so even 0 ms makes one try; 12 ms gives
    // tries at about 0, 5 and 10 ms. After true the caller holds m_globalLock and has to release
    // it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        if (m_globalLock.TryLock()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool Config::IsIndexing() {
    HAutoLock g(m_indexLock);
    return m_bIndexing;
}
void Config::SetIndexing(bool v) {
    HAutoLock g(m_indexLock);
    m_bIndexing = v;
}
bool Config::IsStartUpIndexing() {
    HAutoLock g(m_indexLock);
    // Both flags are read under one lock. This is wider than IsIndexing, which ResolveClass uses:
    // it also holds while the searchers are being opened.
    return m_bIndexing || m_bOpeningSearchers;
}
void Config::SetOpeningSearchers(bool v) {
    HAutoLock g(m_indexLock);
    m_bOpeningSearchers = v;
}
int Config::GetInitIndexCount() {
    HAutoLock g(m_indexLock);
    return m_nInitIndexCount;
}
void Config::AddInitIndexCount(int n) {
    HAutoLock g(m_indexLock);
    // The addition happens under the lock; a get followed by a set could lose the count of another
    // thread.
    m_nInitIndexCount += n;
}
int Config::GetInitIndexTotal() {
    HAutoLock g(m_indexLock);
    return m_nInitIndexTotal;
}
void Config::SetInitIndexTotal(int n) {
    HAutoLock g(m_indexLock);
    m_nInitIndexTotal = n;
}
int Config::GetInitIndexLeft() {
    HAutoLock g(m_indexLock);
    return m_nInitIndexLeft;
}
void Config::SetInitIndexLeft(int n) {
    HAutoLock g(m_indexLock);
    m_nInitIndexLeft = n;
}
bool Config::IsIndexStopRequested() {
    HAutoLock g(m_indexLock);
    return m_bIndexStopRequested;
}
void Config::SetIndexStopRequested(bool v) {
    HAutoLock g(m_indexLock);
    m_bIndexStopRequested = v;
}
bool Config::IsIndexInitDone() {
    HAutoLock g(m_indexLock);
    return m_bIndexInitDone;
}
void Config::SetIndexInitDone(bool v) {
    HAutoLock g(m_indexLock);
    m_bIndexInitDone = v;
}
bool Config::IsLibLoading() {
    // This flag has a lock of its own, so asking for it does not wait for users of the index
    // state.
    HAutoLock g(m_libLoadingLock);
    return m_bLibLoading;
}
void Config::SetLibLoading(bool v) {
    HAutoLock g(m_libLoadingLock);
    m_bLibLoading = v;
}

void Config::LoadServletIni() {
    std::string path = m_strRootPath + "servlet.ini";
    TiXmlDocument doc;
    // The file is parsed as XML in spite of its extension. On failure the servlet map simply gets
    // no entries from it.
    if (!XmlLimits::LoadDocument(doc, path, true)) {
        LOG_ERROR("servlet.ini is not an xml file");
        return;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root) {
        LOG_ERROR("servlet.ini has not a root element");
        return;
    }
    // A missing attribute becomes an empty string, so the comparisons below need no null test.
    auto attr = [](TiXmlElement* el, const char* name) {
        const char* v = el->Attribute(name);
        return StdString(Utf8ToWString(v ? v : ""));
    };
    for (TiXmlElement* el = root->FirstChildElement("servlet"); el; el = el->NextSiblingElement("servlet")) {
        RoutingEntry e;
        e.m_strPath = attr(el, "name");
        e.m_strClassName = attr(el, "class");
        e.m_strReadOnly = attr(el, "readonly");
        e.m_strInitIndex = attr(el, "initindex");
        // The two marks default in opposite directions: a path counts as changing state unless the
        // attribute is exactly "false", and as serving package bytes only if it is exactly "true".
        // An entry with neither attribute therefore gets true and false.
        e.m_bChangesState = attr(el, "changesstate") != u"false";
        e.m_bPackageBytes = attr(el, "packagebytes") == u"true";
        m_mapServlet.emplace(e.m_strPath, e);  // the first entry for a path wins
    }
}

namespace {
// The entry of the path, or of its first folder ("/pages/"); null for none.
const RoutingEntry* FindRoute(const std::map<StdString, RoutingEntry>& map, const StdString& path) {
    // The pointer returned leads into the map, so for the plug-in map it may be used only while
    // m_pluginMapLock is held.
    auto it = map.find(path);
    if (it == map.end()) {
        // The search starts at 1 to pass over the leading slash. For "/pages/a/b.html" it finds
        // the slash at 6 and looks up the first 7 characters, "/pages/"; deeper folders are not
        // tried. A path such as "/index" has no second slash and so no folder entry.
        int slash = path.Find(u'/', 1);
        if (slash < 0) return nullptr;
        it = map.find(path.SubString(0, slash + 1));
        if (it == map.end()) return nullptr;
    }
    return &it->second;
}
}  // namespace

bool Config::FindEntry(const std::map<StdString, RoutingEntry>& map, const StdString& path, RoutingEntry* out) {
    const RoutingEntry* e = FindRoute(map, path);
    if (!e) return false;
    // The entry is copied so that the caller can keep it after releasing the map's lock; a null
    // out only asks whether a route exists.
    if (out) *out = *e;
    return true;
}

bool Config::IsServletPath(const StdString& path) const {
    return FindEntry(m_mapServlet, path, nullptr);
}

bool Config::IsPluginServletPath(const StdString& path) const {
    std::shared_lock<std::shared_mutex> g(m_pluginMapLock);
    return FindEntry(m_mapPluginServlet, path, nullptr);
}

bool Config::RouteMark(const StdString& path, bool RoutingEntry::*mark) const {
    // The mark is a pointer to a bool member, which lets one lookup serve both flags. A route from
    // servlet.ini takes precedence over a plug-in route for the same path, and a path with no
    // route gives false.
    if (const RoutingEntry* e = FindRoute(m_mapServlet, path)) return e->*mark;
    std::shared_lock<std::shared_mutex> g(m_pluginMapLock);
    const RoutingEntry* e = FindRoute(m_mapPluginServlet, path);
    return e && e->*mark;
}

bool Config::ChangesState(const StdString& path) const {
    return RouteMark(path, &RoutingEntry::m_bChangesState);
}

bool Config::ServesPackageBytes(const StdString& path) const {
    return RouteMark(path, &RoutingEntry::m_bPackageBytes);
}

StdString Config::ResolveClass(const RoutingEntry& e) {
    // Read-only mode is tested before indexing, so an entry with both attributes "false" gets
    // ReadOnlyServlet when both states apply. Other values, an empty one included, leave the
    // entry's own class in place.
    if (m_sysParam.IsReadOnly()) {
        if (e.m_strReadOnly == u"false") return StdString(u"ReadOnlyServlet");
        if (e.m_strReadOnly == u"mini") return StdString(u"ReadOnlyNotesServlet");
    }
    if (IsIndexing() && e.m_strInitIndex == u"false") return StdString(u"InitingIndexServlet");
    return e.m_strClassName;
}

StdString Config::GetServletClass(const StdString& path) {
    const RoutingEntry* e = FindRoute(m_mapServlet, path);
    if (!e || e->m_strClassName.IsEmpty()) return StdString();
    return ResolveClass(*e);
}

StdString Config::GetPluginServletClass(const StdString& path) {
    RoutingEntry e;
    {
        // The lock covers only the copying of the entry; the registry is called after it is
        // released, and the copy stays valid if the route is removed meanwhile.
        std::shared_lock<std::shared_mutex> g(m_pluginMapLock);
        if (!FindEntry(m_mapPluginServlet, path, &e)) return StdString();
    }
    if (e.m_strClassName.IsEmpty()) return StdString();
    PluginServletRegistry* registry = PluginServletRegistry::GetInstance();
    if (registry->IsDisabled(e.m_strClassName)) return StdString();
    StdString cls = ResolveClass(e);
    if (cls != e.m_strClassName) return cls;
    // The IsDisabled test above is not enough, because an unload can begin right after it. Taking
    // the reference reports that case as well, and the path is then treated as having no servlet.
    switch (registry->TryAddRef(cls)) {
        case PluginServletRegistry::kRefTaken: break;
        case PluginServletRegistry::kRefDisabled:  // its plug-in began to unload just now
            return StdString();
        case PluginServletRegistry::kRefUnknown:
            KLOGW(Log::kError, u"PluginManagerServlet, This servlet is not exist[%s]", cls.CStr());
            break;
    }
    return cls;
}

bool Config::AddPluginRoute(const RoutingEntry& entry, const StdString& owner) {
    std::unique_lock<std::shared_mutex> g(m_pluginMapLock);
    // emplace leaves an existing entry alone, so the first plug-in to claim a path keeps it and a
    // later one gets false. Route and owner change under the same exclusive lock and stay in step.
    if (!m_mapPluginServlet.emplace(entry.m_strPath, entry).second) return false;
    m_mapPluginRouteOwner[entry.m_strPath] = owner;
    return true;
}

void Config::RemovePluginRoute(const StdString& path, const StdString& owner) {
    std::unique_lock<std::shared_mutex> g(m_pluginMapLock);
    // If two plug-ins declare the same path, only the first owns the route, and unloading the
    // second must not remove it. An empty owner skips this test and removes the route whoever
    // added it.
    if (!owner.IsEmpty()) {
        auto it = m_mapPluginRouteOwner.find(path);
        if (it != m_mapPluginRouteOwner.end() && it->second != owner) return;
    }
    m_mapPluginServlet.erase(path);
    m_mapPluginRouteOwner.erase(path);
}

StdString Config::GetMimeType(const StdString& ext) const {
    auto it = m_mapMimeType.find(ext);
    return it == m_mapMimeType.end() ? StdString() : it->second;
}

bool Config::IsPluginFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Only ASCII letters, digits, "_", "-" and "." pass, so a name cannot contain a path
    // separator. "cmp-1.so" is accepted, while "../a.so" fails at its slash.
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

namespace {
// The description file of a plug-in folder.
const char* const kPluginConfigFile = "PlugInConfig.xml";

// The plug-in's folder name and library file name from PlugInConfig.xml,
// refused when either could leave plugins/<name>/.
bool PluginEntryNames(const std::string& name, const std::string& plugin) {
    if (Config::IsPluginFileName(name) && Config::IsPluginFileName(plugin)) return true;
    LOG_WARN("plug-in entry [%s/%s] refused: not a plain folder and file name", name.c_str(), plugin.c_str());
    return false;
}

}  // namespace

std::vector<StdString> Config::ScanPlugins() {
    std::vector<StdString> out;
    for (const std::string& dir : HFileEx::ListSubDirs(m_strRootPath + "plugins/", StdString())) {
        std::string file = dir + kPluginConfigFile;
        if (!HFile::IsFileExist(file)) continue;
        Jquery xml;
        if (!xml.LoadFile(file, true) || !xml.GetRootElement()) continue;
        TiXmlElement* root = xml.GetRootElement();
        std::vector<TiXmlElement*> extensions = xml.Find("extension");
        if (extensions.empty()) continue;
        if (Jquery::GetAttr(root, "manager") == "true") {
            // The shell's plug-in manager decides: only plug-ins it shows.
            std::string id = Jquery::GetAttr(root, "id");
            InitPluginManager* manager = InitPluginManager::GetInstance();
            if (manager->IsShortcutHidden(id) || manager->IsShortcutTabHidden(id)) continue;
        }
        // The library path is built from this attribute and not from the folder just scanned, so
        // the two must agree for the library to be found. The resulting path is relative to the
        // root; PluginLoaderThread puts the root in front.
        std::string name = Jquery::GetAttr(root, "name");
        for (TiXmlElement* ext : extensions) {
            if (Jquery::GetAttr(ext, "point") != "hs.config") continue;
            for (TiXmlElement* import : Jquery::Find(ext, "import")) {
                if (!import->Attribute("plugin")) continue;
                std::string plugin = Jquery::GetAttr(import, "plugin");
                if (PluginEntryNames(name, plugin))
                    out.push_back(StdString(Utf8ToWString("plugins/" + name + "/" + plugin)));
                // The first import with a plugin attribute ends the search, even if its name was
                // refused, so an extension yields at most one library. LoadPluginByName takes all
                // imports instead.
                break;
            }
        }
    }
    return out;
}

void Config::StartPluginLoader() {
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier
    // loader has to be joined first.
    JoinPluginLoader();
    m_bPluginLoaderStop = false;
    if (m_vtPluginLibraries.empty()) {
        // Nothing to load: done at once, so no request waits for it.
        SetPluginLoaderDone();
        return;
    }
    {
        // Cleared before the thread starts. Done afterwards, it could wipe out the mark of a
        // loader that had already finished, and WaitPluginLoader would run into its time limit.
        std::lock_guard<std::mutex> g(m_loaderMutex);
        m_bPluginLoaderDone = false;
    }
    m_pluginLoaderThread = std::thread([this] { PluginLoaderThread(); });
}

void Config::PluginLoaderThread() {
    StdString home = SysToWide(m_strRootPath);
    for (const StdString& lib : m_vtPluginLibraries) {
        if (m_bPluginLoaderStop) break;
        // Held per library so that an unload on request never frees a
        // library this thread is still initialising.
        HAutoLock g(m_pluginLock);
        LoadPlugin(home + lib);
    }
    // Also reached when the loop was stopped early, so waiting threads wake in both cases.
    SetPluginLoaderDone();
}

void Config::LoadPlugin(const StdString& path) {
    plat::Module loaded;
    if (!loaded.Load(std::string(), SysText(path), [&path](int lastError) {
            KLOGW(Log::kInfo, u"LoadLibrary [%s] failed, LastError is [%d]", path.CStr(), lastError);
        }))
        return;
    // A library is known by its file name alone: "/opt/plugins/foo/foo.so" becomes "foo.so". This
    // name is the key of the module map and the owner of its routes.
    StdString name;
    int pos = path.ReverseFind(u'/');
    if (pos < 0) {
        KLOGW(Log::kWarning, u"strDllPath:[%s] has no /,stPos is: -1 ", path.CStr());
        name = path;
    } else {
        name = path.SubString(pos + 1);
    }
    const plat::Module* module = nullptr;
    {
        // A new name moves the library into the map, and the same handle again adds nothing. A
        // different library with a name already taken goes to m_lstOverlaidModules, where
        // GetLoadedModule does not look, so UnloadPlugin never frees it. The pointer stays usable
        // after the lock ends because a std::map does not move its elements on insertion, and
        // m_pluginLock, held by the callers, keeps unloads out.
        std::lock_guard<std::mutex> g(m_moduleLock);
        auto it = m_mapLoadedModule.find(name);
        if (it == m_mapLoadedModule.end())
            module = &m_mapLoadedModule.emplace(name, std::move(loaded)).first->second;
        else if (it->second.GetHandle() == loaded.GetHandle())
            module = &it->second;  // loaded again: `loaded` gives its reference back, one stays for the one unload
        else
            module = &m_lstOverlaidModules.emplace_back(std::move(loaded));
    }

    if (auto init = module->Get<InitLanguageAndHwndFunc>("InitLanguageAndHwnd"))
        init(m_sysParam.GetLanguage().c_str(), m_hParentHwnd);
    // Language and window are handed over before InitResource, the server address after it. A
    // library lacking InitResource or GetFunDataHead stays loaded but gets no routes.
    auto initResource = module->Get<InitResourceFunc>("InitResource");
    if (!initResource) {
        KLOGW(Log::kInfo, u"GetProcAddress [InitResource] failed, LastError is [%d]", 0);
        return;
    }
    initResource(m_strRootPath.c_str());
    if (auto init = module->Get<InitServerIpAndPortFunc>("InitServerIpAndPort"))
        init(SysParam::GetServerIp().c_str(), m_sysParam.GetServerPort());
    auto head = module->Get<GetFunDataHeadFunc>("GetFunDataHead");
    if (!head) {
        KLOGW(Log::kInfo, u"GetProcAddress [GetFunDataHead] failed, LastError is [%d]", 0);
        return;
    }
    PluginServletRegistry* registry = PluginServletRegistry::GetInstance();
    // The nodes belong to the library and are read in place. The library's file name is stored as
    // owner with each route, which is how UnloadPlugin later removes only its own. The two bool
    // marks are not set from the node and keep the defaults of RoutingEntry.
    for (ServletNode* node = head(); node; node = node->m_pNext) {
        RoutingEntry e;
        e.m_strPath = StdString(Utf8ToWString(node->m_strPath));
        e.m_strClassName = StdString(Utf8ToWString(node->m_strClassName));
        e.m_strReadOnly = StdString(Utf8ToWString(node->m_strReadOnly));
        e.m_strInitIndex = StdString(Utf8ToWString(node->m_strInitIndex));
        AddPluginRoute(e, name);  // a path routed already keeps its first plug-in
        registry->AddServlet(e.m_strClassName, name);
        registry->RegisterCallback(node->m_pCreate, e.m_strClassName);
    }
}

namespace {
// The import elements of a plug-in folder's PlugInConfig.xml, with the
// root's name; false when the folder, the file or an import is missing, or
// when a name could leave the plug-in folder.
bool ReadPluginImports(const std::string& home, const std::string& folder, std::string* name,
                       std::vector<std::string>* plugins) {
    // The folder name is checked before it becomes part of a path. The names read from the file
    // are checked again below, because the callers build the library paths from those.
    if (!Config::IsPluginFileName(folder)) {
        LOG_WARN("plug-in folder name [%s] refused", folder.c_str());
        return false;
    }
    std::string file = HFileEx::NormalizeDirPath(home + "plugins/" + folder) + kPluginConfigFile;
    if (!HFile::IsFileExist(file)) return false;
    Jquery xml;
    if (!xml.LoadFile(file, true) || !xml.GetRootElement()) return false;
    *name = Jquery::GetAttr(xml.GetRootElement(), "name");
    for (TiXmlElement* import : xml.Find("import")) {
        plugins->push_back(Jquery::GetAttr(import, "plugin"));
        // One refused name fails the whole call, so the callers load or unload nothing of that
        // plug-in.
        if (!PluginEntryNames(*name, plugins->back())) return false;
    }
    return !plugins->empty();
}
}  // namespace

bool Config::LoadPluginByName(const std::string& folder) {
    // Keeps out the loader thread and any unload. The result true means that the description was
    // read; a library that fails to load is only logged by LoadPlugin.
    HAutoLock g(m_pluginLock);
    std::string name;
    std::vector<std::string> plugins;
    if (!ReadPluginImports(m_strRootPath, folder, &name, &plugins)) return false;
    for (const std::string& plugin : plugins) LoadPlugin(SysToWide(m_strRootPath + "plugins/" + name + "/" + plugin));
    return true;
}

bool Config::UnloadPlugin(const std::string& folder) {
    // Each library goes through a fixed order: refuse new requests, wait for running ones, call
    // its closing functions, remove its routes and callbacks, and only then free its code.
    // Libraries are handled one after the other, so a false result can leave earlier ones already
    // unloaded.
    HAutoLock g(m_pluginLock);
    std::string name;
    std::vector<std::string> plugins;
    if (!ReadPluginImports(m_strRootPath, folder, &name, &plugins)) return false;
    PluginServletRegistry* registry = PluginServletRegistry::GetInstance();
    for (const std::string& pluginText : plugins) {
        StdString plugin = SysToWide(pluginText);
        const plat::Module* module = GetLoadedModule(plugin);
        if (!module) return false;
        registry->DisablePlugin(plugin);
        if (!registry->WaitPluginIdle(plugin)) {
            // Its code still runs: the library must stay; it serves again.
            registry->EnablePlugin(plugin);
            KLOGW(Log::kError, u"UnloadPlugin: requests of [%s] did not end, the plug-in stays loaded", plugin.CStr());
            return false;
        }
        registry->ClearPluginServlets(plugin);
        if (auto before = module->Get<OnProcBeforeDestroyFunc>("OnProcBeforeDestroy")) before();
        if (auto destroy = module->Get<OnResourceDestroyFunc>("OnResourceDestroy")) destroy();
        auto head = module->Get<GetFunDataHeadFunc>("GetFunDataHead");
        if (!head) {
            KLOGW(Log::kInfo, u"GetProcAddress [GetFunDataHead] failed, LastError is [%d]", 0);
            return false;
        }
        // The node list lies in the library's memory, so it must be walked before Unload.
        for (ServletNode* node = head(); node; node = node->m_pNext) {
            StdString cls = StdString(Utf8ToWString(node->m_strClassName));
            RemovePluginRoute(StdString(Utf8ToWString(node->m_strPath)), plugin);
            registry->RemoveCallback(cls, node->m_pCreate);
        }
        // Holders of a LoadedModuleRef have this lock shared, so a thread must not call
        // UnloadPlugin while it holds one, or it waits for itself. It is taken before
        // m_moduleLock, the same order as in AcquireLoadedModule; reversing it in one place could
        // deadlock.
        std::unique_lock<std::shared_mutex> inUse(m_moduleUseLock);  // waits for calls into it
        plat::Module freed;
        {
            std::lock_guard<std::mutex> lock(m_moduleLock);
            auto it = m_mapLoadedModule.find(plugin);
            if (it != m_mapLoadedModule.end()) {
                // Moved out so that m_moduleLock is held only for the change to the map and not
                // during the unload itself.
                freed = std::move(it->second);
                m_mapLoadedModule.erase(it);
            }
        }
        freed.Unload();
    }
    return true;
}

void Config::UnloadPlugins() {
    {
        std::unique_lock<std::mutex> g(m_loaderMutex);
        // A loader that finished earlier passes at once, since the condition is tested before
        // waiting.
        if (!m_loaderDone.wait_for(g, std::chrono::seconds(1), [this] { return m_bPluginLoaderDone.load(); })) {
            KLOGW(Log::kError, u"wait load dll thread exit failed,begin to kill");
            // A thread cannot be killed: it stops before its next library.
            m_bPluginLoaderStop = true;
            KLOGW(Log::kError, u"wait load dll thread exit failed,end kill");
        }
    }
    // The loader is done or stops before its next library: join it, so no
    // thread of ours runs on unnoticed while the plug-ins are released.
    JoinPluginLoader();
    // Taken only after the join. The loader needs this lock for each library, so holding it while
    // joining would make both threads wait for ever.
    HAutoLock g(m_pluginLock);
    std::map<StdString, plat::Module> modules;
    {
        std::lock_guard<std::mutex> lock(m_moduleLock);
        // From here on lookups by name find nothing, while the local map still keeps the libraries
        // loaded for their closing functions.
        modules.swap(m_mapLoadedModule);
    }
    PluginServletRegistry* registry = PluginServletRegistry::GetInstance();
    for (const auto& m : modules) registry->DisablePlugin(m.first);  // no new request may start in them
    for (const auto& m : modules)
        if (auto destroy = m.second.Get<OnResourceDestroyFunc>("OnResourceDestroy")) destroy();
    std::unique_lock<std::shared_mutex> inUse(m_moduleUseLock);  // waits for calls into them
    for (auto& m : modules) m.second.Unload();
    CmpLibraryService::UnloadComparePlugin();
}

LoadedModuleRef Config::AcquireLoadedModule(const StdString& name) {
    LoadedModuleRef ref;
    // The shared lock comes before the lookup, since otherwise an unload could free the library
    // between the two. The lock travels in the returned reference and holds off unloading for as
    // long as that keeps it. An unknown name gives a null module with the lock already released.
    ref.m_lock = std::shared_lock<std::shared_mutex>(m_moduleUseLock);
    ref.m_module = GetLoadedModule(name);
    if (!ref.m_module) ref.m_lock.unlock();
    return ref;
}

const plat::Module* Config::GetLoadedModule(const StdString& name) {
    // This lock protects only the lookup. To use the pointer afterwards, the caller must hold
    // m_pluginLock or m_moduleUseLock, as both callers here do.
    std::lock_guard<std::mutex> g(m_moduleLock);
    auto it = m_mapLoadedModule.find(name);
    return it == m_mapLoadedModule.end() ? nullptr : &it->second;
}

void Config::SetPluginLoaderDone() {
    {
        // The flag is set under the mutex although it can be read without it: a waiter that has
        // just tested it but does not sleep yet would otherwise miss the notification.
        std::lock_guard<std::mutex> g(m_loaderMutex);
        m_bPluginLoaderDone = true;
    }
    m_loaderDone.notify_all();
}

bool Config::WaitPluginLoader() {
    std::unique_lock<std::mutex> g(m_loaderMutex);
    // False means only that ten seconds passed; the loader is not stopped and goes on.
    if (!m_loaderDone.wait_for(g, std::chrono::seconds(10), [this] { return m_bPluginLoaderDone.load(); })) {
        KLOGW(Log::kInfo, u"wait dll loaded failed");
        return false;
    }
    return true;
}

void Config::JoinPluginLoader() {
    // joinable is false if no thread was started or it was joined before, so this may be called
    // repeatedly.
    if (m_pluginLoaderThread.joinable()) m_pluginLoaderThread.join();
}

StdString Config::HostPartOf(const StdString& url, bool* absolute) {
    StdString s(url);
    s.ToLower();
    *absolute = false;
    for (int i = 0; i < 3; ++i) {
        int p = s.Find(u"://");
        if (p >= 0) {
            *absolute = true;
            s = s.SubString(p + 3);
            int slash = s.Find(u'/');
            if (slash >= 1) s = s.SubString(0, slash);
            break;
        }
        s = UrlDecode(s);
    }
    return s;
}

StdString Config::ExtractHost(const StdString& url) {
    bool absolute = false;
    // A URL without "://" gives its whole decoded text, and a port or user part is kept.
    // ExtractHostName drops these and returns empty for such a URL.
    return HostPartOf(url, &absolute);
}

StdString Config::ExtractHostName(const StdString& url) {
    bool absolute = false;
    StdString host = HostPartOf(url, &absolute);
    if (!absolute) return StdString();
    // A browser ends the host at any of these as well ("\" is a "/" to it).
    int end = host.Length();
    for (char16_t c : {u'/', u'?', u'#', u'\\'}) {
        int at = host.Find(c);
        if (at >= 0 && at < end) end = at;
    }
    host = host.SubString(0, end);
    int at = host.ReverseFind(u'@');
    if (at >= 0) host = host.SubString(at + 1);
    // An escape left in a host is no name of any host.
    if (host.Find(u'%') >= 0) return StdString();
    // An IPv6 address contains colons itself, so it ends at its bracket and not at the first
    // colon: "[::1]:80" gives "[::1]". Without a closing bracket there is no name.
    if (host.StartsWith(u"[")) {
        int close = host.Find(u']');
        return close < 0 ? StdString() : host.SubString(0, close + 1);
    }
    int colon = host.Find(u':');
    return colon < 0 ? host : host.SubString(0, colon);
}

StdString Config::GetAutoLoginType(const StdString& url) const {
    // The host itself or a host below it: a longer name that merely holds an
    // entry ("support.example.com.evil.test") is another site.
    const StdString host = ExtractHostName(url);
    if (host.IsEmpty()) return StdString();
    for (const auto& e : m_vtAutoLogin) {
        // With an empty entry the suffix tested below would be a lone ".", which matches any host
        // name ending in a dot.
        if (e.m_strHost.IsEmpty()) continue;
        if (host == e.m_strHost || host.EndsWith(StdString(u".").Append(e.m_strHost))) return e.m_strLoginType;
    }
    return StdString();
}

void Config::WriteDefaultLibTree() {
    WriteDefaultXml(m_strRootPath + "appearance/LibTree.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\"></folder>");
}

void Config::WriteDefaultLibPath() {
    WriteDefaultXml(m_strRootPath + "appearance/LibPath.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><library_path_list /><library_default_path "
                    "value=\"\"/></config>");
}

void Config::LoadVellSourceFile() {
    ReadVellSource(m_strRootPath, m_strVellSource);
}

void Config::LoadAutoLoginConfig() {
    // Cleared first, so a repeated load replaces the list, and a missing or broken file leaves it
    // empty and no URL gets a login type.
    m_vtAutoLogin.clear();
    TiXmlDocument doc;
    std::string path = m_strRootPath + "appearance/autologin_config.xml";
    if (!XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) return;
    for (TiXmlElement* el = doc.RootElement()->FirstChildElement(); el; el = el->NextSiblingElement()) {
        AutoLoginEntry e;
        const char* host = el->Attribute("host");
        const char* type = el->Attribute("loginType");
        const char* prio = el->Attribute("priority");
        e.m_strHost = StdString(Utf8ToWString(host ? host : ""));
        // HostPartOf lower-cases the URL, so the entries must be lower case too for the comparison
        // to succeed.
        e.m_strHost.ToLower();
        e.m_strLoginType = StdString(Utf8ToWString(type ? type : ""));
        e.m_nPriority = StdString(Utf8ToWString(prio ? prio : "")).ToInt(0);
        m_vtAutoLogin.push_back(e);
    }
    // The sort is stable, so entries of equal priority keep their order in the file: priorities 1,
    // 5, 5 become 5, 5, 1 with the earlier 5 in front.
    std::stable_sort(m_vtAutoLogin.begin(), m_vtAutoLogin.end(),
                     [](const AutoLoginEntry& a, const AutoLoginEntry& b) { return a.m_nPriority > b.m_nPriority; });
}

bool Config::ZipOldLog(const std::string& path) {
    if (!HFile::IsFileExist(path)) return false;
    // Only a log of 50,000,000 bytes or more is archived; a smaller one stays and the result is
    // false, as for a missing file.
    if (HFile::GetFileSize(path) <= 49999999) return false;
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 124 and 2 give a name
    // starting with "log202403". The name is exact to the second.
    snprintf(name, sizeof name, "log%4d%02d%02d%02d%02d%02d.zip", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    size_t slash = path.rfind('/');
    // "log/system.log" splits into "log/" and "system.log", so the archive lies beside the log and
    // its entry carries no folder.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    ZipFile zip;
    if (!zip.Create(folder + name)) return false;
    if (!zip.AddFile(file, path) || !zip.Close()) return false;
    // Removed only after Close has succeeded, so the log survives a failed archive.
    remove(path.c_str());
    return true;
}
