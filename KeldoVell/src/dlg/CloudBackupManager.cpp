#include "KeldoVell/src/dlg/CloudBackupManager.h"

#include "utils/Singleton.h"

CloudBackupManager* CloudBackupManager::GetInstance() {
    return Singleton<CloudBackupManager>::GetInstance();
}
