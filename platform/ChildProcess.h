// One started program: posix_spawn with an argument vector (never a shell),
// optionally at idle priority (SCHED_IDLE), with every descriptor above the
// three standard ones closed in the child. Waits with or without a time-out
// go through a pidfd, so a process id is never confused with a later one.
#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/PlatWait.h"

namespace plat {

struct SpawnOptions {
    // Runs the child with the idle scheduling class (it gets the processor
    // only when nothing else wants it).
    bool idlePriority = false;
    // Runs the child at nice 19 only: it still gets a share of a busy
    // processor, for children that must end within a time-out.
    bool lowPriority = false;
    // Working folder of the child; empty keeps the caller's.
    std::string workDir;
    // Standard descriptors of the child; -1 keeps the caller's.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // Starts the child in a session of its own (desktop programs that must
    // not receive the caller's terminal signals).
    bool newSession = false;
    // Starts the child as the leader of a new process group inside the
    // caller's session: its whole group can be ended without the caller.
    bool newGroup = false;
    // "NAME=value" entries that replace or add to the caller's environment.
    std::vector<std::string> environment;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is left running and reaped in the background.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    // argv[0] is the program: a path, or a name looked up in PATH. False
    // (errno set, nothing started) when the program cannot be run, or
    // while this object still holds a child that has not ended.
    bool Start(const std::vector<std::string>& argv, const SpawnOptions& options = SpawnOptions());

    bool IsStarted() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // kSignalled once the child has ended (it is reaped then), kTimeout, or
    // kFailed when nothing was started.
    WaitResult Wait(int timeoutMs = kInfinite);
    // kStillActive while the child runs. An exit status is 8 bits; a child
    // ended by a signal reads as 128 + the signal, except after Terminate,
    // which reads as the code given there.
    bool GetExitCode(unsigned int* code);
    bool IsRunning();
    // Ends the child at once (SIGKILL); no effect on a child that has ended.
    bool Terminate(unsigned int exitCode = 0);
    // Ends the child and every process of its group (SIGKILL): a child
    // started with newSession leads a group of its own, which its helpers
    // inherit; every other group of its session goes too, so helpers that
    // made groups of their own are reached. Reads as Terminate(exitCode).
    bool TerminateGroup(unsigned int exitCode = 0);
    // Forgets the child; a running one is reaped in the background.
    void Release();

private:
    bool Reap(bool block);
    void MoveFrom(ChildProcess& other);

    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_reaped = false;
    int m_status = 0;
    bool m_terminated = false;
    unsigned int m_terminateCode = 0;
    std::mutex m_mutex;
};

// Runs the program, collects its standard output and waits up to timeoutMs
// in all (ended after that; kInfinite waits without limit). False when it
// cannot start or does not end in time.
bool RunForOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* output, unsigned int* exitCode);

// A pidfd of the process (close-on-exec); -1 with errno set when it cannot
// be opened.
int OpenPidfd(pid_t pid);
// Sends the signal to the process of the pidfd (never to a later process
// that took its id); false with errno set on failure.
bool SignalPidfd(int pidfd, int sig);

// Waits for the process in a background thread so that it leaves no zombie.
void ReapInBackground(pid_t pid, int pidfd);

}  // namespace plat
