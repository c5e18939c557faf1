#include "utils/task/HThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct HThread::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;     // as its waiters see it
    bool returned = false;  // the thread's own code is done, its thread-locals gone
    unsigned int exitCode = plat::kStillActive;
    std::atomic<bool> terminateRequested{false};
};

namespace {
thread_local HThread::State* t_current = nullptr;

void Finish(HThread::State& s, unsigned int code) {
    std::lock_guard<std::mutex> g(s.mutex);
    if (!s.ended) {
        s.ended = true;
        s.exitCode = code;
    }
    s.returned = true;
    s.cv.notify_all();
}

// Marks the thread's end once its other thread-local objects are gone too
// (made first, it goes last), as a thread's handle is signalled only at
// the thread's whole end: a waiter that lets the process end next never
// meets a thread still closing, say, its display connection.
struct EndMark {
    std::shared_ptr<HThread::State> state;
    unsigned int code = plat::kStillActive;
    ~EndMark() {
        if (state) Finish(*state, code);
    }
};
thread_local EndMark t_end;
}  // namespace

HThread::Handle HThread::CreateThread(ThreadRoutine routine, void* param) {
    if (!routine) return Handle();
    return CreateThread([routine, param] { return routine(param); });
}

HThread::Handle HThread::CreateThread(std::function<unsigned int()> body) {
    if (!body) return Handle();
    // Out of threads or out of memory (the state, the thread's own copy of
    // the body): no thread, as the null handle says, instead of a throw
    // into a caller that holds sockets or locks.
    try {
        auto state = std::make_shared<State>();
        // The thread holds its own reference: its state outlives every handle.
        std::thread([state, body = std::move(body)] {
            t_end.state = state;
            t_current = state.get();
            t_end.code = body();
            t_current = nullptr;
        }).detach();
        return state;
    } catch (const std::system_error& e) {
        errno = e.code().value();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    return Handle();
}

plat::WaitResult HThread::WaitForThread(const Handle& handle) {
    return WaitForThread(handle, plat::kInfinite);
}

plat::WaitResult HThread::WaitForThread(const Handle& handle, int timeoutMs) {
    if (!handle) return plat::WaitResult::kFailed;
    std::unique_lock<std::mutex> lock(handle->mutex);
    if (timeoutMs < 0) {
        handle->cv.wait(lock, [&] { return handle->ended; });
        return plat::WaitResult::kSignalled;
    }
    bool ended = handle->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handle->ended; });
    return ended ? plat::WaitResult::kSignalled : plat::WaitResult::kTimeout;
}

bool HThread::GetExitCode(const Handle& handle, unsigned int* code) {
    if (!handle) return false;
    std::lock_guard<std::mutex> g(handle->mutex);
    *code = handle->ended ? handle->exitCode : plat::kStillActive;
    return true;
}

bool HThread::TerminateThread(const Handle& handle) {
    if (!handle) return false;
    handle->terminateRequested = true;
    std::lock_guard<std::mutex> g(handle->mutex);
    if (!handle->ended) {
        handle->ended = true;
        handle->exitCode = 0;
        handle->cv.notify_all();
    }
    return true;
}

bool HThread::IsTerminateRequested() {
    return t_current && t_current->terminateRequested;
}

bool HThread::HasReturned(const Handle& handle) {
    if (!handle) return true;
    std::lock_guard<std::mutex> g(handle->mutex);
    return handle->returned;
}

void HThread::DropReturned(std::vector<Handle>& handles) {
    handles.erase(std::remove_if(handles.begin(), handles.end(), [](const Handle& h) { return HasReturned(h); }),
                  handles.end());
}

bool HThread::WaitForThreads(const std::vector<Handle>& handles, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const Handle& handle : handles) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (WaitForThread(handle, std::max<int>(0, static_cast<int>(left.count()))) != plat::WaitResult::kSignalled)
            return false;
    }
    return true;
}

void HThread::Sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
