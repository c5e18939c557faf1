// Library comparison. Not built yet: the stand-in never loads the
// comparison library.
#pragma once

#include "platform/Module.h"

class CmpLibraryService {
public:
    static void StopCompare();
    // The comparison library's module; null when it was never loaded.
    // Config::UnloadPlugins unloads it at stop.
    static plat::Module* GetComparePluginHandle();
    // Loads the comparison plug-in once; whether it is available. Not built
    // yet: never available.
    static bool LoadComparePlugin();
    // Tests: makes LoadComparePlugin report the plug-in available.
    static void SetComparePluginAvailableForTest(bool available);
};
