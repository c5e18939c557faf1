// The comparison tasks of the server: the queue of whole-library
// comparisons (each with a worker thread of its own), the registered topic
// tasks of the pages, the queue monitor, and the stop of all of them.
//
// One lock (GetLock) guards the queue, the registered list and every task's
// result. Tasks are shared: leaving a list never frees a task a worker or a
// page still holds, and a sub-task keeps the task whose trees it points
// into. Lock order: this lock, then the registry and library locks; the
// plug-in is never called while it is held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comparelibrary/dto/CmpTask.h"
#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class CmpTaskThreadList {
public:
    // Result codes.
    static constexpr const char* kStepDone = "2000";
    static constexpr const char* kFinished = "2001";
    static constexpr const char* kDelivered = "2002";
    static constexpr const char* kPairFailed = "2003";
    static constexpr const char* kPairWaiting = "2004";
    static constexpr const char* kPairReady = "2005";
    static constexpr const char* kNoNaviFile = "3001";
    static constexpr const char* kNoSuchTask = "3004";
    static constexpr const char* kQueueFull = "3007";
    static constexpr const char* kNoPlugin = "4002";
    static constexpr const char* kNoLibrary = "5001";
    static constexpr const char* kNoEntry = "5002";

    // Comparisons queued before a new one answers kQueueFull.
    static constexpr size_t kQueueLimit = 5;

    static CmpTaskThreadList* GetInstance();

    HLock& GetLock() { return m_lock; }

    // Appends the task (also when the queue is full, then with kQueueFull
    // as its result); kStepDone or kQueueFull. Starts the monitor.
    std::string AddToQueue(const CmpTaskPtr& task);
    // The queued task of the pair, in either order; null when none.
    CmpTaskPtr FindTask(const StdString& leftId, const StdString& leftVersion, const StdString& rightId,
                        const StdString& rightVersion);
    // kNoSuchTask without a queued task of the key; a code of 3000 or more
    // removes the task from the queue; kFinished for a finished task, which
    // is handed out (its result becomes kDelivered); else the result.
    std::string QueryTask(const std::string& key, CmpTaskPtr* task);
    void Register(const CmpTaskPtr& task);
    // Drops the registered tasks a page has delivered, and those that
    // failed (a code of 3000 or more), which no page can deliver any more.
    void RemoveConsumed();

    // The server's stop: the monitor and waiting workers end.
    void Stop();
    bool IsStopping() const { return m_bStop; }
    // Joins the monitor and every worker. A worker that has not ended
    // within 200 ms is inside the plug-in: it is waited for, with the two
    // warning lines around the wait.
    void WaitCompareThreads();

    // The pair's state from the two libraries' compare states: kPairFailed
    // when a library is missing, no longer installed or failed, kPairWaiting
    // while one waits for its new_navi.xml, else kPairReady.
    static std::string GetPairState(const LibraryDTOPtr& left, const LibraryDTOPtr& right);
    // The very object is still the installed library (or help library) of
    // its key.
    static bool IsInstalled(const LibraryDTOPtr& lib);
    // The two library keys, left first.
    static std::string MakePairKey(const StdString& leftId, const StdString& leftVersion, const StdString& rightId,
                                   const StdString& rightVersion);
    // The current time in milliseconds as decimal text, later than every
    // key given before, so two tasks never share one.
    std::string NewTaskKey();
    // The number a code stands for (0 for a text that is not a number).
    static long CodeNumber(const std::string& code);
    // A finished comparison: its trees are built and no longer change.
    static bool IsFinishedCode(const std::string& code);

    std::string GetResult(const CmpTaskPtr& task);
    void SetResult(const CmpTaskPtr& task, const std::string& code);

    // Starts a worker thread running body for the task; false (nothing
    // started) once the server stops.
    bool StartWorker(const CmpTaskPtr& task, std::function<void()> body);
    // Whether a worker was started for the task and has ended.
    bool HasWorkerEnded(const CmpTaskPtr& task);

    // A library's compare state was stored: waiting workers look again.
    void OnCompareStateStored();
    // The count of stored compare states, for WaitForCompareState.
    uint64_t GetStateEpoch();
    // Waits until a compare state is stored after epoch, the time passes or
    // the server stops; false on a stop.
    bool WaitForCompareState(uint64_t epoch, int timeoutMs);

    // Tests.
    size_t GetQueueSize();
    size_t GetRegisteredSize();
    // Workers and the monitor not joined yet.
    size_t GetThreadCount();
    // Ends every thread, empties both lists and clears the stop.
    void ResetForTest();
    // The monitor's round (1 s); a waiting monitor begins the new one.
    void SetMonitorIntervalForTest(int milliseconds);

private:
    struct Worker;
    void MonitorLoop();
    // Removes the first removable task while the queue is at the limit.
    void RemoveOneStale();
    // Joins the workers that have ended (list lock held).
    void ReapEndedWorkers();
    void SetWorkerEnded(const CmpTaskPtr& task, Worker& worker);

    HLock m_lock;
    std::vector<CmpTaskPtr> m_queue;
    std::vector<CmpTaskPtr> m_registered;
    std::vector<std::shared_ptr<Worker>> m_workers;
    std::thread m_monitor;
    std::string m_strLastKey;

    // Wake-ups of workers and the monitor.
    std::mutex m_signalMutex;
    std::condition_variable m_signal;
    uint64_t m_stateEpoch = 0;
    std::atomic<bool> m_bStop{false};
    // The monitor's round, and a count of its changes (tests).
    int m_monitorMs = 1000;
    uint64_t m_monitorEpoch = 0;
};
