// Thread start, wait, end and sleep over std::thread.
//
// A thread cannot be killed from outside on Linux. TerminateThread
// therefore ends the thread for everyone who holds its handle (waits return,
// the exit code reads 0) and asks the thread to stop: its code sees the
// request through HThread::IsTerminateRequested() and returns at the next
// point where that is safe. The thread keeps its own state until then, so
// nothing it uses is freed under it and no lock stays held.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/PlatWait.h"

class HThread {
public:
    using ThreadRoutine = unsigned int (*)(void* param);
    struct State;
    // Null when the thread could not be created. Dropping the last copy
    // does not end or wait for the thread.
    using Handle = std::shared_ptr<State>;

    // Starts a thread with the default stack size at once.
    static Handle CreateThread(ThreadRoutine routine, void* param);
    static Handle CreateThread(std::function<unsigned int()> body);

    // Without a time limit. kFailed for a null handle.
    static plat::WaitResult WaitForThread(const Handle& handle);
    static plat::WaitResult WaitForThread(const Handle& handle, int timeoutMs);
    // plat::kStillActive while the thread runs; false for a null handle.
    static bool GetExitCode(const Handle& handle, unsigned int* code);
    // Ends the thread for its waiters with exit code 0 and asks it to stop
    // (see above). False for a null handle.
    static bool TerminateThread(const Handle& handle);
    // True in a thread whose handle was given to TerminateThread.
    static bool IsTerminateRequested();
    // True once the thread's own code has returned and its thread-local
    // objects are gone (not merely terminated).
    static bool HasReturned(const Handle& handle);
    // Drops the handles of the threads whose code has returned.
    static void DropReturned(std::vector<Handle>& handles);
    // Waits for all of them within timeoutMs in all; false when one still
    // runs then.
    static bool WaitForThreads(const std::vector<Handle>& handles, int timeoutMs);

    static void Sleep(int milliseconds);
};
