// The shell's tray icon as a person uses it, with real clicks through
// xdotool on the real KeldoVell and KeldoHS: a left click opens the home
// page, or shows the registered desktop instead; a right click opens the
// menu and nothing else; a callback of another icon id is ignored; a tray that ends
// and another that starts get the icon back; and a session that has no
// tray at the shell's start (the shell keeps answering) gets the icon once
// Debian's trayer starts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <set>

#include "platform/gui/Messages.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

// The top-level X windows on the screen now.
std::set<unsigned long> ShownTopLevels() {
    Display* d = guitest::HarnessDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    std::set<unsigned long> shown;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return shown;
    for (unsigned int i = 0; i < n; ++i) {
        if (IsShown(children[i])) shown.insert(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

// The shell's icon once a real tray (no double writing lines) shows it: the
// one window offering XEmbed, shown inside the tray.
unsigned long WaitForIconInTray() {
    unsigned long icon = 0;
    WaitUntil(
        [&] {
            for (unsigned long xwin : XWindowsWithProperty("_XEMBED_INFO")) {
                if (IsShown(xwin)) icon = xwin;
            }
            return icon != 0;
        },
        kLongWaitMs);
    return icon;
}

TEST(ShellTrayInput, ClicksOpenTheHomePageOrTheDesktopAndTheIconComesBackWithANewTray) {
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    unsigned long icon = session.WaitForDockedIcon();
    ASSERT_NE(icon, 0u) << session.Tray()->All() << shell.Output();
    ASSERT_TRUE(WaitUntilShown(icon));
    // The start's own home page first.
    ASSERT_TRUE(session.WaitForBrowserUrl(1)) << shell.Output();
    const std::string home = session.BrowserUrls().front();
    const std::string homeStart = home.substr(0, home.find("timestamp="));

    {
        SCOPED_TRACE("a left click without a desktop opens the home page");
        ASSERT_TRUE(ClickWindow(icon));
        ASSERT_TRUE(session.WaitForBrowserUrl(2)) << shell.Output();
        EXPECT_EQ(session.BrowserUrls().back().rfind(homeStart, 0), 0u) << session.BrowserUrls().back();
    }

    // A desktop registers: its window and its 5032.
    ListenWindow& desktop = session.Listen("KELDO_VELL_DESKTOP_CLASS_NAME", "Keldo Vell Desktop");
    ASSERT_NE(desktop.Handle(), 0u);
    ASSERT_TRUE(Post(main, WM_VELL_SMALL_DESKTOP_UP));
    ASSERT_TRUE(in.WaitForLog("DlgMain::NotifyDesktopEngineer")) << in.Log();
    const size_t before = desktop.Messages().size();
    const std::set<unsigned long> windowsBefore = ShownTopLevels();

    {
        SCOPED_TRACE("a right click opens the menu and nothing else; once it is closed a left click shows the desktop");
        ASSERT_TRUE(ClickWindow(icon, 3));
        const unsigned long menu = XWindowOf(WaitForWindow(u"TrayMenuWindow"));
        ASSERT_NE(menu, 0u) << in.Log();
        ASSERT_TRUE(WaitUntilShown(menu));
        // A click elsewhere closes it (the menu takes that click).
        ASSERT_TRUE(guitest::MoveMouse(640, 700) && guitest::Click(1));
        ASSERT_TRUE(WaitUntilShown(menu, false));
        ASSERT_TRUE(ClickWindow(icon));
        ASSERT_TRUE(desktop.WaitFor("send msg=2324 ")) << in.Log();
        // The server's message records the shell hands on to the desktop
        // (copy-data) may come at any time: the click's own are the sends.
        std::vector<std::string> sent;
        const std::vector<std::string> messages = desktop.Messages();
        for (size_t i = before; i < messages.size(); ++i)
            if (messages[i].rfind("copydata ", 0) != 0) sent.push_back(messages[i]);
        EXPECT_EQ(sent, std::vector<std::string>{"send msg=2324 w=0 l=0"});
        EXPECT_EQ(session.BrowserUrls().size(), 2u);
        EXPECT_EQ(ShownTopLevels(), windowsBefore);
    }
    {
        SCOPED_TRACE("the callback of another icon id is ignored, of the shell's own id obeyed");
        // A send returns once the shell has handled it, and the shell shows
        // the desktop by a send of its own: a 2324 would be there already.
        int64_t answer = -1;
        ASSERT_TRUE(Send(main, WM_VELL_TRAY, 99, gui::WM_LBUTTONDOWN, &answer));
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(desktop.Count("send msg=2324 "), 1u);
        ASSERT_TRUE(Send(main, WM_VELL_TRAY, 100, gui::WM_LBUTTONDOWN, &answer));
        EXPECT_EQ(desktop.Count("send msg=2324 "), 2u);
    }
    {
        SCOPED_TRACE("the tray ends and another starts: the icon is back and takes clicks");
        ASSERT_TRUE(session.EndTray());
        ASSERT_NE(session.StartTray(), nullptr);
        icon = session.WaitForDockedIcon();
        ASSERT_NE(icon, 0u) << session.Tray()->All() << in.Log();
        ASSERT_TRUE(WaitUntilShown(icon));
        EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(icon); }));
        Screenshot("trayinput-new-tray", session.TrayStrip());
        ASSERT_TRUE(ClickWindow(icon));
        EXPECT_TRUE(desktop.WaitFor("send msg=2324 ", 3)) << in.Log();
    }
    ASSERT_TRUE(Post(main, WM_VELL_EXIT));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
}

TEST(ShellTrayInput, WithoutATrayTheShellAnswersAndDebiansTrayerGetsTheIconWhenItStarts) {
    ShellSession session;
    Installation& in = session.Install();
    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    // Ten tries without a tray, each with its warning; the start goes on
    // to the home page and the shell answers.
    ASSERT_TRUE(in.WaitForLog("create system tray failed", 10)) << in.Log();
    ASSERT_TRUE(session.WaitForBrowserUrl(1)) << in.Log();
    int64_t answer = -1;
    ASSERT_TRUE(Send(main, WM_VELL_PROBE, 0, 0, &answer));
    EXPECT_EQ(answer, 0);

    ASSERT_NE(session.StartTrayer(), nullptr) << "trayer is missing: scripts/install-deps installs it";
    const unsigned long icon = WaitForIconInTray();
    ASSERT_NE(icon, 0u) << in.Log();
    // In trayer's strip of 32 pixels at the screen's top left.
    const gui::Rect place = XWindowRect(icon);
    EXPECT_GT(place.Width(), 0);
    EXPECT_LE(place.bottom, 32);
    EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(icon); }));
    ScreenshotArea("trayinput-trayer", gui::Rect{0, 0, 200, 40});
    // No more tries were made: the tray's own announcement brought it.
    EXPECT_EQ(in.LogCount("create system tray failed"), 10u);
    ASSERT_TRUE(ClickWindow(icon));
    EXPECT_TRUE(session.WaitForBrowserUrl(2)) << in.Log();

    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(WaitUntilShown(icon, false));
}

}  // namespace
