/*
 * Finds the plug-in libraries declared below plugins/, loads them on a separate thread and hands
 * them out by file name until Release. FindPlugins fills the path list, which the load thread then
 * reads without a lock, so the list must be complete before StartLoadThread. The table, the two
 * handles and the name being initialised are shared between threads under m_lock. Release waits
 * for the load thread, tells the libraries of the end and empties the table.
 */
#include "KeldoMsgManager/src/config/MsgManagerConfig.h"

#include <tinyxml.h>

#include <cerrno>

#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/Singleton.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char kMsgManagerConfigSource[] = "src/config/MsgManagerConfig";
const char kMsgManagerPoint[] = "msgmanager.config";
const char kConfigFileName[] = "PlugInConfig.xml";
const char16_t kMirvo[] = u"KeldoMirvo.dll";
const char16_t kMyToDo[] = u"KeldoMyToDo.dll";

using InitResourceFunc = void (*)(const char* homeDir);
using OnResourceDestroyFunc = void (*)();

// The part after the last "/".
StdString FileNameOf(const StdString& path) {
    // "plugins/mirvo/KeldoMirvo.dll" gives "KeldoMirvo.dll", the key under which GetModule finds
    // the library; a path without a slash is returned whole.
    const int slash = path.ReverseFind(u'/');
    return slash < 0 ? path : path.SubString(slash + 1);
}
}  // namespace

MsgManagerConfig* MsgManagerConfig::GetInstance() {
    return Singleton<MsgManagerConfig>::GetInstance();
}

MsgManagerConfig::~MsgManagerConfig() {
    // A test's own configuration: its load thread ends before the table goes.
    WaitForLoadThread(plat::kInfinite);
}

void MsgManagerConfig::SetHomeDir(const std::string& folder) {
    m_strHomeDir = HFileEx::NormalizeDirPath(folder);
}

void MsgManagerConfig::Init() {
    // 1.
    Log::Init(m_strHomeDir + "log/", "KeldoMsgManager", "system.log");
    // The monitor started with the program; its line waits for the log.
    Log::Write(Log::kInfo, kMsgManagerConfigSource, __LINE__, "HParentProcessExitMonitorThread::Init finished");
    // 2.
    FindPlugins();
    // 3.
    InitDownload();
    // 4.
    StartLoadThread();
}

std::string MsgManagerConfig::ConfinedLibraryPath(const std::string& name, const std::string& plugin) const {
    const std::string folder = m_strHomeDir + "plugins/" + name;
    std::string library;
    // The name is checked first because it becomes part of the folder that the library is confined
    // to: a name with a path in it would move that limit. A refusal shows as an empty path.
    if (HFile::IsPlainFileName(name)) library = HFile::ResolveUnder(folder, plat::Module::FileNameOf(plugin));
    if (library.empty())
        Log::Write(Log::kError, kMsgManagerConfigSource, __LINE__,
                   "plug-in library [plugins/%s/%s] refused: it leads outside its folder", name.c_str(),
                   plugin.c_str());
    return library;
}

void MsgManagerConfig::FindPlugins() {
    // 1. and 2. The configuration file of each folder right below plugins/.
    for (const std::string& folder : HFileEx::ListSubDirs(m_strHomeDir + "plugins/", StdString())) {
        const std::string file = folder + kConfigFileName;
        // A folder without the file, with one that does not load or with no extension in it is
        // skipped, and the search goes on with the next.
        if (!HFile::IsFileExist(file)) continue;
        Jquery xml;
        if (!xml.LoadFile(file, true)) continue;
        std::vector<TiXmlElement*> extensions = xml.Find("extension");
        if (extensions.empty()) continue;
        // The name attribute of the root element, not the folder the file was found in, decides
        // where the library is looked for.
        const std::string name = Jquery::GetAttr(xml.GetRootElement(), "name");
        // 3.
        for (TiXmlElement* extension : extensions) {
            if (Jquery::GetAttr(extension, "point") != kMsgManagerPoint) continue;
            // One import counts for an extension, the first; a plug-in with several libraries
            // needs an extension for each.
            TiXmlElement* import = Jquery::FindFirst(extension, "import");
            if (!import) continue;
            const std::string plugin = Jquery::GetAttr(import, "plugin");
            if (ConfinedLibraryPath(name, plugin).empty()) continue;
            // Kept relative and with the name as declared, since LoadPlugin takes the table key
            // from it and adds the home folder itself.
            m_vtPluginPath.push_back(SysToWide("plugins/" + name + "/" + plugin));
        }
    }
}

void MsgManagerConfig::InitDownload() {
    DownloadUtils::InitLibFromDLL(m_strHomeDir);
    DownloadUtils::InitDownloadParam(m_strHomeDir, m_strHomeDir + "userdata/msgmanager/", m_strHomeDir + "log/");
}

bool MsgManagerConfig::StartLoadThread() {
    m_hLoadThread = HThread::CreateThread([this] { return LoadThreadProc(); });
    return m_hLoadThread != nullptr;
}

bool MsgManagerConfig::WaitForLoadThread(int timeoutMs) const {
    // No thread counts as ended, so messages do not wait when the thread could not be started.
    if (!m_hLoadThread) return true;
    return HThread::WaitForThread(m_hLoadThread, timeoutMs) == plat::WaitResult::kSignalled;
}

unsigned int MsgManagerConfig::LoadThreadProc() {
    // 1.
    LoadPlugins();
    // 2.
    std::lock_guard<std::mutex> g(m_lock);
    // The lock is taken after LoadPlugins has returned, because LoadPlugin locks the same mutex,
    // which cannot be locked twice by one thread. The two handles are set here together, so they
    // stay null while libraries are still being loaded.
    auto mirvo = m_mapPluginModule.find(kMirvo);
    auto todo = m_mapPluginModule.find(kMyToDo);
    m_pMirvo = mirvo == m_mapPluginModule.end() ? nullptr : mirvo->second.get();
    m_pMyToDo = todo == m_mapPluginModule.end() ? nullptr : todo->second.get();
    return 0;
}

void MsgManagerConfig::LoadPlugins() {
    for (const StdString& path : m_vtPluginPath) {
        // The end gave up waiting: nothing more is loaded.
        if (HThread::IsTerminateRequested()) return;
        LoadPlugin(path);
    }
}

void MsgManagerConfig::LoadPlugin(const StdString& path) {
    // 1. The path the plug-in's configuration names, below the home folder
    // (a relative path would be taken from the current folder).
    const std::string relative = SysText(path);
    // The leading "plugins/" is cut off, as the folder to stay under already has it:
    // "plugins/mirvo/KeldoMirvo.dll" is resolved as "mirvo/KeldoMirvo.dll".
    const std::string library = HFile::ResolveUnder(m_strHomeDir + "plugins", plat::Module::FileNameOf(
                                                                                   relative.substr(relative.find('/') + 1)));
    if (library.empty()) return;
    auto module = std::make_unique<plat::Module>();
    // A library that does not load leaves no entry, and the loop in LoadPlugins goes on with the
    // next path.
    if (!module->Load(std::string(), library)) return;
    // 2. and 3.
    const StdString name = FileNameOf(path);
    // Taken before the unique_ptr is moved away. The Module itself stays where it is, so the
    // pointer holds in whichever container owns it.
    const plat::Module* loaded = module.get();
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_mapPluginModule.count(name))
            m_vtShadowed.push_back(std::move(module));
        else
            m_mapPluginModule.emplace(name, std::move(module));
        // Set under the same lock as the entry, so Release cannot see the library in the table
        // without also seeing that its InitResource may be running.
        m_strInitializing = name;
    }
    // 4. Outside the lock: a library may take its time.
    if (auto init = loaded->Get<InitResourceFunc>("InitResource"))
        init(m_strHomeDir.c_str());
    else
        Log::Write(Log::kInfo, kMsgManagerConfigSource, __LINE__, "GetProcAddress [InitResource] failed, LastError is [%d]",
                   errno);
    // The library is through its InitResource, and Release may call into it again.
    std::lock_guard<std::mutex> g(m_lock);
    m_strInitializing.Clear();
}

// The lock covers the lookup, not the use of the result: the pointer is good until Release empties
// the table.
const plat::Module* MsgManagerConfig::GetModule(const StdString& fileName) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_mapPluginModule.find(fileName);
    return it == m_mapPluginModule.end() ? nullptr : it->second.get();
}

const plat::Module* MsgManagerConfig::GetMirvo() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pMirvo;
}

const plat::Module* MsgManagerConfig::GetMyToDo() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pMyToDo;
}

// Copies the names under the lock, so the caller can go through them while the load thread adds
// more. The map gives them sorted, not in the order of loading.
std::vector<StdString> MsgManagerConfig::GetLoadedNames() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<StdString> names;
    for (const auto& entry : m_mapPluginModule) names.push_back(entry.first);
    return names;
}

void MsgManagerConfig::Release() {
    // 1.
    bool loaderEnded = true;
    // The wait is done before m_lock is taken: the load thread needs that lock to finish a library
    // and would otherwise be held up until the time ran out.
    if (m_hLoadThread && !WaitForLoadThread(kReleaseWaitMs)) {
        Log::Write(Log::kError, kMsgManagerConfigSource, __LINE__, "wait load dll thread exit failed,begin to kill");
        // No thread can be ended from outside: it is asked to stop after the
        // library it is in, and the process's end takes it.
        HThread::TerminateThread(m_hLoadThread);
        loaderEnded = false;
        Log::Write(Log::kError, kMsgManagerConfigSource, __LINE__, "wait load dll thread exit failed,end kill");
    }
    std::lock_guard<std::mutex> g(m_lock);
    // 2.
    for (const auto& entry : m_mapPluginModule) {
        // While the load thread still runs, the library it is initialising is left out, as its
        // cleanup would run alongside its InitResource. Once the thread has ended, the loop leaves
        // none out.
        if (!loaderEnded && entry.first == m_strInitializing) continue;
        if (auto destroy = entry.second->Get<OnResourceDestroyFunc>("OnResourceDestroy")) destroy();
    }
    // 3. and 4. A library the load thread may still run in stays.
    for (auto& entry : m_mapPluginModule) {
        // A second loop, so that no library is unloaded before the others have had their
        // OnResourceDestroy.
        if (loaderEnded)
            entry.second->Unload();
        else
            entry.second->KeepLoaded();
    }
    // Must come before the clear() below, which destroys the Module objects.
    for (auto& shadowed : m_vtShadowed) shadowed->KeepLoaded();
    m_mapPluginModule.clear();
    m_vtShadowed.clear();
    // Both point into the table just emptied and would dangle; GetMirvo and GetMyToDo give null
    // from now on.
    m_pMirvo = nullptr;
    m_pMyToDo = nullptr;
}
