// The shell's login dialog in a program of its own, for the login tests: it
// stands in an installation folder in place of KeldoVell (so the program
// folder, texts, skin and account library are the installation's), with an
// owner window that records what it receives, and message boxes that a
// script answers and that are told on standard output.
//
// Standard input takes one command a line, run on the window thread:
//   show [silent] [signal] [accountinfo] [loggedin]
//                   SetSilent / SetSignalOnClose / SetAccountInfoOnly, the
//                   shell's logged-in flag, then DlgLogin::ShowModal(owner)
//   unsilent        what the main dialog does for a silent dialog: silent
//                   off, the window shown
//   close           DlgLogin::Close
//   state           one "state ..." line
//   autorun         the shell counts as started with "KeldoStart"
//   refresh         what the main dialog's 6125 timer runs: RefreshHSData,
//                   then the deferred jobs and messages
//   upgradecheck    the user's upgrade check (DlgLogin::StartUpgradeCheck)
//   desktop H       H registered as the small desktop's window
//   engineer NAME   the download engine told the account NAME
//   holdupgrade     the update runs of the upgrade program wait (each says
//                   "upgrade-run forced=0|1") until
//   releaseupgrade  lets them end
//   quit            the end of the program
// Standard output, one event a line:
//   ready OWNER                 the owner window's handle
//   owner msg=M w=W l=L         a message (WM_USER and above) the owner got
//   box title=T text=X          a message box (answered OK at once)
//   dialog hwnd=H               the dialog's window, once it is there
//   modal-end login=0|1         ShowModal returned
//   state hwnd=H login=0|1 silent=0|1 visible=0|1 password=N account=A
//         proxytype=T type=S addr=S port=S user=S pwd=S addrtext=X porttext=X
//                               N the password box's length (never its
//                               text), T the proxy type box's selection, S
//                               the state of a proxy control: E editable,
//                               R read-only, D disabled
//   button T, detail T, link T, message T
//                               what a paint of the dialog showed, each line
//                               when its text changed (an empty T: none)
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Edit.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Window.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr uint32_t kCommand = gui::WM_APP + 1;
std::mutex g_outputLock;
std::mutex g_commandLock;
std::deque<std::string> g_commands;
DlgLogin* g_login = nullptr;
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_holdUpgrade = false;
gui::WindowHandle g_owner = 0;

void Say(const std::string& line) {
    std::lock_guard<std::mutex> g(g_outputLock);
    std::cout << line << std::endl;
}

// The scripted boxes, told on standard output.
class ToldBoxes : public plat::ScriptedDesktopDialog {
public:
    std::shared_ptr<plat::PendingBox> StartMessage(const StdString& title, const StdString& text, unsigned int style,
                                                   int timeoutMs) override {
        Say("box title=" + WideToUtf8(title) + " text=" + WideToUtf8(text));
        return ScriptedDesktopDialog::StartMessage(title, text, style, timeoutMs);
    }
};

bool Has(const std::string& line, const char* word) {
    return (" " + line + " ").find(std::string(" ") + word + " ") != std::string::npos;
}

std::string ControlState(gui::WindowHandle dialog, int id) {
    const gui::WindowHandle control = gui::GetDlgItem(dialog, id);
    if (!control || !gui::IsWindowEnabled(control)) return "D";
    return (gui::GetWindowLongPtr(control, gui::GWL_STYLE) & gui::ES_READONLY) ? "R" : "E";
}

void StateLine() {
    const gui::WindowHandle hwnd = g_login->GetHwnd();
    std::string line = "state hwnd=" + std::to_string(hwnd) + " login=" + (g_login->IsLogin() ? "1" : "0") +
                       " silent=" + (g_login->IsSilent() ? "1" : "0") +
                       " visible=" + (hwnd && gui::IsWindowVisible(hwnd) ? "1" : "0");
    if (hwnd) {
        line += " password=" + std::to_string(gui::GetDlgItemText(hwnd, DlgLogin::IDC_EDIT_PASSWORD).Length()) +
                " account=" + WideToUtf8(gui::GetDlgItemText(hwnd, DlgLogin::IDC_COMBO_USERNAME)) + " proxytype=" +
                std::to_string(gui::SendDlgItemMessage(hwnd, DlgLogin::IDC_COMBO_PROXYTYPE, gui::CB_GETCURSEL, 0, 0));
        const struct {
            const char* name;
            int id;
        } controls[] = {{"type", DlgLogin::IDC_COMBO_PROXYTYPE},
                        {"addr", DlgLogin::IDC_EDIT_PROXYADDR},
                        {"port", DlgLogin::IDC_EDIT_PROXYPORT},
                        {"user", DlgLogin::IDC_EDIT_PROXYUSER},
                        {"pwd", DlgLogin::IDC_EDIT_PROXYPWD}};
        for (const auto& c : controls) line += std::string(" ") + c.name + "=" + ControlState(hwnd, c.id);
        line += " addrtext=" + WideToUtf8(gui::GetDlgItemText(hwnd, DlgLogin::IDC_EDIT_PROXYADDR)) +
                " porttext=" + WideToUtf8(gui::GetDlgItemText(hwnd, DlgLogin::IDC_EDIT_PROXYPORT));
    }
    Say(line);
}

void RunCommand(const std::string& line) {
    if (line.compare(0, 4, "show") == 0) {
        g_login->SetSilent(Has(line, "silent"));
        if (Has(line, "signal")) g_login->SetSignalOnClose();
        g_login->SetAccountInfoOnly(Has(line, "accountinfo"));
        if (Has(line, "loggedin")) GlobalFun::GetInstance()->SetLoggedIn();
        // The dialog's window once the modal loop runs.
        gui::SetTimer(g_owner, 1, 50);
        g_login->ShowModal(g_owner);
        Say(std::string("modal-end login=") + (g_login->IsLogin() ? "1" : "0"));
    } else if (line == "unsilent") {
        g_login->SetSilent(false);
        if (g_login->GetHwnd()) gui::ShowWindow(g_login->GetHwnd(), gui::SW_SHOWNORMAL);
    } else if (line == "close") {
        g_login->Close();
    } else if (line == "state") {
        StateLine();
    } else if (line == "autorun") {
        GlobalFun::GetInstance()->SetAutoRunStart();
    } else if (line == "refresh") {
        g_login->RefreshHSData();
        g_login->RunRefreshSteps();
        Say("refreshed");
    } else if (line == "upgradecheck") {
        g_login->StartUpgradeCheck();
        Say("upgradecheck");
    } else if (line.compare(0, 8, "desktop ") == 0) {
        DesktopWindowInfo::GetInstance()->SetDesktop(static_cast<gui::WindowHandle>(std::stoul(line.substr(8))));
    } else if (line.compare(0, 9, "engineer ") == 0) {
        DownloadUserConfig config{};
        DownloadUtils::SetBlockText(config.szUserName, sizeof config.szUserName, line.substr(9));
        DownloadUtils::SetUserConfig(config);
    } else if (line == "holdupgrade") {
        {
            std::lock_guard<std::mutex> g(g_holdLock);
            g_holdUpgrade = true;
        }
        g_login->SetAutoUpgradeForTest([](bool forced) {
            Say(std::string("upgrade-run forced=") + (forced ? "1" : "0"));
            std::unique_lock<std::mutex> g(g_holdLock);
            g_holdChanged.wait(g, [] { return !g_holdUpgrade; });
            return false;
        });
    } else if (line == "releaseupgrade") {
        std::lock_guard<std::mutex> g(g_holdLock);
        g_holdUpgrade = false;
        g_holdChanged.notify_all();
    } else if (line == "quit") {
        gui::PostQuitMessage(0);
    }
}

gui::WindowHandle g_toldDialog = 0;

int64_t OwnerProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == kCommand) {
        std::string line;
        {
            std::lock_guard<std::mutex> g(g_commandLock);
            if (g_commands.empty()) return 0;
            line = g_commands.front();
            g_commands.pop_front();
        }
        RunCommand(line);
        return 0;
    }
    if (message == gui::WM_TIMER) {
        const gui::WindowHandle dialog = g_login->GetHwnd();
        if (dialog && dialog != g_toldDialog) {
            g_toldDialog = dialog;
            Say("dialog hwnd=" + std::to_string(dialog));
        }
        return 0;
    }
    if (message >= gui::WM_USER) {
        Say("owner msg=" + std::to_string(message) + " w=" + std::to_string(wParam) + " l=" + std::to_string(lParam));
        return 0;
    }
    return gui::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
    GlobalFun* global = GlobalFun::GetInstance();
    const std::string exeDir = global->GetExeDir();
    Log::Init(exeDir + "log/", "KeldoVell", "system.log");
    const gui::ModuleInstance instance = gui::GetProgramInstance();
    global->SetInstanceHandle(instance);
    UIManager::SetInstance(instance);
    global->InitResource();
    global->LoadVellSourceFile();
    UserUtils::Init(exeDir);
    // The download engine, as the main dialog loads it.
    if (DownloadUtils::InitLibFromDLL(exeDir))
        DownloadUtils::InitDownloadParam(exeDir, exeDir + "skins", exeDir + "skins/");
    // The port the shell learns from the server's start: the installation's.
    const std::string config = ReadAll(exeDir + "config.xml");
    const size_t port = config.find("<server_port value=\"");
    if (port != std::string::npos) global->SetHSPort(atoi(config.c_str() + port + 20));
    ToldBoxes boxes;
    plat::SetDesktopDialog(&boxes);

    gui::WindowClass cls;
    cls.name = StdString(u"LoginHostOwner");
    cls.proc = &OwnerProc;
    gui::RegisterClass(cls);
    g_owner = gui::CreateWindowEx(0, cls.name, StdString(u"Login host"), gui::WS_POPUP, 0, 0, 10, 10, 0, instance,
                                  nullptr);
    if (!g_owner) return 1;
    DlgLogin login(g_owner, global);
    g_login = &login;
    DlgLogin::ShownTexts told;
    login.SetShownObserver([&told](const DlgLogin::ShownTexts& shown) {
        const struct {
            const char* name;
            const StdString& now;
            StdString& before;
        } fields[] = {{"button", shown.button, told.button},
                      {"detail", shown.detail, told.detail},
                      {"link", shown.link, told.link},
                      {"message", shown.message, told.message}};
        // One write for the paint, so that a reader sees all of it at once.
        std::string lines;
        for (const auto& f : fields) {
            if (f.now == f.before) continue;
            f.before = f.now;
            if (!lines.empty()) lines += "\n";
            lines += std::string(f.name) + " " + WideToUtf8(f.now);
        }
        if (!lines.empty()) Say(lines);
    });
    Say("ready " + std::to_string(g_owner));
    const gui::WindowHandle owner = g_owner;
    std::thread reader([owner] {
        std::string line;
        while (std::getline(std::cin, line)) {
            {
                std::lock_guard<std::mutex> g(g_commandLock);
                g_commands.push_back(line);
            }
            gui::PostMessage(owner, kCommand, 0, 0);
            if (line == "quit") break;
        }
    });
    reader.detach();
    gui::Msg msg;
    while (gui::GetMessage(&msg)) {
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
    {
        std::lock_guard<std::mutex> g(g_holdLock);
        g_holdUpgrade = false;
        g_holdChanged.notify_all();
    }
    login.StopWorkers();
    plat::SetDesktopDialog(nullptr);
    UserUtils::Release();
    return 0;
}
