// The login dialog as a person uses it, in the login host over the online
// double: a remembered account, the password typed and Enter, the requests
// in their order with the session, the owner's messages, the success steps
// and what is saved.
#include <gtest/gtest.h>

#include "LoginSession.h"

namespace {

using namespace logintest;

// The log lines of the success steps, in their order.
const char* const kSuccessSteps[] = {"Connect24HourDao::Restart", "TimeConnectDao::SetLoggedIn [1]",
                                     "CloudBackupManager::SetLoggedIn [1]",
                                     "DlgLogin: the account and the proxy settings were saved",
                                     "DlgLogin::RunAfterLoginSequence", "DlgLogin::NotifyOtherPrograms"};

TEST(LoginDialog, ARememberedAccountAndItsPasswordLogIn) {
    LoginSession s;
    s.Remember(u"alice", false, false);
    // Confirmed before: no network prompt.
    s.In().Write("userdata/alice/loginstate.xml",
                 "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    Screenshot("login-small", s.xwin);
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
    // Logout, portal login, verification, in that order, the session with it.
    EXPECT_EQ(s.ServicePaths(), (std::vector<std::string>{"/shell/logout.do", "/shell/login.do", "/shell/verify.do"}));
    const auto verify = s.Online().RequestsWith("/shell/verify.do");
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_NE(verify[0].find("KSESSION=sess-"), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find("VellLogin 1.0"), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find("Accept: text/html, application/xhtml+xml, application/xml"), std::string::npos);
    // 4126 then 4127 to the owner.
    ASSERT_TRUE(s.host.WaitFor("owner msg=" + std::to_string(WM_VELL_UPDATE_CHECK_DONE)));
    std::vector<std::string> owner;
    for (const std::string& line : s.host.Lines())
        if (line.rfind("owner ", 0) == 0) owner.push_back(line);
    ASSERT_EQ(owner.size(), 2u) << s.host.All();
    EXPECT_EQ(owner[0], "owner msg=4126 w=0 l=0");
    EXPECT_EQ(owner[1], "owner msg=4127 w=0 l=0");
    // The success steps in their order.
    ASSERT_TRUE(s.In().WaitForLog("DlgLogin::NotifyOtherPrograms")) << s.In().Log();
    const std::string log = s.In().Log();
    size_t at = 0;
    for (const char* step : kSuccessSteps) {
        const size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
    }
    // The account and the proxy settings saved.
    plat::RegistryStore store = s.AccountStore();
    StdString name;
    EXPECT_TRUE(store.GetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", &name));
    EXPECT_EQ(name, u"alice");
    uint32_t type = 9, port = 0;
    EXPECT_TRUE(store.GetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"type", &type));
    EXPECT_TRUE(store.GetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"port", &port));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(port, 80u);
    s.host.Say("quit");
}

}  // namespace
