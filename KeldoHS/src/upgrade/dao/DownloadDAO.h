// The upgrade decisions of the download module. Not built yet: the stand-in
// decides nothing.
#pragma once

class DownloadDAO {
public:
    static DownloadDAO* GetInstance();
    void CheckUpgradeOnStart();
    void ClearUpgradePatchMapResult();
};
