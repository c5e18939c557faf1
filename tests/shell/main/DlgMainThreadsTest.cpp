// The stop sequence run by two threads at once (the main thread's shutdown
// and the guard that takes over when it hangs): each resource is released
// once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "MainDialogFixture.h"
#include "support/LoopbackListener.h"

using shellmain::Until;

namespace {

// KeldoHS's stop endpoint on 127.0.0.1: counts the stop requests, each
// answered by closing the connection (the server ends).
class StopEndpoint {
public:
    StopEndpoint() {
        m_listen = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                std::string request;
                char buf[256];
                ssize_t n;
                while (request.size() < kStopRequest.size() && (n = recv(c, buf, sizeof buf, 0)) > 0)
                    request.append(buf, static_cast<size_t>(n));
                if (request == kStopRequest) ++m_stopRequests;
                close(c);
            }
        });
    }
    ~StopEndpoint() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    int StopRequests() const { return m_stopRequests; }

private:
    const std::string kStopRequest = "EXIT_HTTP_SERVER\r\n\r\nOK";
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopRequests{0};
    std::thread m_thread;
};

class MainDialogThreadsTest : public shellmain::MainDialogTest {};

}  // namespace

TEST_F(MainDialogThreadsTest, CloseAllOnTwoThreadsReleasesEachResourceOnce) {
    auto tray = traytest::StartTrayManager();
    ASSERT_TRUE(tray);
    dlg->AddTrayIcon();
    ASSERT_TRUE(tray->WaitFor("dock ")) << tray->All();
    StopEndpoint server;
    fun->SetServerHost(u"127.0.0.1");
    fun->SetHSPort(server.Port());

    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    auto closeAll = [&] {
        while (!go) std::this_thread::yield();
        dlg->CloseAll();
        ++finished;
    };
    std::thread first(closeAll);
    std::thread second(closeAll);
    go = true;
    // Their calls on the dialog's windows run on this thread's loop.
    ASSERT_TRUE(Until([&] { return finished == 2; }));
    first.join();
    second.join();

    EXPECT_EQ(server.StopRequests(), 1);
    EXPECT_EQ(LogCount("StopServer: HS has exit."), 1u);
    EXPECT_EQ(LogCount("DlgMain::CloseCompanionWindows"), 1u);
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kMutexName));
    ASSERT_TRUE(tray->WaitFor("undock ")) << tray->All();
    EXPECT_FALSE(dlg->IsTrayIconShown());
    // The main thread's own run afterwards finds everything released.
    dlg->CloseAll();
    EXPECT_EQ(server.StopRequests(), 1);
    EXPECT_EQ(LogCount("StopServer"), 2u);  // "begin wait" and "has exit", once each
}
