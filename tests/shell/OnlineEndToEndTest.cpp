// The shell and the online services, on the real KeldoHS and the
// online-service double: the check of the portal's login address at each
// start (a warning box in a real zenity window when the portal names
// another address, none for the same address in other letters, a reply
// that names an error, or no document address; the account's proxy
// carries the request; the support states of an earlier run are gone),
// and the usage events the shell reports to the
// server (the exit from the tray menu, and the reporter itself before and
// after it knows the server).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "KeldoVell/src/dao/FeatureReporter.h"
#include "online/OnlineDouble.h"
#include "platform/DesktopDialog.h"
#include "platform/RegistryStore.h"
#include "shell/ShellHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

const char kPortal[] = "https://portal.example/velgate/login.do?actionFlag=loginAuthenticate";
const char kWarning[] = "The address of the support portal has changed. Please log in again.";
const char kChanged[] = "CheckSupportUrl, the portal names another login address";
const char kSame[] = "CheckSupportUrl, the portal names the login address in use";

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The usage records of the server's statistics log.
std::string Usage(const Installation& in) {
    return ReadAll(in.Path("log/feature_newtemp.log"));
}

// Ends a shell with SIGTERM and waits for its end.
void Stop(Program& shell) {
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_TRUE(shell.WaitExit().has_value()) << shell.Output();
}

TEST(ShellOnline, APortalThatNamesAnotherLoginAddressIsAWarningBox) {
    OnlineDouble portal({"--portal-url", kPortal});
    ASSERT_TRUE(portal.Ready());
    ShellSession session;
    Installation& in = session.Install();
    const std::string document = portal.Url("http", "/velgate/loginurl.xml");
    in.Write("appearance/support.ini",
             "loginVelgateUrl=https://old.example/velgate/login.do\ndownloadLoginUrl=" + document + "\n");
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << shell.Output() << in.Log();
    EXPECT_EQ(BoxText(box), kWarning);
    Screenshot("portal-address-changed", box);
    EXPECT_EQ(in.LogCount(std::string(kChanged) + ":[" + kPortal + "]"), 1u) << in.Log();
    // The document was asked for as the portal is asked.
    const auto asked = portal.RequestsWith("/velgate/loginurl.xml");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Accept: text/html, application/xhtml+xml, application/xml"), std::string::npos);
    EXPECT_NE(asked[0].find("\"listener\":\"http\""), std::string::npos);
    ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
    EXPECT_TRUE(WaitUntil([] { return RunningBoxes() == 0; }, kWaitMs));
    EXPECT_TRUE(shell.IsRunning());
    Stop(shell);
}

TEST(ShellOnline, NoWarningForTheSameAddressAnErrorReplyOrNoDocument) {
    OnlineDouble portal({"--portal-url", kPortal});
    ASSERT_TRUE(portal.Ready());
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    // The account's proxy, which the check takes.
    plat::RegistryStore account(session.ConfigHome() + "/keldo/accountinfo");
    ASSERT_TRUE(account.SetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"type", 2));
    ASSERT_TRUE(account.SetString(plat::RegRoot::kCurrentUser, u"Proxy", u"url", u"127.0.0.1"));
    ASSERT_TRUE(account.SetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"port",
                                 static_cast<uint32_t>(portal.Port("proxy"))));
    // A support state left by an earlier run, which every start clears.
    ASSERT_TRUE(account.SetDword(plat::RegRoot::kCurrentUser, u"Support\\LoginNames\\anna", u"state", 1));
    const std::string document = portal.Url("http", "/velgate/loginurl.xml");
    const struct {
        const char* name;
        std::string settings;
        std::string line;  // the line that ends the check
    } cases[] = {
        {"the same address in other letters", "loginVelgateUrl=" + Upper(kPortal) + "\ndownloadLoginUrl=" + document + "\n",
         kSame},
        {"a reply that names an error",
         "loginVelgateUrl=https://old.example/\ndownloadLoginUrl=" + document + "?errstr=E17\n",
         "DownloadVelgateUrl, Url error code:szReturn=[E17]"},
        {"no document address", "loginVelgateUrl=https://old.example/\ndownloadLoginUrl=\n",
         "DownloadVelgateUrl, Param Error"},
    };
    size_t starts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in.Write("appearance/support.ini", c.settings);
        const size_t before = in.LogCount(c.line);
        Program& shell = session.StartShell();
        ASSERT_TRUE(in.WaitForLog(c.line, before + 1)) << shell.Output() << in.Log();
        // The main dialog got no 5025: no box, and the shell runs on.
        EXPECT_EQ(RunningBoxes(), 0u);
        EXPECT_EQ(in.LogCount(kChanged), 0u) << in.Log();
        ASSERT_NE(session.WaitForDockedIcon(++starts), 0u) << shell.Output();
        EXPECT_EQ(RunningBoxes(), 0u);
        EXPECT_FALSE(account.KeyExists(plat::RegRoot::kCurrentUser, u"Support\\LoginNames"));
        Stop(shell);
    }
    // A reply that names an error is not read any further.
    EXPECT_EQ(in.LogCount("ParseVelgateUrl"), 0u) << in.Log();
    // Both documents were asked for through the account's proxy.
    const auto proxied = portal.RequestsWith("\"listener\":\"proxy\"");
    ASSERT_EQ(proxied.size(), 2u) << proxied.size();
    EXPECT_NE(proxied[0].find("\"target\":\"" + document + "\""), std::string::npos) << proxied[0];
    EXPECT_NE(proxied[1].find("\"target\":\"" + document + "?errstr=E17\""), std::string::npos) << proxied[1];
}

TEST(ShellOnline, TheExitFromTheTrayMenuIsALogoutEventOfTheServer) {
    ShellSession session;
    Installation& in = session.Install();
    ASSERT_NE(session.StartTray(), nullptr);
    Program& shell = session.StartShell();
    ASSERT_NE(session.WaitForDockedIcon(), 0u) << shell.Output();
    ASSERT_TRUE(session.WaitForBrowserUrl()) << shell.Output();
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u);
    // Once the start has handed the reporter the server's address.
    ASSERT_TRUE(in.WaitForLog("DlgMain: start continuation")) << in.Log();
    EXPECT_EQ(Usage(in).find("\tlogout\tlogout\t"), std::string::npos);
    ASSERT_TRUE(Post(main, WM_VELL_MENU_EXIT));
    const unsigned long box = WaitForBox();
    ASSERT_NE(box, 0u) << shell.Output();
    ASSERT_TRUE(AnswerBox(box, plat::kIdYes));
    const auto status = shell.WaitExit();
    ASSERT_TRUE(status.has_value()) << shell.Output();
    EXPECT_EQ(*status, 0u);
    EXPECT_NE(Usage(in).find("\tlogout\tlogout\t"), std::string::npos) << Usage(in);
}

TEST(ShellOnline, TheReporterSendsOnlyOnceItKnowsTheServerAndKeepsItsHostForAnEmptyOne) {
    ShellSession session;
    Installation& in = session.Install();
    Program& server = session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
    ASSERT_TRUE(in.WaitForLog("start http server successfully")) << server.Output() << in.Log();
    const int port = in.ServerPort();
    ASSERT_GT(port, 0);
    FeatureReporter* reporter = FeatureReporter::GetInstance();
    // No server yet: true, and nothing is recorded.
    EXPECT_TRUE(reporter->Send(u"earlyStore", u"tip"));
    reporter->SetServer("127.0.0.1", 1);
    // An empty host keeps the one held and takes the port.
    reporter->SetServer("", port);
    EXPECT_TRUE(reporter->Send(u"toolStore", u"tip"));
    EXPECT_TRUE(reporter->Send(u"teamRoom", u"tip"));
    ASSERT_TRUE(WaitUntil([&] { return Usage(in).find("\tteamRoom\ttip\t") != std::string::npos; }, kLongWaitMs))
        << Usage(in) << in.Log();
    const std::string usage = Usage(in);
    EXPECT_NE(usage.find("\ttoolStore\ttip\t"), std::string::npos) << usage;
    EXPECT_LT(usage.find("\ttoolStore\ttip\t"), usage.find("\tteamRoom\ttip\t"));
    EXPECT_EQ(usage.find("earlyStore"), std::string::npos) << usage;
}

}  // namespace
