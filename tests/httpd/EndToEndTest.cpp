// A minimal server loop built from the socket functions, request, servlet
// and registry, driven over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "httpd/HttpServlet.h"
#include "httpd/ServletRegistry.h"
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
REGISTER_SERVLET(E2eBigServlet)
REGISTER_SERVLET(E2eGateServlet)

namespace {
// Listens on a free port of 127.0.0.1; one thread per connection, each
// serving requests while they keep coming.
class MiniServer {
public:
    MiniServer() {
        EXPECT_TRUE(HSocket::CreateSocket(m_listen));
        EXPECT_TRUE(HSocket::Bind(m_listen, 0));
        EXPECT_TRUE(HSocket::GetLocalPort(m_listen, m_port));
        EXPECT_TRUE(HSocket::Listen(m_listen));
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~MiniServer() {
        shutdown(m_listen, SHUT_RDWR);  // wakes the accept call
        m_accept.join();
        HSocket::CloseSocket(m_listen);
        for (auto& t : m_connections) t.join();
    }
    int Port() const { return m_port; }
    int Requests() const { return m_requests; }

private:
    void AcceptLoop() {
        SocketHandle s;
        while (HSocket::Accept(m_listen, s)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_connections.emplace_back([this, s] {
                for (int n = 0; HandleRequest(s, n); ++n) {
                }
                HSocket::CloseSocket(s);
            });
        }
    }

    bool HandleRequest(SocketHandle s, int n) {
        StdString peer;
        int peerPort = 0;
        if (!HSocket::GetPeerAddress(s, peer, peerPort) || peer != u"127.0.0.1") return false;
        StdString head;
        std::string body;
        HSocket::RecvHead(s, head, body, n == 0);
        if (head.IsEmpty()) return false;
        ++m_requests;
        HttpServletRequest request(head, body.data(), static_cast<int>(body.size()), s, peer, peerPort);
        // "/Name.cgi" is served by the class "E2eNameServlet".
        StdString path = request.GetPath();
        std::unique_ptr<HttpServlet> servlet;
        if (path.StartsWith(u"/") && path.EndsWith(u".cgi"))
            servlet = ServletRegistry::Create(StdString(u"E2e") + path.SubString(1, path.Length() - 5) +
                                              StdString(u"Servlet"));
        if (!servlet) {
            // No length: the connection ends after it.
            HSocket::SendString(s, "HTTP/1.1 404\r\n\r\n");
            return false;
        }
        return servlet->Respond(request);
    }

    SocketHandle m_listen = kInvalidSocket;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_accept;
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
};

// A raw client connection with a receive time-out, so a fault cannot hang the test.
class Client {
public:
    explicit Client(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to));
    }
    ~Client() { close(m_fd); }
    void Send(const std::string& text) {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), send(m_fd, text.data(), text.size(), MSG_NOSIGNAL));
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
    // 0 when the server closed the connection (-1 on the time-out).
    ssize_t ReadEnd() {
        char c;
        return recv(m_fd, &c, 1, 0);
    }

private:
    int m_fd;
};

std::string Reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

TEST(EndToEnd, KeepAliveServesTheNextRequestOnTheSameConnection) {
    MiniServer server;
    Client c(server.Port());
    c.Send("GET /Gate.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    {
        // The first head has been taken; the second request is then waiting
        // before the server's short wait for it begins.
        std::unique_lock<std::mutex> guard(g_gate.lock);
        g_gate.changed.wait(guard, [] { return g_gate.entered; });
    }
    c.Send("GET /Echo.cgi?n=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    {
        std::lock_guard<std::mutex> guard(g_gate.lock);
        g_gate.open = true;
    }
    g_gate.changed.notify_all();
    EXPECT_EQ(Reply("gate"), c.Read(Reply("gate").size()));
    EXPECT_EQ(Reply("n=2"), c.Read(Reply("n=2").size()));
    // Nothing more within the short wait: the server ends the connection.
    EXPECT_EQ(0, c.ReadEnd());
    EXPECT_EQ(2, server.Requests());
}

TEST(EndToEnd, UnknownPathGetsTheBare404AndTheConnectionCloses) {
    MiniServer server;
    Client c(server.Port());
    c.Send("GET /nothing.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string bare = "HTTP/1.1 404\r\n\r\n";
    EXPECT_EQ(bare, c.Read(bare.size()));
    EXPECT_EQ(0, c.ReadEnd());
}

TEST(EndToEnd, SendRequestToHSReceivesTheWholeReply) {
    MiniServer server;
    // Many blocks, read to the Content-Length.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "0123456789\xE4\xBD\xA0";
    EXPECT_EQ(Reply(body), WideToUtf8(SendRequestToHS("127.0.0.1", server.Port(), "/Big.cgi")));
    // No length: read to the end of the connection.
    EXPECT_EQ("HTTP/1.1 200\r\n\r\nOK", WideToUtf8(SendRequestToHS("localhost", server.Port(), "/Ok.cgi")));
    EXPECT_EQ("HTTP/1.1 404\r\n\r\n", WideToUtf8(SendRequestToHS("127.0.0.1", server.Port(), "/none")));
}
