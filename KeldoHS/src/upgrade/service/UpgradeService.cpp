#include "upgrade/service/UpgradeService.h"

#include "utils/core/Log.h"

void UpgradeService::Init() {
    LOG_INFO("upgrade service not available");
}
void UpgradeService::RefreshOnline() {
    LOG_INFO("upgrade service not available: no online check");
}
bool UpgradeService::IsServerAccountEmpty() {
    return true;
}
