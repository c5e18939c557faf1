#include "libraries/service/LibService.h"

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

void LibService::InitLib() {
    LOG_INFO("library service not available: no libraries are loaded");
}
void LibService::RunIndexJobs() {}
bool LibService::SaveBin() {
    // Nothing was loaded, so there is nothing to save.
    return true;
}
StdString LibService::LoadAssoLibFromKpgi(const std::string& startFile) {
    StdString path = SysToWide(startFile);
    if (path.EndsWithIgnoreCase(StdString(u".kpgi"))) return StdString(u"file=") + UrlEncode(path);
    LOG_INFO("library addition not available: package [%s] not added", startFile.c_str());
    return StdString();
}
