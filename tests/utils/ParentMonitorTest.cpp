/*
 * Checks the watch on a parent process with real processes: a helper that watches its parent must
 * end by itself when that parent is killed, while a pid that cannot be watched only leaves a log
 * line. The last test covers starting child processes through the same class: priority, return
 * value and error log.
 */
#include "utils/HParentProcessExitMonitorThread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/ProcHelper.h"
#include "support/TempDir.h"

TEST(ParentMonitorTest, AChildWhoseParentIsKilledEndsWithStatusZero) {
    TempDir dir;
    // Orphans come to this process, so it can read the grandchild's status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    PipedChild middle;
    // The first helper starts the second, so the watching process is a grandchild whose parent can
    // be killed while the test lives on.
    ASSERT_TRUE(middle.Start({kProcHelper, "middle", kProcHelper, "monitor", dir.Path()}));
    pid_t grandchild = 0;
    bool ready = false;
    // The pid and "ready" are accepted in either order. Both are needed before the kill: the pid
    // to wait for, "ready" to know that the grandchild is up.
    for (int i = 0; i < 2; ++i) {
        std::string line = middle.ReadLine();
        if (line == "ready")
            ready = true;
        else
            grandchild = static_cast<pid_t>(atoi(line.c_str()));
    }
    ASSERT_TRUE(ready);
    ASSERT_GT(grandchild, 0);
    ASSERT_TRUE(middle.proc.Terminate());
    ASSERT_EQ(middle.proc.Wait(5000), plat::WaitResult::kSignalled);

    int status = -1;
    pid_t r = 0;
    // waitpid gives 0 while the grandchild runs; its pid or -1 ends the polling. If it was not
    // reaped, the kill below keeps a failed test from leaving it behind.
    Eventually([&] { return (r = waitpid(grandchild, &status, WNOHANG)) != 0; });
    if (r != grandchild) kill(grandchild, SIGKILL);
    ASSERT_EQ(r, grandchild);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = ReadAll(dir / "system.log");
    EXPECT_NE(log.find("[Info] [src/utils/HParentProcessExitMonitorThread]"), std::string::npos) << log;
    EXPECT_NE(log.find("} Parent process is exiting, Will exit this process soon. " + kProcHelper + "\r\n"),
              std::string::npos)
        << log;
}

TEST(ParentMonitorTest, AParentThatCannotBeWatchedIsLoggedAndTheProgramRunsOn) {
    LogCapture capture;
    // Not this process's parent (a child of it), then no process at all.
    plat::ChildProcess stranger;
    ASSERT_TRUE(stranger.Start({"sleep", "30"}));
    HParentProcessExitMonitorThread::Run(stranger.Pid());
    stranger.Terminate();
    // A killed child keeps its pid as a zombie until it is reaped; the next Run needs a pid that
    // is gone.
    stranger.Wait(5000);
    HParentProcessExitMonitorThread::Run(stranger.Pid());  // reaped: gone
    std::string log = capture.Text();
    EXPECT_NE(log.find("} Failed to open parent process handle.Error code is 3\r\n"), std::string::npos) << log;
    // Searching on from one past the first match proves that both Run calls logged.
    size_t first = log.find("Failed to open parent process handle");
    EXPECT_NE(log.find("Failed to open parent process handle", first + 1), std::string::npos);
}

TEST(ParentMonitorTest, ChildProcessesStartAtIdlePriority) {
    LogCapture capture;
    plat::ChildProcess child;
    EXPECT_EQ(HParentProcessExitMonitorThread::CreateChildProcess(u"\"sleep\" 30", child, plat::SpawnOptions()), 0);
    // Read right after the start: the policy must be set by the time CreateChildProcess returns.
    EXPECT_EQ(sched_getscheduler(child.Pid()), SCHED_IDLE);
    child.Terminate();
    plat::ChildProcess missing;
    // The result is 0 for a started child and 1 for a failed start; the reason, here 2 (ENOENT),
    // goes to the log.
    EXPECT_EQ(HParentProcessExitMonitorThread::CreateChildProcess(u"\"/no/such/KeldoIndexProcessor\" UpdateIndex",
                                                                  missing, plat::SpawnOptions()),
              1);
    std::string log = capture.Text();
    EXPECT_NE(log.find("[Error] [src/utils/HParentProcessExitMonitorThread]"), std::string::npos) << log;
    EXPECT_NE(log.find("} Failed to create child process. cmd:\"/no/such/KeldoIndexProcessor\" UpdateIndex .Error "
                       "code is 2\r\n"),
              std::string::npos)
        << log;
}
