// Work spread over the helper threads: every call made once, callers of
// many threads at once, an exception thrown back with the rest not made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "utils/task/ParallelFor.h"

TEST(ParallelFor, EveryCallOnceFromManyCallersAtOnce) {
    // Sixteen callers, each of jobs of 0 to 40 calls, at once.
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 16; ++c) {
        callers.emplace_back([c, &wrong] {
            for (size_t count = 0; count <= 40; count += static_cast<size_t>(1 + c % 3)) {
                std::vector<std::atomic<int>> made(count);
                ParallelFor(count, [&](size_t i) { made[i].fetch_add(1); });
                for (size_t i = 0; i < count; ++i)
                    if (made[i].load() != 1) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ParallelFor, TheFirstExceptionIsThrownOnceAllHaveEnded) {
    std::atomic<int> made{0};
    std::atomic<int> running{0};
    std::atomic<bool> threw{false};
    try {
        ParallelFor(200, [&](size_t i) {
            made.fetch_add(1);
            running.fetch_add(1);
            if (i == 3) {
                running.fetch_sub(1);
                threw = true;
                throw std::runtime_error("call 3");
            }
            // The calls after it end only once it has thrown (a bounded
            // wait): the exception comes back after them.
            if (i > 3)
                for (int k = 0; k < 10000 && !threw.load(); ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            running.fetch_sub(1);
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "call 3");
        // No call still runs once the exception is here.
        EXPECT_EQ(running.load(), 0);
    }
    EXPECT_GE(made.load(), 4);
    // One call and none: on the caller's thread alone.
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran;
    ParallelFor(1, [&](size_t) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, caller);
    ParallelFor(0, [&](size_t) { FAIL(); });
}
