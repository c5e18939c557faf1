// The basic settings page: only the exit question's switch so far, which
// is on.
#pragma once

class DlgBaseSetting {
public:
    static bool IsExitConfirmEnabled() { return true; }
};
