// The support login, advertisement and feedback paths through the real
// KeldoHS, with keldomsg as the shell (and as its login window), the
// online-service double (HTTPS with the test CA), a scripted zenity and a
// recording browser first in PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "download/DownloadFixture.h"
#include "extend/ExtendTestSupport.h"
#include "platform/RegistryStore.h"
#include "servlet/OpenAdServlet.h"
#include "support/Eventually.h"
#include "support/PipedChild.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/TextHas.h"
#include "support/KeyringSession.h"

using namespace server_test;

namespace {

const std::string kSeparator = "========\t\t\t=========";

using extend_test::Enc;

int StatusOf(const std::string& reply) {
    return reply.size() > 12 ? atoi(reply.c_str() + 9) : 0;
}

class SupportEndToEnd : public ::testing::Test {
protected:
    SupportEndToEnd()
        : path_("PATH", (bin_.Path() + ":" + getenv("PATH")).c_str()),
          display_("DISPLAY", ":97"),
          browser_("BROWSER", (bin_ / "browser").c_str()),
          config_("XDG_CONFIG_HOME", configHome_.Path().c_str()),
          runtime_("XDG_RUNTIME_DIR", runtimeDir_.Path().c_str()) {
        chmod(runtimeDir_.Path().c_str(), 0700);
        // zenity records every box; the browser every address it opens.
        Script("zenity", "echo \"$@\" >> '" + bin_ / "zenity.log" + "'\n");
        Script("browser", "echo \"$@\" >> '" + bin_ / "browser.log" + "'\n");
        download_test::PlaceLibrary(f_.Root(), "libDownload.so");
        download_test::PlaceLibrary(f_.Root(), "libAccountInfo.so");
    }
    void Script(const std::string& name, const std::string& body) {
        WriteAll(bin_ / name, "#!/bin/sh\n" + body);
        chmod((bin_ / name).c_str(), 0755);
    }
    void Start() {
        // The account library moves a password its file holds (as an earlier
        // version kept it, SetAccount) into the secret store when it opens:
        // a keyring of the test's own, there before the server.
        ASSERT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
        port_ = f_.StartServing();
        ASSERT_GT(port_, 0) << f_.Log();
    }
    std::string Body(const std::string& target, const std::string& headers = "") {
        return BodyOf(Get(port_, target, headers));
    }
    std::string Post(const std::string& target, const std::string& form, const std::string& headers = "") {
        return Request(port_, "POST " + target + " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                                  headers + "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    }
    // The shell's login (the refresh page after it), which also takes the
    // account into the download configuration.
    void Login() {
        const std::string reply = Request(port_, "GET /refreshData.cgi?action=online HTTP/1.1\r\n\r\n", 120000);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    }
    void SetAccount(const std::u16string& user, const std::u16string& password) {
        plat::RegistryStore store(configHome_ / "keldo/accountinfo");
        ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", user));
        ASSERT_TRUE(store.SetString(plat::RegRoot::kCurrentUser, u"Users\\" + user, u"password", password));
    }
    std::string Exit() {
        f_.Console("exit\n");
        EXPECT_EQ(f_.WaitExit(60000), 0);
        return f_.Log();
    }

    TempDir bin_, configHome_, runtimeDir_;
    ScopedEnv path_, display_, browser_, config_, runtime_;
    ServerFixture f_;
    int port_ = 0;
};

}  // namespace

TEST_F(SupportEndToEnd, AdvertisementSwitchAndRefreshAgainstTheDouble) {
    OnlineDouble service;
    ASSERT_TRUE(service.Ready());
    WriteAll(service.FilesDir() + "/ad.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ad><width value=\"700\"/><height value=\"90\"/>"
             "<url value=\"https://support.example.com/ad.html\"/></ad>");
    ScopedEnv ca("KELDO_CA_FILE", service.CaFile().c_str());
    WriteAll(f_.Root() + "appearance/publicinterface.properties",
             "ad.connect.url=" + service.Url("https", "/files/ad.xml") + "\n");
    Start();
    const std::string query = "/OpenAd.cgi?action=queryAdRefresh";
    EXPECT_EQ(Body(query), "");
    EXPECT_EQ(Body("/OpenAd.cgi?OpenAd=0"), "");
    // The switch is refused to other sites.
    EXPECT_EQ(StatusOf(Get(port_, "/OpenAd.cgi?OpenAd=1", "Origin: http://evil.test\r\n")), 403);
    Login();
    EXPECT_EQ(Body(query), "");
    // The home page asks for a refresh: switched off, it fails unasked.
    Body("/index.cgi");
    ASSERT_TRUE(Eventually([&] { return Body(query) == "Ad_failed"; }, 60000)) << f_.Log();
    EXPECT_TRUE(service.RequestsWith("/files/ad.xml").empty());
    // The home page also stopped the worker once its refresh was done; the
    // next run of the server, switched on as every run starts, refreshes
    // for its first home page.
    Exit();
    port_ = f_.RestartServing();
    ASSERT_GT(port_, 0) << f_.Log();
    Login();
    Body("/index.cgi");
    std::string answer;
    ASSERT_TRUE(Eventually([&] { return (answer = Body(query)).rfind("Ad_succ" + kSeparator, 0) == 0; }, 60000))
        << answer << f_.Log();
    EXPECT_TRUE(Has(answer, "src=\"http://localhost:" + std::to_string(port_) +
                                "/loginSupport.cgi?action=AutoLogin&url=" +
                                Enc("https://support.example.com/ad.html", 2) + "\" width=\"700\" height=\"100\""))
        << answer;
    EXPECT_EQ(answer.substr(answer.size() - kSeparator.size() - 1), kSeparator + "0");
    EXPECT_EQ(service.RequestsWith("/files/ad.xml").size(), 1u);
    // The server's stop ends the worker.
    Exit();
}

TEST_F(SupportEndToEnd, ReadOnlyQuickLoginOnlyShowsTheBox) {
    std::filesystem::create_directories(f_.Root() + "log");
    std::filesystem::create_directories(f_.Root() + "temp");
    ReadOnlyFolder readOnly(f_.Root());
    if (!readOnly.Ok()) GTEST_SKIP() << "the root folder cannot be made read-only here";
    Start();
    EXPECT_EQ(Body("/quickLogin.cgi?action=loginSupport"), "");
    EXPECT_EQ(Body("/quickLogin.cgi?action=openlink&url=%252Findex.cgi"), "");
    const std::string boxes = ReadAll(bin_ / "zenity.log");
    EXPECT_EQ(CountOccurrences(boxes, "--info --title=Keldo Vell"), 2u) << boxes;
    for (const std::string& m : f_.ShellMessagesSoFar()) EXPECT_EQ(m.find("msg=4028"), std::string::npos) << m;
    EXPECT_FALSE(std::filesystem::exists(bin_ / "browser.log"));
    Exit();
}

TEST_F(SupportEndToEnd, QuickLoginWaitsForTheShellsLoginWindow) {
    Start();
    // The request of another site is refused.
    EXPECT_EQ(StatusOf(Get(port_, "/quickLogin.cgi?action=loginSupport", "Sec-Fetch-Site: cross-site\r\n")), 403);
    auto ask = [&](PipedChild& window, std::string& reply, std::atomic<bool>& done) {
        // The shell shows its login window while it handles the message.
        EXPECT_TRUE(window.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen", "--title", "Keldo Vell Login"}));
        EXPECT_FALSE(window.ReadLine(60000).empty());
        return std::thread([&] {
            reply = Request(port_, "GET /quickLogin.cgi?action=loginSupport HTTP/1.1\r\n\r\n", 300000);
            done = true;
        });
    };
    auto waitAsked = [&](size_t times) {
        EXPECT_TRUE(Eventually([&] { return f_.NextMessage(1000) == "send msg=4028 w=0 l=0"; }, 60000));
        EXPECT_TRUE(Eventually(
            [&] { return download_test::CountOf(f_.Log(), "quickLogin: asked the shell for its login") >= int(times); },
            60000));
    };
    {
        // The window closes without a login: an empty answer.
        PipedChild window;
        std::string reply;
        std::atomic<bool> done{false};
        std::thread request = ask(window, reply, done);
        waitAsked(1);
        EXPECT_FALSE(done);
        window.proc.Terminate();
        window.proc.Wait(60000);
        request.join();
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_EQ(BodyOf(reply), "");
    }
    {
        // The user logs in while the window is open: the script page.
        PipedChild window;
        std::string reply;
        std::atomic<bool> done{false};
        std::thread request = ask(window, reply, done);
        waitAsked(2);
        SetAccount(u"alice", u"s3cret");
        Login();
        EXPECT_FALSE(done);
        window.proc.Terminate();
        window.proc.Wait(60000);
        request.join();
        const std::string page = BodyOf(reply);
        const std::string post = extend_test::ScriptText(extend_test::ScriptValue(page, "strUrl"));
        const std::string destination = "/loginSupport.cgi?desktime=700&action=AutoLogin&url=" +
                                        Enc("https://support.example.com/keldoweb/index.do", 2);
        EXPECT_EQ(post, "/quickLogin.cgi?action=openlink&url=" + Enc(destination, 2));
        // The script's post opens the page in the browser.
        EXPECT_EQ(StatusOf(Post(post, "")), 200);
        EXPECT_TRUE(Eventually(
            [&] {
                return Has(ReadAll(bin_ / "browser.log"), "http://localhost:" + std::to_string(port_) + destination);
            },
            60000))
            << ReadAll(bin_ / "browser.log");
    }
    // An address with another scheme is a path of this server.
    Post("/quickLogin.cgi?action=openlink&url=" + Enc(Enc("https://evil.test/")), "");
    EXPECT_TRUE(Eventually(
        [&] {
            return Has(ReadAll(bin_ / "browser.log"),
                       "http://localhost:" + std::to_string(port_) + "/https://evil.test/");
        },
        60000));
    // A login present from the start: no message, the page at once.
    EXPECT_TRUE(Has(Body("/quickLogin.cgi?action=loginsEnterprise"),
                    Enc("/loginSupport.cgi?desktime=700&action=AutoLogin&url=" +
                            Enc("https://enterprise.support.example.com/keldoweb/index.do", 2),
                        2)));
    for (const std::string& m : f_.ShellMessagesSoFar()) EXPECT_EQ(m.find("msg=4028"), std::string::npos) << m;
    Exit();
}

TEST_F(SupportEndToEnd, FeedbackByMailAndItsPages) {
    Start();
    const std::string link =
        BodyOf(Post("/FeekBackMailTo.cgi?", "mark=4&type=1&idea=a%20b&username=Ann&phone=1&libName=L&topicId=t"));
    EXPECT_EQ(link.rfind("mailto:support@example.com?subject=", 0), 0u) << link;
    EXPECT_EQ(ReadAll(f_.Root() + "feedbackprofile.ini"), "Ann \n 1");
    Post("/FeekBackMailTo.cgi?", "idea=x&username=Bo&phone=");
    EXPECT_EQ(ReadAll(f_.Root() + "feedbackprofile.ini"), "Bo \n ");
    // Another site cannot have the file written.
    EXPECT_EQ(StatusOf(Post("/FeekBackMailTo.cgi?", "username=Eve", "Origin: http://evil.test\r\n")), 403);
    EXPECT_EQ(ReadAll(f_.Root() + "feedbackprofile.ini"), "Bo \n ");
    EXPECT_TRUE(Has(Body("/feedback.cgi?libId=a&libVersion=b&topicId=c"), "The request is missing a parameter."));
    EXPECT_TRUE(Has(Body("/feedback.cgi?libId=a&libVersion=b&topicId=c&topicURL=d"), "id=\"feedbackForm\""));
    EXPECT_TRUE(Has(Body("/feedbackMenu.cgi?"), "css/images/fd_menu_left_en.png"));
    EXPECT_TRUE(Has(Body("/feedbackTipMenu.cgi"), "kpg_fd_tip_title"));
    EXPECT_EQ(Body("/supportBulletin.cgi"), "");
    Exit();
    // The menu's picture follows the configured language.
    std::string config = ReadAll(f_.Root() + "config.xml");
    const size_t english = config.find("\"en_us\"");
    ASSERT_NE(english, std::string::npos) << config;
    config.replace(english, 7, "\"zh_cn\"");
    WriteAll(f_.Root() + "config.xml", config);
    port_ = f_.RestartServing();
    ASSERT_GT(port_, 0);
    EXPECT_TRUE(Has(Body("/feedbackMenu.cgi?"), "css/images/fd_menu_left_zh.png"));
    Exit();
}
