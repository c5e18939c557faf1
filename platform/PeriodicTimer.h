// A periodic, auto-reset timer on the monotonic clock: it is due at once
// when started, then every period. A wait returns at the next due tick and
// takes it; ticks that passed while nobody waited count as one (the next
// wait returns at once and the one after waits for the next period).
// Cancel wakes every waiter, for a thread that must stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/PlatWait.h"

namespace plat {

class PeriodicTimer {
public:
    PeriodicTimer() = default;
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // First due now, then every periodMs (at least 1).
    void Start(int periodMs);
    // Waits for the next tick, at most timeoutMs (kInfinite: no limit):
    // kSignalled when a tick was taken, kTimeout when none came in time,
    // kFailed when the timer is not started or was cancelled.
    WaitResult Wait(int timeoutMs = kInfinite);
    // Stops the timer; waiting and later waits answer kFailed.
    void Cancel();
    bool IsStarted() const;

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    Clock::duration m_period{};
    Clock::time_point m_due{};
};

}  // namespace plat
