// The main dialog with its other threads: the splash thread (its ready
// message launches KeldoHS, the loading reports move its bar), the wait
// for the first-run guide, and the stop sequence run by two threads at
// once (the main thread's shutdown and the guard that takes over when it
// hangs), which releases each resource once.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>

#include "MainDialogFixture.h"
#include "shell/splash/SplashTestSupport.h"
#include "support/LoopbackListener.h"
#include "utils/ShellMessages.h"

using shellmain::Until;

namespace {

// The launch token and a KeldoHS that writes how it was started to
// KeldoHS.started (its arguments one a line, its standard input, "session"
// when it leads a session of its own) and ends.
void WriteServerDouble(const std::string& programDir) {
    WriteAll(programDir + "launch_token", "TEST_LAUNCH_TOKEN\n");
    const std::string path = programDir + "KeldoHS";
    WriteAll(path,
             "#!/bin/sh\n"
             "read -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
             "{ printf '%s\\n' \"$@\"; readlink /proc/$$/fd/0; [ \"$sid\" = \"$$\" ] && echo session; } > \"$0.tmp\"\n"
             "mv \"$0.tmp\" \"$0.started\"\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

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

TEST_F(MainDialogThreadsTest, TheSplashReadyLaunchesTheServerHiddenWithItsFourArguments) {
    WriteServerDouble(dir.Slash());
    dlg->AttachSplash();
    const std::string started = dir.Slash() + "KeldoHS.started";
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(started); }));
    EXPECT_EQ(ReadAll(started), "TEST_LAUNCH_TOKEN\n" + std::to_string(hwnd) + "\nlocalhost\n0\n/dev/null\nsession\n");
    // The splash hides the dialog.
    EXPECT_FALSE(gui::IsWindowVisible(hwnd));
}

// The server's loading reports on the splash's bar: 2030 the number of
// libraries, 2029 with 1 the libraries just loaded (70 steps in all, the
// fractions carried; nearly done, 80, once all are loaded) or with 2 a
// direct step; 2031 the waiting text.
TEST_F(MainDialogThreadsTest, LoadingReportsMoveTheSplashBar) {
    WriteServerDouble(dir.Slash());
    const struct {
        const char* name;
        std::vector<std::array<int64_t, 3>> reports;  // message, wParam, lParam; the bar after it
        std::vector<int64_t> bar;
    } cases[] = {
        {"four libraries one by one",
         {{WM_VELL_LOAD_TOTAL, 1, 4}, {WM_VELL_LOAD_STEP, 1, 1}, {WM_VELL_LOAD_STEP, 1, 1},
          {WM_VELL_LOAD_STEP, 2, 5}, {WM_VELL_LOAD_STEP, 1, 1}, {WM_VELL_LOAD_STEP, 1, 1}},
         {0, 17, 35, 40, 57, 98}},
        {"counted before the total, other totals ignored",
         {{WM_VELL_LOAD_STEP, 1, 2}, {WM_VELL_LOAD_TOTAL, 2, 9}, {WM_VELL_LOAD_STEP, 1, 1},
          {WM_VELL_LOAD_TOTAL, 1, 4}, {WM_VELL_LOAD_STEP, 1, 1}},
         {0, 0, 0, 0, 97}},
        {"three libraries at once and the bar's end",
         {{WM_VELL_LOAD_TOTAL, 1, 3}, {WM_VELL_LOAD_STEP, 2, 15}, {WM_VELL_LOAD_STEP, 1, 3}, {WM_VELL_LOAD_STEP, 2, 30}},
         {0, 15, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A dialog of its own for each: the reports count from its start.
        MakeDialog();
        std::filesystem::remove(dir.Slash() + "KeldoHS.started");
        dlg->AttachSplash();
        ASSERT_TRUE(Until([&] { return std::filesystem::exists(dir.Slash() + "KeldoHS.started"); }));
        const DlgSplash& splash = *dlg->GetSplash();
        for (size_t i = 0; i < c.reports.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& r = c.reports[i];
            EXPECT_EQ(gui::SendMessage(hwnd, static_cast<uint32_t>(r[0]), static_cast<uint64_t>(r[1]), r[2]), 0);
            EXPECT_EQ(BarPos(splash), c.bar[i]);
        }
    }
    // The plug-ins' stage shows its waiting text from the splash's next tick.
    gui::SendMessage(hwnd, WM_VELL_LOAD_STAGE, 2, 0);
    const StdString plugins = fun->GetText(u"tray.plugin.wait.hint");
    ASSERT_FALSE(plugins.IsEmpty());
    EXPECT_TRUE(Until([&] { return SplashText(*dlg->GetSplash()).StartsWith(plugins); }))
        << WideToUtf8(SplashText(*dlg->GetSplash()));
    // The server's start ends the splash; later reports find none.
    const gui::WindowHandle splashWindow = dlg->GetSplash()->GetHwnd();
    gui::SendMessage(hwnd, WM_VELL_HS_STARTED, 0, 0);
    EXPECT_EQ(dlg->GetSplash(), nullptr);
    EXPECT_FALSE(gui::IsWindow(splashWindow));
    EXPECT_EQ(gui::SendMessage(hwnd, WM_VELL_LOAD_STEP, 2, 5), 0);
}

TEST_F(MainDialogThreadsTest, TheGuidesEndRunsTheContinuationOnceTheServerHasStarted) {
    WriteAll(dir.Slash() + "launch_token", "TEST_LAUNCH_TOKEN\n");
    // A guide that ends when the test lets it.
    const std::string guide = dir.Slash() + "KeldoGuide";
    // (Bounded, so that a failed test leaves nothing running for long.)
    WriteAll(guide, "#!/bin/sh\ni=0\nwhile [ ! -e \"$0.end\" ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n");
    ASSERT_EQ(chmod(guide.c_str(), 0755), 0);
    dlg->SetGuidePending(true);
    dlg->LaunchGuide(false);
    ASSERT_EQ(LogCount("KeldoGuide Start Failed"), 0u);
    // The server started while the guide runs: the continuation waits.
    gui::SendMessage(hwnd, WM_VELL_HS_STARTED, 0, 0);
    EXPECT_TRUE(dlg->IsServerStarted());
    EXPECT_FALSE(dlg->IsContinuationDone());
    WriteAll(guide + ".end", "");
    ASSERT_TRUE(Until([&] { return dlg->IsContinuationDone(); }));
    EXPECT_EQ(LogCount("DlgMain: start continuation"), 1u);
    gui::SendMessage(hwnd, WM_VELL_START_CONTINUATION, 0, 0);
    EXPECT_EQ(LogCount("DlgMain: start continuation"), 1u);
}

TEST_F(MainDialogThreadsTest, CloseAllOnTwoThreadsReleasesEachResourceOnce) {
    auto tray = guitest::StartTrayManager();
    ASSERT_TRUE(tray);
    dlg->AddTrayIcon();
    ASSERT_TRUE(tray->WaitFor("dock ")) << tray->All();
    // A companion window that stays after its close message.
    auto wisp = shellmain::Listen("KeldoWisp", "KeldoWisp");
    ASSERT_TRUE(wisp);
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
    ASSERT_TRUE(Until([&] { return wisp->Count("send msg=1128 ") >= 1; })) << wisp->All();
    EXPECT_FALSE(plat::NamedMutex::IsHeld(kMutexName));
    ASSERT_TRUE(tray->WaitFor("undock ")) << tray->All();
    EXPECT_FALSE(dlg->IsTrayIconShown());
    // The main thread's own run afterwards finds everything released.
    dlg->CloseAll();
    EXPECT_EQ(server.StopRequests(), 1);
    EXPECT_EQ(LogCount("StopServer"), 2u);  // "begin wait" and "has exit", once each
    // Its sends are answered before CloseAll returns: one close message.
    EXPECT_EQ(wisp->Count("send msg=1128 "), 1u) << wisp->All();
}
