// The check of the portal's login address against the online-service
// double: the fetch of the portal URL document with its bounds and head
// fields, the document's reading with each failure in the order of its
// checks, and the decision of the check.
#include "KeldoVell/src/utils/SupportCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HConnectServer.h"
#include "utils/UserUtils.h"
#include "utils/WinInetConnect.h"

namespace {

namespace fs = std::filesystem;

// The double is started with this address, and the tests expect it back from the document it
// serves. Its mixed letters are what make an upper-case copy a different string in the comparison
// test.
const char kPortal[] = "https://portal.example/velgate/login.do?actionFlag=loginAuthenticate";

// An empty result alone does not tell a failure: the last row's empty url attribute also gives "",
// but without a log line. So each row fixes the address and the line together, and a failing row
// has to stop at its first failed check.
TEST(ParseVelgateUrlTest, EachFailureSaysWhichCheckFailedFirst) {
    // Well formed, with a usable login element in front, but 301 levels deep (velgate and 300
    // nested n). Only the depth can make it fail, and the row expects the parse failure rather
    // than "u".
    std::string nested = "<velgate><login url=\"u\"/>";
    for (int i = 0; i < 300; ++i) nested += "<n>";
    for (int i = 0; i < 300; ++i) nested += "</n>";
    nested += "</velgate>";
    const struct {
        std::string body;
        std::string url;
        std::string line;  // empty: none
    } rows[] = {
        {"", "", "ParseVelgateUrl: Param Error"},
        {"<velgate><login url=\"x\"></velgate>", "", "ParseVelgateUrl: cannnot parse xml memory string"},
        {"<?xml version=\"1.0\"?>\n<!-- none -->\n", "", "ParseVelgateUrl: cannnot get root in xml memory string"},
        {"<velgate>text only</velgate>", "", "ParseVelgateUrl: cannnot get first element in xml memory string"},
        {"<velgate><login href=\"x\"/></velgate>", "", "ParseVelgateUrl: cannnot get attribute in xml memory string"},
        {nested, "", "ParseVelgateUrl: cannnot parse xml memory string"},
        {"<velgate><login url=\"a&amp;b\"/><other url=\"no\"/></velgate>", "a&b", ""},
        {"<x><y url=\"\"/></x>", "", ""},
    };
    for (const auto& row : rows) {
        // A new capture for each row, so that the count below sees this row's lines alone.
        LogCapture log;
        EXPECT_EQ(ParseVelgateUrl(row.body), row.url) << row.body.substr(0, 60);
        size_t lines = 0;
        // Each comparison adds 0 or 1. A total of one shows that no later check logged a failure
        // after the first.
        for (const std::string& line : log.Lines()) lines += line.find("ParseVelgateUrl") != std::string::npos;
        EXPECT_EQ(lines, row.line.empty() ? 0u : 1u) << log.Text();
        if (!row.line.empty()) {
            EXPECT_TRUE(log.Contains(row.line)) << log.Text();
        }
    }
}

// The double with its portal document, a program folder whose support.ini
// names it, and an account store of the test's own.
class SupportCheckTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test's body, but TearDown still runs. The program folder
    // is filled before it is handed to the connection code.
    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        fs::create_directories(folder_ / "appearance");
        // The agent text's software and language, as an installation has them.
        for (const char* file : {"appearance/upgrade.xml", "config.xml"})
            WriteAll(folder_ / file, ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/" + file));
        HConnectServer::SetProgramFolderForTest(folder_.Path());
        WinInetConnect::SetTimeoutsForTest(20000, 20000);
        // The account library on the test's own, empty, store: no proxy.
        ASSERT_TRUE(UserUtils::Init(std::string(KELDO_BIN_DIR) + "/"));
    }
    // These settings are static and outlive the fixture, so they are put back before the members,
    // and with them the temporary folders, are destroyed.
    void TearDown() override {
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
        WinInetConnect::SetTimeoutsForTest(0, 0);
        UserUtils::Release();
    }
    // Replaces the whole support.ini. The clear comes after the write, so that settings held from
    // an earlier call cannot stand in for the new text; a test may therefore call this again for
    // each row.
    void Settings(const std::string& text) {
        WriteAll(folder_ / "appearance/support.ini", text);
        WinInetConnect::ClearSupportSettingsForTest();
    }
    // The query is appended as it stands, so a caller passes its leading "?" too.
    std::string Document(const std::string& query = "") const {
        return double_.Url("http", "/velgate/loginurl.xml" + query);
    }
    // The check's log with the login address and the document's query.
    std::string Check(const std::string& login, const std::string& query) {
        // Written before the capture starts, so the returned text holds only what the check itself
        // logs. The check runs on the calling thread, without a stop flag.
        Settings("loginVelgateUrl=" + login + "\ndownloadLoginUrl=" + Document(query) + "\n");
        LogCapture log;
        CheckSupportUrl(0, nullptr);
        return log.Text();
    }

    OnlineDouble double_{{"--portal-url", kPortal}};
    TempDir folder_;
    TempDir config_;
    // Members are built in the order of their declaration, so config_ has to stand before this
    // line, which takes its path. The variable is then set before SetUp opens the account library,
    // and is restored before the folder goes.
    ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.Path().c_str()};
};

TEST_F(SupportCheckTest, TheDocumentComesWholeWithItsAcceptHeader) {
    std::string body;
    ASSERT_TRUE(DownloadVelgateUrl(Document(), body));
    EXPECT_EQ(ParseVelgateUrl(body), kPortal);
    auto seen = double_.RequestsWith("/velgate/loginurl.xml");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Accept: text/html, application/xhtml+xml, application/xml"), std::string::npos) << seen[0];
    // The search minds the case: the path's own "velgate" does not satisfy it, so the capital form
    // has to come from another part of the request.
    EXPECT_NE(seen[0].find("Velgate"), std::string::npos) << seen[0];
    // Without a length the end of the connection ends it.
    ASSERT_TRUE(DownloadVelgateUrl(Document("?nolength=1"), body));
    EXPECT_EQ(ParseVelgateUrl(body), kPortal);
}

TEST_F(SupportCheckTest, AnotherAddressIsTheWarningAndTheSameInOtherLettersIsNot) {
    const std::string other = Check("https://old.example/velgate/login.do", "");
    EXPECT_NE(other.find("CheckSupportUrl, the portal names another login address:[" + std::string(kPortal) + "]"),
              std::string::npos)
        << other;
    std::string upper = kPortal;
    // The cast to unsigned char keeps the argument in the range toupper accepts, also where char
    // is signed.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string same = Check(upper, "");
    EXPECT_EQ(same.find("another login address"), std::string::npos) << same;
    EXPECT_NE(same.find("CheckSupportUrl, the portal names the login address in use"), std::string::npos) << same;
    EXPECT_EQ(same.find("[Error]"), std::string::npos) << same;
    // One request for each of the two checks: the second fetched the document again instead of
    // using the first answer.
    EXPECT_EQ(double_.RequestsWith("/velgate/loginurl.xml").size(), 2u);
}

TEST_F(SupportCheckTest, EachFailureEndsTheCheckWithItsLine) {
    const struct {
        std::string settings;
        std::string line;
    } rows[] = {
        {"downloadLoginUrl=\n", "DownloadVelgateUrl, Param Error"},
        {"downloadLoginUrl=" + Document("?errstr=E042%20refused") + "\n",
         "DownloadVelgateUrl, Url error code:szReturn=[E042 refused]"},
        {"downloadLoginUrl=" + double_.Url("http", "/status/302") + "\n", "DownloadVelgateUrl: Check Url Head fail!"},
        {"downloadLoginUrl=" + double_.Url("http", "/status/404") + "\n", "DownloadVelgateUrl: Check Url Head fail!"},
        {"downloadLoginUrl=http://127.0.0.1:1/velgate/loginurl.xml\n", "DownloadVelgateUrl: Send message to server fail!"},
        {"downloadLoginUrl=ftp://127.0.0.1/loginurl.xml\n", "DownloadVelgateUrl: Connect server fail!"},
        // Larger than 1 MiB: by its length, or by what came without one.
        {"downloadLoginUrl=" + Document("?pad=1100000") + "\n", "is larger than [1048576], not read"},
        {"downloadLoginUrl=" + Document("?pad=1100000&nolength=1") + "\n",
         "DownloadVelgateUrl: the document is larger than [1048576] bytes, not read"},
        {"downloadLoginUrl=" + Document("?depth=300") + "\n", "ParseVelgateUrl: cannnot parse xml memory string"},
        {"downloadLoginUrl=" + Document("?broken=attr") + "\n",
         "ParseVelgateUrl: cannnot get attribute in xml memory string"},
    };
    // The login address in use differs from the portal's in every row. A check that went on to the
    // comparison after its failure would log the warning, which the last expectation rules out.
    for (const auto& row : rows) {
        Settings("loginVelgateUrl=https://old.example/\n" + row.settings);
        LogCapture log;
        CheckSupportUrl(0, nullptr);
        EXPECT_TRUE(log.Contains(row.line)) << row.settings << "\n" << log.Text();
        EXPECT_FALSE(log.Contains("another login address")) << row.settings << "\n" << log.Text();
    }
    // A reply that names an error: its body is never taken apart.
    Settings("downloadLoginUrl=" + Document("?errstr=E1") + "\n");
    LogCapture log;
    CheckSupportUrl(0, nullptr);
    EXPECT_FALSE(log.Contains("ParseVelgateUrl")) << log.Text();
}

// The store lies under the folder XDG_CONFIG_HOME names, which is where the account library looks.
// The values are written after SetUp has opened the library, so the download has to pick them up
// from there.
TEST_F(SupportCheckTest, TheAccountsProxyCarriesTheRequest) {
    plat::RegistryStore store(config_ / "keldo/accountinfo");
    ASSERT_TRUE(store.SetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"type", 2));
    ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"Proxy", u"url", u"127.0.0.1"));
    ASSERT_TRUE(store.SetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"port",
                               static_cast<uint32_t>(double_.Port("proxy"))));
    std::string body;
    ASSERT_TRUE(DownloadVelgateUrl(Document("?via=proxy"), body));
    EXPECT_EQ(ParseVelgateUrl(body), kPortal);
    // A proxy is sent the full URL as the request target, while a server asked directly gets only
    // the path. Matching the whole URL between quotes therefore finds just the proxied request.
    auto proxied = double_.RequestsWith("\"target\":\"" + Document("?via=proxy") + "\"");
    ASSERT_EQ(proxied.size(), 1u);
    EXPECT_NE(proxied[0].find("\"listener\":\"proxy\""), std::string::npos) << proxied[0];
}

// The flag is set only once the double has seen the request, so the stop meets a transfer under
// way and not a check that has yet to begin. The stall is asked to last 60 seconds; a stopped
// transfer logs the same line as a refused connection.
TEST_F(SupportCheckTest, AStoppedCheckGivesUpItsTransfer) {
    Settings("downloadLoginUrl=" + double_.Url("http", "/stall?seconds=60") + "\n");
    std::atomic<bool> stop{false};
    LogCapture log;
    std::thread check([&] { CheckSupportUrl(0, &stop); });
    ASSERT_TRUE(Eventually([&] { return !double_.RequestsWith("/stall").empty(); }));
    stop = true;
    // The log is read after the join, when the check's thread can add nothing more.
    check.join();
    EXPECT_TRUE(log.Contains("DownloadVelgateUrl: Send message to server fail!")) << log.Text();
}

}  // namespace
