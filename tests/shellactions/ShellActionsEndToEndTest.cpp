// The shell actions through the real KeldoHS, with `keldomsg listen` as the
// shell's window (what it prints is read back) and `keldomsg event create`
// as the shell's login dialog's events: the actions and their messages,
// the administration page and fragment byte for byte, the login's wait on
// the events, and the deletion of the usage logs at the online-service
// double (HTTPS with the test CA).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "download/DownloadFixture.h"
#include "httpd/ReleaseTag.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/ScopedEnv.h"
#include "support/KeyringSession.h"
#include "utils/HtmlEscape.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"

using namespace server_test;

namespace {

// The tool plays the shell's part: child processes of it post the marker message and create and
// set the login events.
const std::string kMsg = KELDO_BIN_DIR "/keldomsg";
const char* const kDefaultTypeLine = "Content-Type: text/html;charset=utf-8\r\n";
// Log text of a failed deletion. The tests look for its absence after successes and count it after
// failures.
const char* const kWarning = "NewManageSysParamServlet::DeleteAllUserLogs fail";

// The installed English bundle (the fixture's language).
class Bundle {
public:
    Bundle() : m_bundle(std::string(KELDO_SOURCE_DIR) + "/install/resource", Locale::FromName("en_us")) {}
    // The lookup takes wide text, the replies are compared as UTF-8 bytes, hence a conversion on
    // the way in and another on the way out.
    std::string operator()(const char* key) { return WideToUtf8(m_bundle.GetString(StdString(Utf8ToWString(key)))); }

private:
    MessageBundle m_bundle;
};

std::string HeadOf(const std::string& reply) {
    // Keeps the blank line, so a search for a header together with its \r\n also finds the last
    // header.
    return reply.substr(0, reply.find("\r\n\r\n") + 4);
}

// The administration body as the page writes it.
std::string AdministrationBody(bool loginHint, const std::string& menuItems) {
    Bundle t;
    const std::string stamp = WideToUtf8(kReleaseTag);
    // Compared byte for byte, so the missing space between the class and onmousemove is part of
    // the expected text.
    auto link = [&](const char* handler, const char* key) {
        return std::string("<a href=\"javascript:void(0);\" onclick=\"") + handler +
               "();return false;\" class=\"bigText\"onmousemove=\"this.style.color='#ff9933'\" "
               "onmouseout=\"this.style.color='#069'\">" +
               t(key) + "</a>";
    };
    // Both the page and the fragment post to /manageSysParam.cgi, since they share this body. The
    // tab before the closing brace has to stay.
    auto script = [](const char* function, const char* action) {
        return std::string("<script>function ") + function + "(){$.post(\"/manageSysParam.cgi\",{action:\"" + action +
               "\"},function(data){\t});}</script>";
    };
    std::string out = "<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js?time=" + stamp +
                      "\"></script>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"css/admin.css?time=" + stamp +
                      "\" />\n<div id=\"kpg_home_table\">\n<ul id=\"navlist\">\n<li><a href=\"/manageLib.cgi\">" +
                      t("paramname.libMgmt") + "</a></li>\n" + menuItems + "</ul>\n</div>\n<div id=\"kpg_sys_loginMsg\">\n";
    // The hint comes before the settings reminder. Its full stop stands between the link and the
    // script, while the reminder below has the script first and the full stop after it.
    if (loginHint)
        out += t("msg.upgrade.param.no.warning") + t("paramname.upgrade.param.click") + "&nbsp;" +
               link("onLogin", "paramname.upgrade.param.login") + t("paramname.upgrade.param.fullstop") +
               script("onLogin", "login") + "\n";
    out += t("paramname.upgrade.param.reminder") + t("paramname.upgrade.param.click") + "&nbsp;" +
           link("onOpenSetting", "paramname.upgrade.param.cfg") + script("onOpenSetting", "setting") +
           t("paramname.upgrade.param.fullstop") + "</div>\n";
    return out;
}

// Ends with the outer element still open. The menu follows there, and CheckAdministration cuts it
// out by the length of this text.
std::string ClassicHead() {
    Bundle t;
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
           "<html  xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>" +
           t("wintitle.admin") +
           "</title>\n"
           "<meta http-equiv=\"pragma\" content=\"no-cache\" />\n"
           "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\n"
           "<meta http-equiv=\"expires\" content=\"0\" />\n"
           "<meta http-equiv=\"keywords\" content=\"admin\" />\n"
           "<meta http-equiv=\"description\" content=\"admin\" />\n"
           "<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />\n"
           "<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js?time=" +
           WideToUtf8(kReleaseTag) + "\"></script>\n</head>\n<body>\n<div id=\"kpg_page_outer\">\n";
}

const char* const kClassicTail = "</div>\n</div>\n</body>\n</html>\n";

// A value as the settings requests carry it: escaped twice, then URL-encoded. URL encoding has to
// be the last step, so that the result can stand behind a name such as nm= in the query without
// ending the parameter.
std::string Sent(const std::string& text) {
    return WideToUtf8(UrlEncode(Escape(Escape(SysToWide(text)))));
}

// Owns a server with its own configuration and runtime directories. Preparation such as
// InstallFeatureLibrary or SetDeleteAddress comes first, then Start, then requests through Reply
// and Body. ActionMessages and WaitLoginRequest read the same stream of shell messages and consume
// what they read, so a message one of them has passed is gone for the other.
class ShellActionsEndToEnd : public ::testing::Test {
protected:
    ShellActionsEndToEnd()
        : config_("XDG_CONFIG_HOME", configHome_.Path().c_str()),
          runtime_("XDG_RUNTIME_DIR", runtimeDir_.Path().c_str()) {
        // A runtime directory must be open to its owner alone, as the XDG base directory rules
        // ask.
        chmod(runtimeDir_.Path().c_str(), 0700);
        download_test::PlaceLibrary(f_.Root(), "libDownload.so");
        download_test::PlaceLibrary(f_.Root(), "libAccountInfo.so");
        // The account library moves a password its file holds (as an earlier
        // version kept it) into the secret store when it opens: a keyring of
        // the test's own.
        EXPECT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
        // The account library's current user.
        plat::RegistryStore store(configHome_ / "keldo/accountinfo");
        // This user is separate from the upgrade account the pages save. It is the name that later
        // comes back as loginUsername=alice, even when no upgrade account is stored.
        EXPECT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"alice"));
        EXPECT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"Users\\alice", u"password", u"secret"));
    }
    ~ShellActionsEndToEnd() override {
        // A port of 0 means that no server was started or that the test has already ended it.
        // Otherwise the process has to be gone before the members, and with them its directories,
        // are destroyed.
        if (port_ && f_.IsRunning()) {
            f_.Console("exit\n");
            f_.WaitExit(60000);
        }
    }
    // The test feature library, loaded at start.
    void InstallFeatureLibrary() {
        const std::string dir = f_.Root() + "plugins/feature/";
        std::filesystem::create_directories(dir);
        // The manifest names feature.dll while the file beside it is libfeature.so. The library's
        // texts show up in the replies only if the server maps the one name to the other.
        WriteAll(dir + "PlugInConfig.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin id=\"f\" manager=\"false\" name=\"feature\">\n"
                 "  <extension point=\"hs.config\"><import plugin=\"feature.dll\"/></extension>\n</plugin>\n");
        std::filesystem::copy_file(std::string(KELDO_TEST_PLUGIN_DIR) + "/libfeature.so", dir + "libfeature.so");
    }
    // Overrides the installed deletion address. The tests write it before Start, and restart the
    // server after removing it.
    void SetDeleteAddress(const std::string& url) {
        WriteAll(f_.Root() + "appearance/publicinterface.properties", "improvement.delete.url=" + url + "\n");
    }
    void Start() {
        port_ = f_.StartServing();
        ASSERT_GT(port_, 0) << f_.Log();
        // Requests begin only after the initial index is done, not as soon as the port is open.
        ASSERT_TRUE(f_.WaitInitIndex()) << f_.Stdout();
    }
    void Restart() {
        f_.Console("exit\n");
        // Asks for a clean end with exit code 0 before the new start, so a crash at shutdown fails
        // the test here.
        ASSERT_EQ(f_.WaitExit(60000), 0);
        // Requests go to port_, so the port of the new process replaces the old one.
        port_ = f_.RestartServing();
        ASSERT_GT(port_, 0) << f_.Log();
    }
    // The shell's login: the account library is loaded and its account
    // taken into the download configuration.
    void LoginShell() {
        const std::string reply = Reply("/refreshData.cgi?action=online");
        ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        ASSERT_TRUE(HasAccount());
    }
    // The long limit is for the login action, which holds its reply back until the shell answers
    // or the wait ends otherwise.
    std::string Reply(const std::string& target, int timeoutMs = 120000) {
        return Request(port_, "GET " + target + " HTTP/1.1\r\n\r\n", timeoutMs);
    }
    // Drops the status line and the headers; a test that needs these takes Reply.
    std::string Body(const std::string& target) { return BodyOf(Reply(target)); }
    // The settings a page saves: the support site's account, the
    // documentation server's (bSupport false), or none.
    void SaveSupportAccount(const std::string& user, const std::string& password) {
        // An empty user and password take the account away again, which the tests use to get back
        // to the state without one.
        Body("/upgradeLib.cgi?method=saveSupport&flag=1&softflag=1&bp=0&npl=1&nm=" + Sent(user) + "&ps=" + Sent(password));
    }
    void SaveDocumentationServer() {
        Body("/upgradeLib.cgi?method=saveMyServer&flag=1&bp=0&hip=" + Sent("docs.example") + "&hpt=80&hnm=" +
             Sent("bob") + "&hps=" + Sent("pw"));
    }
    // checkLogin answers "true" when the account is missing, so "false" stands for an account
    // here. Any other body, an empty one from a failed request included, counts as no account.
    bool HasAccount() { return Body("/newUpgradeLib.cgi?method=checkLogin") == "false"; }
    // The shell's messages of the pages' actions up to a marker posted now
    // (the start messages and the rest are left out).
    std::vector<std::string> ActionMessages() {
        plat::ChildProcess post;
        // The marker goes into the same window as the server's messages. What is read before it
        // was therefore posted before this call, and the list can be checked for being empty
        // without waiting out a time limit.
        EXPECT_TRUE(post.Start({kMsg, "post", f_.ShellHandle(), "9999", "0", "0"}));
        post.Wait(60000);
        std::vector<std::string> lines;
        // The four numbers that the tested actions post. The comparison below takes four
        // characters after "msg=": in "post msg=4028 w=80 l=0" that text starts at 5, so the
        // characters from 9 on give 4028. A number added here needs four digits as well.
        const std::set<std::string> shown = {"4028", "4032", "4036", "2113"};
        for (;;) {
            const std::string line = f_.NextMessage(60000);
            // An empty line means that nothing came in time. It ends the loop like the marker, so
            // a lost marker cannot hang the test.
            if (line.empty() || line == "post msg=9999 w=0 l=0") break;
            const size_t at = line.find("msg=");
            if (at != std::string::npos && shown.count(line.substr(at + 4, 4))) lines.push_back(line);
        }
        return lines;
    }
    // The shell's two login events, created by keldomsg children that hold
    // them until they end.
    void HoldLoginEvents(PipedChild& loginEvent, PipedChild& closeEvent) {
        // A failed ASSERT leaves just this method, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE. The children belong to the caller and have to live as long as
        // the events are needed.
        ASSERT_TRUE(loginEvent.Start({kMsg, "event", "create", "check_login_mutex"}));
        ASSERT_TRUE(closeEvent.Start({kMsg, "event", "create", "check_close_mutex"}));
        // The child's line with the name is awaited before going on, so a login request sent
        // afterwards finds the events in place.
        ASSERT_EQ(loginEvent.ReadLine(60000), "check_login_mutex");
        ASSERT_EQ(closeEvent.ReadLine(60000), "check_close_mutex");
    }
    // Waits until the shell is asked for the login a request waits on.
    bool WaitLoginRequest() {
        for (;;) {
            const std::string line = f_.NextMessage(120000);
            if (line.empty()) return false;
            // w=80 marks the request from the login action and from a deletion without an account;
            // the administration page's own login link posts w=0. Messages before it are read and
            // dropped.
            if (line == "post msg=4028 w=80 l=0") return true;
        }
    }
    void CheckAdministration(const std::string& menuItems);

    // The directories and the environment stand before f_, so they are set when the fixture is
    // built and still there while it is destroyed.
    TempDir configHome_, runtimeDir_;
    ScopedEnv config_, runtime_;
    ServerFixture f_;
    int port_ = 0;
};

void ShellActionsEndToEnd::CheckAdministration(const std::string& menuItems) {
    // The rows run in this order on one server, and each account stays saved until the next row
    // replaces it. The last row is the one where hint and account are both true: the actions
    // accept the documentation server, the body still asks for the support site's login.
    const struct {
        const char* name;
        std::function<void()> set;
        bool hint;
        bool account;  // as the actions judge
    } cases[] = {
        {"no account", [] {}, true, false},
        {"the support site's account", [&] { SaveSupportAccount("alice", "secret"); }, false, true},
        {"the documentation server's account, bSupport false", [&] { SaveDocumentationServer(); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(HasAccount(), c.account);
        const std::string body = AdministrationBody(c.hint, menuItems);

        const std::string fragment = Reply("/newManageSysParam.cgi");
        // The fragment is the opening element and the body with nothing after it; the classic page
        // below has the same text between its menu and its tail.
        EXPECT_EQ(BodyOf(fragment), "<div id=\"kpg_contentend\">\n" + body);
        EXPECT_NE(HeadOf(fragment).find(kDefaultTypeLine), std::string::npos);

        const std::string page = Reply("/manageSysParam.cgi");
        const std::string text = BodyOf(page);
        EXPECT_NE(HeadOf(page).find(kDefaultTypeLine), std::string::npos);
        // Everything but the classic head's menu, which its own tests cover.
        EXPECT_EQ(text.rfind(ClassicHead(), 0), 0u) << text.substr(0, 1200);
        const std::string end = "<div id=\"kpg_contentend\">\n" + body + kClassicTail;
        // Guards the two subtractions below: a shorter text would make the unsigned positions wrap
        // round.
        ASSERT_GE(text.size(), ClassicHead().size() + end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << text.substr(text.size() - end.size());
        // What lies between the known start and the known end: total size less both lengths.
        const std::string menu = text.substr(ClassicHead().size(), text.size() - ClassicHead().size() - end.size());
        EXPECT_NE(menu.find("Admin"), std::string::npos) << menu;
    }
}

TEST_F(ShellActionsEndToEnd, TheActionsAskTheShellAndAnswer) {
    OnlineDouble service;
    ASSERT_TRUE(service.Ready());
    // Set before Start, so that the server process inherits it and accepts the double's
    // certificate for the HTTPS deletion.
    ScopedEnv ca("KELDO_CA_FILE", service.CaFile().c_str());
    SetDeleteAddress(service.Url("https", "/echo/deleteUserLogs"));
    InstallFeatureLibrary();
    Start();
    Bundle t;
    // The fragment writes the two deletion texts as script strings before the feature library's
    // own output, hence the script escaping instead of the HTML one.
    const std::string featureFragment =
        "<div id=\"kpg_contentend\">\n<script>\nvar strDeleteStateMsgSuccess = \"" +
        WideToUtf8(EscapeScriptString(SysToWide(t("improvement.delete.msg.success")))) +
        "\";\nvar strDeleteStateMsgFailed = \"" +
        WideToUtf8(EscapeScriptString(SysToWide(t("improvement.delete.msg.failed")))) + "\";\n</script>\n";
    // Action names are compared exactly for login and setting, so "Login" and "SETTING" go on to
    // the feature library, which prints the name it got. For delete the case does not matter:
    // three spellings are tried. The rows without an account come first, so the account changes
    // just twice in the loop.
    const struct {
        const char* name;
        bool account;
        std::string target;
        std::vector<std::string> messages;
        std::string body;  // "*": checked below
        bool defaultType;  // the reply keeps the default type, no nosniff
    } cases[] = {
        {"login", false, "/manageSysParam.cgi?action=login", {"post msg=4028 w=0 l=0"}, "", true},
        {"setting", false, "/manageSysParam.cgi?action=setting", {"post msg=4032 w=0 l=0"}, "", true},
        {"Login is no action", false, "/manageSysParam.cgi?action=Login", {}, "*classic Login", true},
        {"SETTING is no action", false, "/manageSysParam.cgi?action=SETTING", {}, "*classic SETTING", true},
        {"new login", false, "/newManageSysParam.cgi?action=login", {"post msg=4028 w=0 l=0"}, "", true},
        {"new setting", false, "/newManageSysParam.cgi?action=setting", {"post msg=4032 w=0 l=0"}, "", true},
        {"new Login is no action", false, "/newManageSysParam.cgi?action=Login", {},
         featureFragment + "new-manage-page en_us Login", true},
        {"new SETTING is no action", false, "/newManageSysParam.cgi?action=SETTING", {},
         featureFragment + "new-manage-page en_us SETTING", true},
        {"delete without an account", false, "/newManageSysParam.cgi?action=delete", {"post msg=4028 w=80 l=0"}, "",
         true},
        {"Delete without an account", false, "/newManageSysParam.cgi?action=Delete", {"post msg=4028 w=80 l=0"}, "",
         true},
        {"the download assistant", false, "/newStartupKeldoWisp.cgi", {"post msg=2113 w=0 l=0"}, "", true},
        {"Delete with an account", true, "/newManageSysParam.cgi?action=Delete", {}, "success", true},
        {"DELETE with an account", true, "/newManageSysParam.cgi?action=DELETE", {}, "success", true},
        {"relogin with an account", true, "/newLoginAction.cgi?action=relogin", {"post msg=4036 w=0 l=0"},
         "closedialog", false},
        {"login with an account", true, "/newLoginAction.cgi", {}, "oprerate=refresh&loginUsername=alice", false},
    };
    LoginShell();
    // Empties the stream of what came during the start, so the first row sees its own messages
    // only. It also shows that the login through refreshData posts none of the four.
    ASSERT_TRUE(ActionMessages().empty());
    size_t deletes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LoginShell has left an account, so the first row begins by clearing it. Later rows save
        // again only where the state has to change.
        if (c.account != HasAccount()) SaveSupportAccount(c.account ? "alice" : "", c.account ? "secret" : "");
        ASSERT_EQ(HasAccount(), c.account);
        const std::string reply = Reply(c.target);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        const std::string body = BodyOf(reply);
        if (c.body.rfind("*classic ", 0) == 0) {
            // "*classic " is nine characters long, so the rest is the action: "*classic Login"
            // gives "Login".
            const std::string action = c.body.substr(9);
            EXPECT_EQ(body.rfind(ClassicHead(), 0), 0u);
            const std::string end = "<div id=\"kpg_contentend\">\nmanage-page en_us " + action + kClassicTail;
            // The min keeps the start at 0 when the body is shorter than the expected end; the
            // comparison then fails and prints the text.
            EXPECT_EQ(body.substr(body.size() - std::min(body.size(), end.size())), end);
        } else {
            EXPECT_EQ(body, c.body);
        }
        // One flag covers two headers: replies with the default type come without nosniff, the
        // login action's plain text comes with it.
        EXPECT_EQ(HeadOf(reply).find(kDefaultTypeLine) != std::string::npos, c.defaultType) << reply;
        EXPECT_EQ(HeadOf(reply).find("X-Content-Type-Options: nosniff") == std::string::npos, c.defaultType);
        EXPECT_EQ(ActionMessages(), c.messages);
        if (c.body == "success") {
            ++deletes;
            // Compared for equality, so a deletion that asked the service twice would be noticed:
            // the count is 1 after the first success and 2 after the second.
            EXPECT_TRUE(Eventually([&] { return service.RequestsWith("/echo/deleteUserLogs").size() == deletes; },
                                   60000));
        }
    }
    const std::vector<std::string> asked = service.RequestsWith("/echo/deleteUserLogs");
    // The two rows with an account and a delete action. The rows without an account ask for the
    // login and send nothing to the service.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("\"tls\":true"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("\"method\":\"GET\""), std::string::npos) << asked[0];
    EXPECT_FALSE(f_.LogHas(kWarning));

    // Another site's page cannot make the shell open a window.
    for (const char* target : {"/manageSysParam.cgi?action=login", "/newManageSysParam.cgi?action=setting",
                               "/newLoginAction.cgi?action=relogin", "/newStartupKeldoWisp.cgi",
                               "/newUpgradeLib.cgi?method=upPatch", "/newManageSysParam.cgi?action=delete"}) {
        // The foreign Origin header alone is enough for the refusal; the targets are the same ones
        // that work above without it.
        const std::string reply =
            Request(port_, std::string("GET ") + target + " HTTP/1.1\r\nOrigin: http://evil.test\r\n\r\n");
        EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << target << reply;
        // Same host and same-origin, yet refused: the Referer lies under /pages/, where the
        // content of packages is served, and such a page may not start a shell action either.
        const std::string fromPackage = Request(
            port_, std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                       "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + std::to_string(port_) +
                       "/pages/X%201/p.html\r\n\r\n");
        EXPECT_EQ(fromPackage.rfind("HTTP/1.1 403", 0), 0u) << target << fromPackage;
    }
    // The refusal has to come before the action. A 403 sent after the message was posted would
    // still fail here.
    EXPECT_TRUE(ActionMessages().empty());
}

TEST_F(ShellActionsEndToEnd, TheAdministrationPageAndFragmentWithTheFeatureLibrary) {
    InstallFeatureLibrary();
    Start();
    // The item that the test library adds to the navigation list, after the library management
    // entry.
    CheckAdministration("manage-li en_us");
}

TEST_F(ShellActionsEndToEnd, TheAdministrationPageAndFragmentWithoutTheFeatureLibrary) {
    Start();
    // The list then ends right after the library management entry.
    CheckAdministration("");
    // Without the library a feature page is empty.
    EXPECT_EQ(BodyOf(Reply("/newManageSysParam.cgi?action=other")).find("new-manage-page"), std::string::npos);
}

TEST_F(ShellActionsEndToEnd, TheLoginWaitsForTheShellsEvents) {
    Start();
    // Logged in at the account library, but no upgrade account saved.
    LoginShell();
    // LoginShell takes the account library's user over as upgrade account. It is cleared again,
    // since the login action answers at once while an account is there.
    SaveSupportAccount("", "");
    ASSERT_FALSE(HasAccount());
    // No events: the empty answer at once.
    EXPECT_EQ(Body("/newLoginAction.cgi"), "");
    // The shell is asked even though no event can bring an answer; just the wait is left out.
    EXPECT_EQ(ActionMessages(), std::vector<std::string>{"post msg=4028 w=80 l=0"});
    EXPECT_TRUE(f_.LogHas("the shell's login events are not there, not waiting"));

    PipedChild loginEvent, closeEvent;
    ASSERT_NO_FATAL_FAILURE(HoldLoginEvents(loginEvent, closeEvent));
    const struct {
        const char* event;
        const char* body;
    } cases[] = {
        {"check_login_mutex", "oprerate=refresh&loginUsername=alice"},
        {"check_close_mutex", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Written by the page thread and read after join, so it needs no lock.
        std::string reply;
        // The request blocks until an event is set, so it runs beside the test, which has to play
        // the shell meanwhile.
        std::thread page([&] { reply = Reply("/newLoginAction.cgi"); });
        // The shell's dialog ends once the server asked for it.
        EXPECT_TRUE(WaitLoginRequest());
        plat::ChildProcess set;
        // Set from another process than the one that holds the event, as named events allow.
        ASSERT_TRUE(set.Start({kMsg, "event", "set", c.event}));
        set.Wait(60000);
        page.join();
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        // After the login event the name comes from the account library, although no upgrade
        // account is saved. The close event gives the empty answer.
        EXPECT_EQ(BodyOf(reply), c.body);
        EXPECT_NE(HeadOf(reply).find("Content-Type: text/plain;charset=utf-8\r\n"), std::string::npos);
    }
}

TEST_F(ShellActionsEndToEnd, AShellThatEndsDuringTheLoginEndsTheWait) {
    Start();
    // The event children outlive the wait and neither event is set, so the missing window is what
    // ends it.
    PipedChild loginEvent, closeEvent;
    ASSERT_NO_FATAL_FAILURE(HoldLoginEvents(loginEvent, closeEvent));
    std::string reply;
    std::thread page([&] { reply = Reply("/newLoginAction.cgi"); });
    EXPECT_TRUE(WaitLoginRequest());
    // The shell dies with its dialog open; its events stay.
    f_.EndShellWindow();
    page.join();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(BodyOf(reply), "");
    EXPECT_TRUE(f_.LogHas("the shell's window is gone, not waiting for its login"));
}

TEST_F(ShellActionsEndToEnd, TheServersStopEndsTheLoginWait) {
    Start();
    PipedChild loginEvent, closeEvent;
    ASSERT_NO_FATAL_FAILURE(HoldLoginEvents(loginEvent, closeEvent));
    std::string reply;
    std::thread page([&] { reply = Reply("/newLoginAction.cgi"); });
    EXPECT_TRUE(WaitLoginRequest());
    // The stop arrives while a request is still held by the wait. Without an end to that wait the
    // server could not finish in time.
    f_.Console("exit\n");
    EXPECT_EQ(f_.WaitExit(120000), 0);
    page.join();
    // Tells the destructor that there is no server left to stop.
    port_ = 0;
    EXPECT_TRUE(f_.LogHas("the server stops, not waiting for the shell's login")) << f_.Log();
    // Answered before the process ended, or cut by its end: never a login.
    EXPECT_EQ(BodyOf(reply), "");
}

TEST_F(ShellActionsEndToEnd, AFailedDeletionAnswersFailedWithAWarning) {
    OnlineDouble service;
    ASSERT_TRUE(service.Ready());
    ScopedEnv ca("KELDO_CA_FILE", service.CaFile().c_str());
    // The double's error first, then the installed address, which never resolves.
    SetDeleteAddress(service.Url("https", "/status/500"));
    Start();
    SaveSupportAccount("alice", "secret");
    // The service answers with status 500, which counts as a failure just like an address that
    // cannot be reached; either way the page gets "failed" and the log one warning.
    EXPECT_EQ(Body("/newManageSysParam.cgi?action=delete"), "failed");
    EXPECT_TRUE(Eventually([&] { return service.RequestsWith("/status/500").size() == 1; }, 60000));
    EXPECT_EQ(CountOccurrences(f_.Log(), kWarning), 1u);

    std::filesystem::remove(f_.Root() + "appearance/publicinterface.properties");
    Restart();
    // Saved anew for the restarted server: without an account the deletion would ask for the login
    // instead of trying the address.
    SaveSupportAccount("alice", "secret");
    // Taken before the second deletion, to show below that it no longer goes to the double.
    const size_t seen = service.Requests().size();
    EXPECT_EQ(Body("/newManageSysParam.cgi?action=delete"), "failed");
    // The log is counted across the restart: one warning from the first server and one from the
    // second.
    EXPECT_EQ(CountOccurrences(f_.Log(), kWarning), 2u);
    EXPECT_EQ(service.Requests().size(), seen);
    // With an account a failed deletion does not fall back to asking the shell for a login.
    EXPECT_TRUE(ActionMessages().empty());
}

}  // namespace
