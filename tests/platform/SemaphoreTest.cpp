/*
 * Checks a counting semaphore and a periodic timer, whose waits report through one result type:
 * signalled, timed out or failed. The semaphore tests go from one thread with short timeouts to
 * four threads waiting without one. Each started timer first gives up its tick that is due at
 * once, and only then do the tests look at a long, short, slept-through or cancelled period.
 */
#include "platform/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/PeriodicTimer.h"
#include "support/Eventually.h"

namespace semaphore_test {

TEST(SemaphoreTest, ReleasesCountUpToTheMaximumAndEachWaitTakesOne) {
    plat::Semaphore s(0, 3);
    EXPECT_EQ(s.Wait(0), plat::WaitResult::kTimeout);
    EXPECT_TRUE(s.Release(2));
    EXPECT_FALSE(s.Release(2));  // past the maximum: nothing added
    EXPECT_EQ(s.Count(), 2);
    EXPECT_TRUE(s.Release());
    EXPECT_FALSE(s.Release());
    // Adding zero to 3 would not pass the maximum, yet it is refused too.
    EXPECT_FALSE(s.Release(0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Wait(0), plat::WaitResult::kSignalled) << i;
    EXPECT_EQ(s.Wait(10), plat::WaitResult::kTimeout);
    EXPECT_EQ(s.WaitUntil(std::chrono::steady_clock::now()), plat::WaitResult::kTimeout);
}

TEST(SemaphoreTest, EveryReleaseWakesOneWaiterOfAnotherThread) {
    plat::Semaphore s;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (s.Wait() == plat::WaitResult::kSignalled) ++taken;
        });
    s.Release(3);
    EXPECT_TRUE(Eventually([&] { return taken == 3; }));
    EXPECT_EQ(s.Count(), 0);
    // The fourth waiter is still blocked here; without this release the joins below would never
    // return.
    s.Release();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(taken, 4);
}

TEST(PeriodicTimerTest, FirstDueAtOnceThenAPeriodLater) {
    plat::PeriodicTimer timer;
    EXPECT_EQ(timer.Wait(0), plat::WaitResult::kFailed);  // not started
    timer.Start(60 * 60 * 1000);
    EXPECT_EQ(timer.Wait(0), plat::WaitResult::kSignalled);  // due at once
    EXPECT_EQ(timer.Wait(50), plat::WaitResult::kTimeout);   // taken: the next is a period away

    plat::PeriodicTimer fast;
    fast.Start(100);
    ASSERT_EQ(fast.Wait(0), plat::WaitResult::kSignalled);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(fast.Wait(), plat::WaitResult::kSignalled);
    // Half the period is asked for, since part of the 100 ms may be gone before the clock is read.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
}

TEST(PeriodicTimerTest, TicksThatPassedUnwaitedCountAsOne) {
    using namespace std::chrono;
    constexpr int kPeriodMs = 50;
    plat::PeriodicTimer timer;
    timer.Start(kPeriodMs);
    ASSERT_EQ(timer.Wait(0), plat::WaitResult::kSignalled);
    // Ten periods pass while nobody waits.
    std::this_thread::sleep_for(milliseconds(10 * kPeriodMs));
    const auto burst = steady_clock::now();
    int ticks = 0;
    while (ticks < 10 && timer.Wait(0) == plat::WaitResult::kSignalled) ++ticks;
    // One for the periods missed, and one more only for each period the
    // burst itself took.
    const auto took = duration_cast<milliseconds>(steady_clock::now() - burst).count();
    EXPECT_GE(ticks, 1);
    // If the burst took 120 ms, 120 / 50 gives 2, so up to 1 + 2 + 1 = 4 ticks pass; the last 1
    // covers a period begun before the burst.
    EXPECT_LE(ticks, 1 + static_cast<int>(took / kPeriodMs) + 1);
}

TEST(PeriodicTimerTest, CancelEndsAWaitOfAnotherThread) {
    plat::PeriodicTimer timer;
    timer.Start(60 * 60 * 1000);
    ASSERT_EQ(timer.Wait(0), plat::WaitResult::kSignalled);
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        EXPECT_EQ(timer.Wait(), plat::WaitResult::kFailed);
        ended = true;
    });
    // The waiter may not have reached its wait yet; a wait begun after the cancel must fail as
    // well.
    timer.Cancel();
    waiter.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(timer.IsStarted());
}

}  // namespace semaphore_test
