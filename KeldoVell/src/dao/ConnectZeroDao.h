// The daily online verification thread: it does not run yet.
#pragma once

class ConnectZeroDao {
public:
    static void Start() {}
    static void Stop() {}
};
