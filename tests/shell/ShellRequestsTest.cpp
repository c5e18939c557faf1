// The shell's requests to KeldoHS against a small socket double, the usage
// event, and the page addresses it opens through the shell recorder.
#include "KeldoVell/src/utils/GlobalFun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/RecordingShellExecutor.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecutor.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/ShellHandle.h"
#include "utils/core/StringConvert.h"

namespace {

// One connection on 127.0.0.1: reads the request head, answers with the
// reply and then closes, or keeps the connection until the client closes it.
class ServerDouble {
public:
    enum class End { kClose, kKeepOpen };

    ServerDouble(std::string reply, End end) : m_reply(std::move(reply)), m_end(end) {
        m_listen = ListenOnLoopback(&m_port, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ServerDouble() {
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    // What the client sent, once its head (or its connection) ended.
    std::string Request() const {
        Eventually([this] { return m_requestDone.load(); });
        return m_request;
    }
    // The client closed its end while this side kept the connection open.
    bool ClientClosedFirst() const { return m_clientClosedFirst; }
    bool Done() const { return m_done; }

private:
    void Serve() {
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            char buf[4096];
            ssize_t n;
            while (m_request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
                m_request.append(buf, static_cast<size_t>(n));
            m_requestDone = true;
            send(c, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
            if (m_end == End::kKeepOpen) {
                // Until the client gives up on more bytes and closes.
                while ((n = recv(c, buf, sizeof buf, 0)) > 0) {
                }
                m_clientClosedFirst = n == 0;
            }
            close(c);
        }
        m_requestDone = true;
        m_done = true;
    }

    std::string m_reply;
    End m_end;
    int m_listen = -1;
    int m_port = 0;
    std::string m_request;
    std::atomic<bool> m_requestDone{false};
    std::atomic<bool> m_clientClosedFirst{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class ShellRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetShellExecutor(&shell); }
    void TearDown() override { plat::SetShellExecutor(nullptr); }
    std::unique_ptr<GlobalFun> Make(int port) {
        auto g = std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry);
        g->SetHSPort(port);
        return g;
    }
    // One request to a double that answers with the reply; RecvFromHS's
    // result, with the body it gave.
    bool Exchange(const std::string& reply, ServerDouble::End end, std::string& body) {
        ServerDouble server(reply, end);
        auto g = Make(server.Port());
        SocketHandle s = kInvalidSocket;
        EXPECT_TRUE(g->SendRequestToHS(s, "GET /x.cgi HTTP/1.1\r\n\r\n"));
        bool received = g->RecvFromHS(s, body);
        EXPECT_EQ(server.Request(), "GET /x.cgi HTTP/1.1\r\n\r\n");
        if (end == ServerDouble::End::kKeepOpen) {
            // The reading gave up waiting for more and closed its own end.
            EXPECT_TRUE(Eventually([&] { return server.Done(); }));
            EXPECT_TRUE(server.ClientClosedFirst());
        }
        return received;
    }
    // The URLs the browser seam was given, in order.
    std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        for (const auto& call : shell.Calls()) urls.push_back(call.program && !call.args.empty() ? call.args[0] : call.target);
        return urls;
    }

    LogCapture log;
    TempDir dir;
    plat::RegistryStore registry{dir.Slash() + "registry"};
    plat::RecordingShellExecutor shell;
    // An existing program as browser: no desktop look-ups.
    ScopedEnv m_browser{"BROWSER", "true"};
};

}  // namespace

TEST_F(ShellRequestsTest, TheBodyIsCutOutOfTheRawReply) {
    using End = ServerDouble::End;
    const std::string longBody(5000, 'k');  // more than one piece of 1023 bytes
    const struct {
        std::string reply;
        End end;
        bool received;
        std::string body;
        const char* line;  // a log line the case writes; null for none about the reading
    } cases[] = {
        // No blank line: false, and the raw bytes stay.
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", End::kClose, false,
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "RecvFromHS, can't find body:[HTTP/1.1 200 OK"},
        // A close after the reply ends the reading (logged as the close).
        {"HTTP/1.1 200 OK\r\n\r\n" + longBody, End::kClose, true, longBody, "RecvFromHS, recv error code is 0"},
        // A peer that keeps the connection: the reading stops by itself.
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", End::kKeepOpen, true, "body", nullptr},
        {"HTTP/1.1 204 No Content\r\n\r\n", End::kClose, false, "", "RecvFromHS, recv body is null."},
        // Each piece counts as a narrow text: its bytes after a zero byte go.
        {std::string("HTTP/1.1 200 OK\r\n\r\nab\0cd", 24), End::kClose, true, "ab", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        size_t before = log.Text().size();
        std::string body;
        EXPECT_EQ(Exchange(c.reply, c.end, body), c.received);
        EXPECT_EQ(body, c.body);
        std::string written = log.Text().substr(before);
        if (c.line) {
            EXPECT_NE(written.find(c.line), std::string::npos) << written;
        } else if (c.end == End::kKeepOpen) {
            EXPECT_EQ(written.find("recv error code"), std::string::npos) << written;
        }
    }
}

TEST_F(ShellRequestsTest, CanConnectServerLooksForTheProductTitle) {
    const struct {
        const char* body;
        bool found;
    } cases[] = {
        {"Keldo Vell", true},
        {"<title>Keldo Vell - home</title>", true},
        {"Keldo", false},
        {"keldo vell", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ServerDouble server(std::string("HTTP/1.1 200 OK\r\n\r\n") + c.body, ServerDouble::End::kClose);
        auto g = Make(server.Port());
        EXPECT_EQ(g->CanConnectServer(), c.found);
        EXPECT_EQ(server.Request(), "GET /index.cgi HTTP/1.1\r\nConnection: close\r\n\r\n");
    }
    EXPECT_TRUE(log.Contains("CanConnectServer: cannot find 'Keldo Vell' in strRecv, strRecv is: Keldo"));
}

TEST_F(ShellRequestsTest, NobodyListeningFailsTheSend) {
    int port = 0;
    {
        ServerDouble gone("", ServerDouble::End::kClose);  // a port that was free a moment ago
        port = gone.Port();
        SocketHandle s = kInvalidSocket;
        auto g = Make(port);
        ASSERT_TRUE(g->SendRequestToHS(s, "GET / HTTP/1.1\r\n\r\n"));
        std::string body;
        g->RecvFromHS(s, body);
    }
    auto g = Make(port);
    SocketHandle s = 12345;
    EXPECT_FALSE(g->SendRequestToHS(s, "GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(s, kInvalidSocket);
    EXPECT_TRUE(log.Contains("SendRequestToHS: connect error:["));
    EXPECT_FALSE(g->CanConnectServer());
    EXPECT_TRUE(log.Contains("CanConnectServer, send request to HS failed."));
    g->SetServerHost(u"no-such-host.invalid");
    EXPECT_FALSE(g->SendRequestToHS(s, "GET / HTTP/1.1\r\n\r\n"));
}

TEST_F(ShellRequestsTest, AUsageEventIsOneGetRequest) {
    ServerDouble server("HTTP/1.0 200 OK\r\n\r\n", ServerDouble::End::kClose);
    auto g = Make(server.Port());
    g->SetServerHost(u"127.0.0.1");
    g->PostFeatureMessage(u"pluginManager_delete", u"plugin-7");
    EXPECT_EQ(server.Request(), "GET /postMessage.cgi?message=feature&module=pluginManager_delete&from=plugin-7 HTTP/1.0\r\n\r\n");
}

TEST_F(ShellRequestsTest, PageAddressesOnTheServersHostAndPort) {
    auto g = Make(7890);
    const std::string base = "http://localhost:7890";
    const struct {
        std::function<void()> open;
        std::string url;
    } cases[] = {
        {[&] { g->OpenManageLibPage(u""); }, base + "/manageLib.cgi"},
        {[&] { g->OpenManageLibPage(u"add"); }, base + "/manageLib.cgi?fe=0&action=add"},
        {[&] { g->OpenAssoLibPage(u""); }, base + "/kpg.cgi?fe=0&"},
        {[&] { g->OpenAssoLibPage(u"LIB=guide&v=2"); }, base + "/kpg.cgi?fe=0&LIB=guide&v=2"},
        {[&] { g->OpenAssoLibPage(u"File=/data/a.kpgi"); }, base + "/upgradeList.cgi?action=import&file=/data/a.kpgi"},
        {[&] { g->OpenAssoLibPage(u"version_err=1"); }, base + "/initingIndex.cgi"},
        {[&] { g->OpenUpgradePatchPage(); }, base + "/upgradeList.cgi?action=upgradePatch&desktime=700"},
        {[&] { g->OpenServerPage(u"/supportBulletin.cgi"); }, base + "/supportBulletin.cgi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        shell.Clear();
        c.open();
        EXPECT_EQ(Opened(), std::vector<std::string>{c.url});
    }

    shell.Clear();
    g->SetServerHost(u"127.0.0.1");
    g->OpenHomePage();
    auto urls = Opened();
    ASSERT_EQ(urls.size(), 1u);
    const std::string home = "http://127.0.0.1:7890/index.cgi?desktime=700&timestamp=";
    ASSERT_EQ(urls[0].substr(0, home.size()), home);
    const std::string stamp = urls[0].substr(home.size());
    EXPECT_GE(stamp.size(), 13u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(ShellRequestsTest, TheHelpPageNamesItsLibraryEscaped) {
    auto g = Make(7890);
    shell.Clear();
    EXPECT_FALSE(g->OpenHelpPage());  // no config.xml
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(log.Contains("DlgMain: read HelpInfomation failed"));
    WriteAll(dir.Slash() + "config.xml", "<config><help_lib id=\"help lib&amp;1\" version=\"2.0/\xC3\xBC\" /></config>");
    EXPECT_TRUE(g->OpenHelpPage());
    EXPECT_EQ(Opened(), std::vector<std::string>{"http://localhost:7890/kpg.cgi?fe=0&lib=help%20lib%261&v=2%2e0%2f%fc&homepage="});
}
