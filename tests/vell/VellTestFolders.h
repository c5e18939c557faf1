// The folders a test of the shell's switches runs in, all its own: a
// program folder, the user's home, configuration (registry store and
// autostart entries), data and runtime folders, and a temporary folder
// ($TMPDIR) apart from all of them, so that the program folder does not
// count as one the shell was started from. A host of the configuration
// store that records what it would send to KeldoHS.
#pragma once

#include <string>
#include <vector>

#include "KeldoVell/src/dao/ConfigHsHost.h"
#include "platform/RegistryStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

struct VellTestFolders {
    TempDir dir;  // the program folder
    TempDir home;
    TempDir config;
    TempDir data;
    TempDir runtime;
    TempDir temp;
    ScopedEnv homeEnv{"HOME", home.Path().c_str()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", config.Path().c_str()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", data.Path().c_str()};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    ScopedEnv tempEnv{"TMPDIR", temp.Path().c_str()};
    plat::RegistryStore registry{config.Slash() + "keldo/registry"};

    std::string Exe() const { return dir.Slash(); }
    // <data>Tavrel/keldovell/userdata/.
    std::string UserData() const { return data.Slash() + "Tavrel/keldovell/userdata/"; }
    std::string Autostart() const { return config.Slash() + "autostart/KeldoVell.desktop"; }
};

// The program's folder and server line as a test sets them.
struct RecordingHost : ConfigHsHost {
    std::string exeDir;
    bool running = false;
    bool sendFails = false;
    mutable std::vector<std::string> sent;

    std::string GetExeDir() const override { return exeDir; }
    bool IsHSRunning() const override { return running; }
    bool PostRequestToHS(const std::string& request) const override {
        if (sendFails) return false;
        sent.push_back(request);
        return true;
    }
};
