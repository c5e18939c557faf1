// test_companion_double: a companion program of the shell for its
// end-to-end tests, laid into a fixture installation folder under the
// companion's own file name (KeldoWisp, KeldoMsgManager, KeldoGuide,
// plugins/desktop/KeldoMiniDesktop, plugins/keldodesktop/KeldoDesktop,
// KeldoReg). What it is comes from that name:
//
//   KeldoWisp         window "KeldoWisp"/"KeldoWisp", ends on 1128
//   KeldoMsgManager   window "KELDO_VELL_MSGMANAGER_CLASS_NAME", ends on WM_DESTROY
//   KeldoGuide        window "KELDO_GUIDE_CLASS_NAME", ends on WM_CLOSE
//   KeldoMiniDesktop  window "KELDO_VELL_DESKTOP_CLASS_NAME"/"Keldo Vell Desktop",
//                     posts 5032 (lParam its window) to the window of its
//                     first argument at its start, ends on WM_DESTROY
//   KeldoDesktop      window "KELDO_VELL_KELDODESKTOPD_CLASS_NAME"/"Keldo Vell
//                     Desktop", posts 5033 with its window likewise, ends on
//                     WM_DESTROY
//   KeldoReg          no window: ends with 0 at once
//   Upgrade           started with "--window=CLASS": window CLASS/"Upgrade",
//                     started with "--run": no window, both run until
//                     SIGTERM; with other arguments (the shell's "-t", "-c")
//                     it ends with 0 at once
//   KeldoVell         no window: ends with 0 at once (the program a
//                     launcher or an autostart entry runs); beside a
//                     KeldoWisp the shell to it instead: window
//                     "KELDO_VELL_CLASS_NAME"/"KeldoVell", writes its program
//                     path (followed by "?double") as the default value of
//                     the registry key "Software\Keldo\KeldoVell" at its
//                     start, answers KeldoWisp's start (1146) with 1145 (the
//                     lift of its start-up limit), ends on 3026
//
// Sent messages are answered with 0. It runs on by itself when the program
// that started it ends, as the companions do; SIGTERM ends it too. Every
// event is a line "PID EVENT" of <its own path>.record:
//   PID start        PID arg TEXT (each of its arguments, the program first)
//   PID window H     PID post msg=M w=W l=L    PID send msg=M w=W l=L
//   PID copydata code=C dwdata=D bytes=N       PID end
// (TEXT with "\", CR and LF written as "\\", "\r" and "\n").
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/MessageEndpoint.h"
#include "platform/MessageWindow.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmClose = 0x0010;

struct Role {
    const char* name;
    const char16_t* className;  // null: no window
    const char16_t* title;
    uint32_t closeMessage;
    uint32_t startMessage;  // posted to the first argument's window, 0: none
};

const Role kRoles[] = {
    {"KeldoWisp", u"KeldoWisp", u"KeldoWisp", WISP_MSG_QUIT, 0},
    {"KeldoMsgManager", u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"KeldoMsgManager", kWmDestroy, 0},
    {"KeldoGuide", u"KELDO_GUIDE_CLASS_NAME", u"KeldoGuide", kWmClose, 0},
    {"KeldoMiniDesktop", u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop", kWmDestroy,
     WM_VELL_SMALL_DESKTOP_UP},
    {"KeldoDesktop", u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME", u"Keldo Vell Desktop", kWmDestroy,
     WM_VELL_BIG_DESKTOP_UP},
    {"KeldoReg", nullptr, nullptr, 0, 0},
    {"KeldoVell", nullptr, nullptr, 0, 0},
    {"Upgrade", nullptr, u"Upgrade", 0, 0},
};

// The shell double of KeldoWisp's tests, in a folder with a KeldoWisp.
const Role kShellOfWisp = {"KeldoVell", u"KELDO_VELL_CLASS_NAME", u"KeldoVell", WM_VELL_EXIT, 0};

std::string g_record;
int g_endPipe[2] = {-1, -1};

void Record(const std::string& event) {
    const int fd = open(g_record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = std::to_string(getpid()) + " " + event + "\n";
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

void End() {
    const char c = 'e';
    ssize_t ignored = write(g_endPipe[1], &c, 1);
    (void)ignored;
}

void OnTerminate(int) {
    End();
}

std::string Describe(const plat::WindowMessage& m) {
    if (m.copyData)
        return "copydata code=" + std::to_string(m.wParam) + " dwdata=" + std::to_string(m.dwData) +
               " bytes=" + std::to_string(m.data.size());
    return std::string(m.sent ? "send" : "post") + " msg=" + std::to_string(m.msg) + " w=" + std::to_string(m.wParam) +
           " l=" + std::to_string(m.lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = plat::GetProgramPath();
    g_record = path + ".record";
    const std::string name = path.substr(path.rfind('/') + 1);
    const Role* role = nullptr;
    for (const Role& r : kRoles) {
        if (name == r.name) role = &r;
    }
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const bool isShell = name == "KeldoVell" && access((folder + "KeldoWisp").c_str(), F_OK) == 0;
    if (isShell) role = &kShellOfWisp;
    Record("start");
    for (int i = 0; i < argc; ++i) Record("arg " + plat::msgwire::EscapeLine(argv[i]));
    if (!role) {
        Record("unknown role " + name);
        return 2;
    }
    // The upgrade program the user runs (the test starts it) stays.
    std::u16string upgradeClass;
    const bool upgradeRuns = name == "Upgrade" && argc > 1 &&
                             (std::string(argv[1]) == "--run" || std::string(argv[1]).rfind("--window=", 0) == 0);
    if (upgradeRuns && std::string(argv[1]) != "--run") upgradeClass = Utf8ToWString(std::string(argv[1] + 9));
    if (!role->className && !upgradeRuns) {
        Record("end");
        return 0;
    }
    if (pipe2(g_endPipe, O_CLOEXEC) != 0) return 1;
    signal(SIGTERM, OnTerminate);
    signal(SIGPIPE, SIG_IGN);
    if (isShell && !plat::RegistryStore::Default().SetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell",
                                                            u"", SysToWide(path + "?double")))
        Record("no registry value");
    plat::MessageWindow window;
    const uint32_t closeMessage = role->closeMessage;
    const StdString className = upgradeClass.empty() ? StdString(role->className ? role->className : u"")
                                                     : StdString(upgradeClass);
    if (upgradeRuns && upgradeClass.empty()) {
        char c = 0;
        while (read(g_endPipe[0], &c, 1) < 0 && errno == EINTR) {
        }
        Record("end");
        return 0;
    }
    if (!window.Create(className, role->title, [closeMessage, isShell](const plat::WindowMessage& m) -> int64_t {
            Record(Describe(m));
            if (!m.copyData && m.msg == closeMessage) End();
            if (isShell && !m.copyData && m.msg == WM_VELL_WISP_STARTED)
                plat::PostMessage(plat::FindWindow(u"KeldoWisp", nullptr), WISP_MSG_LIFT_START_LIMIT, 0, 0);
            return 0;
        })) {
        Record("no window");
        return 1;
    }
    Record("window " + std::to_string(window.Handle()));
    if (role->startMessage && argc > 1) {
        const plat::WindowHandle shell = static_cast<plat::WindowHandle>(strtoul(argv[1], nullptr, 10));
        plat::PostMessage(shell, role->startMessage, 0, window.Handle());
    }
    char c = 0;
    while (read(g_endPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    // The close message's answer goes out before the window does.
    window.Destroy();
    Record("end");
    return 0;
}
