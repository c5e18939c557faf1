#include "KeldoHSDll/utils/GlobalResource.h"

#include "utils/HFile.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

namespace {
const char kResourceSource[] = "utils/GlobalResource";

// Until InitResource names a folder the library has nowhere to write: its
// lines are dropped rather than left in its host's log.
struct InitialRoute {
    InitialRoute() { Log::RouteModule(GlobalResource::kLogModule, std::string()); }
    ~InitialRoute() { Log::UnrouteModule(GlobalResource::kLogModule); }
};
const InitialRoute g_initialRoute;

Singleton<GlobalResource>::ReleaseAtExit g_releaseResource;
}  // namespace

GlobalResource* GlobalResource::GetInstance() {
    return Singleton<GlobalResource>::GetInstance();
}

HLock& GlobalResource::GetLock() {
    static HLock lock;
    return lock;
}

std::string GlobalResource::HomeOf(const std::string& folder, const std::string& home) {
    // A folder that exists as it is written (or with "\" read as "/"), else
    // the program path between the first two double quotes of a command
    // line.
    std::string text;
    if (HFile::IsDirExist(folder) || HFile::IsDirExist(HFile::ToSlashPath(folder))) {
        text = folder;
    } else {
        const size_t open = folder.find('"');
        const size_t close = open == std::string::npos ? open : folder.find('"', open + 1);
        if (close != std::string::npos) text = folder.substr(open + 1, close - open - 1);
    }
    text = HFile::ToSlashPath(text);
    const size_t last = text.rfind('/');
    if (last == std::string::npos) return std::string();
    if (last == 0) return home;  // only a leading "/": nothing to take
    return text.substr(0, last + 1);
}

void GlobalResource::Init(const char* folder) {
    HAutoLock g(GetLock());
    m_strHome = HomeOf(folder ? folder : "", m_strHome);
    // Never Log::Init: that would re-point every later line of the host.
    Log::RouteModule(kLogModule, m_strHome.empty() ? std::string() : m_strHome + kLogFile);
    const std::string file = GetResourceFile();
    if (file.empty())
        m_mapText.clear();
    else
        LoadProperties(file);
}

std::string GlobalResource::GetHome() const {
    HAutoLock g(GetLock());
    return m_strHome;
}

std::string GlobalResource::GetResourceFile() const {
    const std::string path = GetHome() + kResourceFile;
    if (!HFile::IsFileExist(path)) {
        HSDLL_LOG(Log::kError, kResourceSource, "GetResourceFile, resource file:[%s] is not exist.", path.c_str());
        return std::string();
    }
    return path;
}

void GlobalResource::LoadProperties(const std::string& path) {
    PropertiesMap texts = ::LoadProperties(path);
    HAutoLock g(GetLock());
    m_mapText.swap(texts);
}

StdString GlobalResource::GetText(const StdString& key) const {
    HAutoLock g(GetLock());
    auto it = m_mapText.find(key);
    return it == m_mapText.end() ? StdString() : it->second;
}
