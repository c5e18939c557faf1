// Library comparison. Not built yet: the stand-in never loads the
// comparison library.
#pragma once

class CmpLibraryService {
public:
    static void StopCompare();
    // The comparison library's module; null when it was never loaded.
    static void* GetComparePluginHandle();
};
