// The main dialog's smaller commands: the switches between the small and
// the large desktop, the feedback mail, the support settings, the push
// request, the login refresh, the update-check window, the search box, the
// plug-in manager behind its question, the messages to KeldoWisp and the
// cloud backup's exchange of the configuration.
#include <cstdint>
#include <string>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/dao/DesktopMsgDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgCheck.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"
#include "KeldoVell/src/dlg/DlgSearchBack.h"
#include "KeldoVell/src/dlg/DlgYesOrNoPrompt.h"
#include "KeldoVell/src/utils/BaseConfig.h"
#include "KeldoVell/src/utils/DesktopPosition.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/ShellExecutor.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/HSocket.h"
#include "utils/ShellMessages.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

namespace commands {
const char16_t* const kWispClass = u"KeldoWisp";
// Three looks with a pause after the first two, so the wait between looks adds up to at most 2 x
// 500 = 1000 ms.
constexpr int kPortLooks = 3;
constexpr int kPortLookMs = 500;
constexpr int kLiftLooks = 5;
constexpr int kLiftLookMs = 300;
// Here a pause goes before each look, because the program has only just been launched: up to 5 x
// 500 = 2500 ms of waiting.
constexpr int kActivateLooks = 5;
constexpr int kActivateLookMs = 500;
// The plug-in the desktop's enterprise tool code (2114) asks the plug-in
// manager to show.
constexpr uint64_t kEnterprisePluginCode = 90004;
const char* const kEnterprisePluginId = "com.keldo.plugin.enterprise";
constexpr uint64_t kPluginIdCopyData = 200;
constexpr uint32_t kPromptStyle = gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW;
const char16_t* const kPromptAgainClass = u"DlgRevertConfirm";
const char* const kPushRequest = "GET /ActivelyPush.cgi?action=push HTTP/1.1\r\n\r\n";
// Codes the shell's result checks count as failures.
constexpr int kShellFailureLimit = 32;
}  // namespace commands

// The desktop's program of a kind, as ChooseDesktopProgram names it.
bool SamePath(const std::string& a, const std::string& b) {
    // Two empty paths do not match, so a desktop whose path is not known is not reported as the
    // one in use.
    return !a.empty() && a == b;
}

}  // namespace

// --- desktop switching ---

void DlgMain::SwitchToBigDesktop() {
    SwitchDesktop(true);
}

void DlgMain::SwitchToSmallDesktop() {
    SwitchDesktop(false);
}

// Both ways of switching run through here and differ only in when the old window is destroyed. The
// plug-in manager is closed before the exit check, so a switch that the exit question stops has
// still closed it.
void DlgMain::SwitchDesktop(bool toBig) {
    // 1. A login window launched here comes first.
    if (m_bLoginLaunching) {
        BringLoginToFront();
        return;
    }
    // 2.
    if (m_pDlgPluginManager) m_pDlgPluginManager->CloseWindow();
    // 3. The exit question is open: it comes to the front instead.
    if (m_bExiting) {
        // The question is found by its title alone, so its box has to carry this same text.
        gui::ActivateWindowByTitle(Text(u"tray.hint"));
        return;
    }
    // 4., 5.
    m_pGlobal->PostFeatureMessage(toBig ? u"dDesktop" : u"desktop", StdString());
    DesktopMsgDao::GetInstance()->Exit();
    // 6. The large desktop's kind is written once the old desktop is gone,
    // the small one's before.
    DesktopPosition* position = DesktopPosition::GetInstance();
    position->Load(m_pGlobal->GetExeDir() + "userdata/keldovell.ini");
    // Read once, before anything is destroyed, so that both branches below act on the same window.
    // It is 0 when no desktop is known, and then neither message goes out.
    const gui::WindowHandle running = DesktopWindowInfo::GetInstance()->GetHandle();
    // Sent rather than posted: the call returns after the old window has handled the message,
    // which is what puts the write below after its end. A posted message would let Save run first.
    if (toBig && running) gui::SendMessage(running, gui::WM_DESTROY, 0, 0);
    position->SetInitDesktop(toBig ? u"BigDesktop" : u"Desktop");
    position->Save();
    if (!toBig && running) gui::SendMessage(running, gui::WM_DESTROY, 0, 0);
    // The old window's handle came from this object, so it is reset after the last use of that
    // handle and before the new desktop is launched.
    DesktopWindowInfo::GetInstance()->Reset();
    // 7.
    LaunchDesktop(toBig);
}

// Tells which program would be chosen, not whether its window is open: no window is looked for.
// The settings file is loaded again on each call, before the choice is made.
bool DlgMain::IsSmallDesktopInUse() {
    DesktopPosition::GetInstance()->Load(m_pGlobal->GetExeDir() + "userdata/keldovell.ini");
    return SamePath(ChooseDesktopProgram(), m_pGlobal->GetMiniDesktopPath());
}

bool DlgMain::IsBigDesktopInUse() {
    DesktopPosition::GetInstance()->Load(m_pGlobal->GetExeDir() + "userdata/keldovell.ini");
    return SamePath(ChooseDesktopProgram(), m_pGlobal->GetLargeDesktopPath());
}

void DlgMain::NotifyDesktopEngineer() {
    const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle();
    const bool engineer = m_pGlobal->IsEngineerUser();
    Log::Write(Log::kInfo, kLogSource, __LINE__, "DlgMain::NotifyDesktopEngineer [%d] desktop [%u]", engineer ? 1 : 0,
               desktop);
    // Posted, so the caller does not wait for the desktop. For other users, or with no desktop
    // window, the call ends with the log line above.
    if (engineer && desktop) gui::PostMessage(desktop, WM_DESKTOP_ENGINEER, 0, 0);
}

// --- other commands ---

void DlgMain::FeekBack() {
    // The address, subject and body come from the texts; whatever they
    // hold, only a mail address is opened.
    const StdString address = Text(u"common.mailto");
    StdString text(u"mailto:");
    text.Append(address)
        .Append(u"?subject=")
        .Append(UrlEncode(Text(u"common.mailto.subject")))
        .Append(u"&body=")
        .Append(UrlEncode(Text(u"common.mailto.body")));
    // In a mailto link a plus sign is a plain character, not a space, so "a+b" left by form
    // encoding would be shown that way in the mail. It is done once, after both encoded parts are
    // in place.
    text.ReplaceAll(u"+", u" ");
    // The address is the one text added without encoding, so a control character can come in
    // through it. The check therefore looks at the finished link, and nothing is opened when it
    // fails.
    if (address.IsEmpty() || HasControlCharacter(text)) {
        Log::Write(Log::kWarning, kLogSource, __LINE__, "DlgMain::FeekBack: no mail address to open: [%s]",
                   SysText(text).c_str());
        return;
    }
    // Results up to and including 32 are failures, as with the Windows shell call: 32 is logged,
    // 33 is not.
    if (plat::GetShellExecutor().OpenItem(SysText(text)) <= commands::kShellFailureLimit)
        Log::Write(Log::kInfo, kLogSource, __LINE__, " DlgMain::FeekBack link failed file:[%s]", SysText(text).c_str());
}

void DlgMain::OpenSupportSettings() {
    m_pGlobal->OpenServerPage(u"/loginSupport.cgi?action=spUserSettings");
}

void DlgMain::OnTimerProc() {
    // KeldoHS starts its push check; its answer is not read.
    SocketHandle s = kInvalidSocket;
    if (!m_pGlobal->SendRequestToHS(s, commands::kPushRequest)) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "OnTimerProc: Send request [push] to HS is failed");
        return;
    }
    // After a successful send the socket is this method's to close. Without this each push would
    // leave one open.
    HSocket::CloseSocket(s);
}

void DlgMain::OnLoginRefreshTimer() {
    // While there is no login dialog the timer is left running, so a later tick can try again.
    // Once there is one, the timer ends before the refresh starts, and no further tick repeats the
    // steps.
    if (!m_pDlgLogin) return;
    gui::KillTimer(m_hWnd, kLoginRefreshTimer);
    m_pDlgLogin->RefreshHSData();
    m_pDlgLogin->RunRefreshSteps();
}

void DlgMain::OpenLibraryRefresh() {
    m_pGlobal->OpenManageLibPage(u"refreshlib");
}

void DlgMain::ShowUpdateCheckWindow(uint64_t wParam) {
    if (!m_pDlgCheck) return;
    // Only 1 shows the window; any other value, 0 as well as 2, hides it.
    if (wParam != 1) {
        m_pDlgCheck->Hide();
        return;
    }
    if (m_bUpdateCheckShown) {
        m_pDlgCheck->Show();
    } else {
        // Marked first: the window's close (4127) forgets it again before
        // Start, which runs the window, returns.
        m_bUpdateCheckShown = true;
        m_pDlgCheck->Start();
    }
    // The handle is asked for after Start has returned, when the window may already be closed; it
    // is then 0 and nothing is raised.
    if (const gui::WindowHandle check = m_pDlgCheck->GetHwnd()) {
        // Going topmost and back lifts the window above the others without leaving it pinned
        // there.
        gui::SetWindowPos(check, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
        gui::SetForegroundWindow(check);
        gui::SetWindowPos(check, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    }
}

// Clearing the mark makes the next request run Start again; with the mark left set it would only
// call Show on a window that has ended.
void DlgMain::OnUpdateCheckDone() {
    if (m_pDlgLogin) m_pDlgLogin->MarkModalDone();
    m_bUpdateCheckShown = false;
}

void DlgMain::ShowSearchBox() {
    if (m_pSearchBox) m_pSearchBox->Show();
}

// The question comes first, then the login check. A user who is not logged in gets the login
// instead, and the code is not kept, so the manager has to be asked for again afterwards.
void DlgMain::OpenPluginManager(uint64_t code) {
    if (!ConfirmPluginManager()) return;
    if (!m_pDlgLogin || !m_pDlgLogin->IsLogin()) {
        OpenLogin();
        return;
    }
    if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
        gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 0, 0);
    if (!m_pDlgPluginManager) return;
    // Noted before OpenWindow, since afterwards a handle says nothing about whether the window is
    // new. Only a new window is centred; one that already existed is left where it stands.
    const bool made = m_pDlgPluginManager->GetHwnd() != 0;
    m_pDlgPluginManager->OpenWindow();
    if (!made) m_pDlgPluginManager->CenterWindow();
    m_pDlgPluginManager->BringToFront();
    const gui::WindowHandle manager = m_pDlgPluginManager->GetHwnd();
    // The id can only go out now, because it is sent to the manager's own window. With any other
    // code the manager opens without being told of a plug-in.
    if (code == commands::kEnterprisePluginCode && manager)
        plat::SendCopyData(manager, commands::kPluginIdCopyData, commands::kPluginIdCopyData,
                           commands::kEnterprisePluginId);
}

// The prompt object is made on the first call and kept, while its window may have to be made
// again. So there are three cases: no object yet, an object whose window is gone, and a window
// that still exists and is used again.
bool DlgMain::ConfirmPluginManager() {
    if (!m_pDlgConfirm) {
        m_pDlgConfirm = std::make_unique<DlgYesOrNoPrompt>(m_hWnd, Text(u"desktop.button.cloudbackup.revert.title"),
                                                           Text(u"dlgconfirm.pluginmanager.text"), m_pGlobal);
    } else if (!gui::IsWindow(m_pDlgConfirm->GetHWND())) {
        // Its window was closed: the one made now has the revert
        // question's class.
        m_pDlgConfirm->SetWindowClassName(commands::kPromptAgainClass);
    }
    if (!gui::IsWindow(m_pDlgConfirm->GetHWND())) {
        // Made hidden: the modal loop shows it once it stands centred.
        if (!m_pDlgConfirm->Create(m_hWnd, DlgYesOrNoPrompt::kClassName, commands::kPromptStyle, 0, 0, 0,
                                   DlgYesOrNoPrompt::kWidth, DlgYesOrNoPrompt::kHeight))
            return false;
    }
    const gui::WindowHandle prompt = m_pDlgConfirm->GetHWND();
    m_pDlgConfirm->CenterWindow();
    gui::SetWindowPos(prompt, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetWindowPos(prompt, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(prompt);
    m_pDlgConfirm->ShowModal();
    // An exit asked for while the question was open counts as a no, even if the user had answered
    // yes. Callers then open nothing during the exit.
    return !m_bExitRequested && m_pDlgConfirm->GetResult();
}

void DlgMain::EndPrompts() {
    // Hidden, not destroyed: the IsWindow test in ConfirmPluginManager still finds this window, so
    // it is not created a second time.
    if (m_pDlgConfirm && gui::IsWindow(m_pDlgConfirm->GetHWND())) gui::ShowWindow(m_pDlgConfirm->GetHWND(), gui::SW_HIDE);
}

void DlgMain::SaveServerConfigText(const std::string& text) {
    ConfigHsDao::GetInstance()->SaveBaseSetInfoFromHs(text);
}

void DlgMain::MarkLoginRequest(uint64_t wParam) {
    // Each call sets the mark anew: 10 before the continuation is done gives true, while 10 after
    // it, or any other value, clears the mark.
    if (m_pDlgLogin) m_pDlgLogin->SetAccountInfoOnly(wParam == 10 && !m_bContinuationDone);
}

void DlgMain::Relogin(uint64_t wParam) {
    m_pGlobal->SetLoggedIn();
    LaunchLogin(wParam == 0);
}

// --- messages to KeldoWisp ---

void DlgMain::SendCodeToWisp(uint64_t code, const std::string& text) {
    // One look and no retry: when the window is not there, the message is dropped without a log
    // line.
    if (const gui::WindowHandle wisp = plat::FindWindow(commands::kWispClass, nullptr))
        plat::SendCopyData(wisp, 0, code, text);
}

void DlgMain::SendPortToWisp() {
    for (int i = 0; i < commands::kPortLooks; ++i) {
        if (const gui::WindowHandle wisp = plat::FindWindow(commands::kWispClass, nullptr)) {
            // The port travels as the message's number and the host as its text, in GBK.
            plat::SendCopyData(wisp, static_cast<uint64_t>(m_pGlobal->GetHSPort()), WISP_CD_SERVER_ADDRESS,
                               WideToGbk(m_pGlobal->GetServerHost()));
            return;
        }
        // No pause follows the last look, as nothing would be looked for after it: with i = 2 the
        // test 3 < 3 fails and the loop ends. A Pause that returns false gives up at once.
        if (i + 1 < commands::kPortLooks && !Pause(commands::kPortLookMs)) return;
    }
}

void DlgMain::PostLiftStartLimit() {
    // For a user with automatic login nothing is posted. Otherwise there are up to five looks with
    // four pauses, at most 4 x 300 = 1200 ms.
    if (UserUtils::GetAutoLoginByName(UserUtils::GetCurUserName())) return;
    for (int i = 0; i < commands::kLiftLooks; ++i) {
        if (const gui::WindowHandle wisp = plat::FindWindow(commands::kWispClass, nullptr)) {
            gui::PostMessage(wisp, WISP_MSG_LIFT_START_LIMIT, 0, 0);
            return;
        }
        if (i + 1 < commands::kLiftLooks && !Pause(commands::kLiftLookMs)) return;
    }
}

void DlgMain::ActivateWisp() {
    gui::WindowHandle wisp = plat::FindWindow(commands::kWispClass, nullptr);
    if (!wisp) {
        LaunchWisp();
        for (int i = 0; i < commands::kActivateLooks && !wisp; ++i) {
            // The same rule as in the other loops: when Pause returns false the wait is given up,
            // and no activation is sent.
            if (!Pause(commands::kActivateLookMs)) return;
            wisp = plat::FindWindow(commands::kWispClass, nullptr);
        }
        if (!wisp) return;
    }
    gui::SendMessage(wisp, WISP_MSG_ACTIVATE, 0, 0);
}

// --- the cloud backup's exchange ---

void DlgMain::OnCloudBackupCommand(uint32_t message, uint64_t wParam, int64_t) {
    CloudBackupManager* manager = CloudBackupManager::GetInstance();
    std::string text;
    switch (message) {
        case WM_VELL_CLOUD_EXPORT: {
            std::string path;
            const bool written = WriteBaseConfig(&path);
            // The path goes by number, as the manager's texts come.
            gui::SendMessage(m_hWnd, WM_VELL_CLOUD_EXPORTED, written ? 0 : 1,
                             static_cast<int64_t>(manager->HandOver(path)));
            break;
        }
        case WM_VELL_CLOUD_IMPORT: {
            // Only a text the cloud backup handed over is read.
            const bool imported = manager->TakeHandedOver(wParam, &text) && ReadBaseConfig(text);
            // The && above skips ReadBaseConfig when the number is not a known one, so an unknown
            // number and a text that cannot be read both answer 1.
            gui::PostMessage(m_hWnd, WM_VELL_CLOUD_IMPORTED, imported ? 0 : 1, 0);
            break;
        }
        case WM_VELL_CLOUD_ICONS_BACKUP: CPluginStatusDao::GetInstance()->BackupDesktopIcons(); break;
        case WM_VELL_CLOUD_ICONS_RESTORE:
            if (manager->TakeHandedOver(wParam, &text))
                CPluginStatusDao::GetInstance()->RevertDesktopIcons(text);
            else
                Log::Write(Log::kWarning, kLogSource, __LINE__, "desktop icons to restore: no file was handed over");
            break;
        default: break;
    }
}
