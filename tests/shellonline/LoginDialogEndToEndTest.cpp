// The login dialog as a person uses it, in the login host over the online
// double: a remembered account, the password typed and Enter, the requests
// in their order with the session, the owner's messages, the success steps
// and what is saved; two quick Enters and a close during an attempt; the
// failures of the double's model with their texts, links and the lock-out;
// empty fields; automatic login and the silent dialog; the proxy panel.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "AccountInfo/AccountInfo.h"
#include "LoginSession.h"
#include "platform/SecretStore.h"
#include "support/KeyringSession.h"

namespace {

using namespace logintest;

// The log lines of the success steps, in their order.
const char* const kSuccessSteps[] = {"Connect24HourDao::Restart", "TimeConnectDao::SetLoggedIn [1]",
                                     "DlgLogin: the account and the proxy settings were saved",
                                     "DlgLogin::RunAfterLoginSequence", "DlgLogin::NotifyOtherPrograms"};

// The account confirmed the network prompt before: no prompt.
void Confirmed(LoginSession& s, const std::string& user) {
    s.In().Write("userdata/" + user + "/loginstate.xml",
                 "<?xml version=\"1.0\"?><root><loginstate isneedconfirm=\"false\"/></root>");
}

TEST(LoginDialog, ARememberedAccountAndItsPasswordLogIn) {
    LoginSession s;
    s.Remember(u"alice", false, false);
    Confirmed(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    // The remembered account fills the box; its password was not kept.
    EXPECT_EQ(s.StateOf("account"), "alice");
    EXPECT_EQ(s.StateOf("password"), "0");
    ASSERT_TRUE(s.WaitLine("button " + s.T(u"LoginDlg.button.login"))) << s.host.All();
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
    EXPECT_NE(verify[0].find("\"tls\":true"), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find("VellLogin 1.0"), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find("Accept: text/html, application/xhtml+xml, application/xml"), std::string::npos);
    // 4126 then 4127 to the owner.
    ASSERT_TRUE(s.host.WaitFor("owner msg=" + std::to_string(WM_VELL_UPDATE_CHECK_DONE)));
    std::vector<std::string> owner;
    for (const std::string& line : s.host.Lines())
        if (line.rfind("owner msg=412", 0) == 0) owner.push_back(line);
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
    // The account and the proxy settings saved (no proxy: type 0, port 80).
    plat::RegistryStore store = s.AccountStore();
    StdString name;
    EXPECT_TRUE(store.GetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", &name));
    EXPECT_EQ(name, u"alice");
    uint32_t type = 9, port = 0;
    EXPECT_TRUE(store.GetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"type", &type));
    EXPECT_TRUE(store.GetDword(plat::RegRoot::kCurrentUser, u"Proxy", u"port", &port));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(port, 80u);
    StdString lastUse;
    EXPECT_TRUE(store.GetString(plat::RegRoot::kCurrentUser, u"Users\\alice", u"lastuse", &lastUse));
    EXPECT_GT(lastUse.ToInt(0), 100);
    // The password never went to the log.
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    s.host.Say("quit");
}

TEST(LoginDialog, ASecondEnterCancelsAndTheLateResultIsDropped) {
    LoginSession s(R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"hold": "v1"}})");
    s.Remember(u"alice", false, false);
    Confirmed(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Enter());
    // The verification is held at the double: the attempt runs.
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.Online().RequestsWith("/shell/verify.do").size() == 1; },
                                   kLongWaitMs));
    ASSERT_TRUE(s.WaitLine("button " + s.T(u"LoginDlg.button.cancel"))) << s.host.All();
    EXPECT_EQ(s.Shown("message"), s.T(u"LoginDlg.statictext.alarm.wait"));
    Screenshot("login-attempt", s.xwin);
    // The second Enter cancels it: idle again, the message gone.
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.Shown("button") == s.T(u"LoginDlg.button.login"); }, kWaitMs))
        << s.host.All();
    EXPECT_EQ(s.Shown("message"), "");
    // Released, the first attempt's success is dropped.
    ASSERT_TRUE(s.Release("v1"));
    ASSERT_TRUE(s.In().WaitForLog("DlgLogin: the result [")) << s.In().Log();
    EXPECT_EQ(s.host.Count("modal-end "), 0u);
    EXPECT_EQ(s.In().LogCount("Connect24HourDao::Restart"), 0u);
    EXPECT_EQ(s.In().LogCount("DlgLogin: the account and the proxy settings were saved"), 0u);
    EXPECT_EQ(s.Shown("message"), "");
    EXPECT_EQ(s.Shown("detail"), "");
    EXPECT_EQ(s.StateOf("login"), "0");
    EXPECT_EQ(s.ServicePaths().size(), 3u);
    // A new Enter logs in.
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
    EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
    s.host.Say("quit");
}

TEST(LoginDialog, ClosingDuringAnAttemptSignalsTheCloseEventOnlyWhenAsked) {
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "signal on close" : "no signal");
        LoginSession s(R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"hold": "v2"}})");
        s.Remember(u"alice", false, false);
        Confirmed(s, "alice");
        ASSERT_TRUE(s.StartHost());
        ASSERT_NE(s.Show(signal ? "signal" : ""), 0u) << s.host.All();
        plat::NamedEvent login, closed;
        ASSERT_TRUE(login.Open(VELL_LOGIN_EVENT));
        ASSERT_TRUE(closed.Open(VELL_CLOSE_EVENT));
        ASSERT_TRUE(s.TypePassword("s3cret"));
        ASSERT_TRUE(s.Enter());
        ASSERT_TRUE(guitest::PumpUntil([&] { return s.Online().RequestsWith("/shell/verify.do").size() == 1; },
                                       kLongWaitMs));
        // The close button.
        ASSERT_TRUE(s.Click(kCloseX, kCloseY));
        ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All();
        EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=0");
        size_t index = 9;
        if (signal) {
            ASSERT_EQ(plat::WaitForEvents({&login, &closed}, kWaitMs, &index), plat::WaitResult::kSignalled);
            EXPECT_EQ(index, 1u);
        }
        // The held reply, released, shows nothing and starts nothing.
        ASSERT_TRUE(s.Release("v2"));
        ASSERT_TRUE(s.In().WaitForLog("DlgLogin: the result [")) << s.In().Log();
        EXPECT_EQ(plat::WaitForEvents({&login, &closed}, 0, &index), plat::WaitResult::kTimeout);
        EXPECT_EQ(s.In().LogCount("Connect24HourDao::Restart"), 0u);
        EXPECT_EQ(s.StateOf("hwnd"), "0");
        EXPECT_EQ(s.host.Count("box "), 0u);
        s.host.Say("quit");
    }
}

TEST(LoginDialog, FailuresShowTheirTextsLinksAndTheLockOut) {
    LoginSession s(R"({"accounts": {"alice": {"password": "s3cret", "failures": 3}}})");
    s.Remember(u"alice", false, false);
    Confirmed(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    const std::string login = s.T(u"LoginDlg.button.login");
    const struct {
        const char* name;
        const char* model;
        const char* password;
        const char16_t* detail;   // the detailed message (code 9), else null
        const char16_t* link;     // its link, else null
        const char16_t* message;  // the message label's text, else null
    } cases[] = {
        {"code 9 with a count of 3", R"({"accounts": {"alice": {"password": "s3cret", "failures": 3}}})", "wrong",
         u"LoginDlg.statictext.alarm.err.nameorpassword", u"LoginDlg.statictext.alarm.err.changepassword", nullptr},
        {"an expired account", R"({"accounts": {"alice": {"password": "s3cret", "expired": true}}})", "s3cret",
         u"LoginDlg.statictext.alarm.err.accountexpired", u"LoginDlg.statictext.alarm.err.applayForAccountExtent",
         nullptr},
        {"302", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 302}})", "s3cret", nullptr,
         nullptr, u"LgoinDlg.statictext.alarm.err.unkonw"},
        {"407", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 407}})", "s3cret", nullptr,
         nullptr, u"LoginDlg.statictext.alarm.err.proxy.nameorpassword"},
        {"503", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 503}})", "s3cret", nullptr,
         nullptr, u"LgoinDlg.statictext.alarm.err.server.max"},
        {"404", R"({"accounts": {"alice": {"password": "s3cret"}}, "verify": {"status": 404}})", "s3cret", nullptr,
         nullptr, u"LgoinDlg.statictext.alarm.err.http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.SetModel(c.model);
        ASSERT_TRUE(s.TypePassword(c.password));
        ASSERT_TRUE(s.Attempt()) << s.host.All();
        EXPECT_EQ(s.Shown("button"), login);
        EXPECT_EQ(s.Shown("detail"), c.detail ? s.T(c.detail) : "");
        EXPECT_EQ(s.Shown("link"), c.link ? s.T(c.link) : "");
        EXPECT_EQ(s.Shown("message"), c.message ? s.T(c.message) : "");
        if (c.link && std::string(c.name) == "code 9 with a count of 3") Screenshot("login-failure-link", s.xwin);
    }

    // A count of 5: the lock-out counts down on the button, Enter does
    // nothing meanwhile, and the message has no link.
    s.SetModel(R"({"accounts": {"alice": {"password": "s3cret", "failures": 5}}})");
    ASSERT_TRUE(s.TypePassword("wrong"));
    const size_t before = s.ButtonTexts().size();
    ASSERT_TRUE(s.Enter());
    auto countdown = [&](int n) { return login + "(" + std::to_string(n) + s.T(u"LoginDlg.button.login.timesec") + ")"; };
    ASSERT_TRUE(s.WaitLine("button " + countdown(3), kLongWaitMs)) << s.host.All();
    Screenshot("login-countdown", s.xwin);
    const size_t asked = s.ServicePaths().size();
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.WaitLine("button " + countdown(1), kLongWaitMs)) << s.host.All();
    // Back to the login text after the last second.
    ASSERT_TRUE(guitest::PumpUntil([&] { return s.Shown("button") == login; }, kLongWaitMs)) << s.host.All();
    const std::vector<std::string> all = s.ButtonTexts();
    std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const std::vector<std::string> expected = {s.T(u"LoginDlg.button.cancel"), countdown(5), countdown(4),
                                               countdown(3), countdown(2), countdown(1), login};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(s.ServicePaths().size(), asked);
    EXPECT_EQ(s.Shown("detail"), s.T(u"LoginDlg.statictext.alarm.err.pswerrexcedmax"));
    EXPECT_EQ(s.Shown("link"), "");
    s.host.Say("quit");
}

TEST(LoginDialog, TheFailureLimitComesFromItsTextWhenPositive) {
    const struct {
        const char* text;
        bool locked;  // a reported count of 3 locks out
    } cases[] = {{"0", false}, {"-1", false}, {"", false}, {"3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LoginDlg.login.errorcount=") + c.text);
        LoginSession s(R"({"accounts": {"alice": {"password": "s3cret", "failures": 3}}})",
                       std::string("LoginDlg.login.errorcount=") + c.text + "\n");
        s.Remember(u"alice", false, false);
        Confirmed(s, "alice");
        ASSERT_TRUE(s.StartHost());
        ASSERT_NE(s.Show(), 0u) << s.host.All();
        ASSERT_TRUE(s.TypePassword("wrong"));
        ASSERT_TRUE(s.Attempt()) << s.host.All();
        const std::string login = s.T(u"LoginDlg.button.login");
        // The countdown may show before the attempt's end: the message ends it.
        const std::string detail = s.T(u"LoginDlg.statictext.alarm.err.nameorpassword");
        ASSERT_TRUE(guitest::PumpUntil([&] { return s.Shown("detail") == detail; }, kLongWaitMs)) << s.host.All();
        EXPECT_EQ(s.Shown("button").rfind(login + "(", 0) == 0, c.locked) << s.Shown("button");
        s.host.Say("quit");
    }
}

TEST(LoginDialog, AVerificationAddressThatIsNotHttpsSendsNothing) {
    LoginSession s(LoginSession::DefaultModel(), "LoLoginDlg.connetserver.url=http://127.0.0.1:9/shell/verify.do\n");
    s.Remember(u"alice", false, false);
    Confirmed(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Attempt()) << s.host.All();
    EXPECT_EQ(s.Shown("message"), s.T(u"LgoinDlg.statictext.alarm.err.send"));
    EXPECT_EQ(s.Online().RequestsWith("/shell/verify.do").size(), 0u);
    EXPECT_EQ(s.In().LogCount("VerifyAccountEx: the verification address [http://127.0.0.1:9/shell/verify.do] is not https"),
              1u)
        << s.In().Log();
    s.host.Say("quit");
}

TEST(LoginDialog, AnEmptyNameOrPasswordIsABoxAndNoRequest) {
    LoginSession s;
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    const std::string title = s.T(u"LoginDlg.msgbox.title.passwordverify");
    // No account at all.
    ASSERT_TRUE(s.TypePassword("s3cret"));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.host.WaitFor("box ")) << s.host.All();
    EXPECT_EQ(s.host.Last("box "), "box title=" + title + " text=" + s.T(u"LoginDlg.msgbox.username.blank"));
    // A name, no password (blanks are trimmed).
    ASSERT_TRUE(s.TypeAccount("alice"));
    // Typing in the account box empties the password box.
    EXPECT_EQ(s.StateOf("password"), "0");
    ASSERT_TRUE(s.TypePassword("   "));
    ASSERT_TRUE(s.Enter());
    ASSERT_TRUE(s.host.WaitFor("box ", 2)) << s.host.All();
    EXPECT_EQ(s.host.Last("box "), "box title=" + title + " text=" + s.T(u"LoginDlg.msgbox.inputpassword"));
    EXPECT_TRUE(s.ServicePaths().empty());
    // The dialog is still there and idle.
    EXPECT_EQ(s.StateOf("visible"), "1");
    EXPECT_EQ(s.Shown("button"), s.T(u"LoginDlg.button.login"));
    s.host.Say("quit");
}

// Whether the X server shows the window now (mapped, its parents too).
bool ShownByServer(unsigned long xwin) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, xwin, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
}

// The remembered password of an account in the test's keyring.
bool KeepPassword(const std::string& user, const std::string& password) {
    return plat::SecretStore::Store({AccountInfo::kSecretProgram, "account", user}, "test " + user, password);
}

TEST(LoginDialog, ARememberedAutomaticLoginStartsAtOnceAndASilentFailureStaysHidden) {
    KeyringSession* keyring = KeyringSession::Get();
    ASSERT_NE(keyring, nullptr) << KeyringSession::Failure();
    {
        // No confirmation stored: only the automatic login skips the prompt.
        LoginSession s;
        s.session.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", keyring->Address().c_str());
        s.Remember(u"alice", true, true);
        ASSERT_TRUE(KeepPassword("alice", "s3cret"));
        ASSERT_TRUE(s.StartHost());
        // The dialog may be gone before it is told: only its end counts.
        s.host.Say("show");
        ASSERT_TRUE(s.WaitForModalEnd()) << s.host.All() << s.In().Log();
        EXPECT_EQ(s.host.Last("modal-end "), "modal-end login=1");
        EXPECT_EQ(s.ServicePaths(), (std::vector<std::string>{"/shell/logout.do", "/shell/login.do", "/shell/verify.do"}));
        EXPECT_EQ(WaitForWindow(u"KeldoNetworkPromptDlg", nullptr, 0), 0u);
        EXPECT_EQ(s.LoginState("alice"), "");
        s.host.Say("quit");
    }
    {
        // Silent, the failing attempt is never seen until the owner shows it.
        LoginSession s;
        s.session.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", keyring->Address().c_str());
        s.Remember(u"alice", true, true);
        ASSERT_TRUE(KeepPassword("alice", "wrong"));
        ASSERT_TRUE(s.StartHost());
        s.Show("silent", false);
        ASSERT_NE(s.dialog, 0u) << s.host.All();
        ASSERT_NE(s.xwin, 0u);
        ASSERT_TRUE(s.In().WaitForLog("DlgLogin: the attempt failed with [9]")) << s.In().Log();
        EXPECT_FALSE(ShownByServer(s.xwin));
        EXPECT_EQ(s.StateOf("visible"), "0");
        EXPECT_EQ(s.host.Count("button "), 0u);
        s.host.Say("unsilent");
        ASSERT_TRUE(WaitUntilShown(s.xwin)) << s.host.All();
        ASSERT_TRUE(s.host.WaitFor("detail ")) << s.host.All();
        EXPECT_EQ(s.Shown("detail"), s.T(u"LoginDlg.statictext.alarm.err.nameorpassword"));
        EXPECT_EQ(s.Shown("button"), s.T(u"LoginDlg.button.login"));
        Screenshot("login-silent-shown", s.xwin);
        s.host.Say("quit");
    }
    plat::SecretStore::Clear({AccountInfo::kSecretProgram, "account", "alice"});
}

// The dialog's client point of the proxy type box (120 pixels wide but in
// Chinese).
constexpr int kTypeX = 180, kTypeY = 310;

TEST(LoginDialog, TheProxyPanelOpensInPlaceAndItsFieldsFollowTheType) {
    LoginSession s;
    s.session.SetEnvironment("https_proxy", nullptr);
    s.session.SetEnvironment("http_proxy", "http://proxy.example:3128/");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.WaitLine("button " + s.T(u"LoginDlg.button.login"))) << s.host.All();
    const gui::Rect small = XWindowRect(s.xwin);
    // Closed, every proxy control is disabled.
    EXPECT_EQ(s.StateOf("type") + s.StateOf("addr") + s.StateOf("port") + s.StateOf("user") + s.StateOf("pwd"),
              "DDDDD");
    ASSERT_TRUE(s.Click(kNetToggleX, kNetToggleY));
    ASSERT_TRUE(guitest::PumpUntil([&] { return XWindowRect(s.xwin).Height() > small.Height(); }, kWaitMs));
    const gui::Rect large = XWindowRect(s.xwin);
    EXPECT_EQ(large.left, small.left);
    EXPECT_EQ(large.top, small.top);
    EXPECT_EQ(large.Width(), small.Width());
    // The rules of each type, chosen with the keys in the type box.
    const struct {
        const char* keys;  // after the click that focuses the box (and F4 that closes its list)
        const char* type;
        const char* states;  // type, address, port, user, password
    } cases[] = {
        {"", "0", "ERRRR"},
        {"Down", "1", "ERREE"},
        {"Down", "2", "EEEEE"},
        {"Home", "0", "ERRRR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(s.Click(kTypeX, kTypeY));
        ASSERT_TRUE(guitest::Xdotool({"key", "F4"}));
        if (*c.keys) {
            ASSERT_TRUE(guitest::Xdotool({"key", c.keys}));
        }
        ASSERT_TRUE(guitest::PumpUntil([&] { return s.StateOf("proxytype") == c.type; }, kWaitMs)) << s.State();
        EXPECT_EQ(s.StateOf("type") + s.StateOf("addr") + s.StateOf("port") + s.StateOf("user") + s.StateOf("pwd"),
                  c.states);
        if (std::string(c.type) == "1") {
            // The desktop's proxy fills address and port.
            EXPECT_EQ(s.StateOf("addrtext"), "proxy.example");
            EXPECT_EQ(s.StateOf("porttext"), "3128");
            Screenshot("login-proxy", s.xwin);
        }
    }
    // Closed again: the small height, the same corner, all disabled.
    ASSERT_TRUE(s.Click(kNetToggleX, kNetToggleY));
    ASSERT_TRUE(guitest::PumpUntil([&] { return XWindowRect(s.xwin).Height() == small.Height(); }, kWaitMs));
    EXPECT_EQ(XWindowRect(s.xwin).left, small.left);
    EXPECT_EQ(XWindowRect(s.xwin).top, small.top);
    EXPECT_EQ(s.StateOf("type") + s.StateOf("addr") + s.StateOf("port") + s.StateOf("user") + s.StateOf("pwd"),
              "DDDDD");
    s.host.Say("quit");
}

// The dialog's client points of its links.
constexpr int kRegisterX = 392, kRegisterY = 102;
constexpr int kForgetX = 392, kForgetY = 145;
constexpr int kHowSetX = 392, kHowSetY = 268;
constexpr int kMessageLinkX = 80, kMessageLinkY = 84;

TEST(LoginDialog, TheLinksOpenOnlyWebAddresses) {
    // The texts can come from the downloaded public-interface file.
    LoginSession s(R"({"accounts": {"alice": {"password": "s3cret", "failures": 2}}})",
                   "LoLoginDlg.register.url=file:///etc/passwd\nLoLoginDlg.forgetpwd.url=https://support.example/forget\n");
    s.Remember(u"alice", false, false);
    Confirmed(s, "alice");
    ASSERT_TRUE(s.StartHost());
    ASSERT_NE(s.Show(), 0u) << s.host.All();
    ASSERT_TRUE(s.WaitLine("button " + s.T(u"LoginDlg.button.login"))) << s.host.All();
    // Register: no web address, refused.
    ASSERT_TRUE(s.Click(kRegisterX, kRegisterY));
    ASSERT_TRUE(s.In().WaitForLog("DlgLogin: the link [file:///etc/passwd] is no web address, not opened"))
        << s.In().Log();
    // The forgotten password and the proxy help open in the browser.
    ASSERT_TRUE(s.Click(kForgetX, kForgetY));
    ASSERT_TRUE(s.session.WaitForBrowserUrl(1)) << s.In().Log();
    ASSERT_TRUE(s.Click(kHowSetX, kHowSetY));
    ASSERT_TRUE(s.session.WaitForBrowserUrl(2)) << s.In().Log();
    // A refused password: the message's link opens the password's page.
    ASSERT_TRUE(s.TypePassword("wrong"));
    ASSERT_TRUE(s.Attempt()) << s.host.All();
    ASSERT_EQ(s.Shown("link"), s.T(u"LoginDlg.statictext.alarm.err.changepassword"));
    ASSERT_TRUE(s.Click(kMessageLinkX, kMessageLinkY));
    ASSERT_TRUE(s.session.WaitForBrowserUrl(3)) << s.In().Log();
    const std::vector<std::string> urls = s.session.BrowserUrls();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0], "https://support.example/forget");
    // The help library's id and version of config.xml, escaped.
    EXPECT_EQ(urls[1], "http://localhost:" + std::to_string(s.In().Port()) +
                           "/kpg.cgi?fe=1&lib=keldovell&v=1%2e0&tocLib=keldovell&tocV=1%2e0&id=" +
                           s.T(u"LoginDlg.how.set.url"));
    EXPECT_EQ(urls[2], s.T(u"LoginDlg.statictext.alarm.err.changepasswordUrl"));
    // The dialog stays open through all of it.
    EXPECT_EQ(s.host.Count("modal-end "), 0u);
    s.host.Say("quit");
}

}  // namespace
