// The main dialog's tray icon: its record, its creation (retried without
// holding up the dialog: a session may run without any tray), its removal
// and its mouse input.
#include <algorithm>
#include <memory>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/dlg/DlgMsgRemind.h"
#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"
#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"
#include "KeldoVell/src/dlg/DlgTrayMenu.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"

namespace {
// The icon is painted at the size the tray gives it: the largest picture.
constexpr int kTrayPictureSize = 48;
}  // namespace

// Rebuilds the whole record before each attempt. The icon is loaded once and stays owned by
// m_hTrayIcon, because the record only borrows its pointer.
void DlgMain::FillTrayRecord() {
    if (!m_hTrayIcon)
        m_hTrayIcon = gui::LoadIconResource(m_pGlobal->GetInstanceHandle(), kIconResource, kTrayPictureSize,
                                            kTrayPictureSize);
    m_nid = gui::NotifyIconData();
    m_nid.hWnd = m_hWnd;
    m_nid.uID = kTrayIconId;
    m_nid.uFlags = gui::NIF_MESSAGE | gui::NIF_ICON | gui::NIF_TIP;
    m_nid.uCallbackMessage = WM_VELL_TRAY;
    m_nid.hIcon = m_hTrayIcon.get();
    const StdString tip = Text(u"tray.main.tray.title");
    // A longer tip is cut after kTrayTipUnits units, so the copy cannot run past that count.
    std::copy_n(tip.Str().begin(), std::min<size_t>(tip.Str().size(), kTrayTipUnits), m_nid.szTip);
}

// Makes one attempt and leaves further ones to the retry timer, so the caller never waits for a
// tray. Once RemoveTrayIcon has closed the tray, a late call only stops the timer.
void DlgMain::AddTrayIcon() {
    std::lock_guard<std::mutex> g(m_trayLock);
    if (m_bTrayClosed) {
        gui::KillTimer(m_hWnd, kTrayRetryTimer);
        return;
    }
    // Set before the attempt, so that the wish for an icon outlasts a failed one.
    m_bTrayWanted = true;
    FillTrayRecord();
    if (gui::Shell_NotifyIcon(gui::NIM_ADD, &m_nid)) {
        m_bTrayAdded = true;
        m_nTrayFailures = 0;
        gui::KillTimer(m_hWnd, kTrayRetryTimer);
        return;
    }
    // No tray yet: a few tries 100 ms apart while the dialog goes on with
    // its messages, then the tray's own announcement brings the icon.
    ++m_nTrayFailures;
    // If kTrayRetries were 5, failures 1 to 4 would each be logged and set the timer, the fifth
    // would be logged and stop it, and later ones would pass without a log line.
    if (m_nTrayFailures <= kTrayRetries)
        Log::Write(Log::kWarning, kLogSource, __LINE__, "create system tray failed");
    if (m_nTrayFailures < kTrayRetries)
        gui::SetTimer(m_hWnd, kTrayRetryTimer, kTrayRetryMs);
    else
        gui::KillTimer(m_hWnd, kTrayRetryTimer);
}

// The closed mark is set even if no icon was added, because a retry may still be due. The shared
// lock keeps that retry from running in between and bringing the icon back.
void DlgMain::RemoveTrayIcon() {
    std::lock_guard<std::mutex> g(m_trayLock);
    m_bTrayClosed = true;
    m_bTrayWanted = false;
    if (!m_bTrayAdded) return;
    // The record still holds the window and id of the last add, by which the tray finds the icon.
    gui::Shell_NotifyIcon(gui::NIM_DELETE, &m_nid);
    m_bTrayAdded = false;
}

bool DlgMain::IsTrayIconShown() const {
    std::lock_guard<std::mutex> g(m_trayLock);
    return m_bTrayAdded;
}

// A left press goes to the first taker: waiting messages, then the desktop, then the home page. A
// right release opens the menu.
void DlgMain::OnTrayNotify(uint64_t id, int64_t mouse) {
    if (id != kTrayIconId) return;
    if (mouse == gui::WM_LBUTTONDOWN) {
        if (m_pDlgMsgRemind && m_pDlgMsgRemind->OpenPendingMessages(m_pDlgMsgManager.get())) return;
        if (!m_pGlobal->IsDesktopHidden() && ActivateDesktop()) return;
        m_pGlobal->OpenHomePage();
    } else if (mouse == gui::WM_RBUTTONUP) {
        gui::Point pt;
        gui::GetNotifyIconMessagePos(&pt);
        // The menu is made at the first right click and then reused, so the desktop states are set
        // again each time before it is shown.
        if (!m_pDlgTrayMenu) m_pDlgTrayMenu = std::make_unique<DlgTrayMenu>(m_hWnd, m_pGlobal);
        m_pDlgTrayMenu->SetBigDesktopInUse(IsBigDesktopInUse());
        m_pDlgTrayMenu->SetSmallDesktopInUse(IsSmallDesktopInUse());
        m_pDlgTrayMenu->ShowAt(pt);
        if (m_pDlgLogin && m_pDlgLogin->IsLogin()) {
            m_pDlgTrayMenu->EnableUpgradeLibrary();
            m_pDlgTrayMenu->ShowUser();
        }
    }
}

// Returns false when there is no desktop window, which sends OnTrayNotify on to the home page. A
// visible plug-in manager is raised in either case.
bool DlgMain::ActivateDesktop() {
    if (m_pDlgPluginManager && m_pDlgPluginManager->IsVisible()) m_pDlgPluginManager->BringToFront();
    const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
    if (!desktop) return false;
    if (m_pDlgLogin && m_pDlgLogin->GetHwnd() && !gui::IsWindowVisible(m_pDlgLogin->GetHwnd())) {
        // Silent mode is switched off before the hidden login window is shown.
        m_pDlgLogin->SetSilent(false);
        gui::ShowWindow(m_pDlgLogin->GetHwnd(), gui::SW_SHOWNORMAL);
    }
    gui::SendMessage(desktop, WM_DESKTOP_SHOW, 0, 0);
    return true;
}
