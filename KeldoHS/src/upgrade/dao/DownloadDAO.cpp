#include "upgrade/dao/DownloadDAO.h"

DownloadDAO* DownloadDAO::GetInstance() {
    static DownloadDAO instance;
    return &instance;
}
void DownloadDAO::CheckUpgradeOnStart() {}
void DownloadDAO::ClearUpgradePatchMapResult() {}
