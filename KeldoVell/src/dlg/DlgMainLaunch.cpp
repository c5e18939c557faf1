// The main dialog's launches of the companion programs (KeldoWisp, the
// small or the large desktop) and the close of their windows. Each program
// is started by its fixed path in the program folder with the argument
// vector of its command line (CompanionCommandLine), in a session of its
// own: it runs on by itself once started, and the shell finds its window by
// class and title when it needs it.
#include <cerrno>
#include <functional>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/CompanionCommandLine.h"
#include "KeldoVell/src/utils/DesktopPosition.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ChildProcess.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/LaunchToken.h"
#include "utils/ShellMessages.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
namespace companion {
const char16_t* const kWispName = u"KeldoWisp";
const char16_t* const kSmallDesktopClass = u"KELDO_VELL_DESKTOP_CLASS_NAME";
const char16_t* const kLargeDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";
const char16_t* const kDesktopTitle = u"Keldo Vell Desktop";
const char16_t* const kMsgManagerClass = u"KELDO_VELL_MSGMANAGER_CLASS_NAME";

constexpr int kStartTries = 3;
constexpr int kStartRetryMs = 500;
// The looks for the desktop's window after its start, besides the first.
constexpr int kWindowLooks = 10;
constexpr int kWindowLookMs = 500;
// A desktop started hidden is hidden again this long after it is found.
constexpr int kHiddenSettleMs = 1000;
}  // namespace companion

// The installation's token; empty (an empty argument) without one.
std::string InstallationToken(const std::string& exeDir) {
    std::string token;
    ReadLaunchToken(exeDir, &token);
    return token;
}

// Up to kStartTries starts, kStartRetryMs apart (pause answers false once
// the shell is ending); errno of the last failure in *error.
bool StartCompanion(const CompanionCommandLine& line, int* error, const std::function<bool(int)>& pause) {
    plat::SpawnOptions options;
    options.newSession = true;
    for (int i = 0; i < companion::kStartTries; ++i) {
        plat::ChildProcess process;
        if (process.Start(line.Argv(), options)) return true;
        *error = errno;
        if (i + 1 < companion::kStartTries && !pause(companion::kStartRetryMs)) return false;
    }
    return false;
}
}  // namespace

bool DlgMain::LaunchWisp() {
    const std::string exeDir = m_pGlobal->GetExeDir();
    const CompanionCommandLine line = CompanionCommandLine::ForWisp(exeDir + "KeldoWisp", InstallationToken(exeDir));
    int error = 0;
    if (StartCompanion(line, &error, [this](int ms) { return Pause(ms); })) return true;
    Log::Write(Log::kInfo, kLogSource, __LINE__, "KeldoWisp could not be started, error %d", error);
    return false;
}

std::string DlgMain::ChooseDesktopProgram() {
    std::string program = m_pGlobal->GetMiniDesktopPath();
    DesktopPosition* position = DesktopPosition::GetInstance();
    if (!m_pGlobal->IsLargeDesktopInstalled()) {
        position->SetInitDesktop(StdString());
    } else if (position->GetInitDesktop().EqualsIgnoreCase(u"BigDesktop")) {
        program = m_pGlobal->GetLargeDesktopPath();
        position->SetInitDesktop(u"BigDesktop");
    } else {
        position->SetInitDesktop(u"Desktop");
    }
    position->Save();
    return program;
}

void DlgMain::LaunchDesktop(bool convert) {
    // 1. Without the small desktop there is no desktop at all.
    if (!m_bMiniDesktopPresent) {
        Log::Write(Log::kInfo, kLogSource, __LINE__, "Desktop does not exist!");
        return;
    }
    // 2.
    const std::string exeDir = m_pGlobal->GetExeDir();
    const StdString host = m_pGlobal->GetServerHost();
    const int port = m_pGlobal->GetHSPort();
    DesktopPosition::GetInstance()->Load(exeDir + "userdata/keldovell.ini");
    // 3., 4.
    StdString user;
    if (convert && m_pDlgLogin && m_pDlgLogin->IsLogin()) user = StdString(GbkToWString(UserUtils::GetCurUserName()));
    const CompanionCommandLine line = CompanionCommandLine::ForDesktop(ChooseDesktopProgram(), m_hWnd,
                                                                       InstallationToken(exeDir), host, port, convert,
                                                                       user);
    // 5. A start by argument vector has no show mode: the window is shown
    // or hidden below, once it is there.
    const bool hidden = m_bQuietStart || m_pGlobal->IsDesktopHidden();
    int error = 0;
    if (!StartCompanion(line, &error, [this](int ms) { return Pause(ms); })) {
        if (m_bExitRequested) return;
        // 6. The look for the window runs all the same.
        Log::Write(Log::kError, kLogSource, __LINE__, "Create launch desktop process failed: %s",
                   std::to_string(error).c_str());
        ShowErrorBox(u"tray.main.create_process.failed", error);
        if (m_bExitRequested) return;
    }
    // 7.
    gui::WindowHandle small = plat::FindWindow(companion::kSmallDesktopClass, companion::kDesktopTitle);
    gui::WindowHandle large = small ? 0 : plat::FindWindow(companion::kLargeDesktopClass, companion::kDesktopTitle);
    for (int i = 0; i < companion::kWindowLooks && !small && !large; ++i) {
        if (!Pause(companion::kWindowLookMs)) return;
        small = plat::FindWindow(companion::kSmallDesktopClass, companion::kDesktopTitle);
        if (!small) large = plat::FindWindow(companion::kLargeDesktopClass, companion::kDesktopTitle);
    }
    if (small) {
        // 8.
        DesktopWindowInfo::GetInstance()->SetDesktop(small);
        if (!hidden) {
            gui::SendMessage(small, WM_DESKTOP_STARTED, 0, 0);
            gui::ShowWindow(small, gui::SW_SHOW);
            gui::SetWindowPos(small, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
            gui::SetWindowPos(small, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
            gui::SetForegroundWindow(small);
        } else {
            if (!Pause(companion::kHiddenSettleMs)) return;
            gui::ShowWindow(small, gui::SW_HIDE);
            gui::SendMessage(small, WM_DESKTOP_STARTED, 0, 0);
        }
    } else if (large) {
        // 9.
        DesktopWindowInfo::GetInstance()->SetKeldoDesktop(large);
        if (m_pGlobal->IsAutoRunStart()) gui::SendMessage(large, WM_DESKTOP_ENABLE, 0, 0);
    } else {
        // 10.
        m_bQuietStart = false;
    }
}

void DlgMain::CloseCompanionWindows() {
    if (gui::WindowHandle wisp = plat::FindWindow(companion::kWispName, companion::kWispName))
        gui::SendMessage(wisp, WISP_MSG_QUIT, 0, 0);
    const StdString guideClass = Text(u"guid.dlg.classname");
    if (!guideClass.IsEmpty()) {
        if (gui::WindowHandle guide = plat::FindWindow(guideClass.CStr(), nullptr))
            gui::SendMessage(guide, gui::WM_CLOSE, 0, 1);
    }
    for (const char16_t* desktopClass : {companion::kSmallDesktopClass, companion::kLargeDesktopClass}) {
        if (gui::WindowHandle desktop = plat::FindWindow(desktopClass, companion::kDesktopTitle))
            gui::SendMessage(desktop, gui::WM_DESTROY, 0, 0);
    }
    if (gui::WindowHandle manager = plat::FindWindow(companion::kMsgManagerClass, nullptr))
        gui::SendMessage(manager, gui::WM_DESTROY, 0, 0);
}

void DlgMain::DropDesktopTopmost() {
    if (gui::WindowHandle desktop = plat::FindWindow(companion::kSmallDesktopClass, companion::kDesktopTitle))
        gui::SendMessage(desktop, WM_DESKTOP_TOPMOST, 0, 0);
}
