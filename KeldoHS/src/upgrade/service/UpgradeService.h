// The facade of the upgrade and download parts. Not built yet: the stand-in
// logs what it skips.
#pragma once

class UpgradeService {
public:
    static void Init();
    // The once-per-process online work after a login.
    static void RefreshOnline();
    // True unless an upgrade-server account is usable; none is configured
    // until the account settings are built.
    static bool IsServerAccountEmpty();
};
