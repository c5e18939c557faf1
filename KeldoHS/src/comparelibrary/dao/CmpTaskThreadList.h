// The queue and worker threads of library comparisons. Not built yet: the
// stand-in runs none.
#pragma once

class CmpTaskThreadList {
public:
    static void StopAll();
};
