// The thread of a re-verification timer with its wake event, its started
// and restart flags under one lock, and the stop of the shell's end. A
// thread cannot be ended by force here: a stop that is not answered within
// 200 ms (the thread is in a check) sets the flag that aborts the check's
// transfer and then waits for the thread, between the two Warning lines.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ConnectTimer {
public:
    enum class Wake { kElapsed, kRestart, kStop };
    static constexpr int kStopWaitMs = 200;

    ConnectTimer() = default;
    ~ConnectTimer();
    ConnectTimer(const ConnectTimer&) = delete;
    ConnectTimer& operator=(const ConnectTimer&) = delete;

    // Under the lock: when not started yet, marks it started and runs body
    // on a new thread. A timer starts at most once.
    void Start(std::function<void()> body);
    // Under the lock: the restart flag, then the wake event.
    void Restart();
    // The wake event, then the wait (see above); returns once the thread
    // has ended.
    void Stop();
    // On the thread: waits ms for the wake event. kRestart when a restart
    // flag was set (and clears it), kStop for a stop or any other signal.
    Wake Wait(int64_t ms);
    // The check's transfer gives up once this turns true.
    const std::atomic<bool>* AbortFlag() const { return &m_abort; }
    bool IsStarted();

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bStarted = false;
    bool m_bRestart = false;
    bool m_bStop = false;
    bool m_bSignalled = false;  // the wake event (auto-reset)
    bool m_bEnded = false;
    std::atomic<bool> m_abort{false};
    std::thread m_thread;
};
