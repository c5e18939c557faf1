// The configuration-page plug-in libraries: the start-up scan finds none
// yet, so no library is ever loaded.
#pragma once

#include <string>

namespace plat {
class Module;
}  // namespace plat

class InitPluginsDao {
public:
    static InitPluginsDao* GetInstance();

    // The start-up scan of the plug-in folders.
    void LoadAllPlugins() {}
    void ReleaseAllPlugins() {}
    // After a login: each loaded library's InitOnline (none is loaded).
    void InitOnline() {}
    // The loaded library of that file name; null when none is loaded.
    plat::Module* GetModuleByName(const std::string&) const { return nullptr; }
};
