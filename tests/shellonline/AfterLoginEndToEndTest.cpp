// What the shell tells the other programs after a login, in the login host
// (the real dialog at the place of KeldoVell) with a recording stand-in of
// KeldoHS at the installation's port: the raw requests and registrations,
// the message host's and the desktop's copy-data, the deferral of an
// automatic start until the 6125 timer, and what a missing message host
// leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginSession.h"
#include "platform/ChildProcess.h"
#include "support/Eventually.h"
#include "support/RawRequestDouble.h"
#include "support/RecordingWindow.h"

namespace {

using namespace logintest;

const char kOnline[] = "GET /refreshData.cgi?action=online HTTP/1.0\r\n\r\n";
const char kOnlineOnly[] = "GET /refreshData.cgi?action=online_only HTTP/1.0\r\n\r\n";

class AfterLogin {
public:
    explicit AfterLogin(bool autoLogin) {
        EXPECT_GT(server.Port(), 0);
        s.In().SetPort(server.Port());
        s.Remember(u"alice", false, autoLogin);
        s.In().Write("userdata/alice/loginstate.xml",
                     "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
    }
    // Logs in as alice through the dialog.
    bool LogIn() {
        if (!s.StartHost() || !s.Show()) return false;
        if (!s.WaitLine("button " + s.T(u"LoginDlg.button.login"))) return false;
        return s.TypePassword("s3cret") && s.Enter() && s.WaitForModalEnd() &&
               s.host.Last("modal-end ") == "modal-end login=1";
    }
    size_t Requests(const std::string& text) {
        size_t n = 0;
        for (const std::string& r : server.Requests()) n += r == text;
        return n;
    }
    std::string Registration(uint32_t message) {
        return "GET /refreshcgi24h.cgi?mesge=" + std::to_string(message) + "&hwnd=" + std::to_string(s.owner) +
               "&wparam=&lparam= HTTP/1.0\r\n\r\n";
    }
    bool WaitForRequest(const std::string& text) {
        return Eventually([&] { return Requests(text) >= 1; }, kLongWaitMs);
    }

    RawRequestDouble server;
    LoginSession s;
};

TEST(AfterLogin, AnAutomaticStartLeavesTheRestToTheTimer) {
    AfterLogin a(true);
    RecordingWindow manager(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"");
    ASSERT_TRUE(a.s.StartHost());
    a.s.host.Say("autorun");
    ASSERT_TRUE(a.s.Show() != 0) << a.s.host.All();
    ASSERT_TRUE(a.s.WaitLine("button " + a.s.T(u"LoginDlg.button.login")));
    ASSERT_TRUE(a.s.TypePassword("s3cret") && a.s.Enter());
    ASSERT_TRUE(a.s.WaitForModalEnd()) << a.s.host.All() << a.s.In().Log();
    // Right after the login: online_only, and 6125 to the owner.
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=" + std::to_string(WM_VELL_LOGIN_REFRESH))) << a.s.host.All();
    ASSERT_TRUE(a.WaitForRequest(kOnlineOnly));
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=" + std::to_string(WM_VELL_LOGGED_IN_AGAIN))) << a.s.host.All();
    ASSERT_TRUE(a.s.In().WaitForLog("DlgLogin::NotifyOtherPrograms"));
    EXPECT_EQ(a.Requests(kOnline), 0u);
    // (The plug-in store's 2238 comes right after every login.)
    EXPECT_EQ(a.Requests(a.Registration(2239)) + a.Requests(a.Registration(2240)), 0u)
        << testing::PrintToString(a.server.Requests());
    EXPECT_TRUE(manager.Got().empty());
    // The timer's part: online, the jobs, and the message host told.
    a.s.host.Say("refresh");
    ASSERT_TRUE(a.s.host.WaitFor("refreshed", 1, kLongWaitMs));
    EXPECT_TRUE(a.WaitForRequest(kOnline));
    EXPECT_TRUE(a.WaitForRequest(a.Registration(2240))) << a.s.In().Log();
    EXPECT_TRUE(a.WaitForRequest(a.Registration(2239))) << a.s.In().Log();
    const std::vector<std::string> got = manager.Got();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "copydata 2224 0 localhost:" + std::to_string(a.server.Port()));
    EXPECT_EQ(got[1], "copydata 6130 0 alice");
    EXPECT_EQ(a.Requests(kOnlineOnly), 1u);
    // No password, cookie or session value in the log.
    const std::string log = a.s.In().Log();
    for (const char* secret : {"s3cret", "KSESSION", "sess-"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(AfterLogin, WithoutAnAutomaticStartEverythingRunsAtOnce) {
    AfterLogin a(false);
    RecordingWindow manager(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"");
    RecordingWindow desktop(u"KeldoTestAfterLoginDesktop", u"");
    ASSERT_TRUE(a.s.StartHost());
    a.s.host.Say("desktop " + std::to_string(desktop.Handle()));
    a.s.host.Say("engineer alice");
    a.s.In().Write("appearance/downloadengine.ini", "engineers=alice\n");
    ASSERT_TRUE(a.s.Show() != 0) << a.s.host.All();
    ASSERT_TRUE(a.s.WaitLine("button " + a.s.T(u"LoginDlg.button.login")));
    ASSERT_TRUE(a.s.TypePassword("s3cret") && a.s.Enter());
    ASSERT_TRUE(a.s.WaitForModalEnd()) << a.s.host.All() << a.s.In().Log();
    EXPECT_TRUE(a.WaitForRequest(kOnline));
    EXPECT_TRUE(a.WaitForRequest(a.Registration(2240))) << a.s.In().Log();
    EXPECT_TRUE(a.WaitForRequest(a.Registration(2239))) << a.s.In().Log();
    ASSERT_TRUE(manager.WaitFor("copydata 6130"));
    EXPECT_EQ(a.Requests(kOnlineOnly), 0u);
    // 2131 then 2132 to the owner, no 6125.
    std::vector<std::string> owner;
    for (const std::string& line : a.s.host.Lines())
        if (line.rfind("owner msg=213", 0) == 0 || line.rfind("owner msg=6125", 0) == 0) owner.push_back(line);
    EXPECT_EQ(owner, (std::vector<std::string>{"owner msg=2131 w=0 l=0", "owner msg=2132 w=0 l=0"}));
    // The desktop: the account name, then 4038 for the engineer account.
    ASSERT_TRUE(desktop.WaitFor("post 4038"));
    const std::vector<std::string> told = desktop.Got();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], "copydata 1 0 alice");
    EXPECT_TRUE(a.s.In().WaitForLog("Send Message To Desktop:alice"));
}

TEST(AfterLogin, WithoutAMessageHostThereIsNoRegistration) {
    AfterLogin a(false);
    ASSERT_TRUE(a.LogIn()) << a.s.host.All() << a.s.In().Log();
    ASSERT_TRUE(a.s.In().WaitForLog("no message manager window after login")) << a.s.In().Log();
    EXPECT_TRUE(a.WaitForRequest(kOnline));
    EXPECT_EQ(a.Requests(a.Registration(2240)), 0u);
    // No desktop either.
    EXPECT_TRUE(a.s.In().WaitForLog("NO Desktop Window after Login"));
}

TEST(AfterLogin, AnEnterpriseShellTellsTheDesktopNoEngineer) {
    AfterLogin a(false);
    RecordingWindow desktop(u"KeldoTestAfterLoginDesktop", u"");
    a.s.In().Write("appearance/downloadengine.ini", "engineers=alice\n");
    a.s.In().Write("VellSource.xml", "<?xml version=\"1.0\"?><root><from source=\"enterprise\"/></root>");
    ASSERT_TRUE(a.s.StartHost());
    a.s.host.Say("desktop " + std::to_string(desktop.Handle()));
    a.s.host.Say("engineer alice");
    ASSERT_TRUE(a.s.Show() != 0);
    ASSERT_TRUE(a.s.WaitLine("button " + a.s.T(u"LoginDlg.button.login")));
    ASSERT_TRUE(a.s.TypePassword("s3cret") && a.s.Enter());
    ASSERT_TRUE(a.s.WaitForModalEnd());
    ASSERT_TRUE(desktop.WaitFor("copydata 1 "));
    ASSERT_TRUE(a.s.In().WaitForLog("no message manager window after login")) << a.s.In().Log();
    EXPECT_EQ(desktop.Count("post 4038"), 0u) << a.s.In().Log();
}

// The upgrade program of the installation (the companion double) as the
// user runs it, and the arguments of every start the shell made of it.
class RunningUpgrade {
public:
    RunningUpgrade(Installation& in, const std::string& how) : m_in(in) {
        in.UseProgram("Upgrade", "test_companion_double");
        EXPECT_TRUE(m_process.Start({in.Path("Upgrade"), how}));
    }
    ~RunningUpgrade() { End(); }
    void End() {
        if (m_process.IsRunning()) m_process.Terminate();
        m_process.Wait();
    }
    // The shell's starts: the first argument of each start but the test's.
    std::vector<std::string> ShellStarts() {
        std::vector<std::string> starts;
        const std::string record = m_in.Read("Upgrade.record");
        const std::string own = std::to_string(m_process.Pid()) + " ";
        size_t at = 0;
        while ((at = record.find(" arg -", at)) != std::string::npos) {
            const size_t line = record.rfind('\n', at) + 1;
            if (record.compare(line, own.size(), own) != 0)
                starts.push_back(record.substr(at + 5, record.find_first_of("\\\n", at + 5) - at - 5));
            at += 6;
        }
        return starts;
    }

private:
    Installation& m_in;
    plat::ChildProcess m_process;
};

size_t OwnerCount(LoginSession& s, const std::string& line) {
    size_t n = 0;
    for (const std::string& l : s.host.Lines()) n += l == line;
    return n;
}

TEST(AfterLoginUpgrade, ARunningUpgradeWithItsWindowIsOnlyStartedAgain) {
    AfterLogin a(false);
    RunningUpgrade upgrade(a.s.In(), "--window=UPGRADE_CHECK_CLASS_NAME");
    ASSERT_NE(WaitForWindow(u"UPGRADE_CHECK_CLASS_NAME"), 0u);
    ASSERT_TRUE(a.LogIn()) << a.s.host.All();
    ASSERT_TRUE(Eventually([&] { return upgrade.ShellStarts().size() == 1; }, kLongWaitMs)) << a.s.In().Log();
    EXPECT_EQ(upgrade.ShellStarts()[0], "-t");
    // The user's check with the window open: started again, nothing else.
    a.s.host.Say("upgradecheck");
    ASSERT_TRUE(a.s.host.WaitFor("upgradecheck"));
    ASSERT_TRUE(Eventually([&] { return upgrade.ShellStarts().size() == 2; }, kLongWaitMs));
    EXPECT_EQ(upgrade.ShellStarts()[1], "-t");
    EXPECT_EQ(OwnerCount(a.s, "owner msg=4126 w=1 l=0"), 0u);
    EXPECT_EQ(a.s.In().LogCount("Upgrade: Start to update upgrade process"), 0u);
}

TEST(AfterLoginUpgrade, TheWatchEndsWithTheUpgradeProgram) {
    AfterLogin a(false);
    RunningUpgrade upgrade(a.s.In(), "--run");
    ASSERT_TRUE(Eventually([&] { return !a.s.In().Running("Upgrade").empty(); }, kLongWaitMs));
    ASSERT_TRUE(a.LogIn()) << a.s.host.All();
    ASSERT_TRUE(Eventually([&] { return upgrade.ShellStarts().size() == 1; }, kLongWaitMs)) << a.s.In().Log();
    a.s.host.Say("upgradecheck");
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=1 l=0")) << a.s.host.All();
    EXPECT_EQ(OwnerCount(a.s, "owner msg=4126 w=0 l=0"), 1u);  // the dialog's own, before it showed
    upgrade.End();
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=0 l=0", 2, kLongWaitMs)) << a.s.host.All();
}

TEST(AfterLoginUpgrade, TheUsersCheckDuringTheAutomaticRunStartsNoSecondRun) {
    AfterLogin a(false);
    ASSERT_TRUE(a.s.StartHost());
    a.s.host.Say("holdupgrade");
    ASSERT_TRUE(a.s.Show() != 0);
    ASSERT_TRUE(a.s.WaitLine("button " + a.s.T(u"LoginDlg.button.login")));
    ASSERT_TRUE(a.s.TypePassword("s3cret") && a.s.Enter());
    ASSERT_TRUE(a.s.WaitForModalEnd());
    ASSERT_TRUE(a.s.host.WaitFor("upgrade-run forced=0")) << a.s.host.All();
    a.s.host.Say("upgradecheck");
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=1 l=0")) << a.s.host.All();
    a.s.host.Say("upgradecheck");
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=1 l=0", 2)) << a.s.host.All();
    a.s.host.Say("releaseupgrade");
    // The run ends the user's check with it: 4126 0 once more.
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=0 l=0", 2, kLongWaitMs)) << a.s.host.All();
    EXPECT_EQ(a.s.host.Count("upgrade-run "), 1u);
}

TEST(AfterLoginUpgrade, AUsersCheckWhoseSeedFailsTellsTheCheckWindow) {
    AfterLogin a(false);
    ASSERT_TRUE(a.LogIn()) << a.s.host.All();
    // The installation's upgrade.xml names no seed: the check cannot fetch one.
    ASSERT_TRUE(a.s.In().WaitForLog("Upgrade: GetUpgradeVersionInfo failed")) << a.s.In().Log();
    a.s.host.Say("upgradecheck");
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=" + std::to_string(WM_VELL_UPDATE_CHECK_STATE) + " w=2 l=0", 1, kLongWaitMs))
        << a.s.host.All();
    ASSERT_TRUE(a.s.host.WaitFor("owner msg=4126 w=0 l=0", 2, kLongWaitMs)) << a.s.host.All();
    // The outcome comes before the check's end.
    std::vector<std::string> order;
    for (const std::string& line : a.s.host.Lines())
        if (line.rfind("owner msg=4132", 0) == 0 || line == "owner msg=4126 w=0 l=0") order.push_back(line);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[order.size() - 2], "owner msg=4132 w=2 l=0");
    EXPECT_EQ(order.back(), "owner msg=4126 w=0 l=0");
    // The automatic run after the login told the window nothing.
    EXPECT_EQ(OwnerCount(a.s, "owner msg=4132 w=2 l=0"), 1u);
}

}  // namespace
