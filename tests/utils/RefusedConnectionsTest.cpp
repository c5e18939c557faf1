// The connections beyond a server's bound, on socket pairs: the poll thread
// hands over a connection whose bytes begin with an admitted head, refuses
// the others, and goes on when a hand-over fails.
#include "utils/RefusedConnections.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "server/ServerFixture.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"

using server_test::RecvUntilClose;
using server_test::SendAll;

namespace {
const std::string kStop = "EXIT_HTTP_SERVER\r\n\r\n";
const std::string kRefusal = "REFUSED";

// The hand-overs the poll thread made; the sockets handed over are closed
// at the end.
class HandOvers {
public:
    ~HandOvers() {
        for (int s : m_sockets) close(s);
    }
    // The first `failing` hand-overs throw std::bad_alloc.
    RefusedConnections::HandOver Function(int failing = 0) {
        m_failing = failing;
        return [this](SocketHandle s, const std::string& received) {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_failing > 0) {
                --m_failing;
                throw std::bad_alloc();
            }
            m_sockets.push_back(s);
            m_received.push_back(received);
            return true;
        };
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }

private:
    std::mutex m_lock;
    int m_failing = 0;
    std::vector<int> m_sockets;
    std::vector<std::string> m_received;
};

// A connection given to the refusals; the test's end of it.
int Connection(RefusedConnections& refused) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    refused.Add(pair[1]);
    return pair[0];
}
}  // namespace

// The shell's stop request has "OK" behind its blank line: it was refused,
// as only bytes equal to a head were handed over.
TEST(RefusedConnections, BytesThatBeginWithAnAdmittedHeadAreHandedOverWhole) {
    const struct {
        std::string sent;
        bool handedOver;
    } cases[] = {
        {kStop + "OK", true},
        {kStop, true},
        {"EXIT_HTTP_SERVER\r\nOK\r\n\r\n", false},
        {"EXIT_HTTP_SERVER HTTP/1.0\r\n\r\n", false},
    };
    HandOvers handOvers;
    RefusedConnections refused(kRefusal, {kStop}, handOvers.Function());
    std::vector<std::string> handedOver;
    for (const auto& c : cases) {
        const size_t before = handOvers.Received().size();
        const int fd = Connection(refused);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, c.sent));
        if (c.handedOver) {
            handedOver.push_back(c.sent);
            // Or answered: a refusal comes at once.
            pollfd answer{fd, POLLIN, 0};
            EXPECT_TRUE(Eventually([&] {
                return poll(&answer, 1, 0) > 0 || handOvers.Received().size() > before;
            })) << c.sent;
            EXPECT_EQ(answer.revents, 0) << c.sent;
        } else {
            bool closed = false;
            EXPECT_EQ(RecvUntilClose(fd, 60000, &closed), kRefusal) << c.sent;
            EXPECT_TRUE(closed) << c.sent;
        }
        EXPECT_EQ(handOvers.Received(), handedOver) << c.sent;
        close(fd);
    }
}

// A hand-over that throws (the server out of memory for the connection's
// thread) refuses and closes that connection, and the next one is handed
// over: the exception left the poll thread and ended the process.
TEST(RefusedConnections, AHandOverThatThrowsRefusesItsConnectionAndTheNextOnePasses) {
    LogCapture log;
    HandOvers handOvers;
    RefusedConnections refused(kRefusal, {kStop}, handOvers.Function(1));
    const int first = Connection(refused);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(SendAll(first, kStop));
    bool closed = false;
    EXPECT_EQ(RecvUntilClose(first, 60000, &closed), kRefusal);
    EXPECT_TRUE(closed);
    close(first);
    EXPECT_TRUE(Eventually([&] { return log.Contains("connection refused by an error: std::bad_alloc"); }));

    const int second = Connection(refused);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(SendAll(second, kStop));
    EXPECT_TRUE(Eventually([&] { return handOvers.Received().size() == 1; }));
    EXPECT_EQ(handOvers.Received(), std::vector<std::string>{kStop});
    close(second);
}
