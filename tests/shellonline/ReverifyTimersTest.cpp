// The re-verification timers: their intervals from the texts and the clock,
// the probe's target, and real checks against the shell's portal and
// verification service of the online double over HTTPS, with a stand-in
// for KeldoHS that records the usage events; the stop during a held
// verification.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "KeldoVell/src/dao/Connect24HourDao.h"
#include "KeldoVell/src/dao/ConnectTimer.h"
#include "KeldoVell/src/dao/ConnectZeroDao.h"
#include "KeldoVell/src/dao/TimeConnectDao.h"
#include "KeldoVell/src/dto/LoginRequest.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/AtomicFile.h"
#include "shell/ShellTestFolders.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RawRequestDouble.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HConnectServer.h"
#include "utils/WinInetConnect.h"

namespace {

// Only the start of a request line. UsageEvents compares this much, so whatever follows "from="
// does not matter to the tests.
const char kUsageEvent[] = "GET /postMessage.cgi?message=feature&module=online&from=";

class ReverifyTimersTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        ASSERT_TRUE(online.Ready());
        ASSERT_GT(server.Port(), 0);
        std::filesystem::create_directories(dir.Slash() + "appearance");
        WriteFileAtomic(dir.Slash() + "appearance/support.ini",
                        "loginVelgateUrl=" + online.Url("https", "/shell/login.do") +
                            "\nlogoutVelgateUrl=" + online.Url("https", "/shell/logout.do") + "\n");
        // The program folder and the support settings are static, so they outlive a fixture.
        // TearDown resets both, or the next test would still refer to this test's temporary
        // folder.
        HConnectServer::SetProgramFolderForTest(dir.Slash());
        WinInetConnect::ClearSupportSettingsForTest();
        SetModel(R"({"accounts": {"alice": {"password": "s3cret"}}})");
    }
    void TearDown() override {
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
    }

    // The double got this path when it was constructed, before SetUp first writes the file. A test
    // that needs other answers writes it again before its first request.
    void SetModel(const std::string& json) { WriteFileAtomic(model.Slash() + "shell.json", json); }
    // A shell record over these texts, and a verifier over it, logged in
    // as user with password when user is not empty.
    void Make(const std::string& texts, const std::string& user = "", const std::string& password = "") {
        std::filesystem::create_directories(dir.Slash() + "appearance");
        std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/tray_en_us.properties"),
                                   dir.Slash() + "tray_en_us.properties",
                                   std::filesystem::copy_options::overwrite_existing);
        // Replaces the whole file, so a later Make in the same test keeps nothing of the earlier
        // texts: a setting left out is really absent.
        WriteFileAtomic(dir.Slash() + "appearance/publicinterface.properties", texts);
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        fun->SetServerHost(u"127.0.0.1");
        fun->SetHSPort(server.Port());
        verifier = std::make_unique<TimeConnectDao>(fun.get());
        // Without a user the verifier stays logged out, and Check then only probes the address
        // instead of logging in.
        if (!user.empty()) {
            LoginRequest record;
            record.strUserName = user;
            record.strPassword = password;
            verifier->SetLoginRecord(record, 0);
            verifier->SetLoggedIn(true);
        }
    }
    std::string VerifyUrlText() const {
        return "NotLoginDlg.connetserver.url=" + online.Url("https", "/shell/verify.do") + "\n";
    }
    // The closing quote is left out, so this is a prefix match that also takes targets with a
    // query. The count runs from the start of the test and is not reset by Make.
    size_t Sent(const std::string& path) const { return online.RequestsWith("\"target\":\"" + path).size(); }
    size_t UsageEvents() const {
        size_t n = 0;
        for (const std::string& r : server.Requests()) n += r.rfind(kUsageEvent, 0) == 0;
        return n;
    }

    LogCapture log;
    TempDir model;
    OnlineDouble online{{"--shell", model.Slash() + "shell.json"}};
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    RawRequestDouble server;
    // Declared before verifier, which holds a plain pointer to it, so that at the end of a test
    // the verifier is destroyed first.
    std::unique_ptr<GlobalFun> fun;
    std::unique_ptr<TimeConnectDao> verifier;
};

TEST(ReverifyRulesTest, IntervalsAndProbeTargetsAsTheTextsGiveThem) {
    const struct {
        const char* text;
        int32_t interval;
    } intervals[] = {
        {"3600000", 3600000}, {"0", 86400000}, {"-5", 86400000}, {"", 86400000}, {"12abc", 86400000},
        {"99999999999", 86400000},
    };
    // 86400000 is 24 hours in milliseconds, the result for each text that is not a positive number
    // fitting 32 bits. "12abc" is refused as a whole and not read as 12, and 99999999999 is too
    // large.
    for (const auto& c : intervals) EXPECT_EQ(Connect24HourDao::IntervalFromText(c.text), c.interval) << c.text;

    const struct {
        const char* url;
        bool probed;
        const char* host;
        int port;
    } targets[] = {
        {"https://velgate.example/verify.do", true, "velgate.example", 443},
        {"https://127.0.0.1:8443/shell/verify.do", true, "127.0.0.1:8443", 8443},
        {"https://velgate.example", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : targets) {
        std::string host;
        int port = 0;
        EXPECT_EQ(TimeConnectDao::ProbeTarget(c.url, host, port), c.probed) << c.url;
        if (!c.probed) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

TEST_F(ReverifyTimersTest, TheMidnightDelayReadsTheClock) {
    std::tm at{};
    // The fields of tm count from 1900 for the year and from 0 for the month, so 11 is December.
    // With tm_isdst at -1, mktime itself works out whether summer time applies, and the result is
    // 18:00 local time.
    at.tm_year = 2026 - 1900;
    at.tm_mon = 11;
    at.tm_mday = 19;
    at.tm_hour = 18;
    at.tm_isdst = -1;
    const auto six = std::chrono::system_clock::from_time_t(mktime(&at));
    const struct {
        const char* name;
        std::string texts;
        std::chrono::system_clock::time_point now;
        int32_t delay;
    } cases[] = {
        {"18:00: six hours to midnight", "", six, 6 * 3600000},
        {"18:00:00.250", "", six + std::chrono::milliseconds(250), 6 * 3600000 - 250},
        {"23:59:59", "", six + std::chrono::seconds(6 * 3600 - 1), 1000},
        {"a configured delay", "time.connect.zero=5000\n", six, 5000},
        {"a configured 0 is none", "time.connect.zero=0\n", six, 6 * 3600000},
    };
    // The delay is what is left until local midnight, to the millisecond: at 18:00:00.250 it is
    // 21600000 - 250 = 21599750. One second before midnight it is 1000. A positive
    // time.connect.zero replaces the calculation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.texts);
        const auto now = c.now;
        // The clock is passed in as a function, so the expected delays do not depend on when the
        // test runs.
        ConnectZeroDao zero(verifier.get(), fun.get(), [now] { return now; });
        zero.ComputeDelay();
        EXPECT_EQ(zero.GetInterval(), c.delay);
    }
}

TEST_F(ReverifyTimersTest, ChecksWithTheLoggedInAccountRepeatTheRealLogin) {
    Make(VerifyUrlText() + "time.connect.interval=300\n", "alice", "s3cret");
    Connect24HourDao timer(verifier.get(), fun.get());
    timer.ReadInterval();
    EXPECT_EQ(timer.GetInterval(), 300);
    timer.Start();
    // Three verifications are the start's probe and at least two whole checks. Each check logs out
    // and in before it verifies, hence at least two of each below. The bounds are lower ones
    // because the 300 ms timer may fit in more checks before Stop.
    ASSERT_TRUE(Eventually([&] { return Sent("/shell/verify.do") >= 3; }, 120000));
    timer.Stop();
    // Each check: the logout, the login with the account, the verification.
    EXPECT_GE(Sent("/shell/login.do"), 2u);
    EXPECT_GE(Sent("/shell/logout.do"), 2u);
    // The first is the start's probe, without a session; then the checks.
    const std::vector<std::string> verify = online.RequestsWith("\"target\":\"/shell/verify.do");
    EXPECT_EQ(verify[0].find("KSESSION="), std::string::npos) << verify[0];
    for (size_t i = 1; i < verify.size(); ++i) EXPECT_NE(verify[i].find("KSESSION=sess-"), std::string::npos) << verify[i];
    EXPECT_EQ(UsageEvents(), 0u);
    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos) << log.Text();
}

TEST_F(ReverifyTimersTest, AFailedCheckIsTheOnlineUsageEvent) {
    const struct {
        const char* name;
        std::string texts;
        const char* password;
        bool verified;
    } cases[] = {
        {"a wrong password", VerifyUrlText(), "wrong", true},
        {"a verification address that is not https",
         "NotLoginDlg.connetserver.url=" + online.Url("http", "/shell/verify.do") + "\n", "s3cret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.texts, "alice", c.password);
        // Both counts go on growing over the cases, so each case compares with what was there
        // before its own check.
        const size_t events = UsageEvents();
        const size_t logins = Sent("/shell/login.do");
        verifier->Check(nullptr);
        ASSERT_TRUE(Eventually([&] { return UsageEvents() == events + 1; }, 120000)) << c.name;
        // The verified flag tells whether a login is attempted. The wrong password reaches the
        // login once and fails there; the plain http address fails before any login is sent.
        EXPECT_EQ(Sent("/shell/login.do"), logins + (c.verified ? 1 : 0)) << log.Text();
    }
    // Nobody logged in: the probe, which the double answers.
    Make(VerifyUrlText());
    const size_t asked = Sent("/shell/verify.do");
    verifier->Check(nullptr);
    // Read without waiting, so the probe must have been sent by the time Check returns.
    EXPECT_EQ(Sent("/shell/verify.do"), asked + 1);
    EXPECT_EQ(UsageEvents(), 2u);
    // The word is the password of the first case. No log line of this test may contain it, not
    // even in an ordinary message.
    EXPECT_EQ(log.Text().find("wrong"), std::string::npos) << log.Text();
}

TEST_F(ReverifyTimersTest, TheProbeGoesToTheAddressItsHostPartNames) {
    // No path after the host part: nothing at all.
    Make("NotLoginDlg.connetserver.url=https://127.0.0.1:" + std::to_string(online.Port("https")) + "\n");
    verifier->ProbeServer();
    // The prefix "/" matches a request for any path, so an empty list means that the double was
    // asked nothing.
    EXPECT_TRUE(online.RequestsWith("\"target\":\"/").empty());
    // The port of the host part.
    Make(VerifyUrlText());
    verifier->ProbeServer();
    EXPECT_EQ(Sent("/shell/verify.do"), 1u);
    // A server that is not there: the usage event.
    Make("NotLoginDlg.connetserver.url=https://127.0.0.1:9/shell/verify.do\n");
    verifier->ProbeServer();
    ASSERT_TRUE(Eventually([&] { return UsageEvents() == 1; }, 120000));
    // Plain HTTP: refused, nothing asked, the usage event all the same.
    Make("NotLoginDlg.connetserver.url=" + online.Url("http", "/shell/verify.do") + "\n");
    verifier->ProbeServer();
    ASSERT_TRUE(Eventually([&] { return UsageEvents() == 2; }, 120000));
    // Still the one request of the second step: neither failing address added another.
    EXPECT_EQ(Sent("/shell/verify.do"), 1u);
}

TEST_F(ReverifyTimersTest, ALoginDuringTheWaitStartsAFullInterval) {
    Make(VerifyUrlText() + "time.connect.interval=1500\n", "alice", "s3cret");
    Connect24HourDao timer(verifier.get(), fun.get());
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return Sent("/shell/verify.do") >= 2; }, 120000));
    // The start's probe, then one check; the login restarts the wait.
    const auto restarted = std::chrono::steady_clock::now();
    // The time is taken before the call, so the measured span cannot come out shorter than the
    // real wait. Had the old wait gone on, a restart 400 ms into it would bring the next check
    // after about 1100 ms instead of at least 1500.
    timer.Restart();
    ASSERT_TRUE(Eventually([&] { return Sent("/shell/verify.do") >= 3; }, 120000));
    EXPECT_GE(std::chrono::steady_clock::now() - restarted, std::chrono::milliseconds(1500));
    timer.Stop();
    EXPECT_EQ(log.Count("Connect24HourDao::Restart"), 1u);
}

TEST(ConnectTimerTest, TheWakeEventTellsRestartFromStop) {
    ConnectTimer timer;
    std::atomic<int> restarts{0};
    std::atomic<bool> stopped{false};
    timer.Start([&] {
        for (;;) {
            // Ten minutes, far longer than the two-minute limits below, so a pass can only come
            // from the wake event and not from the interval running out.
            const ConnectTimer::Wake wake = timer.Wait(600000);
            if (wake == ConnectTimer::Wake::kRestart) ++restarts;
            if (wake == ConnectTimer::Wake::kStop) break;
        }
        stopped = true;
    });
    timer.Restart();
    // The first restart must be counted before the second is sent, so the test does not depend on
    // how two quick signals are counted.
    ASSERT_TRUE(Eventually([&] { return restarts == 1; }, 120000));
    timer.Restart();
    ASSERT_TRUE(Eventually([&] { return restarts == 2; }, 120000));
    timer.Stop();
    // Checked right after Stop, which must therefore return only when the thread's function has
    // ended.
    EXPECT_TRUE(stopped);
    // A timer starts once.
    bool again = false;
    timer.Start([&] { again = true; });
    timer.Stop();
    EXPECT_FALSE(again);
}

TEST_F(ReverifyTimersTest, StopDuringAHeldVerificationEndsTheThread) {
    // Takes the place of the model from SetUp, so the account has to be given again beside the
    // held verification.
    SetModel(R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"hold": "reverify"}})");
    Make(VerifyUrlText() + "time.connect.interval=100\n", "alice", "s3cret");
    {
        Connect24HourDao timer(verifier.get(), fun.get());
        timer.Start();
        // The start's probe is held as well: the thread is in a check.
        ASSERT_TRUE(Eventually([&] { return Sent("/shell/verify.do") >= 1; }, 120000));
        // The thread is waiting for an answer that is held back, so Stop has to break off the
        // request. The two log lines mark the beginning and end of that path.
        timer.Stop();
        EXPECT_EQ(log.Count("cannot Exit SetTimeout Thread,begin terminate 24h hour thread begin "), 1u) << log.Text();
        EXPECT_EQ(log.Count("cannot Exit SetTimeout Thread,begin terminate 24h hour thread end"), 1u) << log.Text();
        // A second stop finds no thread.
        timer.Stop();
    }
    // Counted again after the timer's destructor has run: neither it nor the second Stop may go
    // through the termination once more.
    EXPECT_EQ(log.Count("cannot Exit SetTimeout Thread,begin terminate 24h hour thread begin "), 1u);
    // The aborted check is no failure of the account.
    EXPECT_EQ(UsageEvents(), 0u);
}

}  // namespace
