/*
 * Tests a re-entrant lock, a scoped counter, a thread wrapper and a task list that runs Runnable
 * objects one after another on a worker thread. Tasks write their run, end and delete into a
 * shared Journal, so comparing its entries checks order and ownership together. A Gate holds a
 * task in the middle of Run until the test opens it, which lets the state during a run be
 * examined. A list needs CreateEvents before Start, and the tests call it again before a restart
 * after Stop.
 */
#include "utils/task/TaskListDao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "utils/core/HLock.h"
#include "utils/task/HThread.h"
#include "utils/task/ScopedCounter.h"

namespace {

// A one-way door between threads: once opened it stays open, so Wait returns at once if Open came
// first.
class Gate {
public:
    void Open() {
        // Setting open under the mutex keeps a waiter from testing it, missing the change and then
        // sleeping through the notification.
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return open; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};

// Shared record of what the tasks did. It must outlive every Task that refers to it, since even
// their destructors write to it.
struct Journal {
    std::mutex m;
    std::vector<std::string> events;
    std::atomic<int> running{0};
    // Highest number of tasks inside Run at the same time; 1 shows that none overlapped.
    std::atomic<int> maxRunning{0};
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> g(m);
        events.push_back(e);
    }
    // Returns a copy, so the caller can read it while workers go on adding.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(m);
        return events;
    }
};

class Task : public Runnable {
public:
    Task(Journal& j, std::string name, bool autoDelete, Gate* gate = nullptr)
        : m_j(j), m_name(std::move(name)), m_gate(gate) {
        SetAutoDelete(autoDelete);
    }
    ~Task() override { m_j.Add("delete " + m_name); }
    void Run() override {
        int now = ++m_j.running;
        int seen = m_j.maxRunning;
        // Raises maxRunning to now unless it is that high already. A failed compare_exchange_weak
        // loads the current value into seen, so the loop needs no reload: with now 2 and seen 1,
        // another thread's 2 ends it.
        while (now > seen && !m_j.maxRunning.compare_exchange_weak(seen, now)) {
        }
        m_j.Add("run " + m_name);
        if (m_gate) m_gate->Wait();
        m_j.Add("end " + m_name);
        --m_j.running;
    }

private:
    Journal& m_j;
    std::string m_name;
    // Not owned; null lets Run go straight through.
    Gate* m_gate;
};

class TaskListDaoTest : public ::testing::Test {
protected:
    std::vector<std::string> Log() { return m_log.Lines(); }
    LogCapture m_log;
};

}  // namespace

TEST(HLockTest, AutoLockOnNullDoesNothingAndLockReenters) {
    { HAutoLock none(static_cast<HLock*>(nullptr)); }
    HLock lock;
    {
        HAutoLock a(&lock);
        HAutoLock b(lock);  // the owner re-enters
        // Tried from another thread, because the owner would simply get the lock again.
        std::thread other([&] { EXPECT_FALSE(lock.TryLock()); });
        other.join();
    }
    // Both guards have gone, so the lock must be free again after being taken twice. The thread
    // that takes it also releases it.
    std::thread other([&] {
        EXPECT_TRUE(lock.TryLock());
        lock.Unlock();
    });
    other.join();
}

TEST(ScopedCounterTest, CountsUsersAndReturnsToZero) {
    std::atomic<int32_t> counter{0};
    {
        ScopedCounter a(&counter);
        ScopedCounter b(&counter);
        // Each counter keeps the value it reached when it was made, so a still says 1 after b has
        // raised the total to 2.
        EXPECT_EQ(a.GetValue(), 1);
        EXPECT_EQ(b.GetValue(), 2);
    }
    EXPECT_EQ(counter.load(), 0);
}

TEST(HThreadTest, WaitExitCodeAndTimeout) {
    Gate gate;
    HThread::Handle h = HThread::CreateThread([&] {
        gate.Wait();
        return 7u;
    });
    ASSERT_TRUE(h);
    unsigned int code = 0;
    // The call succeeds on a running thread too, so success alone does not mean that the thread
    // has ended.
    ASSERT_TRUE(HThread::GetExitCode(h, &code));
    EXPECT_EQ(code, plat::kStillActive);
    EXPECT_EQ(HThread::WaitForThread(h, 10), plat::WaitResult::kTimeout);
    gate.Open();
    EXPECT_EQ(HThread::WaitForThread(h), plat::WaitResult::kSignalled);
    ASSERT_TRUE(HThread::GetExitCode(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(HThread::WaitForThread(HThread::Handle(), 10), plat::WaitResult::kFailed);
    EXPECT_FALSE(HThread::GetExitCode(HThread::Handle(), &code));
}

namespace {
unsigned int Routine(void* param) {
    static_cast<std::atomic<int>*>(param)->store(42);
    return 3;
}
}  // namespace

TEST(HThreadTest, RoutineAndParameter) {
    std::atomic<int> seen{0};
    HThread::Handle h = HThread::CreateThread(&Routine, &seen);
    ASSERT_EQ(HThread::WaitForThread(h), plat::WaitResult::kSignalled);
    unsigned int code = 0;
    HThread::GetExitCode(h, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(seen.load(), 42);
}

TEST(HThreadTest, TerminateEndsTheHandleAndAsksTheThreadToStop) {
    std::atomic<bool> sawRequest{false};
    HThread::Handle h = HThread::CreateThread([&] {
        while (!HThread::IsTerminateRequested()) HThread::Sleep(1);
        sawRequest = true;
        return 9u;
    });
    // The handle counts as ended with code 0 although the thread may still be running until it
    // notices the request. The 9 it returns later is therefore not what GetExitCode gives.
    ASSERT_TRUE(HThread::TerminateThread(h));
    EXPECT_EQ(HThread::WaitForThread(h), plat::WaitResult::kSignalled);
    unsigned int code = 1;
    HThread::GetExitCode(h, &code);
    EXPECT_EQ(code, 0u);  // as ended from outside
    // Waits for the real end: sawRequest lives in this function and is written by the thread, so
    // returning earlier could leave the thread writing to a dead variable.
    EXPECT_TRUE(Eventually([&] { return HThread::HasReturned(h); }));
    EXPECT_TRUE(sawRequest);
    EXPECT_FALSE(HThread::IsTerminateRequested());
}

namespace {
// The handle of the thread below and what its thread-local object saw of
// it while it went.
HThread::Handle g_probedThread;
std::atomic<int> g_seenAtItsEnd{0};  // 1 still running, 2 already ended

// The destructor runs as its thread goes; made keeps a thread that never set it from writing a
// result.
struct ThreadLocalProbe {
    bool made = false;
    ~ThreadLocalProbe() {
        if (made) g_seenAtItsEnd = HThread::HasReturned(g_probedThread) ? 2 : 1;
    }
};
thread_local ThreadLocalProbe t_probe;
}  // namespace

TEST(HThreadTest, EndsOnlyAfterItsThreadLocalObjects) {
    // A window thread closes its display connection in such an object: a
    // waiter that lets the process end next must not meet it still going.
    Gate handleKept;
    g_probedThread = HThread::CreateThread([&] {
        // The probe's destructor reads g_probedThread, so the thread must not end before the
        // handle has been stored there.
        handleKept.Wait();
        t_probe.made = true;
        return 7u;
    });
    ASSERT_TRUE(g_probedThread);
    handleKept.Open();
    ASSERT_EQ(HThread::WaitForThread(g_probedThread), plat::WaitResult::kSignalled);
    EXPECT_TRUE(HThread::HasReturned(g_probedThread));
    // 2 would mean that the end was announced before the destructor ran, and 0 that the destructor
    // had not reported when the wait was over.
    EXPECT_EQ(g_seenAtItsEnd.load(), 1);
    unsigned int code = 0;
    ASSERT_TRUE(HThread::GetExitCode(g_probedThread, &code));
    EXPECT_EQ(code, 7u);
    g_probedThread.reset();
}

TEST_F(TaskListDaoTest, RunsQueuedTasksInOrderOnOneWorker) {
    Journal j;
    TaskListDao dao;
    dao.SetThreadName("order");
    ASSERT_TRUE(dao.CreateEvents());
    // Lives on the stack, so it is made without auto delete; the list must not delete it.
    Task keep(j, "kept", false);
    dao.AddTask(new Task(j, "a", true));
    dao.AddTask(&keep);
    dao.AddTask(new Task(j, "c", true));
    ASSERT_TRUE(dao.Start());
    ASSERT_TRUE(dao.Start());  // already running: no second worker
    // Eight entries are three for each of the two auto-delete tasks and two for kept.
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 8; }));
    std::vector<std::string> want{"run a", "end a", "delete a", "run kept", "end kept", "run c", "end c", "delete c"};
    EXPECT_EQ(j.Get(), want);
    EXPECT_EQ(j.maxRunning.load(), 1);
    EXPECT_EQ(dao.GetFrontTask(), nullptr);
    EXPECT_EQ(dao.GetTaskCount(), 0);
    EXPECT_TRUE(dao.Stop());
    EXPECT_TRUE(Log().empty());  // an idle worker stops at once, silently
}

TEST_F(TaskListDaoTest, RemoveAndClearDeleteOnlyAutoDeleteTasks) {
    Journal j;
    TaskListDao dao;
    Task keep(j, "kept", false);
    Runnable* owned = new Task(j, "owned", true);
    dao.AddTask(&keep);
    dao.AddTask(owned);
    dao.AddTask(new Task(j, "queued", true));
    EXPECT_EQ(dao.GetFrontTask(), &keep);
    EXPECT_EQ(dao.GetTaskCount(), 3);
    // Removing deletes the task, so the second call has only an address to compare and must not
    // look into the object.
    EXPECT_TRUE(dao.RemoveTask(owned));
    EXPECT_FALSE(dao.RemoveTask(owned));
    EXPECT_EQ(dao.GetTaskCount(), 2);
    dao.ClearTasks();
    EXPECT_EQ(dao.GetFrontTask(), nullptr);
    EXPECT_EQ(dao.GetTaskCount(), 0);
    // kept has left the list as well but shows no entry: it is destroyed when the test returns,
    // after this comparison.
    std::vector<std::string> want{"delete owned", "delete queued"};
    EXPECT_EQ(j.Get(), want);
}

TEST_F(TaskListDaoTest, StartWithoutEventsFailsAndRestartsAfterStop) {
    Journal j;
    TaskListDao dao;
    EXPECT_FALSE(dao.Start());
    ASSERT_TRUE(dao.CreateEvents());
    ASSERT_TRUE(dao.Start());
    dao.AddTask(new Task(j, "first", true));
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 3; }));
    dao.Stop();
    ASSERT_TRUE(dao.CreateEvents());
    ASSERT_TRUE(dao.Start());
    dao.AddTask(new Task(j, "second", true));
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 6; }));
    EXPECT_EQ(j.Get()[3], "run second");
    dao.Stop();
}

TEST_F(TaskListDaoTest, SlowTaskIsGivenUpWithWarningsAndNeverOverlapsTheNext) {
    Journal j;
    Gate gate;
    TaskListDao dao;
    dao.SetThreadName("slow list");
    ASSERT_TRUE(dao.CreateEvents());
    ASSERT_TRUE(dao.Start());
    dao.AddTask(new Task(j, "slow", true, &gate));
    // Makes sure that slow is inside Run; otherwise Stop might drop it from the queue before it
    // started.
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 1; }));
    dao.AddTask(new Task(j, "queued", true));
    // Stop returns true even when it had to give up the worker; only the log tells the difference.
    EXPECT_TRUE(dao.Stop());

    std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[Warning] [src/utils/task/TaskListDao]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("} cannot Exit thread normally in 500 ms,thread name is [slow list]"), std::string::npos);
    EXPECT_NE(lines[1].find("} cannot Exit thread normally in 500 ms,begin kill thread,thread name is [slow list]"),
              std::string::npos);
    EXPECT_NE(lines[2].find("} end kill thread,thread name is [slow list]"), std::string::npos);
    // The queued task was dropped and deleted; the running one lives on.
    std::vector<std::string> want{"run slow", "delete queued"};
    EXPECT_EQ(j.Get(), want);

    // A restarted list waits for the given-up task before it runs the next.
    ASSERT_TRUE(dao.CreateEvents());
    ASSERT_TRUE(dao.Start());
    dao.AddTask(new Task(j, "next", true));
    // A fixed pause, because the check is that nothing happens: next must not start while slow is
    // held, so the journal stays at 2 entries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(j.Get().size(), 2u);
    gate.Open();
    // slow adds its end and delete first, then next adds three: 2 + 2 + 3 entries.
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 7; }));
    want = {"run slow", "delete queued", "end slow", "delete slow", "run next", "end next", "delete next"};
    EXPECT_EQ(j.Get(), want);
    EXPECT_EQ(j.maxRunning.load(), 1);
    dao.Stop();
}

TEST_F(TaskListDaoTest, OwnersStopFlagNameAndRunningWorker) {
    Journal j;
    Gate gate;
    // Declared before dao, so it is destroyed after the list that was given its address.
    std::atomic<bool> stop{false};
    TaskListDao dao;
    dao.SetThreadName("a name longer than fifteen");
    dao.SetStopFlag(&stop);
    ASSERT_TRUE(dao.CreateEvents());
    ASSERT_TRUE(dao.Start());
    EXPECT_TRUE(dao.HasRunningWorker());
    // The system's name of the worker thread: the first 15 bytes.
    class NameTask : public Runnable {
    public:
        void Run() override {
            pthread_getname_np(pthread_self(), m_name, sizeof m_name);
            // Set last, so that the name is complete once the test sees the flag from its own
            // thread.
            m_done = true;
        }
        char m_name[32] = {};
        std::atomic<bool> m_done{false};
    } nameTask;
    dao.AddTask(&nameTask);
    ASSERT_TRUE(Eventually([&] { return nameTask.m_done.load(); }));
    EXPECT_STREQ(nameTask.m_name, "a name longer t");

    // The running task ends; with the flag set the next one never runs.
    dao.AddTask(new Task(j, "running", true, &gate));
    ASSERT_TRUE(Eventually([&] { return j.Get().size() == 1; }));
    // Set while the first task is held at the gate, so the worker can meet the flag only after
    // that task ends, with the second one still queued.
    stop = true;
    dao.AddTask(new Task(j, "after the flag", true));
    gate.Open();
    ASSERT_TRUE(Eventually([&] { return !dao.HasRunningWorker(); }));
    EXPECT_EQ(j.Get(), (std::vector<std::string>{"run running", "end running", "delete running"}));
    // The flag makes the worker leave but does not empty the queue; the waiting task is deleted by
    // Stop.
    EXPECT_TRUE(dao.Stop());
    EXPECT_EQ(j.Get().back(), "delete after the flag");
    EXPECT_TRUE(Log().empty());

    // A worker given up by Stop counts until its task returns.
    Gate slow;
    TaskListDao other;
    ASSERT_TRUE(other.CreateEvents());
    ASSERT_TRUE(other.Start());
    other.AddTask(new Task(j, "slow", true, &slow));
    ASSERT_TRUE(Eventually([&] { return j.Get().back() == "run slow"; }));
    other.Stop();
    EXPECT_TRUE(other.HasRunningWorker());
    slow.Open();
    // The given-up thread still uses slow and j, which go away with this function, so the test
    // waits for its task to return.
    EXPECT_TRUE(Eventually([&] { return !other.HasRunningWorker(); }));
}
