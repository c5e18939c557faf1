#include "KeldoMiniDesktop/src/dlg/DesktopAddShortDlgD.h"

#include "platform/gui/Dialog.h"
#include "utils/core/Log.h"

int64_t DesktopAddShortDlgD::DoModal(const gui::Point& at) {
    Log::Write(Log::kInfo, "src/dlg/DesktopAddShortDlgD", __LINE__,
               "DesktopAddShortDlgD::DoModal at (%d, %d), not built yet, cancelled", at.x, at.y);
    return gui::IDCANCEL;
}

void DesktopAddShortDlgD::Cancel() {}

void DesktopAddShortDlgD::ReloadSkin() {}
