// A counting semaphore inside one process: Release adds to the count (up
// to its maximum), a wait takes one from it, and waits while it is 0. It
// is what wakes a worker thread once for each piece of work given to it;
// a wait with a deadline lets the worker look at a stop flag in between.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/PlatWait.h"

namespace plat {

class Semaphore {
public:
    static constexpr int64_t kMaxCount = 2147483647;

    explicit Semaphore(int64_t initialCount = 0, int64_t maximumCount = kMaxCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count (at least 1); false, with the count unchanged, when that
    // would pass the maximum.
    bool Release(int64_t count = 1);
    // Takes one, waiting at most timeoutMs (kInfinite: no limit):
    // kSignalled when one was taken, kTimeout otherwise.
    WaitResult Wait(int timeoutMs = kInfinite);
    // The same up to a point on the monotonic clock.
    WaitResult WaitUntil(std::chrono::steady_clock::time_point deadline);
    int64_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    int64_t m_count;
    const int64_t m_max;
};

}  // namespace plat
