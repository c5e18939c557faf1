#include "utils/WinInetConnect.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "online/OnlineDouble.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HConnectServer.h"
#include "utils/StrUtils.h"

namespace {

struct Reply {
    uint8_t connect = 0;
    uint8_t send = 0;
    std::string head;
    std::string body;
    uint8_t recv = 0;
};

// One whole exchange as the callers make it.
Reply Fetch(WinInetConnect& c, const std::string& url, const StdString& method = u"GET", const std::string& form = "",
            const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Reply r;
    c.SetRequest(url, "OnlineQuery 2.0", method, form);
    r.connect = c.Connect();
    if (r.connect != 30) return r;
    for (const auto& h : headers) EXPECT_TRUE(c.AddRequestHeaders(h.first, h.second));
    r.send = c.SendRequest();
    if (r.send != 30) return r;
    c.GetHttpHead(r.head);
    char buf[65536];
    for (;;) {
        uint32_t n = 0;
        r.recv = c.RecvData(buf, sizeof buf, n);
        if (r.recv != 30 || n == 0) break;
        r.body.append(buf, n);
    }
    return r;
}

Reply Fetch(const std::string& url) {
    WinInetConnect c;
    return Fetch(c, url);
}

int CountIgnoreCase(const std::string& text, const std::string& what) {
    std::string t = text, w = what;
    for (char& ch : t) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    for (char& ch : w) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    int n = 0;
    for (size_t p = t.find(w); p != std::string::npos; p = t.find(w, p + 1)) ++n;
    return n;
}

// A program folder of the test's own, for appearance/support.ini and the
// old-cookie file.
class ProgramFolder {
public:
    ProgramFolder() {
        std::filesystem::create_directories(m_dir / "appearance");
        std::filesystem::create_directories(m_dir / "userdata");
        HConnectServer::SetProgramFolderForTest(m_dir.Path());
        WinInetConnect::ClearSupportSettingsForTest();
    }
    ~ProgramFolder() {
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
    }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    TempDir m_dir;
};

class WinInetConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(double_.Ready());
        WinInetConnect::SetTimeoutsForTest(20000, 20000);
    }
    void TearDown() override { WinInetConnect::SetTimeoutsForTest(0, 0); }

    OnlineDouble double_;
    ScopedEnv ca_{"KELDO_CA_FILE", double_.CaFile().c_str()};
};

TEST_F(WinInetConnectTest, UrlSplitsReachTheRightHostPortAndPath) {
    Reply r = Fetch(double_.Url("http", "/a/b?c=1"));
    EXPECT_EQ(r.send, 30);
    EXPECT_EQ(double_.RequestsWith("\"target\":\"/a/b?c=1\"").size(), 1u);

    // Host only: port 80 and the root path, as the proxy sees the request.
    WinInetConnect viaProxy;
    viaProxy.SetProxy("", "", 2, "127.0.0.1", double_.Port("proxy"), "", "");
    Fetch(viaProxy, "http://127.0.0.1");
    EXPECT_EQ(double_.RequestsWith("\"target\":\"http://127.0.0.1/\"").size(), 1u);

    // Without "//" there is no host: nothing is sent.
    size_t before = double_.Requests().size();
    for (const char* url : {"127.0.0.1/echo", "", "ftp://127.0.0.1/x", "http://user:pw@127.0.0.1/"}) {
        WinInetConnect c;
        c.SetRequest(url, "OnlineQuery 2.0", u"GET", "");
        EXPECT_EQ(c.Connect(), 4) << url;
        EXPECT_EQ(c.SendRequest(), 4) << url;
    }
    EXPECT_EQ(double_.Requests().size(), before);
}

TEST_F(WinInetConnectTest, HttpsUrlGoesOverTls) {
    Reply r = Fetch(double_.Url("https", "/echo/tls"));
    ASSERT_EQ(r.send, 30);
    EXPECT_EQ(HConnectServer::CheckUrlHead(r.head), 30);
    auto seen = double_.RequestsWith("/echo/tls");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("\"tls\":true"), std::string::npos);
    EXPECT_NE(seen[0].find("\"version\":\"HTTP/1.1\""), std::string::npos);
    EXPECT_EQ(r.head.compare(0, 9, "HTTP/1.1 "), 0);
    EXPECT_EQ(r.head.substr(r.head.size() - 4), "\r\n\r\n");
}

TEST_F(WinInetConnectTest, PostCarriesExactlyOneContentType) {
    struct Case {
        const char* name;  // "" adds none
        const char* expected;
    } cases[] = {{"", "application/x-www-form-urlencoded"},
                 {"Content-Type", "application/json"},
                 {"content-type", "application/json"},
                 {"CONTENT-TYPE", "application/json"}};
    int i = 0;
    for (const Case& c : cases) {
        WinInetConnect client;
        std::string path = "/echo/post" + std::to_string(i++);
        std::vector<std::pair<std::string, std::string>> headers;
        if (*c.name) headers.emplace_back(c.name, c.expected);
        Reply r = Fetch(client, double_.Url("http", path), u"POST", "a=1&b=2", headers);
        ASSERT_EQ(r.send, 30) << c.name;
        auto seen = double_.RequestsWith("\"target\":\"" + path + "\"");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(CountIgnoreCase(seen[0], "content-type:"), 1) << seen[0];
        EXPECT_NE(seen[0].find(std::string(": ") + c.expected), std::string::npos) << seen[0];
        EXPECT_NE(seen[0].find("\"body\":\"a=1&b=2\""), std::string::npos);
        EXPECT_EQ(CountIgnoreCase(seen[0], "expect:"), 0);
        EXPECT_NE(seen[0].find("Accept-Encoding: deflate"), std::string::npos);
        EXPECT_NE(seen[0].find("User-Agent: Mozilla/4.0 ("), std::string::npos);
    }
}

TEST_F(WinInetConnectTest, LargeBodyStreamsInBoundedMemory) {
    const size_t size = 50 * 1000 * 1000;
    WinInetConnect c;
    c.SetRequest(double_.Url("http", "/large?size=" + std::to_string(size)), "UpgradeLibraries 2.0", u"GET", "");
    ASSERT_EQ(c.Connect(), 30);
    ASSERT_EQ(c.SendRequest(), 30);
    std::vector<char> buf(64 * 1024);
    size_t total = 0;
    bool same = true;
    for (;;) {
        uint32_t n = 0;
        ASSERT_EQ(c.RecvData(buf.data(), static_cast<uint32_t>(buf.size()), n), 30);
        if (n == 0) break;
        for (uint32_t k = 0; k < n && same; ++k) same = static_cast<unsigned char>(buf[k]) == (total + k) % 256;
        total += n;
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(same);
    EXPECT_LE(c.GetPeakBufferedBytes(), (1u << 20) + 64 * 1024);
    uint32_t n = 7;
    EXPECT_EQ(c.RecvData(buf.data(), 16, n), 30);
    EXPECT_EQ(n, 0u);
}

TEST_F(WinInetConnectTest, DeflateBodyArrivesDecodedAndRedirectsAreNotFollowed) {
    Reply r = Fetch(double_.Url("http", "/deflate"));
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "deflated text ";
    EXPECT_EQ(r.body, expected);

    Reply moved = Fetch(double_.Url("http", "/status/302"));
    EXPECT_EQ(HConnectServer::CheckUrlHead(moved.head), 25);
    EXPECT_TRUE(double_.RequestsWith("\"target\":\"/echo\"").empty());
}

TEST_F(WinInetConnectTest, StallGivesTimeOut) {
    WinInetConnect::SetTimeoutsForTest(2000, 500);
    Reply none = Fetch(double_.Url("http", "/stall?seconds=5"));
    EXPECT_EQ(none.send, 6);

    Reply headOnly = Fetch(double_.Url("http", "/stall?after=head&seconds=5"));
    EXPECT_EQ(headOnly.send, 30);
    EXPECT_EQ(HConnectServer::CheckUrlHead(headOnly.head), 30);
    EXPECT_EQ(headOnly.recv, 6);
}

TEST_F(WinInetConnectTest, CertificatesAreChecked) {
    struct Case {
        const char* listener;
        bool withCa;
        uint8_t expected;
    } cases[] = {{"https", true, 30}, {"https_self", true, 4}, {"https_wrong", true, 4}, {"https", false, 4}};
    for (const Case& c : cases) {
        LogCapture log;
        ScopedEnv ca("KELDO_CA_FILE", c.withCa ? double_.CaFile().c_str() : nullptr);
        WinInetConnect client;
        client.SetRequest(double_.Url(c.listener, "/echo"), "OnlineQuery 2.0", u"GET", "");
        ASSERT_EQ(client.Connect(), 30);
        EXPECT_EQ(client.SendRequest(), c.expected) << c.listener << " " << c.withCa;
        if (c.expected != 30) {
            EXPECT_TRUE(log.Contains("SendMessToServer, reason:[")) << log.Text();
        }
    }
}

TEST_F(WinInetConnectTest, ProxyCarriesDottedHostsAndAsksForCredentials) {
    OnlineDouble guarded({"--proxy-auth", "proxyuser7:proxypass7"});
    ASSERT_TRUE(guarded.Ready());
    ScopedEnv ca("KELDO_CA_FILE", guarded.CaFile().c_str());
    auto through = [&](const std::string& url, const std::string& password) {
        WinInetConnect c;
        c.SetProxy("", "", 2, "127.0.0.1", guarded.Port("proxy"), "proxyuser7", password);
        Reply r = Fetch(c, url);
        return r.send == 30 ? HConnectServer::CheckUrlHead(r.head) : r.send;
    };
    EXPECT_EQ(through(guarded.Url("http", "/echo/plain"), "proxypass7"), 30);
    EXPECT_EQ(guarded.RequestsWith("\"target\":\"" + guarded.Url("http", "/echo/plain") + "\"").size(), 1u);
    EXPECT_EQ(through(guarded.Url("https", "/echo/tunnel"), "proxypass7"), 30);
    EXPECT_EQ(guarded.RequestsWith("\"method\":\"CONNECT\"").size(), 1u);
    EXPECT_EQ(guarded.RequestsWith("\"target\":\"/echo/tunnel\"").size(), 1u);

    // A name without a dot goes direct.
    EXPECT_EQ(through(guarded.Url("http", "/echo/direct", "localhost"), "proxypass7"), 30);
    auto direct = guarded.RequestsWith("/echo/direct");
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_NE(direct[0].find("\"listener\":\"http\""), std::string::npos);

    EXPECT_EQ(through(guarded.Url("http", "/echo/refused"), "wrong"), 13);
    EXPECT_EQ(through(guarded.Url("https", "/echo/refused"), "wrong"), 13);
    EXPECT_TRUE(guarded.RequestsWith("\"target\":\"/echo/refused\"").empty());
}

class LoginTest : public WinInetConnectTest {
protected:
    void SetUp() override {
        WinInetConnectTest::SetUp();
        WriteAll(folder_ / "appearance/support.ini", "# portal\nloginVelgateUrl = " + LoginUrl() + "\n");
    }
    std::string LoginUrl() const { return double_.Url("https", "/velgate/login.do?actionFlag=loginAuthenticate"); }
    uint8_t Login(const std::string& user, const std::string& password) {
        WinInetConnect c;
        c.SetProxy(user, password, 0, "", 80, "", "");
        return c.LoginVelgate();
    }
    ProgramFolder folder_;
};

TEST_F(LoginTest, RightCredentialsLeaveCookiesForLaterObjects) {
    EXPECT_EQ(Login("alice", "s3cret"), 30);
    auto posted = double_.RequestsWith("/velgate/login.do");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("\"body\":\"uid=alice&password=s3cret\""), std::string::npos);
    EXPECT_NE(posted[0].find("\"tls\":true"), std::string::npos);

    Reply later = Fetch(double_.Url("http", "/echo/later"));
    auto seen = double_.RequestsWith("/echo/later");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("SESSION=sess-4711"), std::string::npos) << seen[0];

    EXPECT_EQ(Login("alice", "wrong"), 8);
}

TEST_F(LoginTest, EmptyPasswordSendsNothing) {
    EXPECT_EQ(Login("alice", ""), 4);
    EXPECT_EQ(Login("", "s3cret"), 4);
    EXPECT_TRUE(double_.Requests().empty());
}

TEST_F(LoginTest, UnsetPortalAddressNeverResolves) {
    WriteAll(folder_ / "appearance/support.ini", "# nothing set\n");
    WinInetConnect::ClearSupportSettingsForTest();
    LogCapture log;
    EXPECT_EQ(Login("alice", "s3cret"), 4);
    EXPECT_TRUE(log.Contains("default url:[https://velgate.invalid/velgate/login.do?actionFlag=loginAuthenticate]"))
        << log.Text();
}

TEST_F(LoginTest, OldCookiesAndAllCookiesExpire) {
    std::string url = double_.Url("http", "/");
    auto has = [&](const std::string& cookie) {
        for (const std::string& c : SplitStr(WinInetConnect::GetCookies(url), "; "))
            if (c == cookie) return true;
        return false;
    };
    Fetch(double_.Url("http", "/setcookie?old1=a&old2=b&keep=c"));
    ASSERT_TRUE(has("old1=a") && has("old2=b") && has("keep=c")) << WinInetConnect::GetCookies(url);

    WriteAll(folder_ / "userdata/oldCookiesUrlInfo.ini",
             "downloadLoginOldCookiesUrl=" + url + "\ndownloadLoginOldCookieData=old1=a; old2=b\n");
    EXPECT_EQ(Login("alice", ""), 4);
    EXPECT_FALSE(has("old1=a"));
    EXPECT_FALSE(has("old2=b"));
    EXPECT_TRUE(has("keep=c"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "userdata/oldCookiesUrlInfo.ini"));

    WinInetConnect c;
    EXPECT_TRUE(c.ExpireAllCookies(url));
    EXPECT_EQ(WinInetConnect::GetCookies(url), "");
    EXPECT_FALSE(c.ExpireAllCookies(""));
}

TEST_F(LoginTest, NoSecretReachesTheLog) {
    OnlineDouble guarded(
        {"--proxy-auth", "proxyuser7:proxypass7", "--user", "portaluser9", "--password", "portalpass9"});
    ASSERT_TRUE(guarded.Ready());
    ScopedEnv ca("KELDO_CA_FILE", guarded.CaFile().c_str());
    std::string loginUrl = guarded.Url("https", "/velgate/login.do");
    WriteAll(folder_ / "appearance/support.ini", "loginVelgateUrl=" + loginUrl + "\n");
    WinInetConnect::ClearSupportSettingsForTest();
    LogCapture log;
    {
        WinInetConnect c;
        c.SetProxy("portaluser9", "portalpass9", 2, "127.0.0.1", guarded.Port("proxy"), "proxyuser7", "proxypass7");
        EXPECT_EQ(c.LoginVelgate(), 30);
    }
    {
        WinInetConnect c;
        c.SetProxy("portaluser9", "portalpass9", 2, "127.0.0.1", guarded.Port("proxy"), "proxyuser7", "proxypass7");
        Reply r = Fetch(c, guarded.Url("http", "/echo/proxied"), u"GET", "",
                        {{"Authorization", "Basic c2VjcmV0OnNlY3JldA=="}});
        EXPECT_EQ(HConnectServer::CheckUrlHead(r.head), 30);
    }
    {
        // A failed send logs the form.
        WinInetConnect c;
        c.SetProxy("portaluser9", "portalpass9", 0, "", 80, "", "");
        WriteAll(folder_ / "appearance/support.ini", "loginVelgateUrl=https://127.0.0.1:1/velgate/login.do\n");
        WinInetConnect::ClearSupportSettingsForTest();
        EXPECT_EQ(c.LoginVelgate(), 4);
    }
    std::string head =
        "HTTP/1.1 302 Found\r\nSet-Cookie: SESSION=sess-4711\r\nAuthorization: Basic c2VjcmV0OnNlY3JldA==\r\n"
        "Proxy-Authorization: Basic cHJveHl1c2VyNzpwcm94eXBhc3M3\r\n\r\n";
    for (const char* status : {"302 Found", "407 Proxy", "503 Busy", "404 Gone"}) {
        std::string h = head;
        h.replace(9, 9, status);
        HConnectServer::CheckUrlHead(h);
    }
    std::string text = log.Text();
    ASSERT_TRUE(log.Contains("SendMessToServer, Send Head:"));
    ASSERT_TRUE(log.Contains("LoginVelgate, Login Velgate response head:"));
    ASSERT_TRUE(log.Contains("send request data:[uid=***&*******(password is truncated)]")) << text;
    for (const char* secret : {"portaluser9", "portalpass9", "proxyuser7", "proxypass7", "sess-4711",
                               "cHJveHl1c2VyNzpwcm94eXBhc3M3", "c2VjcmV0OnNlY3JldA==", "Basic"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
}

TEST_F(WinInetConnectTest, ObjectsOnSeveralThreadsShareOneCookieStore) {
    const int threads = 4, rounds = 5;
    std::vector<std::thread> workers;
    std::atomic<int> ok{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                std::string name = "t" + std::to_string(t) + "r" + std::to_string(i);
                Reply r = Fetch(double_.Url("http", "/setcookie?" + name + "=1"));
                if (r.send == 30 && HConnectServer::CheckUrlHead(r.head) == 30) ++ok;
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(ok.load(), threads * rounds);
    std::string cookies = WinInetConnect::GetCookies(double_.Url("http", "/"));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < rounds; ++i) {
            std::string name = "t" + std::to_string(t) + "r" + std::to_string(i) + "=1";
            EXPECT_NE(cookies.find(name), std::string::npos) << name;
        }
}

class LogoutTest : public WinInetConnectTest {
protected:
    void SetUp() override {
        WinInetConnectTest::SetUp();
        // The agent text's software and language, as an installation has them.
        for (const char* file : {"appearance/upgrade.xml", "config.xml"})
            WriteAll(folder_ / file, ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/" + file));
    }
    // The log of one logout with the settings of support.ini.
    std::string Logout(const std::string& settings) {
        WriteAll(folder_ / "appearance/support.ini", settings);
        WinInetConnect::ClearSupportSettingsForTest();
        LogCapture log;
        WinInetConnect c;
        c.LogoutVelgate();
        return log.Text();
    }
    static bool HasError(const std::string& log) { return log.find("[Error]") != std::string::npos; }
    ProgramFolder folder_;
};

TEST_F(LogoutTest, APortalThatAnswersOrRedirectsEndsQuietly) {
    for (const char* route : {"/velgate/logout.do", "/velgate/logout.do?moved=1"}) {
        const std::string log = Logout("logoutVelgateUrl=" + double_.Url("https", route) + "\n");
        EXPECT_NE(log.find("LogoutVelgate, Logout Velgate response head:"), std::string::npos) << log;
        EXPECT_FALSE(HasError(log)) << log;
        // The cookies the portal clears are no text of the log.
        EXPECT_EQ(log.find("logout-8812"), std::string::npos) << log;
        EXPECT_NE(log.find("cooki_e is truncated"), std::string::npos) << log;
    }
    auto seen = double_.RequestsWith("/velgate/logout.do");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("\"method\":\"GET\""), std::string::npos);
    EXPECT_NE(seen[0].find("\"tls\":true"), std::string::npos);
    EXPECT_NE(seen[0].find("velgate"), std::string::npos);
}

TEST_F(LogoutTest, AnEmptyAddressTakesTheInstallationsDefault) {
    const std::string def = double_.Url("https", "/velgate/logout.do?default=1");
    const std::string log = Logout("logoutVelgateUrl=\nlogoutVelgateDefaultUrl=" + def + "\n");
    EXPECT_NE(log.find("LogoutVelgate, Get Logout Velgate url is empty!default url:[" + def + "]"), std::string::npos)
        << log;
    EXPECT_EQ(double_.RequestsWith("/velgate/logout.do?default=1").size(), 1u);
    EXPECT_EQ(log.find("Error code"), std::string::npos) << log;
}

TEST_F(LogoutTest, ACertificateTheClientCannotTrustIsAConnectionFailure) {
    for (const char* listener : {"https_self", "https_wrong"}) {
        const std::string log = Logout("logoutVelgateUrl=" + double_.Url(listener, "/velgate/logout.do") + "\n");
        EXPECT_NE(log.find("LogoutVelgate, Logout Velgate ConnectToServer Error code:4"), std::string::npos)
            << listener << "\n" << log;
        EXPECT_EQ(log.find("response head"), std::string::npos) << log;
    }
    EXPECT_TRUE(double_.RequestsWith("/velgate/logout.do").empty());
    // Refused by the portal: the head's check says so.
    const std::string refused = Logout("logoutVelgateUrl=" + double_.Url("https", "/status/404") + "\n");
    EXPECT_NE(refused.find("LogoutVelgate, Logout Velgate CheckUrlHead Error code:8"), std::string::npos) << refused;
}

TEST(AppendFormFieldTest, JoinsFields) {
    std::string form;
    AppendFormField(form, "", "x");
    EXPECT_EQ(form, "");
    AppendFormField(form, "uid", "a%20b");
    AppendFormField(form, "password", "");
    EXPECT_EQ(form, "uid=a%20b&password=");
}

}  // namespace
