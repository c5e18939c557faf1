/*
 * Answers a request to open with a log line only.
 */
#include "KeldoVell/src/dlg/DlgPluginManager.h"

#include "utils/core/Log.h"

void DlgPluginManager::Open() {
    Log::Write(Log::kInfo, "src/dlg/DlgPluginManager.cpp", __LINE__, "DlgPluginManager::Open");
}
