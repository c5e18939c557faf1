#include "utils/HParentProcessExitMonitorThread.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/ProcessUtils.h"
#include "platform/ToolRunner.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/HThread.h"

namespace {
const char* const kHParentProcessExitMonitorThreadSource = "src/utils/HParentProcessExitMonitorThread";

std::atomic<void (*)()> g_exitCleanup{nullptr};

std::string JoinArgs(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) {
        if (!s.empty()) s += ' ';
        s += a;
    }
    return s;
}

// Children of the system's programs run at idle priority.
bool StartIdle(const std::vector<std::string>& argv, plat::ChildProcess& process, const plat::SpawnOptions& options) {
    plat::SpawnOptions idle = options;
    idle.idlePriority = true;
    return process.Start(argv, idle);
}
}  // namespace

void HParentProcessExitMonitorThread::Init() {
    // The parent is opened before Init returns: from then on it is watched.
    int pidfd = OpenParent(getppid());
    if (pidfd < 0) return;
    HThread::Handle thread = HThread::CreateThread([pidfd] {
        WaitForParent(pidfd);
        return 0u;
    });
    if (!thread) {
        Log::Write(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__,
                   "Failed to create parent process exit monitor thread. Error code is %d", errno);
        close(pidfd);
    }
}

void HParentProcessExitMonitorThread::SetExitCleanup(void (*cleanup)()) {
    g_exitCleanup.store(cleanup);
}

void HParentProcessExitMonitorThread::Run(pid_t parent) {
    int pidfd = OpenParent(parent);
    if (pidfd >= 0) WaitForParent(pidfd);
}

int HParentProcessExitMonitorThread::OpenParent(pid_t parent) {
    int pidfd = plat::OpenPidfd(parent);
    if (pidfd < 0) {
        Log::Write(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__, "Failed to open parent process handle.Error code is %d", errno);
        return -1;
    }
    // A parent that ended before the pidfd was opened has handed this process
    // to another; its id may already name a stranger.
    if (getppid() != parent) {
        close(pidfd);
        Log::Write(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__, "Failed to open parent process handle.Error code is %d", ESRCH);
        return -1;
    }
    return pidfd;
}

void HParentProcessExitMonitorThread::WaitForParent(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, -1)) < 0 && errno == EINTR) {
    }
    if (r < 0 || !(p.revents & POLLIN)) {
        Log::Write(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__, "Failed to wait parent process exit.Error code is %d",
                   r < 0 ? errno : EIO);
        close(pidfd);
        return;
    }
    std::string path = plat::GetProgramPath();
    if (!path.empty()) {
        Log::Write(Log::kInfo, kHParentProcessExitMonitorThreadSource, __LINE__, "Parent process is exiting, Will exit this process soon. %s",
                   path.c_str());
    }
    // The run's own steps on its files end first, so that the clean-up
    // below neither races them nor is followed by them.
    plat::HoldWorkerForEnd();
    // Outside tools run in groups of their own, which the end of this
    // process would not reach.
    plat::EndRunningTools();
    if (void (*cleanup)() = g_exitCleanup.load()) cleanup();
    // No clean-up: files, sockets and threads are left to the system.
    _exit(0);
}

int HParentProcessExitMonitorThread::CreateChildProcess(const StdString& commandLine, plat::ChildProcess& process,
                                                        const plat::SpawnOptions& options) {
    if (!StartIdle(plat::SplitCommandLineToArgv(commandLine), process, options)) {
        int err = errno;
        Log::WriteW(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__, u"Failed to create child process. cmd:%s .Error code is %d",
                    commandLine.CStr(), err);
        return 1;
    }
    return 0;
}

int HParentProcessExitMonitorThread::CreateChildProcess(const std::vector<std::string>& argv,
                                                        plat::ChildProcess& process,
                                                        const plat::SpawnOptions& options) {
    if (!StartIdle(argv, process, options)) {
        int err = errno;
        Log::Write(Log::kError, kHParentProcessExitMonitorThreadSource, __LINE__, "Failed to create child process. cmd:%s .Error code is %d",
                   JoinArgs(argv).c_str(), err);
        return 1;
    }
    return 0;
}
