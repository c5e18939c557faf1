// The virtual-folder service and its watcher. Not built yet: the stand-in
// watches nothing.
#pragma once

class VtlFldrService {
public:
    static void StopWatcher();
};
