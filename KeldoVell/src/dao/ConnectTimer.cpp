/*
 * Runs one body on a thread and lets other threads end its wait early. Restart and Stop set flags
 * under m_lock and wake the condition variable; Wait, called by the body, turns them into its
 * answer. The thread's last act sets m_bEnded, which Stop waits for.
 */
#include "KeldoVell/src/dao/ConnectTimer.h"

#include <chrono>

#include "utils/core/Log.h"

namespace {
const char kTimerSource[] = "src/dao/ConnectTimer.cpp";
}  // namespace

ConnectTimer::~ConnectTimer() {
    Stop();
}

void ConnectTimer::Start(std::function<void()> body) {
    std::lock_guard<std::mutex> g(m_lock);
    // Stop does not reset m_bStarted, so a timer runs one body in its life.
    if (m_bStarted) return;
    m_bStarted = true;
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard<std::mutex> ended(m_lock);
        m_bEnded = true;
        m_cv.notify_all();
    });
}

bool ConnectTimer::IsStarted() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bStarted;
}

void ConnectTimer::Restart() {
    std::lock_guard<std::mutex> g(m_lock);
    m_bRestart = true;
    m_bSignalled = true;
    m_cv.notify_all();
}

void ConnectTimer::Stop() {
    std::unique_lock<std::mutex> g(m_lock);
    if (!m_thread.joinable()) return;
    m_bStop = true;
    m_bSignalled = true;
    m_cv.notify_all();
    const bool ended = m_cv.wait_for(g, std::chrono::milliseconds(kStopWaitMs), [&] { return m_bEnded; });
    // The thread needs m_lock to set m_bEnded, so joining with it held could hang.
    g.unlock();
    if (!ended) {
        Log::Write(Log::kWarning, kTimerSource, __LINE__,
                   "cannot Exit SetTimeout Thread,begin terminate 24h hour thread begin ");
        m_abort = true;
    }
    m_thread.join();
    if (!ended)
        Log::Write(Log::kWarning, kTimerSource, __LINE__,
                   "cannot Exit SetTimeout Thread,begin terminate 24h hour thread end");
}

ConnectTimer::Wake ConnectTimer::Wait(int64_t ms) {
    std::unique_lock<std::mutex> g(m_lock);
    // A signal set while the body was busy is still there, so the wait then ends at once.
    if (!m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_bSignalled; })) return Wake::kElapsed;
    m_bSignalled = false;
    // Stop is looked at first, so it wins over a pending Restart.
    if (m_bStop) return Wake::kStop;
    if (m_bRestart) {
        m_bRestart = false;
        return Wake::kRestart;
    }
    return Wake::kStop;
}
