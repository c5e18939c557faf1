#include "KeldoMiniDesktop/src/dlg/DesktopDock.h"

#include <algorithm>

#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/WindowState.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"

gui::Rect DefaultDesktopRect(int screenWidth, int screenHeight) {
    const bool large = screenWidth >= 1440 && screenHeight >= 900;
    const int width = large ? 384 : 312, height = large ? 656 : 540;
    const int x = std::max(0, screenWidth - width - 50), y = std::max(0, (screenHeight - height) / 2);
    return gui::Rect::FromXYWH(x, y, width, height);
}

gui::Rect GetInitialRect(const CDesktopMainDlg&) {
    const int w = gui::GetSystemMetrics(gui::SM_CXSCREEN), h = gui::GetSystemMetrics(gui::SM_CYSCREEN);
    WindowState* state = WindowState::GetInstance();
    const gui::Rect fallback = DefaultDesktopRect(w, h);
    if (!state->Load(ResourceD::GetInstance()->GetRoot() + "userdata/desktop_wnd.ini")) return fallback;
    if (state->m_nWidth < 142 || state->m_nWidth > 384 || state->m_nHeight < 540 || state->m_nHeight > 1200)
        return fallback;
    gui::Rect r = fallback;
    if (state->m_nLeft >= 0 && state->m_nLeft + state->m_nWidth <= w) {
        r.left = state->m_nLeft;
        r.right = r.left + state->m_nWidth;
    }
    if (state->m_nTop >= 0 && state->m_nTop + state->m_nHeight <= h) {
        r.top = state->m_nTop;
        r.bottom = r.top + state->m_nHeight;
    }
    return r;
}

void SaveWindowState(const CDesktopMainDlg& dialog) {
    WindowState* state = WindowState::GetInstance();
    gui::Rect r;
    if (gui::GetWindowRect(dialog.GetHWND(), &r)) {
        state->m_nLeft = r.left;
        state->m_nTop = r.top;
        state->m_nWidth = r.Width();
        state->m_nHeight = r.Height();
    }
    state->m_nCurrentTab = dialog.GetCurrentTab();
    if (CPageAppMgrD* page = dialog.GetPage(dialog.GetCurrentTab())) state->m_nCurrentPage = page->m_nCurPage;
    state->m_nBerthState = 0;
    if (!state->Save()) Log::Write(Log::kError, "src/dlg/DesktopDock", __LINE__, "Write desktop_wnd.ini error");
}

void DockAtPoint(CDesktopMainDlg&, int) {}
