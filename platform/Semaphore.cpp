/*
 * A mutex guards the count, which stays between 0 and the maximum; Release raises it and wakes
 * waiters, and each successful wait lowers it by one.
 */
#include "platform/Semaphore.h"

namespace plat {

Semaphore::Semaphore(int64_t initialCount, int64_t maximumCount)
    : m_count(initialCount < 0 ? 0 : initialCount), m_max(maximumCount < 1 ? 1 : maximumCount) {
    // An initial 5 with maximum 3 starts at 3.
    if (m_count > m_max) m_count = m_max;
}

bool Semaphore::Release(int64_t count) {
    if (count < 1) return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Subtracting avoids the overflow that adding could cause: at 8 of 10, Release(3) fails as
        // 3 > 2.
        if (count > m_max - m_count) return false;
        m_count += count;
    }
    if (count == 1)
        m_available.notify_one();
    else
        m_available.notify_all();
    return true;
}

WaitResult Semaphore::Wait(int timeoutMs) {
    if (timeoutMs < 0) {
        std::unique_lock<std::mutex> g(m_mutex);
        m_available.wait(g, [this] { return m_count > 0; });
        --m_count;
        return WaitResult::kSignalled;
    }
    return WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

WaitResult Semaphore::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> g(m_mutex);
    // The count is checked before the deadline matters, so a timeout of 0 polls.
    if (!m_available.wait_until(g, deadline, [this] { return m_count > 0; })) return WaitResult::kTimeout;
    --m_count;
    return WaitResult::kSignalled;
}

int64_t Semaphore::Count() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_count;
}

}  // namespace plat
