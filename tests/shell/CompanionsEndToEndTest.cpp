// The shell's companion programs on the real KeldoVell and KeldoHS: the
// desktop, KeldoMsgManager and KeldoWisp start after the server with their
// command lines, the desktop is registered, shown or kept hidden, the
// desktop kind chooses the desktop, a desktop that cannot start is told in
// a box, the shell's end closes every companion window, a new shell closes
// the leftovers of one that died, and the first start registers the file
// association. The companions are doubles (test_companion_double) at their
// programs' places in the installation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/MessageEndpoint.h"
#include "platform/ProcessUtils.h"
#include "platform/ProfileIni.h"
#include "platform/RegistryStore.h"
#include "platform/gui/Messages.h"
#include "shell/CompanionDouble.h"
#include "shell/ShellHarness.h"
#include "support/KpgFixture.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

constexpr const char16_t* kLargeDesktopClass = u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME";

// The desktop's arguments after its program: the main window, the token,
// the host, CR, and the port with the convert tail.
std::vector<std::string> DesktopArgs(const std::string& program, plat::WindowHandle main, const Installation& in,
                                     const std::string& user) {
    return {program, std::to_string(main), in.Token(), "localhost", "\r",
            std::to_string(in.ServerPort()) + "\rconvert\r" + user};
}

// xdg-mime's default application of the type, without the line end.
std::string DefaultApplication(const std::string& type) {
    std::string output;
    unsigned int code = 1;
    if (!plat::RunForOutput({"xdg-mime", "query", "default", type}, kWaitMs, &output, &code) || code != 0) return "";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// The command lines of the running message boxes.
std::vector<std::string> BoxCommandLines() {
    std::vector<std::string> lines;
    const std::string zenity = plat::FindProgramOnPath("zenity");
    for (pid_t pid : plat::FindProcessesByPath(zenity)) {
        std::string line;
        for (const std::string& a : CommandLineOf(pid)) line += a + " ";
        lines.push_back(line);
    }
    return lines;
}

class ShellCompanions : public ::testing::Test {
protected:
    ShellSession session;
    Installation& in = session.Install();
    Companion wisp{in, "KeldoWisp"};
    Companion manager{in, "KeldoMsgManager"};
    Companion guide{in, "KeldoGuide"};
    Companion small{in, "plugins/desktop/KeldoMiniDesktop"};
    Companion large{in, "plugins/keldodesktop/KeldoDesktop"};
    Companion reg{in, "KeldoReg"};
};

}  // namespace

// A start after a login (the restart for a new login carries it, and the
// account library names the user): the desktop gets the whole command line
// with the user's Chinese name, is registered and brought forward; the
// message manager and the assistant start once; at the shell's end every
// companion window is asked to close, and each ends.
TEST_F(ShellCompanions, StartAfterTheServerWithTheirCommandLinesAndCloseAtTheShellsEnd) {
    for (const Companion* c : {&wisp, &manager, &guide, &small}) c->Place();
    const std::string store = plat::RegistryStore::DefaultPath();
    plat::RegistryStore account(store.substr(0, store.rfind('/') + 1) + "accountinfo");
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"王小明"));
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell({"ReloginRestart"});
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();

    ASSERT_TRUE(wisp.WaitForStarts(1)) << in.Log();
    const pid_t wispPid = wisp.Starts().front();
    EXPECT_EQ(wisp.Args(wispPid), (std::vector<std::string>{wisp.Path(), in.Token()}));
    ASSERT_TRUE(manager.WaitForStarts(1)) << in.Log();
    const pid_t managerPid = manager.Starts().front();
    EXPECT_EQ(manager.Args(managerPid), std::vector<std::string>{manager.Path()});
    ASSERT_TRUE(small.WaitForStarts(1)) << in.Log();
    const pid_t desktop = small.Starts().front();
    EXPECT_EQ(small.Args(desktop), DesktopArgs(small.Path(), main, in, "王小明"));

    // Found and told it started, then shown and brought forward.
    ASSERT_TRUE(small.WaitForEvent(desktop, Sent(WM_DESKTOP_STARTED))) << small.Record();
    ASSERT_TRUE(small.WaitForEvent(desktop, Commanded(kForegroundCommand, 0))) << small.Record();
    const std::vector<std::string> events = small.Events(desktop);
    const int started = Companion::IndexOf(events, Sent(WM_DESKTOP_STARTED));
    const int shown = Companion::IndexOf(events, Commanded(kShowCommand, gui::SW_SHOW));
    EXPECT_LT(started, shown) << small.Record();
    EXPECT_LT(shown, Companion::IndexOf(events, Commanded(kForegroundCommand, 0))) << small.Record();
    EXPECT_EQ(Companion::IndexOf(events, Commanded(kShowCommand, gui::SW_HIDE)), -1) << small.Record();

    // Registered: the tray icon's click shows the desktop.
    const unsigned long icon = session.WaitForDockedIcon();
    ASSERT_NE(icon, 0u) << session.Tray()->All();
    Screenshot("companions-tray", session.TrayStrip());
    ASSERT_TRUE(ClickWindow(icon));
    EXPECT_TRUE(small.WaitForEvent(desktop, Sent(WM_DESKTOP_SHOW))) << small.Record();

    // The guide, from the menu's command, so that its window is there too.
    ASSERT_TRUE(Post(main, WM_VELL_MENU_GUIDE));
    ASSERT_TRUE(guide.WaitForStarts(1)) << in.Log();
    const pid_t guidePid = guide.Starts().front();
    ASSERT_NE(guide.WaitForWindow(guidePid), 0u) << guide.Record();
    // Once each.
    EXPECT_EQ(wisp.Starts().size(), 1u);
    EXPECT_EQ(manager.Starts().size(), 1u);
    EXPECT_EQ(small.Starts().size(), 1u);

    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    wisp.ExpectClosedBy(wispPid, Sent(WISP_MSG_QUIT));
    guide.ExpectClosedBy(guidePid, Sent(gui::WM_CLOSE, 0, 1));
    small.ExpectClosedBy(desktop, Sent(gui::WM_DESTROY));
    manager.ExpectClosedBy(managerPid, Sent(gui::WM_DESTROY));
}

// A quiet start with the large desktop installed and chosen as
// "bigdesktop": the large one starts and the kind is stored as
// "BigDesktop". The switch to it once it is gone starts the small one,
// kept hidden (then told it started), and empties the kind.
TEST_F(ShellCompanions, TheDesktopKindChoosesTheDesktopAndAQuietStartKeepsItHidden) {
    for (const Companion* c : {&wisp, &small, &large}) c->Place();
    in.Write("userdata/keldovell.ini", "[Desktop]\r\nInitDesktop=bigdesktop\r\n");
    Program& shell = session.StartShell({"quietstart"});
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    ASSERT_TRUE(large.WaitForStarts(1)) << in.Log();
    const pid_t big = large.Starts().front();
    EXPECT_EQ(large.Args(big), DesktopArgs(large.Path(), main, in, ""));
    EXPECT_EQ(InitDesktopOf(in), "BigDesktop");
    // The assistant is the last of the start's programs: by its start the
    // shell has started no other desktop.
    ASSERT_TRUE(wisp.WaitForStarts(1)) << in.Log();
    EXPECT_TRUE(small.Starts().empty()) << small.Record();

    // The large desktop asks for the switch and goes; its program too.
    const plat::WindowHandle bigWindow = large.WaitForWindow(big);
    ASSERT_NE(bigWindow, 0u);
    ASSERT_TRUE(shelltest::Send(bigWindow, gui::WM_DESTROY));
    ASSERT_TRUE(WaitForNoWindow(kLargeDesktopClass));
    large.Remove();
    ASSERT_TRUE(Post(main, WM_VELL_USE_BIG_DESKTOP));
    ASSERT_TRUE(small.WaitForStarts(1)) << in.Log();
    const pid_t desktop = small.Starts().front();
    EXPECT_EQ(small.Args(desktop), DesktopArgs(small.Path(), main, in, ""));
    ExpectStartedHidden(small, desktop);
    EXPECT_EQ(InitDesktopOf(in), "");

    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    small.ExpectClosedBy(desktop, Sent(gui::WM_DESTROY));
}

// A desktop program that cannot be started (not executable): the box with
// the error number, the log line, and the shell runs on without a desktop,
// so the tray icon's click opens the home page.
TEST_F(ShellCompanions, ADesktopThatCannotStartIsToldInABoxAndTheTrayOpensTheHomePage) {
    fs::create_directories(in.Path("plugins/desktop"));
    in.Write("plugins/desktop/KeldoMiniDesktop", "not a program\n");
    ASSERT_EQ(chmod(in.Path("plugins/desktop/KeldoMiniDesktop").c_str(), 0644), 0);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << in.Log();
    Screenshot("companions-desktop-failed", box);
    // The key's text (the bundle keeps no blank at a value's end), the number after it.
    const std::string text = "--text=A program could not be started. Error number:";
    const std::string number = std::to_string(EACCES) + " --no-markup";
    bool found = false;
    std::string boxes;
    for (const std::string& line : BoxCommandLines()) {
        found = found || line.find(text + number) != std::string::npos || line.find(text + " " + number) != std::string::npos;
        boxes += line + "\n";
    }
    EXPECT_TRUE(found) << boxes;
    EXPECT_EQ(in.LogCount("Create launch desktop process failed: " + std::to_string(EACCES)), 1u) << in.Log();
    ASSERT_TRUE(AnswerBox(box, plat::kIdOk));

    // The start's own home page first, then the click's.
    ASSERT_TRUE(session.WaitForBrowserUrl(1)) << in.Log();
    const unsigned long icon = session.WaitForDockedIcon();
    ASSERT_NE(icon, 0u) << session.Tray()->All();
    ASSERT_TRUE(ClickWindow(icon));
    ASSERT_TRUE(session.WaitForBrowserUrl(2)) << in.Log();
    const std::string home = "http://localhost:" + std::to_string(in.ServerPort()) + "/index.cgi?desktime=700";
    EXPECT_EQ(session.BrowserUrls().back().rfind(home, 0), 0u) << session.BrowserUrls().back();
    EXPECT_TRUE(shell.IsRunning());
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
}

// The first start in a clean home registers the shell for packages. A
// shell that dies leaves its companions running: the next shell closes
// them before it starts its own, finds the association as it left it and
// starts no registration, and without the small desktop starts no desktop
// at all, even with the large one installed and chosen.
TEST_F(ShellCompanions, TheFirstStartRegistersTheAssociationAndTheNextClosesLeftovers) {
    for (const Companion* c : {&wisp, &manager, &small}) c->Place();
    Program& first = session.StartShell();
    ASSERT_TRUE(wisp.WaitForStarts(1)) << in.Log();
    for (const char* type : {"application/x-keldo-kpg", "application/x-keldo-kpgi"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(WaitUntil([&] { return DefaultApplication(type) == "keldovell-open.desktop"; }, kLongWaitMs))
            << DefaultApplication(type);
    }
    ASSERT_TRUE(manager.WaitForStarts(1) && small.WaitForStarts(1)) << in.Log();
    ASSERT_TRUE(small.WaitForEvent(small.Starts().front(), Sent(WM_DESKTOP_STARTED))) << small.Record();
    // The registration stores its values last.
    ASSERT_TRUE(in.WaitUntilNoneRuns("KeldoReg"));
    const pid_t oldWisp = wisp.Starts().front();
    const pid_t oldManager = manager.Starts().front();
    const pid_t oldDesktop = small.Starts().front();
    ASSERT_TRUE(first.Signal(SIGKILL));
    ASSERT_TRUE(first.WaitExit().has_value());
    ASSERT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
    for (pid_t pid : {oldWisp, oldManager, oldDesktop}) ASSERT_TRUE(IsAlive(pid)) << pid;

    reg.Place();
    small.Remove();
    large.Place();
    in.Write("userdata/keldovell.ini", "[Desktop]\r\nInitDesktop=BigDesktop\r\n");
    Program& second = session.StartShell();
    wisp.ExpectClosedBy(oldWisp, Sent(WISP_MSG_QUIT));
    manager.ExpectClosedBy(oldManager, Sent(gui::WM_DESTROY));
    small.ExpectClosedBy(oldDesktop, Sent(gui::WM_DESTROY));
    ASSERT_TRUE(wisp.WaitForStarts(2)) << in.Log();
    const pid_t newWisp = wisp.Starts().back();
    EXPECT_LT(wisp.LineOf(oldWisp, "end"), wisp.LineOf(newWisp, "start")) << wisp.Record();
    EXPECT_EQ(in.LogCount("Desktop does not exist!"), 1u) << in.Log();
    EXPECT_TRUE(large.Starts().empty()) << large.Record();
    EXPECT_TRUE(reg.Starts().empty()) << reg.Record();
    EXPECT_EQ(DefaultApplication("application/x-keldo-kpg"), "keldovell-open.desktop");
    ASSERT_TRUE(second.Signal(SIGTERM));
    EXPECT_EQ(second.WaitExit(), std::optional<unsigned int>(0)) << second.Output();
}

// With the association of the first start, a package opened as a desktop
// opens a file (gio open, xdg-open) starts the shell with it: the second
// start hands it to the running shell, which opens the library's page.
// That start registers nothing again.
TEST_F(ShellCompanions, APackageOpenedOnTheDesktopGoesToTheRunningShell) {
    Program& shell = session.StartShell();
    ASSERT_NE(WaitForWindow(kMainDialogClass), 0u) << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << in.Log();
    ASSERT_TRUE(WaitUntil([] { return DefaultApplication("application/x-keldo-kpg") == "keldovell-open.desktop"; },
                          kLongWaitMs));
    ASSERT_TRUE(in.WaitUntilNoneRuns("KeldoReg"));
    ASSERT_TRUE(in.WaitForIndexWork()) << in.Log();
    reg.Place();
    KpgFixture kpg;
    const struct {
        const char* name;
        std::vector<std::string> opener;  // the package's path follows
        const char* id;
    } rows[] = {
        {"gio open", {"gio", "open"}, "gioopened"},
        {"xdg-open", {"xdg-open"}, "xdgopened"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string package = session.Folder() + "files/" + row.id + ".kpg";
        ASSERT_EQ(kpg.Build(package, row.id, "1.0", {"--build-index"}), 0);
        const size_t pages = session.BrowserUrls().size();
        std::vector<std::string> argv = row.opener;
        argv.push_back(package);
        Program& opener = session.StartProgram(argv);
        ASSERT_TRUE(session.WaitForBrowserUrl(pages + 1)) << opener.Output() << in.Log();
        const std::string page = "http://localhost:" + std::to_string(in.ServerPort()) + "/kpg.cgi?fe=0&lib=" +
                                 row.id + "&v=1.0&homepage=";
        EXPECT_EQ(session.BrowserUrls().back().rfind(page, 0), 0u) << session.BrowserUrls().back();
        EXPECT_TRUE(opener.WaitExit().has_value()) << opener.Output();
        EXPECT_TRUE(WaitUntil([&] { return in.Running("KeldoVell").size() == 1; }));
    }
    EXPECT_TRUE(reg.Starts().empty()) << reg.Record();
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
}
