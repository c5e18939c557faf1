#include "KeldoVell/src/dao/Connect24HourDao.h"

#include "utils/core/Log.h"

void Connect24HourDao::Restart() {
    Log::Write(Log::kInfo, "src/dao/Connect24HourDao.cpp", __LINE__, "Connect24HourDao::Restart");
}
