// The login dialog object of the main dialog. No login is made here yet
// and no login window is ever shown: ShowModal only tells the main window
// that a modal login began and ended (4126 and 4127), as the dialog does
// around its loop. The one logged-in user it knows is the one a restart for
// a new login carries ("ReloginRestart"), with the account library's name.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgLogin {
public:
    explicit DlgLogin(gui::WindowHandle mainWindow) : m_hMainWnd(mainWindow) {}

    // The shell was restarted for a new login.
    bool IsLogin() const;
    // Also a login in force from an earlier run ("ReloginRestart").
    bool IsLoginInForce() const { return false; }
    void SetSilent(bool silent) { m_bSilent = silent; }
    bool IsSilent() const { return m_bSilent; }
    // Posts 4126 (wParam 0) and 4127 to the main window.
    void ShowModal(gui::WindowHandle owner);
    // The login window; 0 while none is open.
    gui::WindowHandle GetHwnd() const { return 0; }
    bool IsWindowOpen() const { return false; }
    void CloseWindow() {}
    void SendLoginToDesktop() {}
    void RefreshHSProductName() {}
    void RefreshHSData() {}
    void SetLaunchedForWindow(bool forWindow) { m_bForWindow = forWindow; }
    void SetFirstStart(bool first) { m_bFirstStart = first; }
    bool IsFirstStart() const { return m_bFirstStart; }
    bool IsReadyForLogin() const { return false; }
    void RunAfterLoginSteps() {}
    void RunBackgroundSteps() {}
    // The software upgrade check the tray menu asks for (said in the log).
    void StartUpgradeCheck();
    // The login window's refresh steps of the login refresh timer.
    void RunRefreshSteps() {}
    void MarkModalDone() {}
    // Its two worker threads: none run.
    void StopWorkers() {}

private:
    gui::WindowHandle m_hMainWnd = 0;
    bool m_bSilent = false;
    bool m_bForWindow = false;
    bool m_bFirstStart = false;
};
