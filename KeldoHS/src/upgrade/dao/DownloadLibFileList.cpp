#include "upgrade/dao/DownloadLibFileList.h"

#include "utils/core/Log.h"

void DownloadLibFileList::LoadLastTaskFromFile() {
    LOG_INFO("LoadLastTaskFromFile: no download tasks");
}
