// The module half of the task table: tasks of numbered modules driven
// through a DownloadTaskBlock, and the file that keeps them across runs.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Download/Download.h"
#include "Download/DownloadTasks.h"
#include "platform/AtomicFile.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"

using namespace Download;

namespace {

// LoadFile compares the first line with this text and loads nothing when it differs, so a change
// to the layout of the lines needs a change here too.
const char kFileHeader[] = "keldo download module tasks 1";
// Changes within this time reach the file in one write.
const int kSaveDelayMs = 200;
// How often a wait looks at the caller's stop descriptor.
const int kWaitPollMs = 25;

// The text into a field, cut to the field less one byte.
void CopyField(char* field, size_t size, const std::string& text) {
    // The size must be at least 1, since size - 1 would wrap at 0. A field of 8 bytes takes 7 of
    // the 9 in "downloads" and then the zero byte.
    size_t n = std::min(text.size(), size - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Fields of the task file: tabs, line ends and "%" as "%XX".
std::string Escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // "%" is escaped along with the separators so that decoding gives back the exact text:
        // "a%b" and a tab become "a%25b%09". Without it a name holding a literal "%09" would come
        // back with a tab.
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// lstat looks at the link itself, so a symbolic link that points nowhere still counts as a name in
// use.
bool ExistsNoFollow(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Gives -1 for a missing path and for anything but a regular file, which keeps "no file" apart
// from an empty file of size 0. LoadFile relies on that difference.
int64_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

// --- module tasks ---------------------------------------------------------------

TaskPtr TaskTable::FindModule(DownloadTaskBlock* block) {
    // The caller must hold m_lock, as the table is read here and the task's guarded fields are
    // read after the return. A null block has nowhere to put an error code; the other failures
    // leave theirs in the block.
    if (!block) return nullptr;
    auto it = m_tasks.find(block->llTaskId);
    if (it == m_tasks.end()) {
        block->nErrorCode = kNoSuchTask;
        return nullptr;
    }
    const std::string module = ModuleName(block->nModuleId);
    // Server tasks share the table and its ids, so an id that exists is not enough: the task must
    // be a module task and belong to the block's own module.
    if (!it->second->moduleTask || module.empty() || it->second->module != module) {
        block->nErrorCode = kOtherModule;
        return nullptr;
    }
    return it->second;
}

// The caller holds m_lock, so state, error and the texts come from one moment. Only the byte
// counts may move meanwhile, as the worker writes those atomically.
void TaskTable::FillBlock(const Task& t, DownloadTaskBlock* block) {
    block->nState = t.state;
    block->nErrorCode = t.error;
    block->llTotalSize = t.total;
    // A finished task reports its total as downloaded, so the two sizes in the block agree
    // whatever the running count last held.
    block->llDownloadedSize = t.state == kFinished ? t.total.load() : t.received.load();
    CopyField(block->szErrorText, sizeof block->szErrorText, t.state == kFailed ? ErrorText(t.error) : "");
    CopyField(block->szUrl, sizeof block->szUrl, t.url);
    CopyField(block->szUrlInUse, sizeof block->szUrlInUse, t.url);
    CopyField(block->szFolder, sizeof block->szFolder, t.folder);
    // This is the name FreeTarget chose, which can differ from the one the caller asked for.
    CopyField(block->szFileName, sizeof block->szFileName, HFile::GetFileName(t.target));
}

// Needs m_lock for m_targets. A name is free when no module task has claimed it and neither the
// file nor its partial is on disk; a claimed target may have no file yet, and a leftover partial
// must not be taken for this task's own.
std::string TaskTable::FreeTarget(const std::string& folder, const std::string& name) const {
    const std::string dir = HFile::AppendSlash(folder);
    auto isFree = [&](const std::string& path) {
        return !m_targets.count(path) && !ExistsNoFollow(path) && !ExistsNoFollow(path + kPartialSuffix);
    };
    if (isFree(dir + name)) return dir + name;
    size_t dot = name.rfind('.');
    // The number goes before the last dot: "a.tar.gz" becomes "a.tar(1).gz". A name whose only dot
    // comes first, such as ".profile", counts as having no ending and becomes ".profile(1)".
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    const std::string stem = name.substr(0, dot), ext = name.substr(dot);
    // Numbers 1 to 9999 are tried; when all are in use the empty result makes AddModuleTask store
    // the task as refused.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = dir + stem + "(" + std::to_string(n) + ")" + ext;
        if (isFree(candidate)) return candidate;
    }
    return std::string();
}

// Stores a task without queuing it: it stays in state waiting until StartModuleTask. A URL or name
// that cannot be used still gives true and an id, with the refusal in the block's state and error.
bool TaskTable::AddModuleTask(DownloadTaskBlock* block) {
    if (!block) return false;
    const std::string module = ModuleName(block->nModuleId);
    if (module.empty()) {
        block->nErrorCode = kOtherModule;
        return false;
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Callers keep their blocks across runs, so adding one whose id is still known must not create
    // a second task or a second file.
    if (block->llTaskId != 0) {
        auto it = m_tasks.find(block->llTaskId);
        if (it != m_tasks.end()) {
            const Task& known = *it->second;
            if (!known.moduleTask || known.module != module) {
                block->nErrorCode = kOtherModule;
                return false;
            }
            // The caller's task is kept as it is.
            block->nState = known.state;
            block->nErrorCode = known.error;
            return true;
        }
        // An id the engine does not know (any more): a new task.
    }
    const std::string url = FieldText(block->szUrl, sizeof block->szUrl);
    const std::string folder = FieldText(block->szFolder, sizeof block->szFolder);
    // FieldText gives an empty text for a field without an end, so an unterminated URL or folder
    // is refused here and no task is made.
    if (url.empty() || folder.empty()) {
        block->nErrorCode = kUrlRefused;
        return false;
    }
    auto task = std::make_shared<Task>();
    task->moduleTask = true;
    task->url = url;
    task->module = module;
    task->folder = folder;
    // The engine writes only into the folder: the name, given or the URL's,
    // must be a plain file name (a field without its end is none).
    const bool nameEnds = memchr(block->szFileName, 0, sizeof block->szFileName) != nullptr;
    // An unterminated name and an empty one differ: the first makes the task unusable, the second
    // asks for the name in the URL.
    std::string name = nameEnds ? std::string(block->szFileName) : std::string();
    bool usable = nameEnds && IsHttpUrl(url);
    if (usable) usable = name.empty() ? FileNameOfUrl(url, name) : IsPlainFileName(name);
    if (usable) {
        // The search and the Insert below run under one hold of m_lock, so two adds of the same
        // name cannot both find it free.
        task->target = FreeTarget(folder, name);
        usable = !task->target.empty();
    }
    if (usable) {
        task->partial = task->target + kPartialSuffix;
    } else {
        task->state = kFailed;
        task->error = kUrlRefused;
    }
    if (m_moduleCount >= kMaxModuleTasks && !DropOldestEnded(true)) return false;
    task->id = m_nextId++;
    // A refused task has ended without ever running, so it gets its place in the order of ending
    // here and can later make room for others.
    if (task->state == kFailed) task->endedAt = ++m_endCount;
    Insert(task);
    block->llTaskId = task->id;
    block->nState = task->state;
    block->nErrorCode = task->error;
    MarkDirty();
    return true;
}

// Queues a new, paused, failed or cancelled task. For a finished one it reports success and
// downloads nothing again.
bool TaskTable::StartModuleTask(DownloadTaskBlock* block) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    switch (task->state) {
        case kFinished:
            return true;
        case kRunning:
            return true;
        case kFailed:
            // A refused task has no target to write to, so starting it fails; other failures may
            // be tried again.
            if (task->error == kUrlRefused) return false;
            break;
        case kWaiting:
            // Waiting is also the state of a task just added or held by the start-up limit. Only
            // one that is queued or with a worker is really under way, so the others go on to be
            // queued.
            if (task->queued || task->busy) return true;
            break;
        default:
            break;
    }
    task->state = kWaiting;
    task->error = kNoError;
    // Each start by the caller gives the full number of retries again, whatever earlier failures
    // used up.
    task->retriesLeft = task->retryTimes;
    // A worker still ending a paused transfer queues it itself.
    if (!task->busy) Queue(task);
    MarkDirty();
    return true;
}

bool TaskTable::QueryModuleTask(DownloadTaskBlock* block) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    FillBlock(*task, block);
    return true;
}

// Works on waiting and running tasks and returns at once: a running transfer is only told to stop,
// and its worker may be busy a little longer. An ended task gives false.
bool TaskTable::PauseModuleTask(DownloadTaskBlock* block) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    if (task->state == kPaused) return true;
    if (task->state != kWaiting && task->state != kRunning) return false;
    if (task->state == kRunning) task->abort = true;
    task->state = kPaused;
    // A pause by the caller outweighs the start-up limit; with the mark left on, the task would
    // still look held when the limit is lifted.
    task->held = false;
    MarkDirty();
    // Waiters wake and look again, but a paused task has not ended, so they go on waiting for it.
    m_ended.notify_all();
    return true;
}

bool TaskTable::CancelModuleTask(DownloadTaskBlock* block) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    if (task->state == kCancelled) return true;
    // A finished file is not undone by a cancel; removing it takes DeleteModuleTask.
    if (task->state == kFinished) return false;
    if (task->state == kRunning) task->abort = true;
    // While a worker has the task it may still be writing the partial, so the file and the count
    // are touched only when none has it. Clearing ranBefore makes a later start begin afresh
    // instead of resuming.
    if (!task->busy) {
        if (!task->partial.empty()) unlink(task->partial.c_str());
        task->ranBefore = false;
        task->received = 0;
    }
    Ended(*task, kCancelled, kNoError);
    return true;
}

bool TaskTable::DeleteModuleTask(DownloadTaskBlock* block, bool keepFile) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    // Once erased, the id is unknown to every later call. The shared pointer held here and by a
    // worker keeps the Task itself alive.
    Erase(task);
    task->keepFile = keepFile;
    // With a worker on it, the files are not removed here: the deleted and keepFile marks, set
    // under the lock, tell the worker what became of the task.
    if (task->busy) {
        task->deleted = true;
        task->abort = true;
    } else {
        RemoveFiles(*task, task->state == kFinished && !keepFile);
    }
    MarkDirty();
    // A wait on this task wakes, no longer finds it and returns false.
    m_ended.notify_all();
    return true;
}

bool TaskTable::SetRetryTimes(DownloadTaskBlock* block, int times) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    // Negative counts become 0. The tries left are reset too, so the new number holds for a
    // transfer already running.
    task->retryTimes = task->retriesLeft = std::max(0, times);
    MarkDirty();
    return true;
}

bool TaskTable::SetTaskCookies(DownloadTaskBlock* block, const std::string& cookie) {
    std::lock_guard<std::mutex> g(m_lock);
    TaskPtr task = FindModule(block);
    if (!task) return false;
    // No MarkDirty here, because Snapshot does not write the cookie; the caller sets it again
    // after a restart of the engine.
    task->cookie = cookie;
    return true;
}

bool TaskTable::SetStartLimit(const std::string& module, bool on) {
    if (module.empty()) return false;
    std::lock_guard<std::mutex> g(m_lock);
    if (on) {
        for (const auto& entry : m_tasks) {
            Task& t = *entry.second;
            if (!t.moduleTask || t.module != module || !t.activeAtStop) continue;
            // The mark is used up by the first call, so turning the limit on again does not hold a
            // task the caller has paused since.
            t.activeAtStop = false;
            // A task the caller has already started or cancelled since loading is left alone; only
            // those still paused by LoadFile are held.
            if (t.state != kPaused) continue;
            t.state = kWaiting;
            t.held = true;
        }
    } else {
        for (const auto& entry : m_tasks) {
            const TaskPtr& t = entry.second;
            if (!t->moduleTask || t->module != module || !t->held) continue;
            t->held = false;
            // A held task the caller started meanwhile is already queued or with a worker and must
            // not be queued a second time.
            if (t->state == kWaiting && !t->queued && !t->busy) Queue(t);
        }
    }
    MarkDirty();
    return true;
}

bool TaskTable::SetModuleMaxTasks(const std::string& module, int maxTasks) {
    if (module.empty()) return false;
    std::lock_guard<std::mutex> g(m_lock);
    m_maxRunning[module] = maxTasks;
    // A higher limit may let through tasks that were passed over in the queue, so sleeping workers
    // must look again. Transfers already running are not stopped by a lower one.
    m_wake.notify_all();
    return true;
}

bool TaskTable::SetModuleRate(const std::string& module, int64_t bytesPerSecond) {
    if (module.empty()) return false;
    std::lock_guard<std::mutex> g(m_rateLock);
    Rate& rate = m_rates[module];
    rate.bytesPerSecond = bytesPerSecond;
    // Starting from now drops the waiting time piled up under the old rate, which could be long if
    // that rate was low. The rates have their own lock, so transfers do not hold up the table.
    rate.next = std::chrono::steady_clock::now();
    return true;
}

// The module's transfers share one clock that each block of bytes pushes on. At 50000 bytes a
// second, 100000 bytes move it by 2 s; a second task bringing as many at that moment waits until 4
// s.
void TaskTable::Throttle(const Task& task, uint32_t bytes) {
    if (!task.moduleTask) return;
    using Clock = std::chrono::steady_clock;
    Clock::time_point until;
    {
        std::lock_guard<std::mutex> g(m_rateLock);
        auto it = m_rates.find(task.module);
        if (it == m_rates.end() || it->second.bytesPerSecond <= 0) return;
        Rate& rate = it->second;
        const Clock::time_point now = Clock::now();
        // Idle time is not saved up, so a module that was quiet for a minute gets no burst above
        // its rate.
        if (rate.next < now) rate.next = now;
        rate.next += std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(bytes) * 1e9 /
                                                                   static_cast<double>(rate.bytesPerSecond)));
        // The time is copied out so that the sleep below runs without the lock and other transfers
        // can book their bytes.
        until = rate.next;
    }
    // Short sleeps, so a pause or a stop ends the wait soon.
    for (Clock::time_point now = Clock::now(); now < until && !task.abort; now = Clock::now())
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
}

bool TaskTable::WaitModuleTasks(int count, DownloadTaskBlock* blocks, bool waitAll, int timeoutMs, int stopFd) {
    if (count <= 0 || !blocks) return false;
    using Clock = std::chrono::steady_clock;
    const bool limited = timeoutMs >= 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        int ended = 0;
        for (int i = 0; i < count; ++i) {
            // Tasks are looked up anew on each pass, since they may be deleted while the lock is
            // released. One unknown block ends the wait with false even when another has already
            // ended.
            TaskPtr task = FindModule(&blocks[i]);
            if (!task) return false;
            if (IsEnded(task->state, true)) ++ended;
        }
        // Checked before the descriptor and the time, so a timeout of 0 still reports tasks that
        // have already ended.
        if (waitAll ? ended == count : ended > 0) return true;
        if (stopFd >= 0) {
            pollfd p{stopFd, POLLIN, 0};
            // A poll time of 0 only looks and never blocks while m_lock is held. Any result but 0
            // ends the wait, so an error or a hang-up on the descriptor counts as a stop.
            if (poll(&p, 1, 0) != 0) return false;
        }
        auto step = std::chrono::milliseconds(kWaitPollMs);
        if (limited) {
            Clock::time_point now = Clock::now();
            if (now >= end) return false;
            // The cast cuts to whole milliseconds: with 0.4 ms left it gives 0, and the loop would
            // spin until the end. The extra millisecond makes that a real wait.
            step = std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                                      std::chrono::milliseconds(1));
        }
        // Releases m_lock while it sleeps. The descriptor cannot signal this condition, hence the
        // short step: a stop is seen within about 25 ms.
        m_ended.wait_for(g, step);
    }
}

// --- the task file ----------------------------------------------------------------

void TaskTable::MarkDirty() {
    // Called with m_lock held. Without a task file there is nothing to write and the tasks live in
    // memory only.
    if (m_taskFile.empty()) return;
    if (m_bSaveEachChange) {
        // In this mode the write is tried before the caller's change returns, with the table
        // locked meanwhile.
        SaveNow();
        return;
    }
    m_bDirty = true;
    m_saverWake.notify_all();
}

// Needs m_lock. The received bytes are not written, because LoadFile takes them from the size of
// the partial file.
std::string TaskTable::Snapshot() {
    std::ostringstream out;
    out << kFileHeader << "\n";
    for (const auto& entry : m_tasks) {
        const Task& t = *entry.second;
        if (!t.moduleTask) continue;
        // Nine fields in the order LoadFile reads them; it skips a line with any other number. The
        // target goes in as a bare name, to be joined to the folder again on loading.
        out << t.id << '\t' << Escape(t.module) << '\t' << t.state << '\t' << t.error << '\t' << t.retryTimes << '\t'
            << t.total.load() << '\t' << Escape(t.url) << '\t' << Escape(t.folder) << '\t'
            << Escape(t.target.empty() ? std::string() : HFile::GetFileName(t.target)) << "\n";
    }
    return out.str();
}

void TaskTable::SaveNow() {
    m_bDirty = false;
    if (!WriteFileAtomic(m_taskFile, Snapshot())) {
        // The file keeps its last whole state; the next change tries again.
    }
}

void TaskTable::SaverLoop() {
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        // The condition is tested before sleeping, so a change marked before this thread got here
        // is not missed.
        m_saverWake.wait(g, [this] { return m_bDirty || m_bSaverStop; });
        if (m_bSaverStop) return;
        // Only a stop ends this pause early; changes made during it go into the same write.
        m_saverWake.wait_for(g, std::chrono::milliseconds(kSaveDelayMs), [this] { return m_bSaverStop; });
        // The stop writes the last state itself.
        if (m_bSaverStop) return;
        // Cleared under the same lock as the snapshot: a change made during the write below sets
        // it again and brings another round.
        m_bDirty = false;
        const std::string path = m_taskFile, text = Snapshot();
        // The disk is written without the lock, so slow storage does not hold up callers or
        // workers.
        g.unlock();
        WriteFileAtomic(path, text);
        g.lock();
    }
}

void TaskTable::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A missing file, as on a first run, and one with another header both leave the table as it
    // was.
    if (!std::getline(in, line) || line != kFileHeader) return;
    while (std::getline(in, line)) {
        std::vector<std::string> f = SplitStr(line, "\t");
        if (f.size() != 9) continue;
        auto task = std::make_shared<Task>();
        task->moduleTask = true;
        // atoll gives 0 for text that is no number, and the check of the id below then drops the
        // line.
        task->id = atoll(f[0].c_str());
        task->module = PercentDecode(f[1]);
        task->state = atoi(f[2].c_str());
        task->error = atoi(f[3].c_str());
        task->retryTimes = task->retriesLeft = std::max(0, atoi(f[4].c_str()));
        task->total = std::max<int64_t>(0, atoll(f[5].c_str()));
        task->url = PercentDecode(f[6]);
        task->folder = PercentDecode(f[7]);
        const std::string name = PercentDecode(f[8]);
        // Of two lines with one id the first stays. The range check keeps a state outside the
        // known ones from entering the table.
        if (task->id <= 0 || m_tasks.count(task->id) || task->module.empty() || task->url.empty() ||
            task->folder.empty() || task->state < kWaiting || task->state > kFailed)
            continue;
        // The name must pass the same test as in AddModuleTask, so a line in the file cannot lead
        // out of its folder. Only a failed task may lack a usable name, as a refused one never had
        // a target.
        if (IsPlainFileName(name)) {
            task->target = HFile::AppendSlash(task->folder) + name;
            task->partial = task->target + kPartialSuffix;
        } else if (task->state != kFailed) {
            continue;
        }
        // A task that was waiting or running when the engine stopped is
        // paused now, with the partial it had.
        if (task->state == kWaiting || task->state == kRunning) {
            task->state = kPaused;
            task->activeAtStop = true;
        }
        int64_t partial = task->partial.empty() ? -1 : SizeOf(task->partial);
        // An empty partial counts as the task's own too: size 0 gives true, only a missing file
        // gives false.
        task->ranBefore = partial >= 0;
        if (task->state == kFinished) {
            int64_t size = SizeOf(task->target);
            // The size on disk replaces the recorded total. If the file is gone, the task stays
            // finished with the total it had.
            if (size >= 0) task->total = size;
            task->received = task->total.load();
            task->progress = 100;
        } else {
            task->received = std::max<int64_t>(0, partial);
            // 1500 of 3000 bytes give 50. A full partial would give 100 but is held at 99, which
            // leaves 100 to finished tasks.
            if (task->total > 0) task->progress = static_cast<int>(std::min<int64_t>(99, task->received * 100 / task->total));
        }
        // The times of ending are not in the file, so the loaded tasks are numbered in file order,
        // which Snapshot writes by rising id.
        if (IsEnded(task->state, true)) task->endedAt = ++m_endCount;
        // New ids start above the loaded ones: after a task 41 the next is at least 42, so no kept
        // block comes to name a different task.
        m_nextId = std::max(m_nextId, task->id + 1);
        Insert(task);
    }
}

void TaskTable::Open(const std::string& folder) {
    if (folder.empty()) return;
    OpenFile(HFile::AppendSlash(folder) + kModuleTaskFile, false);
}

void TaskTable::OpenFile(const std::string& path, bool eachChange) {
    if (path.empty()) return;
    HFile::CreateDirs(HFile::GetDirPart(path));
    std::lock_guard<std::mutex> g(m_lock);
    // The first file opened stays in use; a later call with another path changes nothing while it
    // is set.
    if (!m_taskFile.empty()) return;
    m_taskFile = path;
    m_bSaveEachChange = eachChange;
    LoadFile(path);
    // Must be reset before the thread starts, or SaverLoop would return at once. When each change
    // is saved by its caller, no thread is needed.
    m_bSaverStop = false;
    if (!eachChange && !m_saver.joinable()) m_saver = std::thread([this] { SaverLoop(); });
}

extern "C" {

bool Download_AddTask(DownloadTaskBlock* block) {
    return Table().AddModuleTask(block);
}

bool Download_StartTask(DownloadTaskBlock* block) {
    return Table().StartModuleTask(block);
}

bool Download_QueryTask(DownloadTaskBlock* block) {
    return Table().QueryModuleTask(block);
}

bool Download_PauseTask(DownloadTaskBlock* block) {
    return Table().PauseModuleTask(block);
}

bool Download_CancelTask(DownloadTaskBlock* block) {
    return Table().CancelModuleTask(block);
}

bool Download_DeleteTask(DownloadTaskBlock* block) {
    return Table().DeleteModuleTask(block, false);
}

// Only a finished file is kept; the partial of an unfinished task goes as with
// Download_DeleteTask.
bool Download_DeleteTaskExceptFile(DownloadTaskBlock* block) {
    return Table().DeleteModuleTask(block, true);
}

bool Download_SetErrRetryTimes(DownloadTaskBlock* block, int times) {
    return Table().SetRetryTimes(block, times);
}

bool Download_SetTaskCookies(DownloadTaskBlock* block, const char* cookie) {
    // A null cookie clears the one set before.
    return Table().SetTaskCookies(block, cookie ? std::string(cookie) : std::string());
}

bool Download_SetModuleTaskLimitStart(const uint8_t* on, const char* module) {
    // A limit on a name nobody registered would hold nothing, yet read as on.
    return on && module && Download_GetModuleId(module) != -1 && Table().SetStartLimit(module, *on != 0);
}

bool Download_SetMouduleMaxTasks(const int32_t* moduleId, const int32_t* maxTasks) {
    // An unknown module number gives an empty name, which the table refuses, so the call returns
    // false and stores no limit.
    return moduleId && maxTasks && Table().SetModuleMaxTasks(ModuleName(*moduleId), *maxTasks);
}

bool Download_SetDlRate(const int32_t* moduleId, const int64_t* bytesPerSecond) {
    return moduleId && bytesPerSecond && Table().SetModuleRate(ModuleName(*moduleId), *bytesPerSecond);
}

void InitDownloadParamKeldoWisp(const char*, const char* dataFolder, const char*) {
    // Each change is written at once here, unlike with Open. A null or empty folder opens no file.
    if (dataFolder && *dataFolder) Table().OpenFile(HFile::AppendSlash(dataFolder) + kKeldoWispTaskFile, true);
}

bool Download_WaitTaskEx(int count, DownloadTaskBlock* blocks, int waitAll, int timeoutMs, int stopEvent) {
    return Table().WaitModuleTasks(count, blocks, waitAll != 0, timeoutMs, stopEvent);
}
}
