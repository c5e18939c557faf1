// The outside programs GlobalFun starts: the upgrade program and the
// registration program. Neither is part of this installation yet, so both
// starts report that nothing was started.
#include "KeldoVell/src/utils/GlobalFun.h"

GlobalFun::ProcessHandle GlobalFun::StartUpgradeProcess(const StdString&) const {
    return nullptr;
}

GlobalFun::ProcessHandle GlobalFun::StartRegProcess() const {
    return nullptr;
}
