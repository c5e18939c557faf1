// One worker thread that runs queued tasks one at a time, first in, first
// out. Owners call CreateEvents, Start, any number of AddTask (from any
// thread) and at the end Stop; after a stop the object can be used again
// from CreateEvents on.
//
// A task that does not end within the stop waits cannot be killed: it is
// left to finish on its detached worker, which then deletes it (when marked
// auto-delete) and ends without touching this object. A worker started
// after that waits for the detached one first, so tasks never run side by
// side and no task is freed while it runs.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "utils/core/HLock.h"
#include "utils/task/HThread.h"
#include "utils/task/Runnable.h"

class TaskListDao {
public:
    TaskListDao();
    // Stops a running worker; queued auto-delete tasks are deleted.
    ~TaskListDao();
    TaskListDao(const TaskListDao&) = delete;
    TaskListDao& operator=(const TaskListDao&) = delete;

    // The name used in the log lines of Stop; a worker started afterwards
    // also carries it (its first 15 bytes) as the system's thread name.
    void SetThreadName(const std::string& name) { m_threadName = name; }
    const std::string& GetThreadName() const { return m_threadName; }
    // A flag of the list's owner (a plug-in's stop flag): once it is set, a
    // worker started afterwards ends its loop at its next wake instead of
    // running further tasks. Null (the default) for none; set before Start.
    void SetStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }

    // Creates the stop event and the task semaphore unless a worker exists.
    bool CreateEvents();
    // Starts the worker unless it is running. False when the events were
    // never created or the thread cannot be started.
    bool Start();
    void AddTask(Runnable* task);
    // The first task (the running one while a task runs), or null.
    Runnable* GetFrontTask();
    // The tasks in the list (the running one with them), read under its lock.
    int GetTaskCount();
    // Removes the first entry holding the task, deleting it when it is
    // marked auto-delete; false when no entry holds it.
    bool RemoveTask(Runnable* task);
    // Signals the worker, waits 500 ms, warns, waits 500 ms more, then warns
    // and gives the worker up; closes the events and empties the list.
    bool Stop();
    // Signals the worker and waits 500 ms for it; a worker still in a task
    // then is warned of once and given up (it finishes that task alone and
    // deletes it). Unlike Stop the queued tasks stay, and the next Start
    // runs them.
    void StopKeepingTasks();
    // Drops every entry, deleting the auto-delete tasks; a running task is
    // dropped from the list and deleted by its worker when it returns.
    void ClearTasks();
    // True while a worker of this list, the current one or one given up by
    // Stop, has not left its loop: code of the tasks may still run on it
    // (and a task it still holds is yet to be deleted).
    bool HasRunningWorker();

private:
    struct Signals;
    struct Worker;
    unsigned int WorkerLoop(const std::shared_ptr<Signals>& signals, const std::shared_ptr<Worker>& worker,
                            const std::vector<std::shared_ptr<Worker>>& earlier, const std::string& name,
                            const std::atomic<bool>* stopFlag);
    void DetachRunningTask(Worker& worker);
    // The stop signalled and 500 ms of waiting for the worker; false (and
    // the first warning) when it still runs.
    bool SignalStopAndWait();
    // The running worker left to finish its task alone.
    void GiveUpWorker();

    std::list<Runnable*> m_tasks;
    std::shared_ptr<Signals> m_signals;
    HThread::Handle m_thread;
    HLock m_lock;
    std::string m_threadName;
    const std::atomic<bool>* m_stopFlag = nullptr;
    std::shared_ptr<Worker> m_worker;
    // Workers given up by Stop whose task has not returned yet.
    std::vector<std::shared_ptr<Worker>> m_abandoned;
};
