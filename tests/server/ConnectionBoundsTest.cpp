// The real KeldoHS under clients that hold its connections: heads that never
// end or come a byte at a time, and more connections than it serves at once.
// The server's settings in config.xml are short or small here, so that the
// deadlines pass quickly; the tests wait for the server's answers and its
// threads, never for a time of their own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "support/ProcessMemory.h"
#include "utils/HSocket.h"
#include "utils/RefusedConnections.h"
#include "utils/core/StringConvert.h"

using namespace server_test;

namespace {
const std::string k408 = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string k503 =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Room for `wanted` sockets here and as many in the server (a child, which
// inherits the limit): the soft limit of open files raised up to the hard
// one. The number of sockets that fit.
size_t RaiseOpenFileLimit(size_t wanted) {
    constexpr rlim_t kOthers = 512;  // the programs' own files
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < wanted + kOthers) {
        limit.rlim_cur = std::min<rlim_t>(wanted + kOthers, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur > kOthers ? std::min<size_t>(wanted, limit.rlim_cur - kOthers) : 0;
}

std::string HostLine(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// What each connection received until the server closed it, all of them
// read together; a connection still open at the time-out keeps what came.
std::vector<std::string> RepliesUntilClosed(const std::vector<int>& fds, int timeoutMs) {
    std::vector<std::string> replies(fds.size());
    std::vector<pollfd> open;
    for (int fd : fds) open.push_back(pollfd{fd, POLLIN, 0});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t left = fds.size();
    while (left > 0 && std::chrono::steady_clock::now() < end) {
        if (poll(open.data(), open.size(), 100) <= 0) continue;
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].fd < 0 || !open[i].revents) continue;
            char buf[4096];
            ssize_t n = recv(open[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                replies[i].append(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                open[i].fd = -1;  // the server closed it
                --left;
            }
        }
    }
    return replies;
}

// A connection the server has taken: its first request answered (so it
// holds one of the server's connections), the head of its next one half
// sent behind it. False when the server refused it.
int HoldConnection(int port) {
    int fd = Connect(port);
    if (fd < 0) return -1;
    const std::string get = "GET /js/keldo.js HTTP/1.1\r\n" + HostLine(port);
    SendAll(fd, get + "\r\n" + get);
    if (RecvReply(fd, 60000).rfind("HTTP/1.1 200 OK\r\n", 0) == 0) return fd;
    close(fd);
    return -1;
}
}  // namespace

// 3,000 connections send half a head and then nothing: each is answered 408
// with its head once the head's time has passed, and the threads that served
// them end. The server kept every one of them, and its thread, until a 30 s
// wait ran out, then answered the half head as a request with a bare 404.
// A sanitizer's threads cost many times a plain one's, so those builds open
// fewer.
TEST(ServerHeads, HalfSentHeadsAreAnswered408AndTheirThreadsEnd) {
    const size_t wanted = kThreadSanitized ? 300 : kSanitizedBuild ? 1000 : 3000;
    const size_t count = RaiseOpenFileLimit(wanted);
    ASSERT_GE(count, 100u) << "too few open files allowed";
    if (count < wanted) std::cout << "open-file limit: " << count << " connections\n";
    ServerFixture f;
    f.SetConfigValue("head_timeout", "1");
    f.SetConfigValue("max_connections", std::to_string(count + 100));
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    const int before = ThreadCount(f.Pid());
    ASSERT_GT(before, 0);

    const std::string half = "GET /index.cgi HTTP/1.1\r\n" + HostLine(port);
    std::vector<int> fds;
    for (size_t i = 0; i < count; ++i) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0) << i;
        SendAll(fd, half);
        fds.push_back(fd);
    }
    const std::vector<std::string> replies = RepliesUntilClosed(fds, 300000);
    for (int fd : fds) close(fd);
    const size_t answered = static_cast<size_t>(std::count(replies.begin(), replies.end(), k408));
    EXPECT_EQ(answered, count);
    const auto other = std::find_if(replies.begin(), replies.end(), [](const std::string& r) { return r != k408; });
    if (other != replies.end()) ADD_FAILURE() << "connection " << other - replies.begin() << " got [" << *other << "]";
    // Back to the threads it had before, give or take its own workers.
    EXPECT_TRUE(Eventually([&] { return ThreadCount(f.Pid()) <= before + 10; }, 120000))
        << "threads before " << before << ", now " << ThreadCount(f.Pid());
    EXPECT_TRUE(f.LogHas("RecvHead, head not whole within 1000 ms refused"));
    EXPECT_NE(Get(port, "/index.cgi").find("HTTP/1.1 200 OK"), std::string::npos);
}

// The head's time is counted once for the whole head: a client that sends a
// byte every 100 ms is answered 408 when it has passed (the server waited
// 30 s for each further piece, so such a client kept its connection as
// long as it went on). A connection that sends nothing is closed without an
// answer, and a kept-alive connection's next head has the same time from its
// first byte on.
TEST(ServerHeads, AHeadSentByteByByteEndsAtItsDeadline) {
    ServerFixture f;
    f.SetConfigValue("head_timeout", "1");
    int port = f.StartServing();
    ASSERT_GT(port, 0);

    int slow = Connect(port);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(SendAll(slow, "GET /index.cgi HTTP/1.1\r\n" + HostLine(port) + "X-Slow: "));
    std::string reply;
    bool closed = false;
    size_t sent = 0;
    for (; sent < 600 && !closed; ++sent) {
        pollfd p{slow, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            reply = RecvUntilClose(slow, 60000, &closed);
            break;
        }
        if (!SendAll(slow, "a")) break;
    }
    if (!closed) reply += RecvUntilClose(slow, 60000, &closed);
    close(slow);
    EXPECT_EQ(reply, k408) << "after " << sent << " bytes";
    EXPECT_TRUE(closed);
    EXPECT_LT(sent, 600u) << "the server kept the connection while bytes came";

    int silent = Connect(port);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(RecvUntilClose(silent, 60000, &closed), "");
    EXPECT_TRUE(closed);
    close(silent);

    int kept = Connect(port);
    ASSERT_GE(kept, 0);
    const std::string get = "GET /js/keldo.js HTTP/1.1\r\n" + HostLine(port);
    ASSERT_TRUE(SendAll(kept, get + "\r\n"));
    EXPECT_EQ(RecvReply(kept).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(SendAll(kept, get));
    EXPECT_EQ(RecvUntilClose(kept, 60000, &closed), k408);
    EXPECT_TRUE(closed);
    close(kept);
}

// With as many connections open as the bound, new ones are answered 503
// with Retry-After and closed, without a thread each; the system's own calls
// (the self-check, the stop request) still pass, and a connection that ends
// frees its place. The server took every connection, each with a thread.
TEST(ServerConnections, ConnectionsBeyondTheBoundAreAnswered503) {
    ASSERT_GE(RaiseOpenFileLimit(600), 600u);
    const int bound = 4;
    ServerFixture f;
    f.SetConfigValue("max_connections", std::to_string(bound));
    // The connections that fill the bound stay for the whole test.
    f.SetConfigValue("head_timeout", "3600");
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());

    // A connection still ending when the bound fills may take a place: its
    // filler is refused, and another one is tried.
    std::vector<int> holders;
    for (int tries = 0; holders.size() < static_cast<size_t>(bound) && tries < 100; ++tries)
        if (int fd = HoldConnection(port); fd >= 0) holders.push_back(fd);
    ASSERT_EQ(holders.size(), static_cast<size_t>(bound));
    const int threadsFull = ThreadCount(f.Pid());

    // A request, a connection that sends nothing, and 200 at once.
    EXPECT_EQ(Request(port, "GET /js/keldo.js HTTP/1.1\r\n" + HostLine(port) + "\r\n", 60000), k503);
    {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        bool closed = false;
        EXPECT_EQ(RecvUntilClose(fd, 60000, &closed), k503);
        EXPECT_TRUE(closed);
        close(fd);
    }
    std::vector<int> many;
    for (int i = 0; i < 200; ++i) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        if (i % 2) SendAll(fd, "GET /index.cgi HTTP/1.1\r\n" + HostLine(port) + "\r\n");
        many.push_back(fd);
    }
    // None of them has a thread of its own (one thread holds them all).
    EXPECT_LE(ThreadCount(f.Pid()), threadsFull + 10);
    const std::vector<std::string> replies = RepliesUntilClosed(many, 120000);
    for (int fd : many) close(fd);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), k503), 200);
    EXPECT_TRUE(f.LogHas("connection(s) refused: the server serves as many connections as its bound"));

    // The self-check, as the server sends it, passes beyond the bound, also
    // behind more silent connections than are held for their heads.
    std::vector<int> silent;
    for (size_t i = 0; i < RefusedConnections::kMaxHeld + 50; ++i) {
        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
    }
    EXPECT_EQ(WideToUtf8(SendRequestToHS("127.0.0.1", port, "/index.cgi?&checkserver=1")).rfind("HTTP/1.1 200 OK", 0),
              0u);
    for (int fd : silent) close(fd);

    // A connection that ends gives its place to the next.
    close(holders.back());
    holders.pop_back();
    EXPECT_TRUE(Eventually([&] { return Get(port, "/js/keldo.js").rfind("HTTP/1.1 200 OK\r\n", 0) == 0; }, 60000));
    for (int tries = 0; holders.size() < static_cast<size_t>(bound) && tries < 100; ++tries)
        if (int fd = HoldConnection(port); fd >= 0) holders.push_back(fd);
    ASSERT_EQ(holders.size(), static_cast<size_t>(bound));
    EXPECT_EQ(Request(port, "GET /js/keldo.js HTTP/1.1\r\n" + HostLine(port) + "\r\n", 60000), k503);

    // The shell's stop request passes too.
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\n", 60000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(60000), 0);
    for (int fd : holders) close(fd);
}

// The shell's stop request has "OK" behind its blank line; beyond the bound
// it stops the server as it does below it. Only bytes equal to the head
// passed there, and the shell's request was answered 503.
TEST(ServerConnections, TheShellsStopRequestPassesBeyondTheBound) {
    ServerFixture f;
    f.SetConfigValue("max_connections", "1");
    f.SetConfigValue("head_timeout", "3600");
    int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    int holder = -1;
    for (int tries = 0; holder < 0 && tries < 100; ++tries) holder = HoldConnection(port);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(Request(port, "GET /js/keldo.js HTTP/1.1\r\n" + HostLine(port) + "\r\n", 60000), k503);
    EXPECT_EQ(Request(port, "EXIT_HTTP_SERVER\r\n\r\nOK", 60000), "HTTP/1.1 200\r\n\r\nOK");
    EXPECT_EQ(f.WaitExit(60000), 0);
    close(holder);
}
