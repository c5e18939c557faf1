// Counts the current users of a shared structure without a lock: the
// counter goes up by one for the guard's lifetime. Only atomic operations
// touch it.
#pragma once

#include <atomic>
#include <cstdint>

class ScopedCounter {
public:
    explicit ScopedCounter(std::atomic<int32_t>* counter);
    ~ScopedCounter();
    ScopedCounter(const ScopedCounter&) = delete;
    ScopedCounter& operator=(const ScopedCounter&) = delete;

    // The counter's value right after this guard's own change.
    int32_t GetValue() const { return m_value; }

private:
    std::atomic<int32_t>* m_counter;
    int32_t m_value;
};
