// The real KeldoVell started again for a new login ("ReloginRestart") with
// the account stored: the login is in force from the start, so the shell
// tells the message host (a window of the test, there before the shell, in
// place of KeldoMsgManager) and the real KeldoHS of it without a dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LoginSession.h"
#include "support/RecordingWindow.h"

namespace {

using namespace logintest;

// What KeldoHS logs when it is told that the user is online (it reads its
// last download list then, and the fresh installation has none).
const char kServerToldOnline[] = "DownloadLibFileList::LoadLastTaskFromFile(): Not Found Or Non!";

TEST(ReloginStart, TellsTheMessageHostAndTheServerOfTheLoginInForce) {
    LoginSession s(LoginSession::DefaultModel(), "", {}, true);
    s.Remember(u"alice", false, false);
    // The test's window is the message host: the shell's own start of the
    // program finds nothing to start.
    std::error_code ec;
    std::filesystem::remove(s.In().Path("KeldoMsgManager"), ec);
    std::filesystem::remove(s.In().Path("appearance/DownloadLibFileList.xml"), ec);
    RecordingWindow manager(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"");
    ASSERT_NE(s.session.StartTray(), nullptr);
    Program& shell = s.session.StartShell({"ReloginRestart"});
    ASSERT_NE(WaitForWindow(kMainDialogClass), 0u) << shell.Output();
    ASSERT_TRUE(manager.WaitFor("copydata 6130")) << s.In().Log();
    ASSERT_TRUE(WaitUntil([&] { return s.In().ServerPort() > 0; }, kLongWaitMs)) << s.In().Log();
    // The server's address (the host as the shell settled it), then the
    // account, once each.
    std::vector<std::string> told;
    for (const std::string& line : manager.Got())
        if (line.rfind("copydata 2224 ", 0) == 0 || line.rfind("copydata 6130 ", 0) == 0) told.push_back(line);
    ASSERT_EQ(told.size(), 2u) << testing::PrintToString(manager.Got());
    const std::string port = ":" + std::to_string(s.In().ServerPort());
    EXPECT_TRUE(told[0] == "copydata 2224 0 localhost" + port || told[0] == "copydata 2224 0 127.0.0.1" + port)
        << told[0];
    EXPECT_EQ(told[1], "copydata 6130 0 alice");
    EXPECT_TRUE(s.In().WaitForLog(kServerToldOnline)) << s.In().Log();
    EXPECT_TRUE(s.In().WaitForLog("DlgLogin::RunBackgroundSteps"));
    // No dialog asked for the password it already has.
    EXPECT_EQ(s.In().LogCount("LoginVelgate, Username:"), 0u);

    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_TRUE(shell.WaitExit().has_value()) << shell.Output();
}

}  // namespace
