/*
 * Hands out one shared dictionary for the current pair of settings, the folder and the properties
 * path. The setters merely store a path; GetDictionary compares both with those the kept
 * dictionary was read for and reads files when they differ. One mutex covers the settings, the
 * reading and the kept pointer, so callers that arrive during a read wait and then share its
 * result.
 */
#include "search-paoding/PaodingMaker.h"

#include <CLucene.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "search-paoding/PaodingDictionary.h"
#include "utils/HFile.h"
#include "utils/Properties.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

std::mutex g_lock;  // the settings and the dictionary read for them
std::string g_dicHome;
std::string g_propertiesPath;
std::string g_loadedFor;  // the settings g_loaded was read with
std::shared_ptr<const PaodingDictionary> g_loaded;

const char16_t kFilesKey[] = u"paoding.dic.files";
const char16_t kDefaultFiles[] = u"dict.txt";

// The dictionary files the properties name, each confined to the folder.
std::vector<std::string> DictionaryFiles() {
    StdString names(kDefaultFiles);
    if (!g_propertiesPath.empty()) {
        PropertiesMap properties = LoadProperties(g_propertiesPath);
        auto it = properties.find(StdString(kFilesKey));
        if (it != properties.end() && !it->second.IsEmpty()) names = it->second;
    }
    // A value of just commas and blanks leaves this list empty: it does not bring back the default
    // name, and GetDictionary throws when Load finds nothing to read.
    std::vector<std::string> files;
    for (StdString name : SplitStringByChar(names, u',')) {
        name.Trim();
        if (name.IsEmpty()) continue;
        std::string path = HFile::ResolveUnder(g_dicHome, SysText(name));
        if (path.empty()) {
            LOG_WARN("dictionary file [%s] refused: not a file name inside [%s]", SysText(name).c_str(),
                     g_dicHome.c_str());
            continue;
        }
        files.push_back(path);
    }
    return files;
}

}  // namespace

void PaodingMaker::SetDicHome(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_dicHome = path;
}

void PaodingMaker::SetPropertiesPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_propertiesPath = path;
}

std::shared_ptr<const PaodingDictionary> PaodingMaker::GetDictionary(const std::function<bool()>& stopped) {
    std::lock_guard<std::mutex> guard(g_lock);
    // The newline keeps the two paths apart: folder "/d" with properties "x" must not compare
    // equal to folder "/dx" with none.
    std::string settings = g_dicHome + '\n' + g_propertiesPath;
    if (g_loaded && g_loadedFor == settings) return g_loaded;
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<const PaodingDictionary> loaded = PaodingDictionary::Load(DictionaryFiles(), stopped);
    // Load gives null both for a stop and for unreadable files, so stopped is asked again to tell
    // them apart. It must stay true once it has turned true, or a stop would be thrown as an I/O
    // error.
    if (!loaded && stopped && stopped()) {
        LOG_INFO("dictionary of [%s] not read: its reading was stopped", g_dicHome.c_str());
        return nullptr;
    }
    if (!loaded) {
        std::string message = "no dictionary file can be read in [" + g_dicHome + "]";
        throw CLuceneError(CL_ERR_IO, message.c_str(), false);
    }
    // Set after a successful read, so a stop or an error leaves the earlier dictionary and its
    // settings in place. Streams made with an older dictionary keep it alive through their own
    // pointer.
    g_loaded = loaded;
    g_loadedFor = settings;
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    LOG_INFO("dictionary of [%s] read: %d words in %lld ms", g_dicHome.c_str(), static_cast<int>(g_loaded->Size()), ms);
    return g_loaded;
}
