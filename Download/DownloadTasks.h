// The engine's task half: downloads into files, run by workers from one
// table in memory. Two kinds of task share the table, its workers, the
// ".kdtmp" partial files and the Range resume: the server's tasks (a
// DownloadTaskRecord, named modules, entries Url...Task) and module tasks
// (a DownloadTaskBlock, numbered modules, entries Download_...Task), which
// callers keep across runs and which the table therefore keeps in a file of
// its own (ModuleTasks.cpp). Internal to the engine; its entries are in
// Download.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "utils/DownloadRecords.h"

class WinInetConnect;
struct DownloadTaskBlock;
struct DownloadTaskRecord;

namespace Download {
// Task states and error codes as the callers read them.
enum TaskState : int32_t {
    kWaiting = 0,
    kRunning = 1,
    kPaused = 2,
    kCancelled = 3,
    kFinished = 4,
    kFailed = 5,
};
enum TaskError : int32_t {
    kNoError = 0,
    kConnectFailed = kDownloadErrorConnectFailed,
    kTimedOut = kDownloadErrorTimedOut,
    kNotWritable = 3,
    kNoSpace = 4,
    kTooLarge = 5,
    kUrlRefused = 6,
    kCutShort = kDownloadErrorCutShort,
    kNoSuchTask = 101,
    kOtherModule = 102,
};
// The most server tasks the table keeps; the oldest ended one makes room.
const int kMaxTasks = 1000;
// The most module tasks (one picture per member of every group soon passes
// the server's limit); the oldest ended one makes room.
const int kMaxModuleTasks = 100000;
const int kWorkers = 4;
// The largest file a task takes (a package's limit).
const int64_t kMaxTaskBytes = 2147483647;
// The partial file of a task is its target with this ending.
constexpr const char* kPartialSuffix = kDownloadPartialSuffix;
// Where the module tasks are kept, below the folder InitDownload receives,
// and below the data folder InitDownloadParamKeldoWisp receives.
const char kModuleTaskFile[] = "userdata/downloadmoduletasks.txt";
const char kKeldoWispTaskFile[] = "downloadmoduletasks.txt";
// The name the engine gives the online-service client on its requests.
const char kClientTag[] = "Download";

// A buffer of the engine: malloc'ed, the bytes and a zero byte after them.
char* HandOut(const std::string& bytes);
// The value of a reply head's line ("Name: value"), name in any case.
std::string HeadValue(const std::string& head, const std::string& name);
// The user's proxy settings, when the engine has them, on a client.
void ApplyUserConfig(WinInetConnect& client);
// The name of a module number Download_AddModule gave; empty for none.
std::string ModuleName(int32_t moduleId);
// The failure of an error code in words ("the server answered 404", ...).
std::string ErrorText(int32_t error);
// A task that will not run again unless started: finished, failed, and for
// module tasks cancelled.
bool IsEnded(int32_t state, bool moduleTask);
// The text of a field that ends inside it; empty when it runs to its end.
std::string FieldText(const char* field, size_t size);
// "%XX" escapes decoded; other text as it stands.
std::string PercentDecode(const std::string& s);
bool IsHttpUrl(const std::string& url);
// The URL's last path segment, decoded, when it makes a plain file name.
bool FileNameOfUrl(const std::string& url, std::string& name);
// A name a file can be saved under in a folder: not empty, ".", "..", and
// without "/" or NUL.
bool IsPlainFileName(const std::string& name);

struct Task {
    int64_t id = 0;
    std::string url;
    std::string module;
    std::string target;   // the file the download ends as
    std::string partial;  // target + ".kdtmp" while it runs
    bool moduleTask = false;
    std::string folder;  // module tasks: the folder as the caller gave it
    // Guarded by the table's lock.
    int32_t state = kWaiting;
    int32_t error = kNoError;
    bool busy = false;       // a worker has it
    bool queued = false;     // waits in the queue
    bool deleted = false;    // gone from the table while a worker had it
    bool keepFile = false;   // deleted with its finished file kept
    bool ranBefore = false;  // its partial file is its own: a restart resumes
    int retryTimes = 0;      // module tasks: further tries after a failure
    int retriesLeft = 0;
    // Module tasks: waiting or running when the engine last stopped (read
    // from the task file), and held waiting by its module's start-up limit.
    bool activeAtStop = false;
    bool held = false;
    std::string cookie;  // module tasks: the Cookie header of its requests
    uint64_t endedAt = 0;  // order of ending, for the table's limit
    // Written by the worker, read by queries.
    std::atomic<int> progress{0};
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> total{0};  // 0 while unknown
    std::atomic<bool> abort{false};
};
using TaskPtr = std::shared_ptr<Task>;

class TaskTable {
public:
    // --- server tasks (DownloadTaskRecord) ---
    bool Add(DownloadTaskRecord* record);
    bool Query(DownloadTaskRecord* record);
    bool Pause(DownloadTaskRecord* record);
    bool Restart(DownloadTaskRecord* record);
    bool Delete(DownloadTaskRecord* record);
    bool List(const std::string& module, std::string& text);

    // --- module tasks (DownloadTaskBlock) ---
    bool AddModuleTask(DownloadTaskBlock* block);
    bool StartModuleTask(DownloadTaskBlock* block);
    bool QueryModuleTask(DownloadTaskBlock* block);
    bool PauseModuleTask(DownloadTaskBlock* block);
    bool CancelModuleTask(DownloadTaskBlock* block);
    // keepFile: a finished file stays where it is (a partial one goes).
    bool DeleteModuleTask(DownloadTaskBlock* block, bool keepFile);
    bool SetRetryTimes(DownloadTaskBlock* block, int times);
    // The Cookie header the task's requests carry (empty: none); kept in
    // memory only, as the caller keeps it.
    bool SetTaskCookies(DownloadTaskBlock* block, const std::string& cookie);
    // The module's start-up limit: while it is on, the module's tasks that
    // were waiting or running when the engine last stopped wait (state 0,
    // not started); lifting it starts them again. Other tasks run as usual.
    bool SetStartLimit(const std::string& module, bool on);
    // The most tasks of the module that run at once (0 or less: no limit).
    bool SetModuleMaxTasks(const std::string& module, int maxTasks);
    // The bytes a second the module's transfers take together (0 or less:
    // no limit).
    bool SetModuleRate(const std::string& module, int64_t bytesPerSecond);
    // Waits as long as the module's rate asks after bytes came for the task
    // (at once when it has no rate or is aborted).
    void Throttle(const Task& task, uint32_t bytes);
    // True once every task (waitAll) or one task of the blocks has ended
    // (finished, failed or cancelled); false when stopFd (an eventfd or any
    // descriptor, -1 for none) became readable, timeoutMs (-1: none) passed,
    // or a block names no task of its module.
    bool WaitModuleTasks(int count, DownloadTaskBlock* blocks, bool waitAll, int timeoutMs, int stopFd);

    // --- the table's life ---
    // The module tasks of folder's task file enter the table (unfinished ones
    // paused, with their partial files); later changes are written there.
    void Open(const std::string& folder);
    // The same with the task file's path; eachChange: the file is rewritten
    // at every change of a task (else changes close together are written
    // once).
    void OpenFile(const std::string& path, bool eachChange);
    // Stops every transfer and waits for the workers; server tasks lose their
    // partial files, module tasks are written to their file (unfinished ones
    // paused, partials kept); the table is empty afterwards.
    void StopAll();

private:
    TaskPtr Find(DownloadTaskRecord* record);
    TaskPtr FindModule(DownloadTaskBlock* block);
    static int Progress(const Task& t);
    static void Fill(const Task& t, DownloadTaskRecord* record);
    static void FillBlock(const Task& t, DownloadTaskBlock* block);
    static std::string AsciiXml(const std::string& utf8);
    bool DropOldestEnded(bool moduleTasks);
    void Insert(const TaskPtr& task);
    void Erase(const TaskPtr& task);
    // A target in the folder no file and no task of the table uses: the
    // name, else "name(1).ext", "name(2).ext", ...; empty when none is free.
    std::string FreeTarget(const std::string& folder, const std::string& name) const;
    void Queue(const TaskPtr& task);
    // The first queued task a worker may take now (its module under its
    // limit of running tasks), taken off the queue; null when none. Queue
    // entries that no longer wait are dropped on the way.
    TaskPtr TakeNext();
    void Ended(Task& task, int32_t state, int32_t error);
    void Work();
    // Unlinks what a task leaves behind: its partial, and its target when it
    // is a module task's finished file.
    static void RemoveFiles(const Task& task, bool finishedFile);

    // Module task file (ModuleTasks.cpp).
    void MarkDirty();
    void SaverLoop();
    void SaveNow();
    std::string Snapshot();
    void LoadFile(const std::string& path);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_ended;  // a task ended, paused or went
    std::map<int64_t, TaskPtr> m_tasks;
    std::set<std::string> m_targets;  // the targets of the module tasks
    std::deque<TaskPtr> m_queue;
    std::vector<std::thread> m_workers;
    int64_t m_nextId = 1;
    uint64_t m_endCount = 0;
    int m_recordCount = 0;
    int m_moduleCount = 0;
    bool m_bStopping = false;
    // Per module: the running tasks and their limit (the start-up limit
    // lives in the tasks it holds).
    std::map<std::string, int> m_running;
    std::map<std::string, int> m_maxRunning;
    // Per module: its rate and when its transfers may take the next bytes.
    struct Rate {
        int64_t bytesPerSecond = 0;
        std::chrono::steady_clock::time_point next{};
    };
    std::mutex m_rateLock;
    std::map<std::string, Rate> m_rates;

    // The module task file: its path (empty: none kept), a change not yet
    // written, and the one thread that writes it.
    std::string m_taskFile;
    bool m_bSaveEachChange = false;
    bool m_bDirty = false;
    bool m_bSaverStop = false;
    std::condition_variable m_saverWake;
    std::thread m_saver;
};

// The engine's one table; never destroyed (workers may still run while
// the process exits).
TaskTable& Table();
// Stops every transfer, waits for the workers, keeps the module tasks in
// their file and empties the table.
void StopAllTasks();
}  // namespace Download
