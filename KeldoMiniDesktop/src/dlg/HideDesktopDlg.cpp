#include "KeldoMiniDesktop/src/dlg/HideDesktopDlg.h"

#include "platform/gui/Dialog.h"
#include "utils/core/Log.h"

int64_t CHideDesktopDlg::DoModal() {
    Log::Write(Log::kInfo, "src/dlg/HideDesktopDlg", __LINE__, "CHideDesktopDlg::DoModal, not built yet, cancelled");
    return gui::IDCANCEL;
}
