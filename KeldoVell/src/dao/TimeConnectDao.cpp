#include "KeldoVell/src/dao/TimeConnectDao.h"

#include "utils/core/Log.h"

void TimeConnectDao::SetLoggedIn(bool loggedIn) {
    Log::Write(Log::kInfo, "src/dao/TimeConnectDao.cpp", __LINE__, "TimeConnectDao::SetLoggedIn [%d]", loggedIn ? 1 : 0);
}
