#include "upgrade/service/UpgradeTray.h"

#include "utils/core/Log.h"

UpgradeTray* UpgradeTray::GetInstance() {
    static UpgradeTray instance;
    return &instance;
}
void UpgradeTray::Start() {}
void UpgradeTray::Stop() {}
void UpgradeTray::PostTrayState(int) {}
void UpgradeTray::SendIndexDiskFullMsg() {
    LOG_WARN("index disk full: the shell is not told, the upgrade tray is not built yet");
}
