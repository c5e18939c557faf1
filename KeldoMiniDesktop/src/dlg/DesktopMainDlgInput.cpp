// The desktop window's mouse: presses on tiles, the page bar, the title
// and bottom bar buttons, the tabs and the tips, and the window dragged by
// its empty space.
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"

#include "KeldoMiniDesktop/src/dlg/HideDesktopDlg.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"

namespace {
// The title buttons' tool ids mark the one under the mouse.
constexpr int kHoverMin = 4;
constexpr int kHoverClose = 5;
constexpr int kHoverMax = 15;
}  // namespace

// The press goes to the base class as a rebuilt WM_LBUTTONDOWN, with the point packed back into
// lParam. Its handled flag is local and dropped, because WindowProc answers 0 for a press either
// way.
void CDesktopMainDlg::OnLButtonDown(const gui::Point& point) {
    bool handled = false;
    CCtrlBoxDlgD::WindowProc(gui::WM_LBUTTONDOWN, gui::MK_LBUTTON, gui::MakeLParam(point.x, point.y), &handled);
}

void CDesktopMainDlg::OnMouseMoveMain(uint64_t flags, const gui::Point& point) {
    // Moving with the button held from an empty place drags the window.
    if ((flags & gui::MK_LBUTTON) && m_bButtonDown && !m_pCurItem && point != m_ptPress) {
        // Cleared before the move starts, so later moves do not start a second drag and a release
        // that still arrives fails the wasDown test in OnLButtonUp and is not taken for a click on
        // a tile.
        m_bButtonDown = false;
        HideChildBox();
        // A copy is converted because WM_SYSCOMMAND carries screen coordinates, while point is in
        // client ones.
        gui::Point screen = point;
        gui::ClientToScreen(m_hWnd, &screen);
        gui::SendMessage(m_hWnd, gui::WM_SYSCOMMAND, gui::SC_MOVE | static_cast<uint64_t>(gui::HTCAPTION),
                         gui::MakeLParam(screen.x, screen.y));
        return;
    }
    // The last match wins, so close beats maximize and maximize beats minimize should the
    // rectangles overlap; 0 means none of them is under the mouse.
    int hover = 0;
    if (m_rcBtnMin.Contains(point)) hover = kHoverMin;
    if (m_rcBtnMax.Contains(point)) hover = kHoverMax;
    if (m_rcBtnClose.Contains(point)) hover = kHoverClose;
    m_nHoverButton = hover;
    bool handled = false;
    CCtrlBoxDlgD::WindowProc(gui::WM_MOUSEMOVE, flags, gui::MakeLParam(point.x, point.y), &handled);
}

void CDesktopMainDlg::OnLButtonUp(const gui::Point& point) {
    // Runs before m_drag.item and m_pCurItem are read below, so the tests that follow see the
    // pointers as this call leaves them.
    ForgetGoneItems();
    // A dragged tile is put down: nothing else happens to the release.
    if (m_drag.item || m_bCapturing) {
        OnBoxLButtonUp();
        return;
    }
    ResourceD* resource = ResourceD::GetInstance();
    // Read before the flag is cleared: step 2 still needs to know that a press came first, while
    // every later return leaves the button marked as up.
    const bool wasDown = m_bButtonDown;
    m_bButtonDown = false;
    // 1. The one-key-hide tip.
    if (resource->IsShowHideTip() && m_rcHideTip.Contains(point)) {
        // A click anywhere on the tip is used up here; only its close mark turns the tip off and
        // saves that.
        if (m_rcHideTipClose.Contains(point)) {
            resource->SetShowHideTip(false);
            resource->SaveHideTipSetting();
            gui::InvalidateRect(m_hWnd, nullptr, false);
        }
        return;
    }
    // 2. A tile pressed and released in one place, or the page bar.
    if (wasDown && point == m_ptPress && m_pCurItem) {
        // A catalog tile leaves the child box as it is for OnItemClick; any other tile closes it
        // first.
        if (!AsCatalog(m_pCurItem)) HideChildBox();
        OnItemClick(point);
        return;
    }
    // Unlike a tile, the page bar is tried without asking where the press was made.
    if (OnPageBarClick(point)) return;
    // 3.
    FlushPendingInput();
    // 4. The title bar, the login tip and the tabs.
    if (m_rcTitleText.Contains(point)) {
        if (m_bLoggedIn)
            OnRelogin();
        else
            OnLogin();
        return;
    }
    if (IsLoginTipShown() && m_rcLoginTip.Contains(point)) {
        if (m_rcLoginTipClose.Contains(point)) {
            m_bShowLoginTip = false;
            resource->SetDeskValue(u"closelogintip", u"true");
            gui::InvalidateRect(m_hWnd, nullptr, false);
        }
        return;
    }
    if (m_rcBtnClose.Contains(point)) {
        OnCloseButton();
        return;
    }
    if (m_rcBtnMin.Contains(point)) {
        OnHide();
        return;
    }
    if (m_rcBtnCheckUpgrade.Contains(point)) {
        // Travels through WindowProc, which passes this command id on to the base class.
        gui::SendMessage(m_hWnd, gui::WM_COMMAND, kCmdCheckUpgrade, 0);
        return;
    }
    for (const TabButton& tab : m_vecTabRects) {
        if (!tab.rect.Contains(point)) continue;
        // The return right after the switch keeps the loop from going on over m_vecTabRects once
        // SetCurrentTab has run.
        SetCurrentTab(tab.id);
        return;
    }
    // 5. The bottom bar.
    if (m_rcBtnSettings.Contains(point)) {
        OnSettings();
    } else if (m_rcBtnSkin.Contains(point)) {
        OnSkinSettings();
    } else if (m_rcBtnLogin.Contains(point)) {
        if (m_bLoggedIn)
            OnRelogin();
        else
            OnLogin();
    } else if (m_rcBtnSwitchBig.Contains(point)) {
        OnSwitchBigDesktop();
    } else if (m_rcBtnPluginManager.Contains(point)) {
        // Undoes what kMsgDrawNew sets, in the member and in the stored setting, before the
        // plug-in manager is asked for.
        m_bDrawNewItem = false;
        resource->SetDeskValue(u"drawnewitem", u"false");
        gui::InvalidateRect(m_hWnd, nullptr, false);
        gui::SendMessage(m_hWnd, gui::WM_COMMAND, kCmdPluginManager, 0);
    } else if (m_rcBtnCloudBackup.Contains(point)) {
        OnCloudBackup();
    } else if (m_rcBtnMail.Contains(point)) {
        OnMail();
    } else if (m_rcBtnMsgManager.Contains(point)) {
        OnMessageManager();
    } else if (m_rcBtnOneKeyHide.Contains(point)) {
        CHideDesktopDlg tip;
        // The pointer refers to a dialog on the stack, so it is valid only while DoModal runs and
        // must be cleared right after it.
        m_pHideTip = &tip;
        const int64_t result = tip.DoModal();
        m_pHideTip = nullptr;
        if (result == gui::IDOK) {
            gui::ShowWindow(m_hWnd, gui::SW_HIDE);
            plat::PostMessage(resource->GetParentWnd(), kShellDesktopHidden, 0, 0);
        }
    } else if (m_rcBtnMax.Contains(point)) {
        // 6.
        OnSwitchBigDesktop();
    }
}

// Gives true when the hand cursor was set, which WindowProc turns into 1; on false the base class
// chooses the cursor. The position is asked from the system because WM_SETCURSOR does not carry
// it.
bool CDesktopMainDlg::OnSetCursorMain() {
    gui::Point point;
    if (!gui::GetCursorPos(&point)) return false;
    gui::ScreenToClient(m_hWnd, &point);
    bool hand = false;
    for (const gui::Rect* r : {&m_rcBtnMin, &m_rcBtnMax, &m_rcBtnClose, &m_rcTitleText, &m_rcBtnSettings,
                               &m_rcBtnSkin, &m_rcBtnLogin, &m_rcBtnCheckUpgrade, &m_rcBtnMail, &m_rcBtnCloudBackup,
                               &m_rcBtnMsgManager, &m_rcBtnOneKeyHide, &m_rcBtnSwitchBig, &m_rcBtnPluginManager})
        hand = hand || r->Contains(point);
    for (const TabButton& tab : m_vecTabRects) hand = hand || tab.rect.Contains(point);
    // The two tips count only while they are shown, since their rectangles are not emptied here
    // when a tip is closed.
    if (IsLoginTipShown()) hand = hand || m_rcLoginTip.Contains(point);
    if (ResourceD::GetInstance()->IsShowHideTip()) hand = hand || m_rcHideTip.Contains(point);
    if (hand) SetHandCursor();
    return hand;
}
