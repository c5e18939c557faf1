// Which upgrade account makes the pages show their login hint, in process
// with the download configuration set directly: the administration body
// counts only the support site's account, the actions and the download
// list page any usable one.
#include <gtest/gtest.h>

#include "httpd/Config.h"
#include "libraries/LibDaoTestSupport.h"
#include "searchpages/ServletCall.h"
#include "servlet/ManageSysParamServlet.h"
#include "servlet/new/NewManageSysParamServlet.h"
#include "servlet/new/NewUpgradeLibServlet.h"
#include "servlet/new/NewUpgradeListServlet.h"
#include "support/TempDir.h"
#include "upgrade/dto/DownloadState.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"

namespace {
// The resource bundle and the download configuration belong to singletons, so they outlive a test.
// SetUp installs the bundle and TearDown puts both back, which keeps one test's account or texts
// out of the next. The tests need no server: CallServlet runs a servlet in this process and
// returns its reply.
class AccountHintTest : public ::testing::Test {
protected:
    AccountHintTest() : m_scope(m_home.Slash()) {}
    void SetUp() override {
        Config::GetInstance()->GetSysParam().SetResourceBundle(
            new MessageBundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")));
    }
    void TearDown() override {
        DownloadState::GetInstance()->SetDownloadConfig(DownloadConfig());
        Config::GetInstance()->GetSysParam().SetResourceBundle(nullptr);
    }
    // Stays above m_scope: members are built in the order of their declaration, and the
    // initializer of m_scope reads m_home.Slash().
    TempDir m_home;
    ConfigScope m_scope;
};

TEST_F(AccountHintTest, TheAdministrationCountsTheSupportAccountOnly) {
    const struct {
        const char* name;
        // Changes a fresh default configuration, so a row names just the fields it is about.
        std::function<void(DownloadConfig&)> set;
        bool hint;       // the administration body's login hint
        bool noAccount;  // what the actions and the list page judge
    } cases[] = {
        {"nothing set", [](DownloadConfig&) {}, true, true},
        {"support user and password",
         [](DownloadConfig& c) {
             c.support.strName = "alice";
             c.support.strPass = "pw";
         },
         false, false},
        {"support user only", [](DownloadConfig& c) { c.support.strName = "alice"; }, true, true},
        {"support password only", [](DownloadConfig& c) { c.support.strPass = "pw"; }, true, true},
        {"support through a proxy with its address",
         [](DownloadConfig& c) {
             // With bserver set the address in the shared server entry decides, not the user and
             // password, which this row leaves at their defaults. The next row drops the address
             // and no longer counts.
             c.support.bserver = true;
             c.server.strURL = "proxy.example";
         },
         false, false},
        {"support through a proxy without an address", [](DownloadConfig& c) { c.support.bserver = true; }, true,
         true},
        {"the documentation server complete, bSupport false",
         [](DownloadConfig& c) {
             // bSupport false moves the actions and the list page over to keldoServer. The
             // administration body does not follow, so hint and noAccount differ here.
             c.bSupport = false;
             c.keldoServer.strURL = "docs.example";
             c.keldoServer.strName = "bob";
             c.keldoServer.strPass = "pw";
         },
         true, false},
        {"the documentation server without its address",
         [](DownloadConfig& c) {
             c.bSupport = false;
             c.keldoServer.strName = "bob";
             c.keldoServer.strPass = "pw";
         },
         true, true},
        {"the documentation server through a proxy",
         [](DownloadConfig& c) {
             c.bSupport = false;
             c.keldoServer.bserver = true;
             c.server.strURL = "proxy.example";
         },
         true, false},
        {"a support account while bSupport is false",
         [](DownloadConfig& c) {
             // The same user and password as in the second row, with the opposite result: a
             // support account does not count while bSupport is false.
             c.bSupport = false;
             c.support.strName = "alice";
             c.support.strPass = "pw";
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadConfig config;
        c.set(config);
        DownloadState::GetInstance()->SetDownloadConfig(config);
        const std::string body = CallServlet<NewManageSysParamServlet>("/newManageSysParam.cgi").body;
        // Comparing "was it found" with the flag checks the link's absence as well as its
        // presence.
        EXPECT_EQ(body.find("onclick=\"onLogin();return false;\"") != std::string::npos, c.hint);
        // The settings link does not depend on the account.
        EXPECT_NE(body.find("onclick=\"onOpenSetting();return false;\""), std::string::npos);
        EXPECT_EQ(CallServlet<ManageSysParamServlet>("/manageSysParam.cgi").body.find("function onLogin()") !=
                      std::string::npos,
                  c.hint);
        // The answer "true" means that there is no account. The list page's check_login element
        // below says it the other way round, with "false" for no account.
        EXPECT_EQ(CallServlet<NewUpgradeLibServlet>("/newUpgradeLib.cgi?method=checkLogin").body,
                  c.noAccount ? "true" : "false");
        EXPECT_NE(CallServlet<NewUpgradeListServlet>("/newUpgradeList.cgi")
                      .body.find(std::string("<div id=\"check_login\" style=\"display:none\">") +
                                 (c.noAccount ? "false" : "true") + "</div>"),
                  std::string::npos);
    }
}

}  // namespace
