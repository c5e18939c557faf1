#include "utils/DownloadUtils.h"

#include "utils/core/Log.h"

bool DownloadUtils::Init() {
    LOG_INFO("download library not available");
    return false;
}
