// KeldoWisp's start-up and single instance, as a person, the shell and the
// browser plug-ins start it: shown at its size in the middle of the screen,
// hidden with the launch token (in any case), a second start hands its
// argument to the running window (recorded by a listening window) or brings
// it forward and ends with 255, a shell of another folder ends the start
// with 253, a missing shell is started quietly (but not for a start by a
// shell that has gone since), and a running KeldoWisp whose shell went is
// told to quit.
#include <gtest/gtest.h>

#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "support/CopyDataBytes.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(WispStartup, AStartWithoutArgumentsShowsTheWindowInTheMiddle) {
    WispSession wisp;
    wisp.StartShell();
    Program& program = wisp.StartWisp();
    const plat::WindowHandle window = wisp.WaitForMainWindow();
    const unsigned long xwin = XWindowOf(window);
    ASSERT_TRUE(WaitUntilShown(xwin));
    // The shell heard of the window and of its build-up.
    ASSERT_TRUE(wisp.WaitForShellEvent("post msg=1146 w=0 l=0"));
    ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    const gui::Rect rect = XWindowRect(xwin);
    EXPECT_EQ(rect.Width(), 960);
    EXPECT_EQ(rect.Height(), 700);
    const int screenWidth = gui::GetSystemMetrics(gui::SM_CXSCREEN);
    const int screenHeight = gui::GetSystemMetrics(gui::SM_CYSCREEN);
    EXPECT_EQ(rect.left, (screenWidth - 960) / 2);
    EXPECT_EQ(rect.top, (screenHeight - 700) / 2);
    EXPECT_TRUE(wisp.WaitForScene(window, "正在下载"));
    EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(xwin); }));
    Screenshot("wisp-start-empty", xwin);
    EXPECT_TRUE(program.IsRunning());
}

TEST(WispStartup, TheLaunchTokenInAnyCaseStartsHiddenAndASecondStartBringsItForward) {
    WispSession wisp;
    wisp.StartShell();
    Program& first = wisp.StartWisp({Lower(wisp.Install().Token())});
    const plat::WindowHandle window = wisp.WaitForMainWindow();
    ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    const unsigned long xwin = XWindowOf(window);
    EXPECT_FALSE(IsShown(xwin));
    Program& second = wisp.StartWisp();
    EXPECT_EQ(second.WaitExit(), kHandedOver) << second.Output();
    EXPECT_TRUE(WaitUntilShown(xwin));
    EXPECT_TRUE(first.IsRunning());
    // The name is taken: a third start that finds no window ends with 254.
}

TEST(WispStartup, ASecondStartHandsItsArgumentToTheRunningWindow) {
    WispSession wisp;
    wisp.StartShell();
    ListenWindow& running = wisp.Session().Listen("KeldoWisp", "KeldoWisp");
    const std::string file = wisp.Session().TempFolder() + "/page.xml";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string payload;
    } cases[] = {
        {{file, "batch", "true"}, 1132, file},
        {{"true"}, 1132, "true"},
        {{file, "batch", "TRUE"}, 1, file},
        {{file, "false"}, 1, file},
        {{"X", "batch"}, 1, "X"},
        {{"  " + file + " "}, 1, file},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        Program& start = wisp.StartWisp(c.args);
        EXPECT_EQ(start.WaitExit(), kHandedOver) << start.Output();
        ASSERT_TRUE(running.WaitFor("copydata ", ++seen));
        const std::string line = running.Last("copydata ");
        EXPECT_EQ(CopyDataBytes(line, c.code, 1), Utf16ToBytes(Utf8ToWString(c.payload))) << line;
    }
    // Only blanks: no argument, the window is asked forward.
    Program& blank = wisp.StartWisp({"   "});
    EXPECT_EQ(blank.WaitExit(), kHandedOver);
    EXPECT_TRUE(running.WaitFor("post msg=" + std::to_string(plat::kRaiseWindowMessage)));
    EXPECT_EQ(running.Count("copydata "), seen);
}

TEST(WispStartup, AShellOfAnotherFolderEndsTheStart) {
    WispSession wisp;
    Installation& other = wisp.Session().AddInstallation(wisp.Session().Folder() + "other/");
    other.UseProgram("KeldoVell", "test_companion_double");
    wisp.StartShell(&other);
    Program& start = wisp.StartWisp();
    EXPECT_EQ(start.WaitExit(), kVellCheckFailed) << start.Output();
    EXPECT_EQ(plat::FindWindow(kWispClass, nullptr), 0u);
    EXPECT_TRUE(wisp.Install().WaitForLog("different vell.ext exist,dirrent vell dir is " + other.Root()));
}

TEST(WispStartup, WithoutAShellTheShellIsStartedQuietlyUnlessTheShellStartedIt) {
    WispSession wisp;
    // A start by the shell (the launch token) whose shell has gone since
    // ends with it and brings no shell back.
    Program& hidden = wisp.StartWispHidden();
    EXPECT_EQ(hidden.WaitExit(), kVellCheckFailed) << hidden.Output();
    EXPECT_TRUE(wisp.Install().WaitForLog("the shell that started KeldoWisp has gone, no shell is started"))
        << wisp.Install().Log();
    EXPECT_EQ(wisp.ShellRecord().find(" arg quietstart"), std::string::npos) << wisp.ShellRecord();
    Program& start = wisp.StartWisp();
    // The shell double of the installation, started with "quietstart".
    ASSERT_TRUE(WaitUntil([&] { return wisp.ShellRecord().find(" arg quietstart") != std::string::npos; },
                          kLongWaitMs))
        << wisp.ShellRecord();
    const plat::WindowHandle window = wisp.WaitForMainWindow();
    EXPECT_TRUE(WaitUntilShown(XWindowOf(window)));
    EXPECT_TRUE(start.IsRunning());
}

TEST(WispStartup, ARunningWispWhoseShellWentIsToldToQuit) {
    WispSession wisp;
    Program& shell = wisp.StartShell();
    Program& first = wisp.StartWispHidden();
    ASSERT_NE(wisp.WaitForMainWindow(), 0u);
    ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
    ASSERT_TRUE(Post(WaitForWindow(kVellClass), 3026));
    EXPECT_EQ(shell.WaitExit(), kEnded);
    Program& second = wisp.StartWisp();
    // The first got 1128 and ended at once; the second went on in its
    // place, or ended with 254 while the first still held the name.
    EXPECT_EQ(first.WaitExit(), kEnded) << first.Output();
    // Whichever comes first tells which: its end, or its window while it
    // runs on (a slow start may end with 254 long after any fixed time).
    plat::WindowHandle window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!second.IsRunning()) return true;
            window = plat::FindWindow(kWispClass, kWispClass);
            return window != 0;
        },
        kLongWaitMs));
    if (!window) {
        EXPECT_EQ(second.WaitExit(), kAlreadyRunning) << second.Output();
    }
}

}  // namespace
