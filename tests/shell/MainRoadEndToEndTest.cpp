// The shell's main road on a copy of the laid-out installation: KeldoVell
// starts the real KeldoHS, docks its icon in the tray, opens the home page
// in the browser on the host it keeps in tray.xml, and SIGTERM stops the
// server and the shell cleanly.
#include <gtest/gtest.h>

#include <csignal>

#include "shell/ShellHarness.h"

namespace {

using namespace shelltest;

TEST(ShellMainRoad, StartsTheServerDocksTheIconOpensTheHomePageAndStopsOnSigterm) {
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    // The server runs with the token, the main dialog's handle, the host
    // and no package.
    ASSERT_TRUE(in.WaitForRunning("KeldoHS")) << shell.Output();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    const pid_t server = in.Running("KeldoHS").front();
    EXPECT_EQ(CommandLineOf(server), (std::vector<std::string>{in.Root() + "KeldoHS", in.Token(), std::to_string(main),
                                                               "localhost", "0"}));
    EXPECT_NE(session.WaitForDockedIcon(), 0u) << session.Tray()->All() << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << shell.Output();
    const std::string home = session.BrowserUrls().front();
    const std::string start = "http://localhost:" + std::to_string(in.ServerPort()) + "/index.cgi?desktime=700&timestamp=";
    EXPECT_EQ(home.rfind(start, 0), 0u) << home;
    // The host it found the server on is kept for the next start.
    EXPECT_NE(in.Read("appearance/tray.xml").find("<server_host value=\"localhost\" />"), std::string::npos)
        << in.Read("appearance/tray.xml");
    // SIGTERM: the server is stopped, the icon leaves the tray, exit 0.
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_TRUE(WaitForEnd(server)) << in.Log();
    EXPECT_TRUE(session.Tray()->WaitFor("undock ")) << session.Tray()->All();
}

}  // namespace
