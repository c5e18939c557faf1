// The harness of the shell's end-to-end tests, checked without a shell:
// the installation copy, the real KeldoHS and its doubles reporting to a
// listening window, the tray double, the recording browser behind
// ShellHandle::OpenUrl and xdg-open, windows of another program found and
// their X windows, message boxes answered with keys, scripts/run-shell
// without a display, and the test program's own process table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/XdgShellExecutor.h"
#include "platform/gui/Messages.h"
#include "server/ServerFixture.h"
#include "shell/ShellHarness.h"
#include "utils/ShellHandle.h"

namespace {

using namespace shelltest;

// Starts the installation's KeldoHS with the listening window as its
// parent, as the shell starts it.
Program& StartServer(ShellSession& session, ListenWindow& parent, const std::string& token = "") {
    Installation& in = session.Install();
    return session.StartProgram({in.Root() + "KeldoHS", token.empty() ? in.Token() : token,
                                 std::to_string(parent.Handle()), "localhost", "0"});
}

// A double of the mode started with a window of its own as its parent,
// once it reported its start with the result; its port.
struct StartedDouble {
    Program* server = nullptr;
    ListenWindow* shell = nullptr;
    int port = 0;
};
StartedDouble StartDouble(ShellSession& session, Server mode, int result) {
    session.Install().UseServer(mode);
    StartedDouble d;
    d.shell = &session.Listen("KeldoHarnessShell");
    d.server = &StartServer(session, *d.shell);
    EXPECT_TRUE(d.shell->WaitFor("post msg=2025 ")) << d.server->Output();
    EXPECT_EQ(d.shell->Last("post msg=2025 "), "post msg=2025 w=" + std::to_string(result) + " l=0");
    const std::string port = d.shell->Last("send msg=2026 w=");
    d.port = port.empty() ? 0 : std::stoi(port.substr(16));
    return d;
}

// The messages the window got before a marker posted now.
std::vector<std::string> MessagesSoFar(ListenWindow& window) {
    EXPECT_TRUE(Post(window.Handle(), 9999, 0, 0));
    EXPECT_TRUE(window.WaitFor("post msg=9999 "));
    std::vector<std::string> before;
    for (const std::string& m : window.Messages()) {
        if (m.rfind("post msg=9999 ", 0) == 0) break;
        before.push_back(m);
    }
    return before;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ShellHarness, TheInstallationIsACopyWithAPortOfItsOwn) {
    ShellSession session;
    Installation& in = session.Install();
    const std::string laidOut = LaidOutInstallation() + "/";
    // Programs are the laid-out files themselves, every other file a copy
    // the test may change.
    for (const char* program : {"KeldoVell", "KeldoHS", "libkeldo_utils.so"})
        EXPECT_EQ(InodeOf(in.Path(program)), InodeOf(laidOut + program)) << program;
    EXPECT_NE(InodeOf(in.Path("config.xml")), InodeOf(laidOut + "config.xml"));
    EXPECT_TRUE(in.Exists("libraries/keldo_reader_guide.kpg"));
    EXPECT_NE(in.Read("config.xml").find("<server_port value=\"" + std::to_string(in.Port()) + "\"/>"),
              std::string::npos);
    // The shell's session is the test's: nothing of it lies in the temporary folder.
    EXPECT_EQ(getenv("TMPDIR"), session.TempFolder());
    EXPECT_NE(in.Root().rfind(session.TempFolder() + "/", 0), 0u);
    EXPECT_EQ(getenv("XDG_RUNTIME_DIR"), session.RuntimeDir());
}

TEST(ShellHarness, TheRealServerReportsToItsParentWindowServesAndStops) {
    ShellSession session;
    Installation& in = session.Install();
    ListenWindow& shell = session.Listen("KeldoHarnessShell");
    ASSERT_NE(shell.Handle(), 0u);
    Program& server = StartServer(session, shell);
    ASSERT_TRUE(shell.WaitFor("post msg=2025 ", 1, kLongWaitMs)) << server.Output();
    EXPECT_EQ(shell.Count("send msg=2026 w=" + std::to_string(in.Port()) + " l=0"), 1u);
    EXPECT_EQ(shell.Last("post msg=2025 "), "post msg=2025 w=0 l=0");
    ASSERT_EQ(in.Running("KeldoHS"), std::vector<pid_t>{server.Pid()});
    EXPECT_EQ(CommandLineOf(server.Pid()),
              (std::vector<std::string>{in.Root() + "KeldoHS", in.Token(), std::to_string(shell.Handle()), "localhost",
                                        "0"}));
    ASSERT_TRUE(in.WaitForLog("Check HS Running state"));
    EXPECT_EQ(in.ServerPort(), in.Port());
    EXPECT_NE(server_test::Get(in.Port(), "/index.cgi").find("HTTP/1.1 200"), std::string::npos);
    EXPECT_EQ(server_test::Request(in.Port(), "EXIT_HTTP_SERVER\r\n\r\nOK", 60000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(server.WaitExit(), std::optional<unsigned int>(0));
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
}

TEST(ShellHarness, TheServerDoublesFailAsAsked) {
    ShellSession session;
    Installation& in = session.Install();
    const std::string stop = "EXIT_HTTP_SERVER\r\n\r\nOK";
    {
        SCOPED_TRACE("a wrong token ends it as it ends the server");
        in.UseServer(Server::kRestarts);
        ListenWindow& shell = session.Listen("KeldoHarnessShell");
        Program& server = StartServer(session, shell, "NOT_THE_TOKEN");
        EXPECT_EQ(server.WaitExit(), std::optional<unsigned int>(plat::ExitStatusOf(-2)));
    }
    {
        SCOPED_TRACE("never-start");
        in.UseServer(Server::kNeverStarts);
        ListenWindow& shell = session.Listen("KeldoHarnessShell");
        Program& server = StartServer(session, shell);
        EXPECT_EQ(server.WaitExit(), std::optional<unsigned int>(1));
        EXPECT_TRUE(MessagesSoFar(shell).empty());
    }
    {
        SCOPED_TRACE("start-fail");
        StartedDouble d = StartDouble(session, Server::kFailsStart, 1);
        EXPECT_EQ(server_test::Request(d.port, stop, 60000), "HTTP/1.1 200\r\n\r\nOK");
        EXPECT_EQ(d.server->WaitExit(), std::optional<unsigned int>(0));
        EXPECT_EQ(in.DoubleEventCount("stop"), 1u);
    }
    {
        SCOPED_TRACE("ignore-stop");
        StartedDouble d = StartDouble(session, Server::kIgnoresStop, 0);
        const int held = server_test::Connect(d.port);
        ASSERT_GE(held, 0);
        ASSERT_TRUE(server_test::SendAll(held, stop));
        ASSERT_TRUE(in.WaitForDoubleEvent("ignored"));
        ASSERT_TRUE(d.server->Signal(SIGTERM));
        // Still there after both: it answers the next request.
        EXPECT_NE(server_test::Get(d.port, "/").find("HTTP/1.1 200"), std::string::npos);
        EXPECT_TRUE(d.server->IsRunning());
        close(held);
        ASSERT_TRUE(d.server->Signal(SIGKILL));
        EXPECT_EQ(d.server->WaitExit(), std::optional<unsigned int>(128 + SIGKILL));
    }
    {
        SCOPED_TRACE("restart");
        StartedDouble d = StartDouble(session, Server::kRestarts, 0);
        ASSERT_TRUE(in.RequestRestart());
        EXPECT_TRUE(d.shell->WaitFor("copydata code=101 dwdata=101 "));
        EXPECT_EQ(d.server->WaitExit(), std::optional<unsigned int>(0));
        EXPECT_EQ(in.DoubleEventCount("restart"), 1u);
    }
    {
        SCOPED_TRACE("missing");
        in.UseServer(Server::kMissing);
        EXPECT_FALSE(in.Exists("KeldoHS"));
        in.UseServer(Server::kReal);
        EXPECT_EQ(InodeOf(in.Path("KeldoHS")), InodeOf(LaidOutInstallation() + "/KeldoHS"));
    }
}

TEST(ShellHarness, TheTrayDoubleDocksAnIconAndComesBackAfterItsEnd) {
    ShellSession session;
    ASSERT_NE(session.StartTray(), nullptr);
    // The icon of another program, as the shell's is.
    guitest::LineChild host;
    ASSERT_TRUE(host.Start({KELDO_BIN_DIR "/test_gui_window_host", "icon", "Keldo harness icon"}));
    const unsigned long icon = session.WaitForDockedIcon();
    ASSERT_NE(icon, 0u) << session.Tray()->All();
    ASSERT_TRUE(WaitUntilShown(icon));
    EXPECT_EQ(XWindowRect(icon).Width(), 24);
    Screenshot("harness-tray", session.TrayStrip());
    ASSERT_TRUE(ClickWindow(icon));
    EXPECT_TRUE(host.WaitFor("tray 100 " + std::to_string(gui::WM_LBUTTONUP))) << host.All();
    // Another tray after the first one's end: the icon comes back to it.
    ASSERT_TRUE(session.EndTray());
    ASSERT_NE(session.StartTray(), nullptr);
    EXPECT_NE(session.WaitForDockedIcon(), 0u) << session.Tray()->All();
    ASSERT_TRUE(host.End(false));
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
}

TEST(ShellHarness, TheBrowserGetsTheAddressesOfOpenUrlAndOfXdgOpen) {
    ShellSession session;
    ShellHandle* shell = ShellHandle::GetInstance();
    // The browser is looked up once per process: again in this session.
    shell->InitDefaultBrowser();
    shell->OpenUrl(u"http://localhost:1/index.cgi?desktime=700&timestamp=1");
    ASSERT_TRUE(session.WaitForBrowserUrl(1));
    plat::XdgShellExecutor desktop;
    EXPECT_EQ(desktop.OpenItem("https://localhost:1/page?a=b c"), plat::kShellOk);
    ASSERT_TRUE(session.WaitForBrowserUrl(2));
    EXPECT_EQ(session.BrowserUrls(), (std::vector<std::string>{"http://localhost:1/index.cgi?desktime=700&timestamp=1",
                                                               "https://localhost:1/page?a=b c"}));
}

TEST(ShellHarness, WindowsOfAnotherProgramAreFoundWithTheirXWindows) {
    ShellSession session;
    ASSERT_NE(session.StartWindowManager(), nullptr);
    guitest::LineChild host;
    ASSERT_TRUE(host.Start({KELDO_BIN_DIR "/test_gui_window_host", "window", "KeldoHarnessHost", "Harness host"}));
    ASSERT_TRUE(host.WaitFor(""));
    const std::string line = host.Lines().front();
    const plat::WindowHandle handle = static_cast<plat::WindowHandle>(std::stoul(line));
    const unsigned long xid = std::stoul(line.substr(line.find(' ') + 1));
    EXPECT_EQ(WaitForWindow(u"KeldoHarnessHost", u"Harness host"), handle);
    EXPECT_EQ(XWindowOf(handle), xid);
    // The window raises itself when asked, as a second start asks the shell.
    EXPECT_FALSE(IsShown(xid));
    ASSERT_TRUE(plat::RaiseWindow(handle));
    EXPECT_TRUE(WaitUntilShown(xid));
    int64_t state = 0;
    ASSERT_TRUE(Send(handle, gui::WM_USER + 1, 0, 0, &state));
    EXPECT_EQ(state & 1, 1);
    ASSERT_TRUE(plat::PostMessage(handle, gui::WM_CLOSE, 0, 0));
    EXPECT_TRUE(WaitForNoWindow(u"KeldoHarnessHost"));
}

TEST(ShellHarness, BoxesAreAnsweredWithKeys) {
    const struct {
        const char* name;
        bool secondDefault;
        int answer;
        unsigned int status;  // zenity's: 0 yes, 1 no
    } cases[] = {
        {"yes", false, plat::kIdYes, 0},
        {"yes-over-default-no", true, plat::kIdYes, 0},
        {"no", false, plat::kIdNo, 1},
        {"default-no", true, plat::kIdOk, 1},
    };
    ShellSession session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"zenity", "--question", "--title=Keldo Vell", "--text=Go on?", "--no-markup"};
        if (c.secondDefault) argv.push_back("--default-cancel");
        Program& box = session.StartProgram(argv);
        const unsigned long xwin = WaitForBox();
        ASSERT_NE(xwin, 0u) << box.Output();
        Screenshot(std::string("harness-box-") + c.name, xwin);
        ASSERT_TRUE(AnswerBox(xwin, c.answer));
        EXPECT_EQ(box.WaitExit(), std::optional<unsigned int>(c.status));
    }
}

TEST(ShellHarness, RunShellWithoutADisplayRunsTheServer) {
    ShellSession session;
    Installation& in = session.Install();
    Program& run = session.StartRunShell({"DISPLAY="});
    ASSERT_TRUE(in.WaitForLog("Check HS Running state")) << run.Output();
    EXPECT_NE(run.Output().find("no X display"), std::string::npos) << run.Output();
    EXPECT_EQ(server_test::Request(in.Port(), "EXIT_HTTP_SERVER\r\n\r\nOK", 60000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(run.WaitExit(), std::optional<unsigned int>(0)) << run.Output();
}

TEST(ShellHarness, TheProgramHasAProcessTableOfItsOwn) {
    const char* table = getenv("KELDO_SHELL_PROCESS_TABLE");
    if (!table || std::string(table) != "1") GTEST_SKIP() << "this system gives the tests no process table of their own";
    // Its first process is the table's reaper, the test program the second.
    EXPECT_EQ(getpid(), 2);
    const std::vector<std::string> first = CommandLineOf(1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), KELDO_BIN_DIR "/test_own_process_table");
    // A process whose parent ended goes to the reaper and leaves no zombie.
    ShellSession session;
    Program& parent = session.StartProgram({"sh", "-c", "sleep 30 & echo $!"});
    ASSERT_TRUE(parent.WaitExit());
    const pid_t orphan = static_cast<pid_t>(std::stol(parent.Output()));
    ASSERT_TRUE(IsAlive(orphan));
    kill(orphan, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(orphan)); }));
}

}  // namespace
