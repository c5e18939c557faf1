/*
 * Gives the main window its first rectangle, stores its last one, and docks it at a screen edge,
 * where it slides out of sight and back. Dragging near an edge sets m_nBerth, and a hit test on
 * the strip left visible starts the slide out into view. A watch timer notices the mouse leaving
 * and starts the slide in, away from view; a faster step timer moves the window a twentieth of its
 * size per tick. m_bSlidingOut and m_bSlidingIn keep their values after m_bSlideDone is set, so
 * they also tell where the window rests.
 */
#include "KeldoMiniDesktop/src/dlg/DesktopDock.h"

#include <algorithm>

#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/WindowState.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "utils/DeskPlugUtils.h"
#include "utils/core/Log.h"

// On 1920 by 1080 the size is 384 by 656 at x 1486, y 212. Both limits must be met: 1920 by 800
// gets 312 by 540. A screen too small for the window gives 0, not a negative place.
gui::Rect DefaultDesktopRect(int screenWidth, int screenHeight) {
    const bool large = screenWidth >= 1440 && screenHeight >= 900;
    const int width = large ? 384 : 312, height = large ? 656 : 540;
    const int x = std::max(0, screenWidth - width - 50), y = std::max(0, (screenHeight - height) / 2);
    return gui::Rect::FromXYWH(x, y, width, height);
}

gui::Rect InitialDesktopRect(const WindowState& state, bool complete, int w, int h) {
    const gui::Rect fallback = DefaultDesktopRect(w, h);
    // One size out of range, or an incomplete file, discards the whole saved state, position
    // included.
    if (!complete || state.m_nWidth < 142 || state.m_nWidth > 384 || state.m_nHeight < 540 || state.m_nHeight > 1200)
        return fallback;
    if (state.m_nBerthState != 0) {
        // A docked window may have been saved while slid off the screen, so it is pulled back:
        // left 1900 with width 384 on a 1920 screen becomes 1536.
        int left = std::max(0, state.m_nLeft), top = std::max(0, state.m_nTop);
        if (top + state.m_nHeight > h) top = h - state.m_nHeight;
        if (left + state.m_nWidth > w) left = w - state.m_nWidth;
        return gui::Rect::FromXYWH(left, top, state.m_nWidth, state.m_nHeight);
    }
    gui::Rect r = fallback;
    // Each axis is judged alone. On 1920 by 1080 with a saved size of 384 by 656, left 100 is
    // kept, while top 900 would end at 1556 and falls back to the default top and height.
    if (state.m_nLeft >= 0 && state.m_nLeft + state.m_nWidth <= w) {
        r.left = state.m_nLeft;
        r.right = r.left + state.m_nWidth;
    }
    if (state.m_nTop >= 0 && state.m_nTop + state.m_nHeight <= h) {
        r.top = state.m_nTop;
        r.bottom = r.top + state.m_nHeight;
    }
    return r;
}

gui::Rect GetInitialRect(const CDesktopMainDlg&) {
    WindowState* state = WindowState::GetInstance();
    const bool complete = state->Load(ResourceD::GetInstance()->GetRoot() + "userdata/desktop_wnd.ini");
    return InitialDesktopRect(*state, complete, gui::GetSystemMetrics(gui::SM_CXSCREEN),
                              gui::GetSystemMetrics(gui::SM_CYSCREEN));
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
    state->m_nBerthState = dialog.GetBerth();
    if (!state->Save()) Log::Write(Log::kError, "src/dlg/DesktopDock", __LINE__, "Write desktop_wnd.ini error");
}

void DockAtPoint(CDesktopMainDlg&, int) {}

// Gives a point on the docked edge: berth 4 with left 1536, width 384, top 100 and height 656
// gives 1920, 378. Values outside 1 to 3 are treated as the right edge.
gui::Point SavedBerthPoint(const WindowState& s) {
    switch (s.m_nBerthState) {
        case 1:
            return gui::Point{s.m_nLeft, s.m_nTop};
        case 2:
            return gui::Point{s.m_nLeft + s.m_nWidth, s.m_nTop + s.m_nHeight};
        case 3:
            return gui::Point{s.m_nLeft, (s.m_nTop + s.m_nHeight) / 2};
        default:
            return gui::Point{s.m_nLeft + s.m_nWidth, (s.m_nTop + s.m_nHeight) / 2};
    }
}

namespace {

constexpr uint64_t kWatchTimer = 1;  // is the mouse still near the window
constexpr uint32_t kWatchMs = 200;
constexpr uint64_t kStepTimer = 2;   // one slide step
constexpr uint32_t kStepMs = 10;
constexpr int kDockMargin = 20;
constexpr int kFrame = 3;
// With these flags SetWindowPos ignores the size arguments, and the window is not activated while
// it slides.
constexpr uint32_t kPlace = gui::SWP_NOSIZE | gui::SWP_NOACTIVATE;

// The panel's edge (0 none, 1 top, 2 bottom, 3 left, 4 right, as the
// berths) and thickness: the band the work area of the window's monitor
// leaves between itself and the monitor's edge.
struct Taskbar {
    int edge = 0;
    int size = 0;
};

// Checks top, bottom, left, right and stops at the first gap. A monitor 1080 high with a work area
// ending at 1040 gives edge 2, size 40. Edge 0 stands for no panel or an unreadable monitor.
Taskbar FindTaskbar(gui::WindowHandle hwnd) {
    gui::MonitorInfo mon;
    if (!gui::GetMonitorInfoFromWindow(hwnd, gui::MONITOR_DEFAULTTONEAREST, &mon)) return {};
    if (mon.work.top > mon.monitor.top) return {1, mon.work.top - mon.monitor.top};
    if (mon.work.bottom < mon.monitor.bottom) return {2, mon.monitor.bottom - mon.work.bottom};
    if (mon.work.left > mon.monitor.left) return {3, mon.work.left - mon.monitor.left};
    if (mon.work.right < mon.monitor.right) return {4, mon.monitor.right - mon.work.right};
    return {};
}

// One slide step's view of the window and the screen.
struct SlideFrame {
    int W = 0, H = 0, w = 0, h = 0, left = 0, top = 0;
    bool Read(gui::WindowHandle hwnd) {
        gui::Rect r;
        if (!gui::GetWindowRect(hwnd, &r)) return false;
        W = gui::GetSystemMetrics(gui::SM_CXSCREEN);
        H = gui::GetSystemMetrics(gui::SM_CYSCREEN);
        w = r.Width();
        h = r.Height();
        left = r.left;
        top = r.top;
        return true;
    }
};

// The berth's edge as the dock window's (0 left, 1 top, 2 right, 3 bottom).
int DockEdgeOf(int berth) {
    // Indexed by berth, with slot 0 as filler. Anything outside 1 to 4 gives -1, the value Unberth
    // passes to release the edge.
    static const int kEdge[] = {-1, 1, 3, 0, 2};
    return berth >= 1 && berth <= 4 ? kEdge[berth] : -1;
}

}  // namespace

bool CDesktopMainDlg::ChooseBerth(const gui::Point& cursor, gui::Rect* rect, int* berth) const {
    const int W = gui::GetSystemMetrics(gui::SM_CXSCREEN), H = gui::GetSystemMetrics(gui::SM_CYSCREEN);
    const int w = rect->Width(), h = rect->Height();
    const Taskbar bar = FindTaskbar(m_hWnd);
    // A panel counts just for its own edge and moves the docking zone inwards. On 1080 rows with a
    // bottom panel of 40, berth 2 begins at y 1020. Top and bottom are tested first and so win in
    // the corners.
    auto band = [&](int edge) { return bar.edge == edge ? bar.size : 0; };
    if (cursor.y <= band(1) + kDockMargin) {
        rect->top = -m_nEdgeOffsetY;
        rect->bottom = h - m_nEdgeOffsetY;
        *berth = 1;
    } else if (cursor.y >= H - kDockMargin - band(2)) {
        rect->top = H + m_nEdgeOffsetY - h;
        rect->bottom = H + m_nEdgeOffsetY;
        *berth = 2;
    } else if (cursor.x < band(3) + kDockMargin) {
        rect->left = -m_nEdgeOffsetX;
        rect->right = w - m_nEdgeOffsetX;
        *berth = 3;
    } else if (cursor.x >= W - kDockMargin - band(4)) {
        rect->left = W + m_nEdgeOffsetX - w;
        rect->right = W + m_nEdgeOffsetX;
        *berth = 4;
    } else {
        return false;
    }
    return true;
}

void CDesktopMainDlg::DockAtCursor(gui::Rect* rect) {
    gui::Point cursor;
    gui::GetCursorPos(&cursor);
    int berth = 0;
    if (ChooseBerth(cursor, rect, &berth)) {
        // Runs for each move of a drag, so the edge is registered again just when the berth
        // changes.
        const bool changed = berth != m_nBerth;
        m_nBerth = berth;
        m_bDocking = true;
        if (changed) RegisterEdge(DockEdgeOf(berth));
        return;
    }
    Unberth();
}

void CDesktopMainDlg::Unberth() {
    if (m_bWatchTimer) {
        if (gui::KillTimer(m_hWnd, kWatchTimer)) {
            m_bWatchTimer = false;
            m_bSlidingOut = false;
        }
    }
    // Remembered because Unberth also runs on moves far from the edges, when there is no strip to
    // release.
    const bool wasBerthed = m_nBerth != 0;
    m_nBerth = 0;
    if (!m_bSlidingIn || m_bSlideDone) {
        constexpr uint32_t kNoMove = gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_NOACTIVATE;
        if (m_bForwardBerths) {
            gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
            gui::SetForegroundWindow(m_hWnd);
        } else if (wasBerthed || (gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE) & gui::WS_EX_TOPMOST)) {
            gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMove);
        }
    }
    m_bDocking = false;
    // The strip goes and the work area is whole again.
    if (wasBerthed) gui::SetDockEdge(m_hWnd, -1, 0);
}

void CDesktopMainDlg::RegisterEdge(int edge) {
    gui::SetDockEdge(m_hWnd, edge, edge == 0 || edge == 2 ? m_nEdgeOffsetX : m_nEdgeOffsetY);
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE | gui::SWP_NOACTIVATE);
}

void CDesktopMainDlg::DockAtPoint(const gui::Rect& rect, const gui::Point& point) {
    gui::Rect r = rect;
    int berth = 0;
    if (!ChooseBerth(point, &r, &berth)) return;
    m_nBerth = berth;
    m_bDocking = true;
    gui::SetWindowPos(m_hWnd, 0, r.left, r.top, 0, 0, kPlace | gui::SWP_NOZORDER);
    RegisterEdge(DockEdgeOf(berth));
    gui::SetTimer(m_hWnd, kWatchTimer, kWatchMs);
    m_bWatchTimer = true;
    gui::SetTimer(m_hWnd, kStepTimer, kStepMs);
    // Started as a slide out although the window is already in place: the first step finds the end
    // reached, and the watch timer sends the window away if the mouse is not near.
    m_bSlideDone = false;
    m_bSlidingOut = true;
    m_bSlidingIn = false;
}

void CDesktopMainDlg::OnMoving(gui::Rect* rect) {
    // rect is changed in place, so the window snaps to the edge while it is dragged.
    if (!m_bBerths || m_bNoDock || !rect) return;
    DockAtCursor(rect);
}

int64_t CDesktopMainDlg::OnNcHitTest(const gui::Point& screen) {
    int64_t answer = gui::HTCLIENT;
    if (!m_bSlideDone) {
        // While a slide runs the whole window drags.
        answer = gui::HTCAPTION;
    } else {
        gui::Point p = screen;
        gui::ScreenToClient(m_hWnd, &p);
        gui::Rect client;
        gui::GetClientRect(m_hWnd, &client);
        const int w = client.Width(), h = client.Height();
        // Picks a corner or a side by the height of the point. With a window 384 wide, x 0 to 3 is
        // the left frame and 380 upwards the right one.
        auto vertical = [&](int64_t top, int64_t side, int64_t bottom) {
            return p.y <= kFrame ? top : (p.y < h - 4 ? side : bottom);
        };
        if (p.x <= kFrame)
            answer = vertical(gui::HTTOPLEFT, gui::HTLEFT, gui::HTBOTTOMLEFT);
        else if (p.x >= w - 4)
            answer = vertical(gui::HTTOPRIGHT, gui::HTRIGHT, gui::HTBOTTOMRIGHT);
        else if (p.y <= kFrame)
            answer = gui::HTTOP;
        else if (p.y >= h - 4)
            answer = gui::HTBOTTOM;
    }
    // A hit test also says the mouse is over the window, so it pulls a docked window out, or
    // undocks it once docking is off.
    if (!m_bBerths) {
        if (m_nBerth != 0) Unberth();
    } else if (!m_bNoDock) {
        StartSlideOut(screen);
    }
    return answer;
}

void CDesktopMainDlg::StartSlideOut(const gui::Point& point) {
    // m_bSlidingOut stays true after the slide has ended, so further hit tests do not restart it;
    // the watch timer clears it when the mouse leaves.
    if (m_nBerth == 0 || m_bSlidingOut || point.x >= gui::GetSystemMetrics(gui::SM_CXSCREEN) + 10) return;
    gui::SetTimer(m_hWnd, kWatchTimer, kWatchMs);
    m_bWatchTimer = true;
    gui::SetTimer(m_hWnd, kStepTimer, kStepMs);
    m_bSlideDone = false;
    m_bSlidingOut = true;
    m_bSlidingIn = false;
}

void CDesktopMainDlg::OnDockTimer(uint64_t id) {
    if (id == kWatchTimer) {
        gui::Rect r;
        gui::Point cursor;
        if (!gui::GetWindowRect(m_hWnd, &r) || !gui::GetCursorPos(&cursor)) return;
        if (gui::Rect{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10}.Contains(cursor)) return;
        if (!gui::KillTimer(m_hWnd, kWatchTimer))
            Log::Write(Log::kError, "src/dlg/DesktopDock", __LINE__, "OnTimer, KillTimer Error!");
        m_bWatchTimer = false;
        m_bSlideDone = false;
        m_bSlidingOut = false;
        m_bSlidingIn = true;
        gui::SetTimer(m_hWnd, kStepTimer, kStepMs);
        return;
    }
    // EndSlide leaves the step timer running; the tick after it stops the timer here.
    if (m_bSlideDone) {
        gui::KillTimer(m_hWnd, kStepTimer);
        return;
    }
    if (m_bSlidingIn)
        SlideInStep();
    else
        SlideOutStep();
}

void CDesktopMainDlg::EndSlide() {
    m_bSlideDone = true;
}

void CDesktopMainDlg::SlideOutStep() {
    if (m_bClosing || m_bHiddenByUser || m_nBerth == 0) {
        EndSlide();
        return;
    }
    SlideFrame f;
    if (!f.Read(m_hWnd)) return;
    const int W = f.W, H = f.H, w = f.w, h = f.h;
    int& left = f.left;
    int& top = f.top;
    bool done = false;
    switch (m_nBerth) {
        case 1:
            // h / 20 is a whole-number step: 656 gives 32, so the slide takes about 20 ticks of 10
            // ms.
            top += h / 20;
            if (top >= -m_nEdgeOffsetY) top = 0, done = true;
            break;
        case 2:
            top -= h / 20;
            if (top <= H + m_nEdgeOffsetY - h) top = H + m_nEdgeOffsetY - h, done = true;
            break;
        case 3:
            left += w / 20;
            if (left + w >= w - m_nEdgeOffsetX) left = -m_nEdgeOffsetX, done = true;
            break;
        default:
            left -= w / 20;
            if (left <= W + m_nEdgeOffsetX - w) left = W + m_nEdgeOffsetX - w, done = true;
            break;
    }
    if (done) {
        // Docked at top or bottom the window can still hang over a side, and on the last step it
        // is pulled back; at the side berths a negative top is corrected.
        if (m_nBerth <= 2) {
            if (left + w > W) left = W + m_nEdgeOffsetX - w;
            if (left < 0) left = 0;
        } else if (top < 0) {
            top = 0;
        }
        EndSlide();
    }
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, left, top, 0, 0, kPlace);
}

void CDesktopMainDlg::SlideInStep() {
    // Returning without EndSlide keeps the step timer ticking, so the slide goes on once the
    // condition has passed.
    if (m_bClosing || m_bHiddenByUser || m_bStartHidden || m_nBerth == 0) return;
    if ((m_pChildDlg && m_pChildDlg->IsBoxVisible()) || IsModalOpen() || IsMenuOpen()) return;
    if (m_pChildDlg && (m_pChildDlg->IsModalOpen() || m_pChildDlg->IsMenuOpen())) return;
    if (m_bNoDock) {
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        EndSlide();
        return;
    }
    SlideFrame f;
    if (!f.Read(m_hWnd)) return;
    const int W = f.W, H = f.H, w = f.w, h = f.h;
    int& left = f.left;
    int& top = f.top;
    bool done = false;
    switch (m_nBerth) {
        case 1:
            top -= h / 20;
            // Leaves m_nEdgeOffsetY rows on the screen; the mouse over them causes the hit test
            // that brings the window back.
            if (top + h <= m_nEdgeOffsetY) top = m_nEdgeOffsetY - h, done = true;
            break;
        case 2:
            top += h / 20;
            if (top >= H - m_nEdgeOffsetY) top = H - m_nEdgeOffsetY, done = true;
            break;
        case 3:
            left -= w / 20;
            if (left + w <= m_nEdgeOffsetX) left = m_nEdgeOffsetX - w, done = true;
            break;
        default:
            left += w / 20;
            if (left >= W - m_nEdgeOffsetX) left = W - m_nEdgeOffsetX, done = true;
            break;
    }
    if (done) EndSlide();
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, left, top, 0, 0, kPlace | gui::SWP_SHOWWINDOW);
}

void CDesktopMainDlg::OnTopmostSettings() {
    m_bBerths = DeskPlugUtils::GetBerths(m_deskPlug);
    m_bForwardBerths = DeskPlugUtils::GetForwardBerths(m_deskPlug);
    // m_bSlidingIn is true during the slide and after it, so this also catches a window already
    // out of sight. m_nBerth is kept, as SlideOutStep needs the edge.
    if (!m_bBerths && m_bSlidingIn) {
        // Docking is off: a window slid away comes back into view.
        m_bSlidingIn = false;
        m_bSlidingOut = true;
        m_bSlideDone = false;
        gui::SetTimer(m_hWnd, kStepTimer, kStepMs);
    }
    constexpr uint32_t kNoMove = gui::SWP_NOMOVE | gui::SWP_NOSIZE;
    // A visible child box gets the same stacking as the main window, or it could end up behind it.
    const bool childShown = m_pChildDlg && m_pChildDlg->IsBoxVisible();
    if (m_bForwardBerths) {
        if (childShown) gui::SetWindowPos(m_pChildDlg->GetSafeHwnd(), gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
        gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
        gui::SetForegroundWindow(m_hWnd);
    } else if (gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE) & gui::WS_EX_TOPMOST) {
        if (childShown) gui::SetWindowPos(m_pChildDlg->GetSafeHwnd(), gui::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMove);
        gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMove);
    }
}
