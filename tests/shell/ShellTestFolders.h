// The folders a shell test runs in: a program folder of its own, and the
// user's configuration and runtime folders (the registry store, the Run
// value's autostart entry and the private endpoint folder) inside the
// test's own folders.
#pragma once

#include "platform/RegistryStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

struct ShellTestFolders {
    TempDir dir;  // the program folder
    TempDir config;
    TempDir runtime;
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().c_str()};
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.Path().c_str()};
    plat::RegistryStore registry{config.Slash() + "keldo/registry"};
};
