#include "extend/dao/RereshCGI24HourDao.h"

#include "utils/core/Log.h"

RereshCGI24HourDao* RereshCGI24HourDao::GetInstance() {
    static RereshCGI24HourDao instance;
    return &instance;
}
void RereshCGI24HourDao::Configure() {
    LOG_INFO("24-hour refresher not available");
}
void RereshCGI24HourDao::Stop() {}
