#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"

#include "platform/gui/Dialog.h"
#include "utils/core/Log.h"

int64_t DesktopADDDlg::DoModal() {
    Log::Write(Log::kInfo, "src/dlg/DesktopADDDlg", __LINE__, "DesktopADDDlg::DoModal, not built yet, cancelled");
    return gui::IDCANCEL;
}

void DesktopADDDlg::EndDialog(int64_t) {}

void DesktopADDDlg::ReloadSkin() {}
