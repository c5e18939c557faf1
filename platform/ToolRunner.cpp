#include "platform/ToolRunner.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/ProcessUtils.h"

namespace plat {
namespace {

std::mutex g_runningMutex;
std::set<pid_t>& RunningGroups() {
    static std::set<pid_t>* groups = new std::set<pid_t>;  // never destroyed: used up to _exit
    return *groups;
}

// Keeps a started tool's group on the list while it runs. The group is
// entered under the list's lock taken before the start (see RunTool).
class RunningGroup {
public:
    explicit RunningGroup(pid_t group) : m_group(group) { RunningGroups().insert(m_group); }
    ~RunningGroup() {
        std::lock_guard<std::mutex> g(g_runningMutex);
        RunningGroups().erase(m_group);
    }
    RunningGroup(const RunningGroup&) = delete;
    RunningGroup& operator=(const RunningGroup&) = delete;

private:
    pid_t m_group;
};

std::recursive_mutex& WorkerMutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex;  // never destroyed: held up to _exit
    return *mutex;
}
thread_local int t_workerHolds = 0;

// Lets go of the calling thread's holds for its lifetime and takes them
// again after, waiting while the end of the process holds the steps.
class WorkerStepsLetGo {
public:
    WorkerStepsLetGo() : m_holds(t_workerHolds) {
        t_workerHolds = 0;
        for (int i = 0; i < m_holds; ++i) WorkerMutex().unlock();
    }
    ~WorkerStepsLetGo() {
        for (int i = 0; i < m_holds; ++i) WorkerMutex().lock();
        t_workerHolds = m_holds;
    }
    WorkerStepsLetGo(const WorkerStepsLetGo&) = delete;
    WorkerStepsLetGo& operator=(const WorkerStepsLetGo&) = delete;

private:
    int m_holds;
};

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

int ToolTimeoutMs(int defaultMs) {
    const char* text = getenv("KELDO_TOOL_TIMEOUT_MS");
    if (!text || !*text) return defaultMs;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value > 0 && value <= INT_MAX ? static_cast<int>(value) : defaultMs;
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir, const std::string& stdoutPath,
                int timeoutMs) {
    ToolRun run;
    if (argv.empty() || (run.program = FindProgramOnPath(argv[0])).empty()) {
        run.outcome = ToolRun::kNotFound;
        return run;
    }
    Fd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    Fd out(stdoutPath.empty() ? -1 : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (devNull.Get() < 0 || (!stdoutPath.empty() && out.Get() < 0)) {
        run.error = errno;
        return run;
    }
    SpawnOptions options;
    // Nice 19 rather than the idle class: a tool under a time-out must still
    // progress on a busy machine.
    options.lowPriority = true;
    options.newGroup = true;
    options.workDir = workDir;
    options.stdinFd = devNull.Get();
    options.stdoutFd = out.Get() >= 0 ? out.Get() : devNull.Get();
    options.stderrFd = devNull.Get();
    if (!workDir.empty()) options.environment = {"TMPDIR=" + workDir};
    std::vector<std::string> args = argv;
    args[0] = run.program;
    ChildProcess child;
    // No tool starts once the end of the process holds the steps.
    WorkerStep step;
    // Started and listed under one hold of the lock: an end of the process
    // that comes meanwhile (EndRunningTools) waits and then finds the group,
    // rather than missing a tool that already runs.
    std::unique_lock<std::mutex> starting(g_runningMutex);
    if (!child.Start(args, options)) {
        run.error = errno;
        return run;
    }
    RunningGroup listed(child.Pid());
    starting.unlock();
    WaitResult waited;
    {
        // The end of the process may come while the tool runs.
        WorkerStepsLetGo running;
        waited = child.Wait(timeoutMs);
    }
    if (waited != WaitResult::kSignalled) {
        child.TerminateGroup(128 + SIGKILL);
        child.Wait();
        run.outcome = ToolRun::kTimedOut;
        return run;
    }
    child.GetExitCode(&run.exitCode);
    // Helpers the tool left behind in its group end with it.
    kill(-child.Pid(), SIGKILL);
    run.outcome = ToolRun::kExited;
    return run;
}

std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", c);
            url += buf;
        }
    }
    return url;
}

std::vector<std::string> OfficeConvertArgv(const std::string& profileFolder, const std::string& format,
                                           const std::string& outDir, const std::string& source,
                                           const std::string& inFilter) {
    std::vector<std::string> argv{"soffice",       "--headless",
                                  "--norestore",   "--nologo",
                                  "--nolockcheck", "-env:UserInstallation=" + FileUrl(profileFolder)};
    if (!inFilter.empty()) argv.push_back("--infilter=" + inFilter);
    argv.insert(argv.end(), {"--convert-to", format, "--outdir", outDir, source});
    return argv;
}

void EndRunningTools() {
    std::lock_guard<std::mutex> g(g_runningMutex);
    for (pid_t group : RunningGroups()) kill(-group, SIGKILL);
}

WorkerStep::WorkerStep() {
    WorkerMutex().lock();
    ++t_workerHolds;
}

WorkerStep::~WorkerStep() {
    --t_workerHolds;
    WorkerMutex().unlock();
}

void HoldWorkerForEnd() {
    WorkerMutex().lock();
}

}  // namespace plat
