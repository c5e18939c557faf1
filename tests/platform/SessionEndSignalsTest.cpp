/*
 * Checks how signals that end a session are turned into ordinary events. Two tests drive a helper
 * program through a pipe, sending it signals and reading back one line for each that it handled.
 * The other two signal the test process itself: one has a watcher post a window message, the other
 * polls a descriptor and takes the signals one at a time. In those, the handling must be installed
 * before the first signal is sent, or its default action would end the test program.
 */
#include "platform/SessionEndSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/MessageWindow.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"
#include "support/TempDir.h"

TEST(SessionEndSignalsTest, EachSignalRunsTheHandlerOnTheWatchersThread) {
    PipedChild child;
    ASSERT_TRUE(child.Start({kProcHelper, "sessionend"}));
    ASSERT_EQ(child.ReadLine(60000), "ready");
    // SIGINT comes twice to show that handling outlives the first delivery. Each answer is read
    // before the next signal goes out, because equal signals that are still pending merge into
    // one.
    for (int s : {SIGHUP, SIGINT, SIGINT}) {
        ASSERT_EQ(kill(child.proc.Pid(), s), 0);
        EXPECT_EQ(child.ReadLine(60000), "signal " + std::to_string(s) + " watcher");
    }
    ASSERT_TRUE(child.proc.IsRunning());
    ASSERT_EQ(kill(child.proc.Pid(), SIGTERM), 0);
    EXPECT_EQ(child.ReadLine(60000), "signal 15 watcher");
    ASSERT_EQ(child.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    // Starts at a value other than 0, so that the 0 expected below must come from the call.
    unsigned int code = 99;
    ASSERT_TRUE(child.proc.GetExitCode(&code));
    EXPECT_EQ(code, 0u);  // it ended by itself, not by the signal
}

TEST(SessionEndSignalsTest, ASignalTheProgramWasStartedToIgnoreStaysIgnored) {
    PipedChild child;
    // The empty trap makes the shell ignore SIGHUP, and an ignored signal stays ignored across
    // exec. The argument after the script becomes $0, here the helper's path.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" sessionend", kProcHelper}));
    const std::string ready = child.ReadLine(60000);
    // The sanitizers' runtime gives ignored signals their default action before main.
    if (ready == "ready") GTEST_SKIP() << "the program's runtime does not keep ignored signals";
    ASSERT_EQ(ready, "ready hup-ignored");
    ASSERT_EQ(kill(child.proc.Pid(), SIGHUP), 0);
    ASSERT_EQ(kill(child.proc.Pid(), SIGTERM), 0);
    // SIGHUP was sent first, so reading the SIGTERM line first shows that SIGHUP produced none.
    EXPECT_EQ(child.ReadLine(60000), "signal 15 watcher");
    ASSERT_EQ(child.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    unsigned int code = 99;
    ASSERT_TRUE(child.proc.GetExitCode(&code));
    EXPECT_EQ(code, 0u);
}

TEST(SessionEndSignalsTest, ASignalBecomesAMessageOnTheWindowsThread) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0700);
    // Must be set before the window is created, which puts its endpoint under this folder.
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    LogCapture log;
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint64_t>> got;
    std::thread::id windowThread, handlerThread;
    plat::MessageWindow window;
    ASSERT_TRUE(window.Create(u"SessionEndTest", u"", [&](const plat::WindowMessage& m) -> int64_t {
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(m.msg, m.wParam);
        handlerThread = std::this_thread::get_id();
        return 0;
    }));
    plat::SessionEndWatcher watcher;
    ASSERT_TRUE(watcher.StartPosting(window.Handle(), 3026));
    EXPECT_FALSE(watcher.Start([](int) {}));  // one watcher at a time
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(lock);
        return !got.empty();
    }));
    watcher.Stop();
    std::lock_guard<std::mutex> g(lock);
    // One message only: its number is the 3026 given to StartPosting, and wParam carries the
    // signal, 15 for SIGTERM.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{{3026u, 15u}}));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_TRUE(log.Contains("signal 15 received"));
}

TEST(SessionEndSignalsTest, ALoopCanPollForTheSignalsAndChildrenKeepTheDefaults) {
    ASSERT_TRUE(plat::InstallSessionEndSignals());
    ASSERT_GE(plat::SessionEndSignalFd(), 0);
    EXPECT_EQ(plat::TakeSessionEndSignal(), 0);
    // A program started now ends by SIGTERM as usual (nothing blocked or caught is passed on).
    plat::ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start({"sleep", "600"}));
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    pollfd p{plat::SessionEndSignalFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1);
    EXPECT_EQ(plat::TakeSessionEndSignal(), SIGHUP);
    // poll promises only that one signal has arrived, so the second is asked for repeatedly; 0
    // means none is waiting.
    EXPECT_TRUE(Eventually([] { return plat::TakeSessionEndSignal() == SIGINT; }));
    EXPECT_EQ(plat::TakeSessionEndSignal(), 0);
    ASSERT_EQ(kill(sleeper.Pid(), SIGTERM), 0);
    ASSERT_EQ(sleeper.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    unsigned int code = 0;
    ASSERT_TRUE(sleeper.GetExitCode(&code));
    // A death by signal is reported as 128 plus its number: 128 + 15 = 143.
    EXPECT_EQ(code, 128u + SIGTERM);
    plat::UninstallSessionEndSignals();
    struct sigaction now {};
    // With a null new action, sigaction only reads the current one.
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
