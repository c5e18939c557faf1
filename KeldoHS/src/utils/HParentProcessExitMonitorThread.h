// Makes a started program end when the program that started it ends: a
// thread watches the parent through a pidfd and, when the parent is gone,
// logs the program path and ends the whole process at once with status 0,
// without any clean-up. The same source starts child programs at idle
// priority.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "utils/core/StdString.h"

class HParentProcessExitMonitorThread {
public:
    // Opens the parent now and starts the monitor thread (never joined).
    // Failures are logged; the program then runs on unwatched.
    static void Init();
    // The monitor on the calling thread: returns only when it cannot watch
    // the given parent.
    static void Run(pid_t parent);
    // What the monitor runs just before it ends the process, once the
    // worker's step under way is done (plat::WorkerStep) and the outside
    // tools still running are ended: removal of a worker's temporary files.
    // One function; null for none.
    static void SetExitCleanup(void (*cleanup)());

    // Starts the command line (split by the Windows rules, no shell) at idle
    // priority; the caller owns the child. 0 when it runs, 1 on failure.
    static int CreateChildProcess(const StdString& commandLine, plat::ChildProcess& process,
                                  const plat::SpawnOptions& options);
    static int CreateChildProcess(const std::vector<std::string>& argv, plat::ChildProcess& process,
                                  const plat::SpawnOptions& options);

private:
    // A pidfd of the parent, or -1 (logged) when it cannot be watched.
    static int OpenParent(pid_t parent);
    static void WaitForParent(int pidfd);
};
