// One login attempt (DlgLogin::VerifyAccountEx) against the shell's portal
// and verification service of the online double over HTTPS: the result
// codes, the portal's failure count and validity marks, the requests sent
// (and not sent), the proxy, and the verification address that is not
// https.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/AtomicFile.h"
#include "shell/ShellTestFolders.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HConnectServer.h"
#include "utils/WinInetConnect.h"

namespace {

// Runs single login attempts with a real DlgLogin and compares its result code and state with what
// the double recorded. SetUp writes the portal and verification addresses into files under dir,
// and SetModel writes the accounts and forced replies that the double answers from. Verify then
// puts in the typed values and runs the attempt, and Sent counts the requests that reached the
// double. The addresses must be on disk before the login object is made, so UseVerifyUrl does
// both. Program folder and support settings are static, so they are set for each test and cleared
// after it.
class VerifyAccountTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no attempt runs against a double
        // that is not up. TearDown still runs.
        ASSERT_TRUE(online.Ready());
        UseVerifyUrl(online.Url("https", "/shell/verify.do"));
        WriteFileAtomic(dir.Slash() + "appearance/support.ini",
                        "loginVelgateUrl=" + online.Url("https", "/shell/login.do") +
                            "\nlogoutVelgateUrl=" + online.Url("https", "/shell/logout.do") + "\n");
        HConnectServer::SetProgramFolderForTest(dir.Slash());
        WinInetConnect::ClearSupportSettingsForTest();
        // The double was started with this path before the file existed, so the model is picked up
        // while it runs. The three accounts differ in what the portal's page says after a login: a
        // count, a count without its ";", or an expired account.
        SetModel(R"({"accounts": {"alice": {"password": "s3cret", "failures": 3},
                                  "nina": {"password": "n", "failures": 7, "mark": "nosemicolon"},
                                  "old": {"password": "o", "expired": true}}})");
    }
    void TearDown() override {
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
    }

    void SetModel(const std::string& json) { WriteFileAtomic(model.Slash() + "shell.json", json); }
    // The verification address in the texts, and a login object that reads them.
    void UseVerifyUrl(const std::string& url) {
        // Does nothing when the folder is already there, as on a second call in the same test.
        std::filesystem::create_directories(dir.Slash() + "appearance");
        // overwrite_existing is needed because a test may call this again after SetUp; copy_file
        // would otherwise throw on the file already there.
        std::filesystem::copy_file(std::string(KELDO_SOURCE_DIR "/install/tray_en_us.properties"),
                                   dir.Slash() + "tray_en_us.properties",
                                   std::filesystem::copy_options::overwrite_existing);
        WriteFileAtomic(dir.Slash() + "appearance/publicinterface.properties", "LoLoginDlg.connetserver.url=" + url + "\n");
        // Made anew after the files are written, so that a changed address takes effect. The login
        // object gets only a raw pointer to it, which is why fun is declared before login and so
        // destroyed after it.
        fun = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        login = std::make_unique<DlgLogin>(0, fun.get());
    }
    // The zero and the empty strings after the password mean an attempt without a proxy. The login
    // object stays the same between calls, so its failure count carries over from one attempt to
    // the next.
    uint8_t Verify(const std::string& user, const std::string& password) {
        login->SetTypedForTest(user, password, 0, "", 80, "", "");
        return login->VerifyAccountEx();
    }
    // The text has no closing quote after the path, so it matches by prefix and a target with a
    // query string counts too. The records cover the whole test, not just the last attempt.
    size_t Sent(const std::string& path) const { return online.RequestsWith("\"target\":\"" + path).size(); }

    LogCapture log;
    TempDir model;
    // Members are built in the order declared: the double needs the model folder's path, and the
    // CA variable below needs the double's certificate file.
    OnlineDouble online{{"--shell", model.Slash() + "shell.json"}};
    ScopedEnv ca{"KELDO_CA_FILE", online.CaFile().c_str()};
    std::unique_ptr<GlobalFun> fun;
    std::unique_ptr<DlgLogin> login;
};

TEST_F(VerifyAccountTest, TheRightPasswordIsALoginWithTheSession) {
    EXPECT_EQ(Verify("alice", "s3cret"), 30);
    // -1 means that no count was read. The model gives alice 3 failures, yet a right password
    // leaves the count at -1.
    EXPECT_EQ(login->GetPortalFailCount(), -1);
    EXPECT_FALSE(login->IsAccountExpired());
    EXPECT_FALSE(login->IsUseProxy());
    const auto verify = online.RequestsWith("\"target\":\"/shell/verify.do");
    ASSERT_EQ(verify.size(), 1u);
    // The session given at the portal login must travel with the verification request.
    EXPECT_NE(verify[0].find("KSESSION=sess-"), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find("\"tls\":true"), std::string::npos) << verify[0];
    // Logout, login and verification, in that order.
    const std::vector<std::string> all = online.RequestsWith("\"target\":\"/shell/");
    // Fatal, because the lines below index three elements.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[0].find("/shell/logout.do"), std::string::npos);
    EXPECT_NE(all[1].find("/shell/login.do"), std::string::npos);
    EXPECT_NE(all[2].find("/shell/verify.do"), std::string::npos);
    // The password went only in the login form, never to the log.
    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos) << log.Text();
}

// The rows share one login object and one request record, so counts are compared with their value
// just before each attempt. A 503 gives 11 whether the portal or the verification service sends
// it, and only the number of requests tells the two apart.
TEST_F(VerifyAccountTest, PortalMarksAndVerificationRepliesGiveTheirCodes) {
    const struct {
        const char* name;
        const char* model;  // null: the fixture's
        const char* user;
        const char* password;
        // 30 is a login and 9 a refusal by the verification; the other codes each follow from an
        // HTTP status, such as 302 to 25 and 407 to 13.
        uint8_t code;
        int portalCount;
        int failCount;  // -2: as it was before the attempt
        bool expired;
        bool verified;  // the verification request went out
    } cases[] = {
        {"a wrong password with a count of 3 and ErrStr", nullptr, "alice", "wrong", 9, 3, 3, false, true},
        {"a count without its \";\" is not read", nullptr, "nina", "wrong", 9, -1, -2, false, true},
        {"neither mark: expired, the verification still decides", nullptr, "old", "o", 9, -1, -2, true, true},
        {"logFlag=in: not expired", nullptr, "alice", "s3cret", 30, -1, -2, false, true},
        {"200 with an empty body", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"body": ""}})",
         "alice", "s3cret", 30, -1, -2, false, true},
        {"302", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 302}})", "alice", "s3cret", 25,
         -1, -2, false, true},
        {"407", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 407}})", "alice", "s3cret", 13,
         -1, -2, false, true},
        {"503", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 503}})", "alice", "s3cret", 11,
         -1, -2, false, true},
        {"404", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 404}})", "alice", "s3cret", 8,
         -1, -2, false, true},
        {"a portal login refused at the HTTP level sends no verification",
         R"({"accounts": {"alice": {"password": "s3cret"}}, "portal": {"status": 503}})", "alice", "s3cret", 11, -1,
         -2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a model writes the fixture's accounts again, so that it does not depend on
        // what an earlier row left in the file.
        SetModel(c.model ? c.model
                         : R"({"accounts": {"alice": {"password": "s3cret", "failures": 3},
                                           "nina": {"password": "n", "failures": 7, "mark": "nosemicolon"},
                                           "old": {"password": "o", "expired": true}}})");
        // Must be read before the attempt, which may change it. The first row sets the count to 3,
        // and the later rows, all with -2, must leave it at 3.
        const int before = login->GetFailCount();
        const size_t verified = Sent("/shell/verify.do");
        EXPECT_EQ(Verify(c.user, c.password), c.code);
        EXPECT_EQ(login->GetPortalFailCount(), c.portalCount);
        EXPECT_EQ(login->GetFailCount(), c.failCount == -2 ? before : c.failCount);
        EXPECT_EQ(login->IsAccountExpired(), c.expired);
        EXPECT_EQ(Sent("/shell/verify.do"), verified + (c.verified ? 1 : 0));
    }
    // The error the verification named is in the log.
    EXPECT_NE(log.Text().find("GetLoginData, User name or password error:szReturn=[no session]"), std::string::npos)
        << log.Text();
}

TEST_F(VerifyAccountTest, AVerificationAddressThatIsNotHttpsIsNeverAsked) {
    // Replaces the https address of SetUp and the login object made with it.
    UseVerifyUrl(online.Url("http", "/shell/verify.do"));
    EXPECT_EQ(Verify("alice", "s3cret"), 4);
    // Code 4 also stands for a reply that is too large, so the empty record and the log line are
    // what prove that nothing was sent.
    EXPECT_EQ(Sent("/shell/verify.do"), 0u);
    EXPECT_NE(log.Text().find("VerifyAccountEx: the verification address"), std::string::npos) << log.Text();
}

TEST_F(VerifyAccountTest, AReplyOverTheBoundIsAFailure) {
    // 67108864 is 64 * 1024 * 1024, so this body is one byte over the bound.
    SetModel(R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"size": 67108865}})");
    EXPECT_EQ(Verify("alice", "s3cret"), 4);
    EXPECT_NE(log.Text().find("GetLoginData, the reply is larger than 67108864 bytes"), std::string::npos);
    // The same login object succeeds with a small body of set size, so the failure came from the
    // length and does not stick.
    SetModel(R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"size": 3000}})");
    EXPECT_EQ(Verify("alice", "s3cret"), 30);
}

TEST_F(VerifyAccountTest, AProxyCarriesTheAttempt) {
    // Calls SetTypedForTest directly, since Verify has no proxy arguments.
    login->SetTypedForTest("alice", "s3cret", 2, "127.0.0.1", online.Port("proxy"), "", "");
    EXPECT_EQ(login->VerifyAccountEx(), 30);
    EXPECT_TRUE(login->IsUseProxy());
    // Logout, login and verification make three requests, and each has to come through the proxy
    // listener.
    EXPECT_GE(online.RequestsWith("\"listener\":\"proxy\"").size(), 3u);
}

}  // namespace
