// The server's own accept loop, peer check and dispatch, started in-process
// on a free port of 127.0.0.1 with test servlets routed by a servlet.ini of
// the test, and driven over real sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "httpd/Config.h"
#include "httpd/HttpServlet.h"
#include "httpd/Server.h"
#include "httpd/ServletRegistry.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

namespace {
class E2eOkServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override {
        response.SetStatus(200);
        response.Write(u"OK");
    }
};

class E2eEchoServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override {
        response.Write(StdString(u"n=") + request.GetParameter(u"n"));
    }
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override { DoGet(request, response); }
};

class E2eRedirectServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override { response.SendRedirect(u"/Echo.cgi"); }
};

// Holds its reply until the test lets it go, so that the test can send the
// next request while this one is being served.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, open = false;
} g_gate;

class E2eGateServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override {
        std::unique_lock<std::mutex> guard(g_gate.lock);
        g_gate.entered = true;
        g_gate.changed.notify_all();
        g_gate.changed.wait(guard, [] { return g_gate.open; });
        response.Write(u"gate");
    }
};

class E2eBigServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest&, HttpServletResponse& response) override {
        for (int i = 0; i < 20000; ++i) response.Write(u"0123456789\u4F60");
    }
};
}  // namespace
REGISTER_SERVLET(E2eOkServlet)
REGISTER_SERVLET(E2eEchoServlet)
REGISTER_SERVLET(E2eRedirectServlet)
REGISTER_SERVLET(E2eBigServlet)
REGISTER_SERVLET(E2eGateServlet)

namespace {
// The one Server of the process, listening for the whole test program.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string ini = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><servlets>";
        // Routes that change nothing: the tests are of the connection.
        for (const char* name : {"Ok", "Echo", "Redirect", "Gate", "Big", "Missing"})
            ini += std::string("<servlet name=\"/") + name + ".cgi\" class=\"E2e" + name +
                   "Servlet\" changesstate=\"false\"/>";
        WriteAll(m_root / "servlet.ini", ini + "</servlets>");
        Config* config = Config::GetInstance();
        config->SetRootPath(m_root.Slash());
        config->LoadServletIni();
        config->SetPluginLoaderDone();
        s_port = FreePort();
        config->GetSysParam().SetServerPort(s_port);
        Server* server = Server::GetInstance(m_root.Slash(), 0);
        ASSERT_TRUE(server->CreateListenSocket());
        ASSERT_TRUE(server->BindAndListen());
        server->StartAcceptThread();
    }
    void TearDown() override {
        Server* server = Server::GetInstance();
        server->StopAccepting();
        EXPECT_TRUE(server->WaitForConnections(0, 10000));
    }
    static int Port() { return s_port; }

private:
    TempDir m_root;
    static int s_port;
};
int ServerEnvironment::s_port = 0;
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// A raw client connection with a receive time-out, so a fault cannot hang the
// test; from 127.0.0.1 unless another local address is given.
class Client {
public:
    explicit Client(const char* from = nullptr) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            EXPECT_EQ(0, bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local));
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(ServerEnvironment::Port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to));
    }
    ~Client() { close(m_fd); }
    int Fd() const { return m_fd; }
    void Send(const std::string& text) {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), send(m_fd, text.data(), text.size(), MSG_NOSIGNAL));
    }
    void Get(const std::string& path) {
        Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(ServerEnvironment::Port()) + "\r\n\r\n");
    }
    // Exactly count bytes (fewer when the connection ends first).
    std::string Read(size_t count) {
        std::string out;
        char buf[4096];
        while (out.size() < count) {
            ssize_t n = recv(m_fd, buf, std::min(sizeof buf, count - out.size()), 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Whatever still arrives; true when the server ended the connection
    // (closed, or reset because a request was left unread), false on the
    // time-out.
    bool ReadToEnd(std::string& rest) {
        char buf[4096];
        for (;;) {
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                rest.append(buf, static_cast<size_t>(n));
                continue;
            }
            return n == 0 || errno == ECONNRESET;
        }
    }

private:
    int m_fd;
};

const char kKeepAlive[] = "Keep-Alive: timeout=5\r\n";
const char kClose[] = "Connection: close\r\n";

// A servlet page's reply; its last head line says how the connection goes on.
std::string Reply(const std::string& body, const std::string& connection = kKeepAlive) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + connection + "\r\n" + body;
}

std::string Host() {
    return "Host: 127.0.0.1:" + std::to_string(ServerEnvironment::Port()) + "\r\n";
}
}  // namespace

TEST(EndToEnd, KeepAliveServesTheNextRequestOnTheSameConnection) {
    Client c;
    c.Get("/Gate.cgi");
    {
        // The first head has been taken; the second request is then waiting
        // before the server's short wait for it begins.
        std::unique_lock<std::mutex> guard(g_gate.lock);
        g_gate.changed.wait(guard, [] { return g_gate.entered; });
    }
    c.Get("/Echo.cgi?n=2");
    {
        std::lock_guard<std::mutex> guard(g_gate.lock);
        g_gate.open = true;
    }
    g_gate.changed.notify_all();
    EXPECT_EQ(Reply("gate"), c.Read(Reply("gate").size()));
    EXPECT_EQ(Reply("n=2"), c.Read(Reply("n=2").size()));
    // Nothing more within the short wait: the server ends the connection.
    std::string rest;
    EXPECT_TRUE(c.ReadToEnd(rest));
    EXPECT_EQ(rest, "");
}

TEST(EndToEnd, AReplyWithoutALengthEndsTheConnection) {
    // The client can only find the end of these replies by the close, so a
    // request sent right after one is never served on the same connection.
    struct {
        const char* path;
        const char* reply;
    } cases[] = {
        {"/nothing.html", "HTTP/1.1 404\r\n\r\n"},  // no file
        {"/Missing.cgi", "HTTP/1.1 404\r\n\r\n"},   // a route whose class does not exist
        {"/Ok.cgi", "HTTP/1.1 200\r\n\r\nOK"},      // a servlet's bare status
        {"/Redirect.cgi", "HTTP/1.1 302\r\nLocation: /Echo.cgi\r\n\r\n"},
    };
    for (const auto& k : cases) {
        Client c;
        c.Get(k.path);
        EXPECT_EQ(c.Read(strlen(k.reply)), k.reply) << k.path;
        c.Get("/Echo.cgi?n=1");
        std::string rest;
        EXPECT_TRUE(c.ReadToEnd(rest)) << k.path;
        EXPECT_EQ(rest, "") << k.path;
    }
}

TEST(EndToEnd, PeersOtherThanTheServerAddressAreRefused) {
    // 127.0.0.2 reaches the loopback listener but is not 127.0.0.1.
    Client other("127.0.0.2");
    other.Get("/Echo.cgi?n=3");
    std::string rest;
    EXPECT_TRUE(other.ReadToEnd(rest));
    EXPECT_EQ(rest, "");

    Client own("127.0.0.1");
    own.Get("/Echo.cgi?n=3");
    EXPECT_EQ(own.Read(Reply("n=3").size()), Reply("n=3"));
}

TEST(EndToEnd, SendRequestToHSReceivesTheWholeReply) {
    int port = ServerEnvironment::Port();
    // Many blocks, read to the Content-Length.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "0123456789\xE4\xBD\xA0";
    // HTTP/1.0 without keep-alive: the only answer is the last.
    EXPECT_EQ(Reply(body, kClose), WideToUtf8(SendRequestToHS("127.0.0.1", port, "/Big.cgi")));
    // No length: read to the end of the connection.
    EXPECT_EQ("HTTP/1.1 200\r\n\r\nOK", WideToUtf8(SendRequestToHS("localhost", port, "/Ok.cgi")));
    EXPECT_EQ("HTTP/1.1 404\r\n\r\n", WideToUtf8(SendRequestToHS("127.0.0.1", port, "/none")));
}

TEST(EndToEnd, PipelinedRequestsAreAnsweredInOrder) {
    // Two and ten requests in one write, and a form body with the next
    // request right behind it: the bytes after each request's end are the
    // next request.
    for (int count : {2, 10}) {
        Client c;
        std::string requests, replies;
        for (int i = 0; i < count; ++i) {
            requests += "GET /Echo.cgi?n=" + std::to_string(i) + " HTTP/1.1\r\n" + Host() + "\r\n";
            replies += Reply("n=" + std::to_string(i));
        }
        c.Send(requests);
        EXPECT_EQ(c.Read(replies.size()), replies) << count;
    }
    Client c;
    c.Send("POST /Echo.cgi HTTP/1.1\r\n" + Host() +
           "Content-Length: 3\r\nContent-Type: application/x-www-form-urlencoded"
           "\r\n\r\nn=7GET /Echo.cgi?n=8 HTTP/1.1\r\n" +
           Host() + "Connection: close\r\n\r\n");
    const std::string replies = Reply("n=7") + Reply("n=8", kClose);
    EXPECT_EQ(c.Read(replies.size()), replies);
    std::string rest;
    EXPECT_TRUE(c.ReadToEnd(rest));
    EXPECT_EQ(rest, "");
}

TEST(EndToEnd, IdleConnectionsAndHeadsInPiecesAreKept) {
    // The pauses are what the test sends, longer than the old 100 ms wait:
    // a request after an idle pause, and a head whose second part comes late.
    Client c;
    c.Get("/Echo.cgi?n=1");
    EXPECT_EQ(c.Read(Reply("n=1").size()), Reply("n=1"));
    usleep(300 * 1000);
    c.Send("GET /Echo.cgi?n=2 HTTP/1.1\r\nHo");
    usleep(300 * 1000);
    c.Send(Host().substr(2) + "\r\n");
    EXPECT_EQ(c.Read(Reply("n=2").size()), Reply("n=2"));
}

TEST(EndToEnd, TheLastAnswerOfAConnectionSaysSo) {
    struct {
        const char* name;
        std::string request, connection;
    } cases[] = {
        {"asked to close", "GET /Echo.cgi?n=1 HTTP/1.1\r\nConnection: close\r\n", kClose},
        {"HTTP/1.0", "GET /Echo.cgi?n=1 HTTP/1.0\r\n", kClose},
        {"HTTP/1.0 keep-alive", "GET /Echo.cgi?n=1 HTTP/1.0\r\nConnection: keep-alive\r\n",
         std::string("Connection: keep-alive\r\n") + kKeepAlive},
    };
    for (const auto& k : cases) {
        Client c;
        c.Send(k.request + Host() + "\r\n");
        EXPECT_EQ(c.Read(Reply("n=1", k.connection).size()), Reply("n=1", k.connection)) << k.name;
    }
}

TEST(EndToEnd, HeadsBeyondTheBoundsAreAnsweredWithTheirStatus) {
    auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "X-Line-" + std::to_string(i) + ": v\r\n";
        return text;
    };
    struct {
        const char* name;
        std::string request, reply;
    } cases[] = {
        {"100 header lines", "GET /Echo.cgi?n=1 HTTP/1.1\r\n" + Host() + lines(99) + "\r\n", Reply("n=1")},
        {"101 header lines", "GET /Echo.cgi?n=1 HTTP/1.1\r\n" + Host() + lines(100) + "\r\n", "HTTP/1.1 431\r\n\r\n"},
        // Answered once the bound is passed, while the rest still comes.
        {"20,000 header lines", "GET /Echo.cgi?n=1 HTTP/1.1\r\n" + lines(20000) + "\r\n", "HTTP/1.1 431\r\n\r\n"},
        {"a head over 64 KB", "GET /Echo.cgi?n=1 HTTP/1.1\r\nX-Long: " + std::string(70000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431\r\n\r\n"},
        {"a head over 1 MiB without its end", "GET / HTTP/1.1\r\nX: " + std::string(1 << 21, 'a'),
         "HTTP/1.1 431\r\n\r\n"},
        {"a request line over the bound", "GET /Echo.cgi?n=" + std::string(HSocket::kMaxRequestLineBytes, '1') + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 414\r\n\r\n"},
        {"a NUL in the head", std::string("GET /Echo.cgi?n=1\0 HTTP/1.1\r\n\r\n", 31), "HTTP/1.1 400\r\n\r\n"},
        {"an encoded NUL in the path", "GET /a%00.html HTTP/1.1\r\n" + Host() + "\r\n", "HTTP/1.1 400\r\n\r\n"},
    };
    for (const auto& k : cases) {
        Client c;
        // Written by a thread of its own: the server answers before it has
        // taken everything, and the client reads while it still writes.
        std::thread writer([&]() {
            size_t done = 0;
            while (done < k.request.size()) {
                ssize_t n = send(c.Fd(), k.request.data() + done, k.request.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        });
        EXPECT_EQ(c.Read(k.reply.size()), k.reply) << k.name;
        writer.join();
    }
}
