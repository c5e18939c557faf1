// The interval online verification thread: it does not run yet.
#pragma once

class Connect24HourDao {
public:
    static void Start() {}
    static void Stop() {}
    // A login restarts its interval (said in the log).
    static void Restart();
};
