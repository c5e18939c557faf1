// The main dialog's smaller commands on the real KeldoVell and KeldoHS:
// the yes/no prompt before the plug-in manager (its texts, its answers,
// its caption dragged, its window made again after the window manager
// closed it), the switches between the small and the large desktop with
// the desktop doubles, the messages to KeldoWisp with its double, and the
// push request reaching the server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DesktopDialog.h"
#include "platform/ProfileIni.h"
#include "platform/RegistryStore.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Messages.h"
#include "shell/CompanionDouble.h"
#include "shell/SceneWindow.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "support/KeldoWispDouble.h"
#include "support/TempDir.h"
#include "ui/UIManager.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

constexpr const char16_t* kPromptClass = u"DlgYesOrNoPrompt";
constexpr const char16_t* kPromptAgainClass = u"DlgRevertConfirm";
// The main window's timer of the push request.
constexpr uint64_t kPushTimer = 2024;

// The account library's current user.
void SetAccountUser(const std::u16string& name) {
    const std::string store = plat::RegistryStore::DefaultPath();
    plat::RegistryStore account(store.substr(0, store.rfind('/') + 1) + "accountinfo");
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", StdString(name)));
}


// Whether something takes a connection at the loopback port.
bool AcceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return accepted;
}

class ShellCommands : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dumps); }

    // The shell once its start is through (KeldoWisp's launch tried).
    Program& Start(const std::vector<std::string>& args = {}) {
        const size_t starts = in.LogCount("DlgMain: start continuation");
        Program& shell = session.StartShell(args, {std::string(UIManager::kDumpDirVariable) + "=" + dumps});
        main = WaitForWindow(kMainDialogClass);
        EXPECT_NE(main, 0u) << shell.Output();
        EXPECT_TRUE(in.WaitForLog("DlgMain: start continuation", starts + 1)) << in.Log();
        return shell;
    }

    ShellSession session;
    Installation& in = session.Install();
    const std::string dumps = session.Folder() + "scenes";
    plat::WindowHandle main = 0;
};

}  // namespace

TEST_F(ShellCommands, ThePluginManagerAsksFirstInAPromptThatAnswersAndMovesAsItShould) {
    Program& shell = Start();
    ASSERT_TRUE(Post(main, WM_VELL_OPEN_PLUGIN_MANAGER, 90004));
    SceneWindow prompt(dumps);
    ASSERT_TRUE(prompt.Find(kPromptClass)) << in.Log();
    const unsigned long xwin = prompt.xwin;
    ASSERT_TRUE(WaitUntilShown(xwin));
    ASSERT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
    {
        SCOPED_TRACE("centred, with its texts");
        const gui::Rect r = XWindowRect(xwin);
        EXPECT_EQ(r.Width(), 345);
        EXPECT_EQ(r.Height(), 158);
        EXPECT_LE(std::abs((r.left + r.right) / 2 - 640), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 512), 1);
        EXPECT_EQ(prompt.Of("captiontext").text, "Keldo Vell");
        EXPECT_EQ(prompt.Of("conetenttext").text, "Open the plug-in manager to add, upgrade or remove plug-ins?");
        EXPECT_EQ(prompt.Of("yestext").text, "Yes");
        EXPECT_EQ(prompt.Of("notext").text, "No");
        Screenshot("prompt", xwin);
    }
    {
        SCOPED_TRACE("the caption drags the window; its close button and a double click do not");
        const gui::Rect before = XWindowRect(xwin);
        const gui::Point grip = prompt.Centre(prompt.Of("captiontext"));
        ASSERT_TRUE(guitest::MoveMouse(grip.x, grip.y) && guitest::MouseDown(1));
        ASSERT_TRUE(guitest::MoveMouse(grip.x + 40, grip.y + 20) && guitest::MoveMouse(grip.x + 60, grip.y + 30));
        ASSERT_TRUE(guitest::MouseUp(1));
        ASSERT_TRUE(WaitUntil([&] { return XWindowRect(xwin).left == before.left + 60; })) << XWindowRect(xwin).left;
        EXPECT_EQ(XWindowRect(xwin).top, before.top + 30);
        const gui::Rect moved = XWindowRect(xwin);
        const gui::Point close = prompt.Centre(prompt.Of("closebtn"));
        ASSERT_TRUE(guitest::MoveMouse(close.x, close.y) && guitest::MouseDown(1));
        ASSERT_TRUE(guitest::MoveMouse(close.x - 50, close.y + 40) && guitest::MouseUp(1));
        const gui::Point caption = prompt.Centre(prompt.Of("captiontext"));
        ASSERT_TRUE(guitest::MoveMouse(caption.x, caption.y) && guitest::Click(1, 2));
        // The prompt still answers: the window where the drag left it.
        EXPECT_TRUE(prompt.Of("captiontext").found);
        EXPECT_EQ(XWindowRect(xwin), moved);
        EXPECT_TRUE(IsShown(xwin));
    }
    const StdString title = Utf8ToWString(TrayText(in, u"LoginDlg.statictext.logintitle"));
    {
        SCOPED_TRACE("yes with nobody logged in opens the login; no plug-in manager, no plug-in id");
        ASSERT_TRUE(prompt.Click("yestext"));
        EXPECT_TRUE(WaitUntilShown(xwin, false));
        const plat::WindowHandle login = WaitForWindow(gui::kDialogClassName, title.CStr());
        ASSERT_NE(login, 0u) << in.Log();
        EXPECT_EQ(in.LogCount("DlgPluginManager::Open"), 0u);
        // Closed, the shell takes the plug-in manager's requests again.
        ASSERT_TRUE(Post(login, gui::WM_CLOSE));
        ASSERT_TRUE(WaitForNoWindow(gui::kDialogClassName, title.CStr()));
    }
    {
        SCOPED_TRACE("no and the close button answer no: nothing opens");
        for (const char* answer : {"nobtn", "closebtn"}) {
            SCOPED_TRACE(answer);
            ASSERT_TRUE(Post(main, WM_VELL_OPEN_PLUGIN_MANAGER, 0));
            ASSERT_TRUE(WaitUntilShown(xwin));
            ASSERT_TRUE(prompt.Click(answer));
            EXPECT_TRUE(WaitUntilShown(xwin, false));
            // The shell handled the answer once a message sent after it returns.
            ASSERT_TRUE(Send(main, WM_VELL_PROBE));
            EXPECT_EQ(WaitForWindow(gui::kDialogClassName, title.CStr(), 0), 0u);
        }
        EXPECT_EQ(plat::FindWindow(kPromptClass, nullptr), prompt.handle) << "the same window each time";
    }
    {
        SCOPED_TRACE("closed by the window manager, its window is made again with the revert question's class");
        ASSERT_TRUE(Post(main, WM_VELL_OPEN_PLUGIN_MANAGER, 0));
        ASSERT_TRUE(WaitUntilShown(xwin));
        ASSERT_TRUE(guitest::SendDeleteWindow(xwin));
        ASSERT_TRUE(WaitForNoWindow(kPromptClass));
        ASSERT_TRUE(Send(main, WM_VELL_PROBE));
        ASSERT_TRUE(Post(main, WM_VELL_OPEN_PLUGIN_MANAGER, 0));
        SceneWindow again(dumps);
        ASSERT_TRUE(again.Find(kPromptAgainClass)) << in.Log();
        ASSERT_TRUE(WaitUntilShown(again.xwin));
        EXPECT_EQ(again.Of("yestext").text, "Yes");
        ASSERT_TRUE(again.Click("nobtn"));
        EXPECT_TRUE(WaitUntilShown(again.xwin, false));
    }
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellCommands, TheDesktopSwitchesDestroyTheRunningDesktopWriteItsKindAndStartTheOther) {
    SetAccountUser(u"王小明");
    Companion small{in, "plugins/desktop/KeldoMiniDesktop"};
    Companion large{in, "plugins/keldodesktop/KeldoDesktop"};
    small.Place();
    large.Place();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = Start({"ReloginRestart"});
    ASSERT_TRUE(small.WaitForStarts(1)) << in.Log();
    const pid_t first = small.Starts().front();
    ASSERT_NE(small.WaitForWindow(first), 0u);
    ASSERT_TRUE(small.WaitForEvent(first, Sent(WM_DESKTOP_STARTED))) << small.Record();
    {
        SCOPED_TRACE("2234: the small desktop goes, the large one starts converting for the user");
        ASSERT_TRUE(Post(main, WM_VELL_TO_BIG_DESKTOP));
        small.ExpectClosedBy(first, Sent(gui::WM_DESTROY));
        ASSERT_TRUE(large.WaitForStarts(1)) << in.Log();
        EXPECT_EQ(InitDesktopOf(in), "BigDesktop");
        const std::vector<std::string> args = large.Args(large.Starts().front());
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back(), std::to_string(in.ServerPort()) + "\rconvert\r王小明") << large.Record();
        ASSERT_NE(large.WaitForWindow(large.Starts().front()), 0u);
    }
    {
        SCOPED_TRACE("2234 again does the same once more");
        const pid_t big = large.Starts().front();
        ASSERT_TRUE(Send(main, WM_VELL_PROBE));
        ASSERT_TRUE(Post(main, WM_VELL_TO_BIG_DESKTOP));
        large.ExpectClosedBy(big, Sent(gui::WM_DESTROY));
        ASSERT_TRUE(large.WaitForStarts(2)) << in.Log();
        EXPECT_EQ(InitDesktopOf(in), "BigDesktop");
        ASSERT_NE(large.WaitForWindow(large.Starts().back()), 0u);
    }
    {
        SCOPED_TRACE("2235: the kind is written, the large desktop goes and the small one starts");
        const pid_t big = large.Starts().back();
        ASSERT_TRUE(Post(main, WM_VELL_TO_SMALL_DESKTOP));
        large.ExpectClosedBy(big, Sent(gui::WM_DESTROY));
        ASSERT_TRUE(small.WaitForStarts(2)) << in.Log();
        EXPECT_EQ(InitDesktopOf(in), "Desktop");
        const std::vector<std::string> args = small.Args(small.Starts().back());
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back().find("convert"), std::string::npos) << small.Record();
        ASSERT_NE(small.WaitForWindow(small.Starts().back()), 0u);
    }
    {
        SCOPED_TRACE("while the exit question is open a switch only brings the question forward");
        ASSERT_TRUE(Post(main, WM_VELL_MENU_EXIT));
        const unsigned long box = WaitForBox();
        ASSERT_NE(box, 0u) << in.Log();
        // The focus elsewhere first; the switch gives it back to the box.
        ASSERT_TRUE(guitest::Xdotool({"windowfocus", "--sync", std::to_string(session.TrayStrip())}));
        ASSERT_TRUE(Send(main, WM_VELL_TO_BIG_DESKTOP));
        EXPECT_TRUE(WaitUntil([&] { return guitest::HasXFocus(box); }));
        ASSERT_TRUE(AnswerBox(box, plat::kIdNo));
        ASSERT_TRUE(WaitUntil([&] { return !IsShown(box); }));
        ASSERT_TRUE(Send(main, WM_VELL_PROBE));
        EXPECT_EQ(large.Starts().size(), 2u);
        EXPECT_EQ(small.Starts().size(), 2u);
        EXPECT_EQ(InitDesktopOf(in), "Desktop");
    }
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellCommands, KeldoWispGetsThePortItsLiftAndItsActivationOnlyWhenItsWindowIsFound) {
    {
        SCOPED_TRACE("a running assistant gets the server's address after 2026 and the lift after 1146");
        KeldoWispDouble wisp(in.Port());
        ASSERT_TRUE(wisp.Ready());
        Program& shell = Start();
        ASSERT_TRUE(WaitUntil([&] { return !wisp.Objects("messages").empty(); })) << in.Log();
        const std::vector<KeldoWispDouble::Object> messages = wisp.Objects("messages");
        ASSERT_EQ(messages.size(), 1u) << wisp.RecordText();
        EXPECT_EQ(messages[0].at("dwdata"), "1127");
        EXPECT_EQ(messages[0].at("code"), std::to_string(in.ServerPort()));
        EXPECT_EQ(messages[0].at("text"), "localhost");
        // No user logs in by himself: the start lifted the start-up limit
        // (the automatic login's way), and so does each 1146.
        const std::vector<std::string> lift{"post msg=1145 w=0 l=0"};
        ASSERT_TRUE(WaitUntil([&] { return wisp.Texts("posts") == lift; })) << wisp.RecordText();
        ASSERT_TRUE(Post(main, WM_VELL_WISP_STARTED));
        EXPECT_TRUE(WaitUntil([&] { return wisp.Texts("posts").size() == 2; })) << wisp.RecordText();
        EXPECT_EQ(wisp.Texts("posts").back(), lift.front());
        // 2113 finds it and activates it (after the close the start sent to
        // a window a shell before it may have left).
        ASSERT_TRUE(Post(main, WM_VELL_ACTIVATE_WISP));
        const std::vector<std::string> sends{"send msg=1128 w=0 l=0", "send msg=2326 w=0 l=0"};
        EXPECT_TRUE(WaitUntil([&] { return wisp.Texts("sends") == sends; })) << wisp.RecordText();
        ExpectStopsOnSigterm(shell);
    }
    {
        SCOPED_TRACE("no assistant: nothing after the looks; 2113 starts the installation's and activates it");
        TempDir record;
        in.Write("KeldoWisp", "#!/bin/sh\nexec /usr/bin/python3 " KELDO_SOURCE_DIR
                              "/tests/support/keldowisp_double.py --server-port " +
                                  std::to_string(in.Port()) + " --folder " + record.Path() +
                                  " --keldomsg " KELDO_BIN_DIR "/keldomsg\n");
        ASSERT_EQ(chmod(in.Path("KeldoWisp").c_str(), 0755), 0);
        // The start of the shell would start it too: it comes once that
        // start gave up.
        fs::rename(in.Path("KeldoWisp"), in.Path("KeldoWisp.keep"));
        const size_t failed = in.LogCount("KeldoWisp could not be started");
        Program& shell = Start();
        ASSERT_TRUE(in.WaitForLog("KeldoWisp could not be started", failed + 1)) << in.Log();
        // The port's three looks found nothing; the lift's five neither.
        ASSERT_TRUE(Send(main, WM_VELL_WISP_STARTED));
        fs::rename(in.Path("KeldoWisp.keep"), in.Path("KeldoWisp"));
        ASSERT_TRUE(Post(main, WM_VELL_ACTIVATE_WISP));
        const KeldoWispDouble started = KeldoWispDouble::RecordOf(record.Path());
        EXPECT_TRUE(WaitUntil([&] { return !started.Texts("sends").empty(); })) << in.Log();
        EXPECT_EQ(started.Texts("sends"), std::vector<std::string>{"send msg=2326 w=0 l=0"});
        EXPECT_TRUE(started.Objects("messages").empty()) << started.RecordText();
        EXPECT_TRUE(started.Texts("posts").empty()) << started.RecordText();
        ExpectStopsOnSigterm(shell);
    }
}

TEST_F(ShellCommands, ThePushRequestReachesTheServerAndAServerThatIsGoneIsLogged) {
    in.Remove("KeldoWisp");
    Program& shell = Start();
    // The start's last step, KeldoWisp's launch (none is installed), is
    // through.
    ASSERT_TRUE(in.WaitForLog("KeldoWisp could not be started")) << in.Log();
    // The server's push check asks the upgrade service, which needs a login
    // nobody made here.
    const std::string checked = "SendMessToServerEx: Login failed !";
    const size_t before = in.LogCount(checked);
    // The server's interval of an hour sets the timer; its tick comes now
    // (sent: handled once the call returns).
    ASSERT_TRUE(Send(main, WM_VELL_PUSH_INTERVAL, 1));
    ASSERT_TRUE(in.WaitForLog("push request timer set to [3600000] ms")) << in.Log();
    ASSERT_TRUE(Send(main, gui::WM_TIMER, kPushTimer));
    EXPECT_TRUE(in.WaitForLog(checked, before + 1)) << in.Log();
    // The server goes; the next push request cannot reach it.
    for (pid_t pid : in.Running("KeldoHS")) kill(pid, SIGKILL);
    ASSERT_TRUE(in.WaitUntilNoneRuns("KeldoHS"));
    // Gone once nothing takes a connection at its port any more (its
    // workers end with it).
    ASSERT_TRUE(WaitUntil([&] { return !AcceptsConnections(in.ServerPort()); }, kLongWaitMs));
    ASSERT_TRUE(shell.IsRunning()) << shell.Output();
    ASSERT_TRUE(Send(main, gui::WM_TIMER, kPushTimer));
    EXPECT_TRUE(in.WaitForLog("OnTimerProc: Send request [push] to HS is failed")) << in.Log();
    ExpectStopsOnSigterm(shell);
}
