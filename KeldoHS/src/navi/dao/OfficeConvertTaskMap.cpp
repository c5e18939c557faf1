/*
 * Runs each Office conversion on a worker thread, filed under its source path, so that requests
 * can start one and ask again later. Start files a task, Poll waits briefly for it, and the first
 * request to find it ended joins the thread, notes a failure and removes the entry. m_lock guards
 * the task map and the failed set, while each task has its own mutex for its done flag.
 * TerminateAll empties the map, stops the converters and then collects the workers.
 */
#include "navi/dao/OfficeConvertTaskMap.h"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>

#include "navi/dao/OfficeConvertLauncher.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kOfficeConvertTaskMapSource = "navi/dao/OfficeConvertTaskMap";
// How long a request waits for a conversion before it answers.
const auto kPollWait = std::chrono::milliseconds(200);
// How long the stop waits for the workers once their converters are ended.
const auto kStopWait = std::chrono::seconds(10);

// Either a view file or an image folder counts as success, as the launcher's return value does not
// tell whether output was made.
bool LeftSomething(const StdString& viewPath, const StdString& imageFolder) {
    return HFile::IsFileExist(SysText(viewPath)) || HFile::IsDirExist(SysText(imageFolder));
}
}  // namespace

// Shared by the map, the requests waiting on it and the worker itself, so it outlives whichever
// lets go first. Its thread must be joined or detached before the last reference goes, because
// destroying a joinable std::thread ends the program.
struct OfficeConvertTaskMap::Task {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    bool WaitEnded(std::chrono::milliseconds ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, ms, [this] { return done; });
    }
};

OfficeConvertTaskMap* OfficeConvertTaskMap::GetInstance() {
    static OfficeConvertTaskMap instance;
    return &instance;
}

// Returns true while the conversion still runs, false once it is over or its entry is gone.
bool OfficeConvertTaskMap::CheckTask(const StdString& key, const std::shared_ptr<Task>& task,
                                     const StdString& viewPath, const StdString& imageFolder) {
    // Waits without m_lock, so a slow conversion does not hold up requests for other documents.
    if (!task->WaitEnded(kPollWait)) return true;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tasks.find(key);
    // Another request took it out meanwhile.
    if (it == m_tasks.end() || it->second != task) return false;
    // Joining under m_lock cannot deadlock, because the worker does not take that lock and has
    // already set done.
    if (task->thread.joinable()) task->thread.join();
    if (!LeftSomething(viewPath, imageFolder)) m_failed.insert(key);
    m_tasks.erase(it);
    return false;
}

void OfficeConvertTaskMap::Start(const StdString& key, const StdString& viewPath, const StdString& outputType,
                                 const StdString& ext) {
    std::shared_ptr<Task> task;
    {
        // Lookup and insertion share one hold of the lock, so two requests for the same document
        // cannot both start a converter.
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_tasks.find(key);
        if (it == m_tasks.end()) {
            auto fresh = std::make_shared<Task>();
            try {
                fresh->thread = std::thread([fresh, key, viewPath, outputType, ext] {
                    OfficeConvertLauncher(ext, key, viewPath, outputType);
                    std::lock_guard<std::mutex> g(fresh->mutex);
                    fresh->done = true;
                    fresh->ended.notify_all();
                });
            } catch (const std::system_error& e) {
                // The task has not been filed yet, so a later Start can try again; the key is not
                // marked as failed.
                Log::Write(Log::kError, kOfficeConvertTaskMapSource, __LINE__, "no thread for the conversion of [%s]: %s",
                           SysText(key).c_str(), e.what());
                return;
            }
            m_tasks.emplace(key, fresh);
            return;
        }
        task = it->second;
    }
    const int dot = viewPath.ReverseFind(StdString(u"."));
    // "view/report.html" gives "view/report.imgs"; a path without a dot just gets the ending
    // appended.
    StdString imageFolder = dot >= 0 ? viewPath.SubString(0, dot) : viewPath;
    imageFolder.Append(u".imgs");
    // Settles an earlier task if it has ended; this call starts no second conversion.
    CheckTask(key, task, viewPath, imageFolder);
}

// False also covers a key that was not started; IsFailed tells whether an ended conversion left
// nothing.
bool OfficeConvertTaskMap::Poll(const StdString& key, const StdString& viewPath, const StdString& imageFolder) {
    std::shared_ptr<Task> task;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_tasks.find(key);
        if (it == m_tasks.end()) return false;
        task = it->second;
    }
    return CheckTask(key, task, viewPath, imageFolder);
}

bool OfficeConvertTaskMap::IsFailed(const StdString& key) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_failed.count(key) > 0;
}

// A noted failure stays until this call; Start does not reset it.
void OfficeConvertTaskMap::ClearFailed(const StdString& key) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_failed.erase(key);
}

void OfficeConvertTaskMap::TerminateAll() {
    std::map<StdString, std::shared_ptr<Task>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Emptying the map first means a request still polling finds no entry and leaves the join
        // to this method.
        tasks.swap(m_tasks);
    }
    office_convert::StopAll();
    // One deadline for all workers together: if the first takes 7 seconds, the next has 3 left.
    // Past it the wait is 0, which still joins workers that are already done.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    for (auto& entry : tasks) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (entry.second->WaitEnded(std::max(left, std::chrono::milliseconds(0)))) {
            entry.second->thread.join();
        } else {
            // A worker that does not end holds only its own task: let it go.
            Log::Write(Log::kError, kOfficeConvertTaskMapSource, __LINE__, "conversion worker of [%s] did not end, left behind",
                       SysText(entry.first).c_str());
            entry.second->thread.detach();
        }
    }
}
