#include "icloud/dao/CloudMessageDao.h"

CloudMessageDao* CloudMessageDao::GetInstance() {
    static CloudMessageDao instance;
    return &instance;
}
void CloudMessageDao::RefreshBackupCount() {}
