#include "extend/dao/OpenAdDao.h"

OpenAdDao* OpenAdDao::GetInstance() {
    static OpenAdDao instance;
    return &instance;
}
void OpenAdDao::StopRefreshThread() {}
