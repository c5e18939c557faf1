// The online verification request: nothing is verified yet, so a reset
// changes nothing.
#pragma once

class TimeConnectDao {
public:
    static void ResetRequest() {}
    // The login's state (said in the log).
    static void SetLoggedIn(bool loggedIn);
};
