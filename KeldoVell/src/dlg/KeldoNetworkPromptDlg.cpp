#include "KeldoVell/src/dlg/KeldoNetworkPromptDlg.h"

int64_t KeldoNetworkPromptDlg::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    return HandleMessageWithoutCaptionDoubleClick(message, wParam, lParam);
}
