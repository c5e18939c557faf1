// The one singleton template: one creation when first calls meet, and the
// releases at exit with and without a release-pending flag.
#include "utils/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
std::atomic<int> g_created{0};
std::atomic<int> g_destroyed{0};

// A service whose construction is slow enough for racing first calls to
// meet inside it.
class SlowService {
public:
    const std::string& Name() const { return m_strName; }

private:
    friend class Singleton<SlowService>;
    explicit SlowService(std::string name) : m_strName(std::move(name)) {
        ++g_created;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~SlowService() { ++g_destroyed; }
    std::string m_strName;
};

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Singleton<SlowService>::Destroy();
        g_created = 0;
        g_destroyed = 0;
    }
    void TearDown() override { Singleton<SlowService>::Destroy(); }
};
}  // namespace

TEST_F(SingletonTest, FirstCallsThatMeetCreateOneInstance) {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<SlowService*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (!go) std::this_thread::yield();
            seen[i] = Singleton<SlowService>::GetInstance("thread " + std::to_string(i));
        });
    while (ready < kThreads) std::this_thread::yield();
    go = true;
    for (auto& t : threads) t.join();

    EXPECT_EQ(g_created, 1);
    ASSERT_NE(seen[0], nullptr);
    for (SlowService* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(Singleton<SlowService>::Peek(), seen[0]);
    // Later arguments are ignored: the first call's object stays.
    EXPECT_EQ(Singleton<SlowService>::GetInstance("late")->Name(), seen[0]->Name());
    EXPECT_EQ(g_created, 1);
}

TEST_F(SingletonTest, DestroyFreesOnceAndTheNextCallCreatesAgain) {
    EXPECT_EQ(Singleton<SlowService>::Peek(), nullptr);
    Singleton<SlowService>::Destroy();  // nothing to free
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(Singleton<SlowService>::GetInstance("a")->Name(), "a");
    Singleton<SlowService>::Destroy();
    Singleton<SlowService>::Destroy();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(Singleton<SlowService>::Peek(), nullptr);
    EXPECT_EQ(Singleton<SlowService>::GetInstance("b")->Name(), "b");
    EXPECT_EQ(g_created, 2);
}

TEST_F(SingletonTest, ReleaseAtExitFreesOnlyWhileItsFlagAllows) {
    {  // without a flag: always, once
        Singleton<SlowService>::GetInstance("x");
        Singleton<SlowService>::ReleaseAtExit release;
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(Singleton<SlowService>::Peek(), nullptr);

    bool pending = false;  // an archive stored false: the instance stays
    {
        Singleton<SlowService>::GetInstance("y");
        Singleton<SlowService>::ReleaseAtExit release(&pending);
    }
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_NE(Singleton<SlowService>::Peek(), nullptr);

    pending = true;
    { Singleton<SlowService>::ReleaseAtExit release(&pending); }
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_FALSE(pending);  // cleared by the release

    pending = true;  // no instance: nothing freed, the flag stays
    { Singleton<SlowService>::ReleaseAtExit release(&pending); }
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_TRUE(pending);
}
