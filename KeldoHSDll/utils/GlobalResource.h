// What the settings library keeps for its process: the home folder that
// InitResource names (system text with "/" separators, ending in "/"), the
// texts of plugins/keldohsdll/keldohsdll.properties, and the library lock.
//
// The library's log lines go to system.log directly in the home folder,
// under the module "HSDll", through a route of their own (Log::RouteModule):
// the server and the shell that load the library keep their own log as
// they set it up. Every export and page handler runs in an ExportScope, so
// what the shared code logs on the library's behalf goes there too.
#pragma once

#include <string>

#include "utils/Properties.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StdString.h"

class GlobalResource {
public:
    static constexpr const char* kLogModule = "HSDll";
    static constexpr const char* kLogFile = "system.log";
    static constexpr const char* kResourceFile = "plugins/keldohsdll/keldohsdll.properties";

    static GlobalResource* GetInstance();

    // The set-up of InitResource: the home folder from the text (an
    // existing folder, else the program path between its first two double
    // quotes), the log route, the texts. Under the library lock.
    void Init(const char* folder);
    std::string GetHome() const;
    // <home>plugins/keldohsdll/keldohsdll.properties, or empty (logged)
    // when no such file exists.
    std::string GetResourceFile() const;
    // Replaces the texts by the file's; a file that cannot be read leaves
    // none.
    void LoadProperties(const std::string& path);
    // The text of a key, empty when the key is missing.
    StdString GetText(const StdString& key) const;

    // The one lock of the library: the loads and saves of its files and
    // the replacement of the home folder and the texts.
    static HLock& GetLock();

    // The home folder a folder text names, from home as it was (pure text
    // work but for the folder test).
    static std::string HomeOf(const std::string& folder, const std::string& home);

private:
    GlobalResource() = default;
    template <class T>
    friend class Singleton;

    std::string m_strHome;
    PropertiesMap m_mapText;
};

// The lines of the library, under its module name wherever its host's log goes.
#define HSDLL_LOG(level, source, ...) Log::WriteAs(GlobalResource::kLogModule, (level), (source), __LINE__, __VA_ARGS__)

// An export's or a page handler's time in the library: lines the shared
// code writes meanwhile are the library's.
class ExportScope {
public:
    ExportScope() : m_module(GlobalResource::kLogModule) {}

private:
    Log::ThreadModule m_module;
};
