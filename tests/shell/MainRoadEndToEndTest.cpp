// The shell's main road on a copy of the laid-out installation: KeldoVell
// shows its splash and starts the real KeldoHS (held at a gate until the
// test has looked at the splash), docks its icon in the tray, whose tip
// shows under the resting mouse, opens the home page in the browser on the
// host it keeps in tray.xml, headless Chromium finds the home page there,
// and SIGTERM stops the server and the shell cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "platform/gui/Dialog.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"

namespace {

using namespace shelltest;

// The splash's picture is on the screen: its deep blue at the top left.
bool ShowsThePicture(const gui::Rect& splash) {
    const uint32_t p = guitest::ScreenPixel(splash.left + 20, splash.top + 20);
    return (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
}

TEST(ShellMainRoad, ShowsItsSplashStartsTheServerDocksTheIconOpensTheHomePageAndStopsOnSigterm) {
    ShellSession session;
    Installation& in = session.Install();
    in.UseServer(Server::kGated);
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    {
        SCOPED_TRACE("the splash shows while the server starts");
        // The server is started once the splash is up.
        ASSERT_TRUE(in.WaitForRunning("KeldoHS")) << shell.Output();
        const plat::WindowHandle splash = WaitForWindow(gui::kDialogClassName);
        ASSERT_NE(splash, 0u) << shell.Output();
        const unsigned long xsplash = XWindowOf(splash);
        ASSERT_TRUE(WaitUntilShown(xsplash));
        const gui::Rect place = XWindowRect(xsplash);
        EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.Width() > 100 && place.Height() > 100)
            << place.left << "," << place.top << " " << place.Width() << " x " << place.Height();
        EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(xsplash) && ShowsThePicture(place); }));
        Screenshot("mainroad-splash", xsplash);
        ASSERT_TRUE(in.OpenGate());
        // The server's start ends it.
        EXPECT_TRUE(WaitForNoWindow(gui::kDialogClassName)) << shell.Output();
    }
    // The server runs with the token, the main dialog's handle, the host
    // and no package.
    ASSERT_TRUE(in.WaitForLog("start http server successfully")) << in.Log();
    const pid_t server = in.Running("KeldoHS").front();
    EXPECT_EQ(CommandLineOf(server), (std::vector<std::string>{in.Root() + "KeldoHS", in.Token(), std::to_string(main),
                                                               "localhost", "0"}));
    {
        SCOPED_TRACE("the icon is in the tray and shows its tip under the resting mouse");
        const unsigned long icon = session.WaitForDockedIcon();
        ASSERT_NE(icon, 0u) << session.Tray()->All() << shell.Output();
        ASSERT_TRUE(WaitUntilShown(icon));
        EXPECT_EQ(session.Tray()->Count("dock "), 1u) << session.Tray()->All();
        EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(icon); }));
        Screenshot("mainroad-tray", session.TrayStrip());
        ASSERT_TRUE(HoverWindow(icon));
        const plat::WindowHandle tip = WaitForWindow(u"tooltips_class32");
        ASSERT_NE(tip, 0u);
        const unsigned long xtip = XWindowOf(tip);
        ASSERT_TRUE(WaitUntilShown(xtip));
        EXPECT_TRUE(WaitUntil([&] { return ShowsPainting(xtip); }));
        const gui::Rect strip = XWindowRect(session.TrayStrip());
        const gui::Rect tipPlace = XWindowRect(xtip);
        ScreenshotArea("mainroad-tip", gui::Rect{strip.left, strip.top, std::max(strip.right, tipPlace.right) + 8,
                                                 std::max(strip.bottom, tipPlace.bottom) + 8});
    }
    ASSERT_TRUE(session.WaitForBrowserUrl()) << shell.Output();
    const std::string home = session.BrowserUrls().front();
    const std::string start = "http://localhost:" + std::to_string(in.ServerPort()) + "/index.cgi?desktime=700&timestamp=";
    EXPECT_EQ(home.rfind(start, 0), 0u) << home;
    // The host it found the server on is kept for the next start.
    EXPECT_NE(in.Read("appearance/tray.xml").find("<server_host value=\"localhost\" />"), std::string::npos)
        << in.Read("appearance/tray.xml");
    // What the browser got is the home page.
    EXPECT_TRUE(LoadInBrowser(home, "#kpg_cnt_left", "mainroad-home"));
    // SIGTERM: the server is stopped, the icon leaves the tray, exit 0.
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(WaitForEnd(server)) << in.Log();
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
}

}  // namespace
