// The comparison service from many threads at once (starts, queries, topic
// tasks, topic paths, compare states changing, the queue monitor), and the
// stop: with workers waiting for new navigation files, and with one inside
// the comparison library.
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "comparelibrary/CompareServiceFixture.h"
#include "support/ProcessMemory.h"

using namespace cmp_test;

namespace {

class CompareConcurrencyTest : public CompareServiceTest {};

TEST_F(CompareConcurrencyTest, StartsQueriesTopicTasksAndTheMonitorAtOnce) {
    const std::vector<Topic> first = FirstVersion();
    const std::vector<Topic> second = SecondVersion();
    std::vector<LibraryDTOPtr> libs;
    for (int v = 1; v <= 4; ++v) libs.push_back(Install("A", std::to_string(v), v % 2 ? &first : &second));
    List()->SetMonitorIntervalForTest(2);
    const char* const paths[] = {"", "1", "2", "2.1", "9", "null", "x"};

    std::atomic<bool> go{false};
    auto client = [&](unsigned seed) {
        std::mt19937 rng(seed);
        while (!go) std::this_thread::yield();
        std::vector<std::string> keys;
        for (int round = 0; round < 400; ++round) {
            const std::string a = std::to_string(1 + rng() % 4);
            const std::string b = std::to_string(1 + rng() % 4);
            switch (rng() % 4) {
                case 0: {
                    std::string key;
                    Start("A", a, "A", b, &key);
                    keys.push_back(key);
                    break;
                }
                case 1: {
                    if (keys.empty()) break;
                    CmpTaskPtr task;
                    if (Query(keys[rng() % keys.size()], &task) == "2001" && task)
                        Marks(task->m_pLeftTree);  // read while others work
                    break;
                }
                case 2: {
                    CmpTaskPtr task;
                    CmpLibraryService::CompareTopics(Wide("A"), Wide(a), Wide("A"), Wide(b), paths[rng() % 7],
                                                     paths[rng() % 7], task);
                    Marks(task->m_pLeftTree);
                    Marks(task->m_pRightTree);
                    List()->SetResult(task, "2002");
                    List()->RemoveConsumed();
                    break;
                }
                default:
                    CmpLibraryService::GetTopicPath(Wide("A"), Wide(a), Wide("A"), Wide(b), u"c.html");
            }
        }
    };
    // Compare states flip between to-be-built and ready, as the new
    // navigation tasks store them.
    auto navigation = [&] {
        while (!go) std::this_thread::yield();
        for (int round = 0; round < 300; ++round) {
            LibraryDTOPtr lib = libs[static_cast<size_t>(round) % libs.size()];
            lib->SetCompareState(round % 3 ? NaviMD5Task::kStateReady : NaviMD5Task::kStateToBuild);
            List()->OnCompareStateStored();
            std::this_thread::yield();
        }
        for (const LibraryDTOPtr& lib : libs) lib->SetCompareState(NaviMD5Task::kStateReady);
        List()->OnCompareStateStored();
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 6; ++t) threads.emplace_back(client, t + 1);
    threads.emplace_back(navigation);
    go = true;
    for (auto& t : threads) t.join();

    // Whatever the queue kept finishes now that every state is ready.
    std::string key;
    for (int a = 1; a <= 4; ++a) {
        for (int b = a + 1; b <= 4; ++b) {
            if (Start("A", std::to_string(a), "A", std::to_string(b), &key) != "2000") continue;
            EXPECT_TRUE(Eventually(
                [&] {
                    const std::string code = Query(key);
                    return code == "2001" || CmpTaskThreadList::CodeNumber(code) >= 3000;
                },
                30000))
                << a << " " << b;
        }
    }
    List()->WaitCompareThreads();
    EXPECT_EQ(List()->GetThreadCount(), 0u);
}

TEST_F(CompareConcurrencyTest, AStopWhileWorkersWaitReturnsAndLeavesNoThread) {
    const std::vector<Topic> topics = FirstVersion();
    // A sanitizer's runtime starts a thread of its own with the first thread
    // the process makes: it is there before the count is taken.
    std::thread([] {}).join();
    const int before = ThreadCount(getpid());
    Install("A", "0", &topics);
    std::vector<std::string> keys;
    std::vector<CmpTaskPtr> tasks;
    for (int v = 1; v <= 3; ++v) {
        Install("A", std::to_string(v), &topics, NaviMD5Task::kStateToBuild);
        std::string key;
        ASSERT_EQ(Start("A", "0", "A", std::to_string(v), &key), "2000");
        keys.push_back(key);
        tasks.push_back(List()->FindTask(Wide("A"), Wide("0"), Wide("A"), Wide(std::to_string(v))));
    }
    for (const std::string& key : keys) ASSERT_TRUE(QueryUntil(key, "2004"));
    EXPECT_EQ(List()->GetThreadCount(), 4u);  // three workers and the monitor
    // The stop alone ends them. Waited for before the join: the join's
    // warning stands for a worker still running 200 ms into it, which a
    // busy machine may make of one that merely has not run yet.
    CmpLibraryService::StopCompare();
    for (const CmpTaskPtr& task : tasks) EXPECT_TRUE(Eventually([&] { return List()->HasWorkerEnded(task); }));
    List()->WaitCompareThreads();
    EXPECT_EQ(List()->GetThreadCount(), 0u);
    EXPECT_EQ(ThreadCount(getpid()), before);
    EXPECT_FALSE(log.Contains("cannot Exit SetTimeout Thread"));
    // Nothing starts once the server stops.
    EXPECT_EQ(Start("A", "0", "A", "9"), "5001");
    EXPECT_EQ(List()->GetThreadCount(), 0u);
}

TEST_F(CompareConcurrencyTest, AStopWaitsForAWorkerInsideTheComparisonLibrary) {
    // A build of the library whose parse waits at a gate file.
    LayOutComparePlugin(root.Slash(), KELDO_GATED_PLUGIN_DIR);
    const std::vector<Topic> first = FirstVersion();
    const std::vector<Topic> second = SecondVersion();
    Install("A", "1", &first);
    Install("A", "2", &second);
    const std::string leftFile = root / "resources/A/1/resources/new_navi.xml";
    WriteAll(leftFile + ".gate", "");
    std::string key;
    ASSERT_EQ(Start("A", "1", "A", "2", &key), "2000");
    ASSERT_TRUE(Eventually([&] { return HFile::IsFileExist(leftFile + ".entered"); }, 30000));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        CmpLibraryService::StopCompare();
        List()->WaitCompareThreads();
        stopped = true;
    });
    EXPECT_TRUE(Eventually(
        [&] { return log.Contains("cannot Exit SetTimeout Thread,begin terminate 24h hour thread begin "); }, 30000));
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(log.Contains("cannot Exit SetTimeout Thread,begin terminate 24h hour thread end"));
    std::remove((leftFile + ".gate").c_str());
    stopper.join();
    EXPECT_TRUE(log.Contains("cannot Exit SetTimeout Thread,begin terminate 24h hour thread end"));
    EXPECT_EQ(List()->GetThreadCount(), 0u);
    // The call it was in returned; no further call began after the stop.
    EXPECT_EQ(Query(key), "2005");
}

}  // namespace
