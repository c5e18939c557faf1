// The update of the outside upgrade program: not available yet, so a run
// says so in the log and updates nothing.
#pragma once

class CAutoUpgradeDao {
public:
    // forced: the user asked for the check. False: nothing was updated.
    bool Run(bool forced);
};
