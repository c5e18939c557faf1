// The process-wide state of the upgrade module. Not built yet: the stand-in
// keeps the automatic-update flag and the default configuration.
#pragma once

#include "upgrade/dto/DownloadConfig.h"

class DownloadState {
public:
    static DownloadState* GetInstance();
    DownloadConfig GetDownloadConfig();
    void SetAutoUpdateSoft(bool on);
    bool IsAutoUpdateSoft();
    // Loads the download settings the first time.
    void LoadUserConfig();

private:
    bool m_bAutoUpdateSoft = false;
};
