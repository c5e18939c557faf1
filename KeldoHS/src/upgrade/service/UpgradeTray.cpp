#include "upgrade/service/UpgradeTray.h"

UpgradeTray* UpgradeTray::GetInstance() {
    static UpgradeTray instance;
    return &instance;
}
void UpgradeTray::Start() {}
void UpgradeTray::Stop() {}
void UpgradeTray::PostTrayState(int) {}
