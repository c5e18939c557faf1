/*
 * The waiting thread moves the schedule on itself, so no timer thread is needed: Wait compares the
 * clock with the shared due time and sleeps until that or its own limit. Start and Cancel change
 * the shared state under the mutex, then notify, so sleepers wake and read it again.
 */
#include "platform/PeriodicTimer.h"

namespace plat {

void PeriodicTimer::Start(int periodMs) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_period = std::chrono::milliseconds(periodMs < 1 ? 1 : periodMs);
        m_due = Clock::now();
        m_started = true;
    }
    m_changed.notify_all();
}

WaitResult PeriodicTimer::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> g(m_mutex);
    const bool limited = timeoutMs >= 0;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    for (;;) {
        if (!m_started) return WaitResult::kFailed;
        const Clock::time_point now = Clock::now();
        if (now >= m_due) {
            // Ticks missed meanwhile are one signal, as an auto-reset timer's.
            const auto missed = (now - m_due) / m_period;
            // Keeps to the grid laid by Start. With a 10 ms period and 25 ms of delay, missed is 2
            // and the due time moves 30 ms, to 5 ms from now.
            m_due += m_period * (missed + 1);
            return WaitResult::kSignalled;
        }
        if (limited && now >= limit) return WaitResult::kTimeout;
        m_changed.wait_until(g, limited && limit < m_due ? limit : m_due);
    }
}

void PeriodicTimer::Cancel() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_started = false;
    }
    m_changed.notify_all();
}

bool PeriodicTimer::IsStarted() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_started;
}

}  // namespace plat
