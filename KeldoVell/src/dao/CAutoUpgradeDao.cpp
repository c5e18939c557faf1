#include "KeldoVell/src/dao/CAutoUpgradeDao.h"

#include "utils/core/Log.h"

bool CAutoUpgradeDao::Run(bool forced) {
    Log::Write(Log::kInfo, "src/dao/CAutoUpgradeDao.cpp", __LINE__, "CAutoUpgradeDao::Run [%d]: not available",
               forced ? 1 : 0);
    return false;
}
