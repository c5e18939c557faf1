#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/PageChildMgrD.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"

void DesktopChildDlg::SetOwnerInfo(BoxOwnerInfo* info) {
    m_pOwnerInfo = info;
    m_pCatalog = info ? info->catalog : nullptr;
}

void DesktopChildDlg::ShowCatalog() {
    Log::Write(Log::kInfo, "src/dlg/DesktopChildDlg", __LINE__,
               "DesktopChildDlg::ShowCatalog, catalog %d, the catalog box is not built yet", m_pCatalog ? m_pCatalog->m_nId : -1);
}

void DesktopChildDlg::Forget() {
    if (auto* pm = dynamic_cast<CPageChildMgrD*>(GetPageMgr())) pm->SetCatalog(nullptr, nullptr);
    m_pOwnerInfo = nullptr;
    m_pCatalog = nullptr;
    m_pCurItem = nullptr;
}

bool DesktopChildDlg::IsBoxVisible() const {
    return m_hWnd && gui::IsWindowVisible(m_hWnd);
}

int64_t DesktopChildDlg::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) {
    if (message == kMsgChildRefresh) {
        *handled = true;
        return 0;
    }
    return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
}
