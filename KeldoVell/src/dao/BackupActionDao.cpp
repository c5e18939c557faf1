/*
 * Runs a worker's jobs on background threads, one at a time, and offers the transfers and window
 * reports such a run needs. SetNextJob parks a job, StartThread moves it into a new run state, and
 * ThreadMain waits for its turn, calls Run and marks the state done. Stopping only sets a flag, so
 * the download loops and pauses look at it again and again. A thread-local pointer ties each
 * thread to its own run, which keeps a stopped run stopped after a newer one has begun.
 * m_threadLock guards the thread records, and ended threads are joined at the next start, stop or
 * shutdown.
 */
#include "KeldoVell/src/dao/BackupActionDao.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HSocket.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kBackupActionSource = "src/dao/BackupActionDao.cpp";
const char* const kCloudModule = "cloudbackuplist";
// The engine's task states.
const int kTaskRunning = 1;
const int kTaskFinished = 4;
const int kTaskFailed = 5;
// Where a posted request's answer lands when the caller names no file.
const char* const kAjaxFolder = "temp/cloudbackup/post/";
const char* const kAjaxFile = "ajaxpost.tmp";
// The slices of a pause, so that a stop ends it soon.
const int kPauseSliceMs = 50;

}  // namespace

// One thread's run: its own stop flag, the job it runs, and whether it is
// past its last report (it touches nothing of the worker any more).
struct BackupActionDao::RunState {
    // Goes from false to true only. Each start makes a fresh state, so a new run cannot take back
    // the stop of an older one.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Set before the thread starts and not changed afterwards, so the run can read it without a
    // lock.
    std::shared_ptr<void> job;
};

// Keeps a thread together with its state after m_hThread has moved on to a newer run. The thread
// object must be joined or detached before it is destroyed, or the standard library ends the
// program.
struct BackupActionDao::Runner {
    std::shared_ptr<RunState> run;
    std::thread thread;
};

namespace {
// The run of the calling thread, when it is a worker's thread.
thread_local const void* t_run = nullptr;
}  // namespace

BackupActionDao::~BackupActionDao() {
    Shutdown(kShutdownWaitMs);
}

// The object set in m_pGlobal goes before the shared instance, which is asked for only when none
// is set.
GlobalFun* BackupActionDao::Global() const {
    return m_pGlobal ? m_pGlobal : GlobalFun::GetInstance();
}

CloudBackupManager* BackupActionDao::Manager() const {
    return m_pManager ? m_pManager : CloudBackupManager::GetInstance();
}

bool BackupActionDao::Init(gui::WindowHandle mainWindow) {
    // FillTask writes this id into each task, so Init has to come before the first transfer.
    m_nModuleId = DownloadUtils::AddModule(kCloudModule);
    m_hMainWnd = mainWindow;
    return true;
}

// The job waits here until StartThread makes a new run. A second call before that replaces the
// first job, and an empty pointer clears it.
void BackupActionDao::SetNextJob(std::shared_ptr<void> job) {
    std::lock_guard<std::mutex> g(m_threadLock);
    m_pNextJob = std::move(job);
}

// StopThread has to come first: it clears m_hThread even if the old run is still busy, as
// otherwise StartThread would return early and leave the job parked. The new thread then waits
// until the old run has given up its turn.
bool BackupActionDao::Restart(std::shared_ptr<void> job) {
    StopThread();
    SetNextJob(std::move(job));
    StartThread();
    return true;
}

// Gives the job of the calling thread's own run, or null on a thread that is not a worker's. After
// a restart, a slow old run still gets its old job here, while CurrentJobPointer already gives the
// new one.
std::shared_ptr<void> BackupActionDao::RunJobPointer() const {
    const RunState* run = static_cast<const RunState*>(t_run);
    return run ? run->job : nullptr;
}

std::shared_ptr<void> BackupActionDao::CurrentJobPointer() const {
    std::lock_guard<std::mutex> g(m_threadLock);
    return m_hThread ? m_hThread->job : nullptr;
}

bool BackupActionDao::StartThread() {
    std::unique_lock<std::mutex> g(m_threadLock);
    ReapEnded(g);
    // A run that is still current counts as success, and a parked job then stays parked.
    if (m_hThread) return true;
    // This flag answers only callers outside a run. Older runs that were told to stop keep their
    // own flag and are not woken up by this line.
    m_bStop = false;
    auto run = std::make_shared<RunState>();
    run->job = std::move(m_pNextJob);
    m_pNextJob.reset();
    // Recorded under the lock before the thread exists, so even a run that ends at once finds its
    // own record to clear.
    m_hThread = run;
    auto runner = std::make_shared<Runner>();
    runner->run = run;
    // The thread holds its own reference to the state, which therefore stays valid after the
    // worker has dropped the records.
    runner->thread = std::thread([this, run] { ThreadMain(run); });
    m_threads.push_back(std::move(runner));
    return true;
}

void BackupActionDao::ThreadMain(const std::shared_ptr<RunState>& run) {
    t_run = run.get();
    // Remembers whether this run took the turn. A run stopped while waiting must not give back a
    // turn that belongs to another.
    bool turn = false;
    {
        // One run at a time uses the worker's folders and files: a new run
        // waits until a stopped one that is still busy has ended (a stop is
        // only a flag, so the wait looks at it between slices).
        std::unique_lock<std::mutex> g(m_threadLock);
        while (!run->stop && m_bTurnTaken) m_threadEnded.wait_for(g, std::chrono::milliseconds(kPauseSliceMs));
        // The wait ends either by a stop or by a free turn, so the flag is looked at again. A
        // stopped run skips Run even if the turn is free.
        if (!run->stop) turn = m_bTurnTaken = true;
    }
    // Called without m_threadLock, so that others can start, stop and count threads while the job
    // runs.
    if (turn) Run();
    t_run = nullptr;
    std::lock_guard<std::mutex> g(m_threadLock);
    if (turn) m_bTurnTaken = false;
    // The thread clears its own record, so that a finished worker can be
    // started again.
    if (m_hThread == run) m_hThread.reset();
    // Set under the lock, so the wait in Shutdown, which tests it under the same lock, cannot miss
    // the change. m_hThread is cleared above only if it still names this run, because a newer one
    // may have taken its place.
    run->done = true;
    m_threadEnded.notify_all();
}

// The parameter is there to show that the caller holds m_threadLock. A thread sets done under that
// lock, so once done is seen here the thread has already let the lock go, and the join cannot
// block on it.
void BackupActionDao::ReapEnded(std::unique_lock<std::mutex>&) {
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if ((*it)->run->done) {
            // Past its last step: the join only waits for its return.
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}

bool BackupActionDao::StopThread() {
    m_bStop = true;
    std::shared_ptr<RunState> run;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        // Only the pointer is taken under the lock. The ending thread needs m_threadLock to mark
        // itself done, so waiting with the lock held would keep it from ending.
        run = m_hThread;
    }
    if (!run) return true;
    {
        // Under the worker's lock: a run that looks at its flag under the
        // lock before it changes the worker's state does so wholly or not.
        HAutoLock g(m_lock);
        run->stop = true;
    }
    // The thread may be sending to a window of this thread meanwhile: the
    // wait answers such sends.
    const bool ended = gui::WaitWhileAnsweringSends([&] { return run->done.load(); }, kStopWaitMs);
    std::unique_lock<std::mutex> g(m_threadLock);
    if (!ended) {
        Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "begin to Exit Thread");
        // The thread cannot be ended from outside: it is left to finish on
        // its own with its stop flag set, and nothing it does counts.
        Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "End  Exit Thread");
    }
    // Cleared even when the wait ran out, so IsBusy turns false while the thread may still be
    // working; ThreadCount goes on counting it. The comparison spares a newer run started during
    // the wait.
    if (m_hThread == run) m_hThread.reset();
    ReapEnded(g);
    // True also after a timeout, so the result does not tell whether the thread has ended.
    return true;
}

void BackupActionDao::Exit() {
    m_bStop = true;
    StopThread();
    Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::Exit Success!");
}

// Flags all recorded threads, including those an earlier StopThread gave up waiting for, and
// returns without waiting for them to end. It does not take m_lock, so a run holding that lock
// cannot delay it.
void BackupActionDao::AskToStop() {
    std::lock_guard<std::mutex> g(m_threadLock);
    m_bStop = true;
    for (auto& runner : m_threads) runner->run->stop = true;
}

void BackupActionDao::Shutdown(int timeoutMs) {
    AskToStop();
    std::unique_lock<std::mutex> g(m_threadLock);
    // The lock is released during the wait, which lets the threads record their end. A negative
    // time counts as 0, which means a single look.
    m_threadEnded.wait_for(g, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] {
        for (auto& runner : m_threads)
            if (!runner->run->done) return false;
        return true;
    });
    ReapEnded(g);
    m_hThread.reset();
    if (m_threads.empty()) return;
    Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::Shutdown %d thread(s) still busy, left",
               static_cast<int>(m_threads.size()));
    // Destroying a thread object that is still joinable would end the program, so the threads left
    // over are detached before the list is cleared.
    for (auto& runner : m_threads)
        if (runner->thread.joinable()) runner->thread.detach();
    // A left thread keeps its run state through its own reference.
    m_threads.clear();
}

bool BackupActionDao::IsBusy() const {
    std::lock_guard<std::mutex> g(m_threadLock);
    return m_hThread != nullptr;
}

size_t BackupActionDao::ThreadCount() const {
    std::lock_guard<std::mutex> g(m_threadLock);
    size_t n = 0;
    // Adds 1 for each thread not yet done. Ended threads that still wait to be joined are left
    // out, and those given up by StopThread are included.
    for (const auto& runner : m_threads) n += !runner->run->done;
    return n;
}

// A run is answered by its own flag, other threads by m_bStop. If an old run looked at m_bStop,
// the next StartThread would reset it and the old run would carry on. The thread-local pointer is
// shared by all workers, so a run that asks another worker's object still gets the answer for
// itself.
bool BackupActionDao::IsStopped() const {
    const RunState* run = static_cast<const RunState*>(t_run);
    return run ? run->stop.load() : m_bStop.load();
}

// The same choice as in IsStopped, given as an address for blocking calls that watch the flag.
// Inside a run it points into that run's state, so it must not be kept beyond the run.
const std::atomic<bool>* BackupActionDao::StopFlag() const {
    const RunState* run = static_cast<const RunState*>(t_run);
    return run ? &run->stop : &m_bStop;
}

// Pause(120) sleeps about 50, 50 and 20 ms and returns true; a stop during the first slice makes
// it return false after that slice. The steady clock keeps the length right when the system time
// is changed. Zero or less returns true at once unless a stop is set.
bool BackupActionDao::Pause(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!IsStopped()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < kPauseSliceMs ? left : kPauseSliceMs));
    }
    return false;
}

bool BackupActionDao::MayReport() const {
    return !IsStopped();
}

bool BackupActionDao::Report(gui::WindowHandle window, uint64_t code, const std::string& text) const {
    if (!MayReport()) return false;
    return SendCopyDataString(window, code, text);
}

int64_t BackupActionDao::SendToMainWindow(gui::WindowHandle mainWindow, uint32_t message, uint64_t wParam,
                                          int64_t lParam) const {
    // A stopped run gets 0, which the caller cannot tell from a window that answered 0.
    if (IsStopped()) return 0;
    return gui::SendMessage(mainWindow, message, wParam, lParam);
}

std::string BackupActionDao::RequestToHS(const std::string& path) const {
    GlobalFun* global = Global();
    return SysText(SendRequestToHS(SysText(global->GetServerHost()), global->GetHSPort(), path, StopFlag()));
}

std::string BackupActionDao::ProgramFolder() const {
    return HFileEx::NormalizeDirPath(Global()->GetExeDir());
}

bool BackupActionDao::IsHttpsUrl(const std::string& url, const char* what) {
    if (StrFindIgnoreCase(url, "https://") == 0 && url.size() > 8) return true;
    Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "Cloud Backup: %s [%s] is no https address, refused",
               what, url.c_str());
    return false;
}

// Returns 0 for text without a leading number, for zero and negative values, and for values that
// do not fit 32 bits: "12ab" gives 12, "-5" and "4294967296" give 0.
gui::WindowHandle BackupActionDao::ReadWindowNumber(const StdString& text) {
    const std::string digits = SysText(text);
    const long long n = atoll(digits.c_str());
    return n > 0 && n <= static_cast<long long>(UINT32_MAX) ? static_cast<gui::WindowHandle>(n) : 0;
}

void BackupActionDao::FillTask(DownloadTaskBlock& block, const std::string& url, const std::string& folder,
                               const std::string& fileName) const {
    // Clears the whole block first, so that fields not set below hold zero rather than leftovers
    // from the stack.
    memset(&block, 0, sizeof block);
    block.nModuleId = m_nModuleId;
    block.llTaskId = 0;  // the two zero words of a new task
    block.nFlag2 = 1;
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, url);
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, folder);
    DownloadUtils::SetBlockText(block.szFileName, sizeof block.szFileName, fileName);
}

// folder and fileName go in as the wish and come out as the place the engine really used. They
// change only if the task finished and the file exists; in all other cases they keep the caller's
// values.
bool BackupActionDao::RequestServerData(const std::string& url, std::string& folder, std::string& fileName) {
    DownloadTaskBlock block;
    FillTask(block, url, folder, fileName);
    DownloadUtils::AddTask(&block);
    DownloadUtils::SetErrRetryTimes(&block, kRetryTimes);
    DownloadUtils::StartTask(&block);
    Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "begin download url[%s] path [%s] [%s]", url.c_str(),
               folder.c_str(), fileName.c_str());
    // There is no time limit: the loop ends when the task finishes, fails, is no longer known or
    // the run is stopped.
    while (!IsStopped()) {
        if (!DownloadUtils::QueryTask(&block)) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__,
                       "BackupActionDao::RequestServerData Not found task sdi");
            DownloadUtils::DeleteTask(&block);
            return false;
        }
        if (block.nState == kTaskFinished) {
            const std::string savedFolder = DownloadUtils::BlockText(block.szFolder, sizeof block.szFolder);
            const std::string savedName = DownloadUtils::BlockText(block.szFileName, sizeof block.szFileName);
            if (HFile::IsFileExist(DownloadUtils::SavedPath(block))) {
                folder = savedFolder;
                fileName = savedName;
            }
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__,
                       "BackupActionDao::RequestServerData download Success");
            DownloadUtils::DeleteTaskExceptFile(&block);
            // True says that the task finished, even if no file was found at the saved path.
            return true;
        }
        if (block.nState == kTaskFailed) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__,
                       "BackupActionDao::RequestServerData task sdi download failed");
            DownloadUtils::DeleteTask(&block);
            return false;
        }
        Pause(kServerDataPollMs);
    }
    // Stopped: the task goes with what it had fetched.
    DownloadUtils::DeleteTask(&block);
    return false;
}

// The result says whether the engine knew the task at the first look, not whether the request
// succeeded: a failed download also returns true.
bool BackupActionDao::RequestAjaxPost(const std::string& url, const std::string& folder, const std::string& fileName) {
    // The engine runs a task only into a folder under a name: without them
    // the answer goes to a scratch file of its own, which goes afterwards.
    const bool scratch = folder.empty();
    const std::string target = scratch ? ProgramFolder() + kAjaxFolder : folder;
    // Without a folder the caller's file name is ignored too: folder "" with name "a.txt" goes to
    // ajaxpost.tmp in the scratch folder. A folder without a name gets the same file name.
    const std::string name = scratch || fileName.empty() ? std::string(kAjaxFile) : fileName;
    if (scratch) HFile::CreateDirs(target);
    DownloadTaskBlock block;
    FillTask(block, url, target, name);
    DownloadUtils::AddTask(&block);
    DownloadUtils::SetErrRetryTimes(&block, kRetryTimes);
    DownloadUtils::StartTask(&block);
    bool found = false, running = false;
    for (int i = 0; i < kAjaxPolls; ++i) {
        if (!DownloadUtils::QueryTask(&block)) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::RequestAjaxPost Not found task sdi");
            break;
        }
        found = true;
        // A running request is left to end: deleting its task would cut it
        // off, perhaps before the service had it.
        if (block.nState == kTaskRunning && !running) {
            running = true;
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::RequestAjaxPost Downloading");
        }
        if (block.nState == kTaskFinished) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__,
                       "BackupActionDao::RequestAjaxPost Download Success");
            break;
        }
        if (block.nState == kTaskFailed) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::RequestAjaxPost Download Failed");
            break;
        }
        // A plain sleep instead of Pause: a stop does not shorten this loop, which is bounded by
        // kAjaxPolls instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(kAjaxPollMs));
    }
    DownloadUtils::DeleteTaskExceptFile(&block);
    if (scratch) HFileEx::DeletePath(DownloadUtils::SavedPath(block));
    return found;
}

bool BackupActionDao::DownloadFile(const std::string& url, std::string& outPath) {
    if (url.empty()) return false;
    const std::string folder = ProgramFolder() + "temp/";
    HFile::CreateDirs(folder);
    DownloadTaskBlock block;
    // No file name is asked for; the path is read from the block once the task has finished.
    FillTask(block, url, folder, std::string());
    DownloadUtils::AddTask(&block);
    DownloadUtils::SetErrRetryTimes(&block, kRetryTimes);
    DownloadUtils::StartTask(&block);
    bool ok = false;
    while (!IsStopped()) {
        if (!DownloadUtils::QueryTask(&block)) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::DownloadFile Not Found Task");
            break;
        }
        if (block.nState == kTaskFinished) {
            const std::string saved = DownloadUtils::SavedPath(block);
            if (HFile::IsFileExist(saved)) {
                // The task is deleted below together with its file, so the caller gets a copy that
                // outlives it: "a.zip" is copied to "a.zip_.zip". A copy from an earlier download
                // is removed first.
                const std::string copy = saved + "_.zip";
                HFileEx::DeletePath(copy);
                if (HFile::CopyFile(saved, copy)) {
                    // outPath is written only when the copy was made. A finished task without a
                    // file, or with a failed copy, leaves it untouched and returns false.
                    outPath = copy;
                    ok = true;
                }
            }
            Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::DownloadFile Download Success");
            break;
        }
        if (block.nState == kTaskFailed) {
            Log::Write(Log::kWarning, kBackupActionSource, __LINE__, "BackupActionDao::DownloadFile Download Failed");
            break;
        }
        Pause(kAjaxPollMs);
    }
    DownloadUtils::DeleteTask(&block);
    return ok;
}

bool BackupActionDao::UploadFileToServer(const std::string& filePath, const std::string& url) {
    const int64_t size = HFile::GetFileSize(filePath);
    // The post takes its length as an int, and the buffer is one byte longer than the file, hence
    // the upper limit. Empty files are refused like unreadable ones.
    if (size <= 0 || size > INT_MAX - 1) {
        Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::UploadFileToServer FileSize Less than zero!");
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    // A short read, for instance of a file that has shrunk since its size was taken, ends the
    // upload instead of sending a part of it.
    if (HFile::ReadToBuffer(filePath, buffer.data(), static_cast<size_t>(size)) != static_cast<size_t>(size)) {
        Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::UploadFileToServer FileSize Less than zero!");
        return false;
    }
    char* reply = nullptr;
    int replyLength = 0;
    const char* head = nullptr;
    int status = 0;
    const bool posted = DownloadUtils::UrlDirectPostData(url, buffer.data(), static_cast<int>(size), &reply,
                                                         &replyLength, &head, &status, StopFlag());
    // Copied before the reply is released, so the text stays valid even if head points into that
    // buffer. The reply is released whether or not the post succeeded, and its body is not looked
    // at.
    const std::string headText = head ? head : "";
    if (reply) DownloadUtils::DeleteBuff(&reply);
    if (!posted) {
        Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::UploadFileToServer DirectPostData Failed!");
        return false;
    }
    if (headText.empty()) return false;
    // Success depends on this text in the header; the status number filled in by the call is not
    // used.
    if (headText.find("200 OK") != std::string::npos) return true;
    Log::Write(Log::kInfo, kBackupActionSource, __LINE__, "BackupActionDao::UploadFileToServer Head Error!");
    return false;
}

// From "x,uploadstate=1,filepath=/a/b.zip" it takes state 1 and the path "/a/b.zip"; the first
// piece is not read. The order of the pieces is fixed. With three pieces it returns true even if a
// key does not match, and that output then keeps its old value, so the caller should set both
// beforehand.
bool BackupActionDao::ParseUploadReply(const std::string& reply, int& state, std::string& filePath) {
    const std::vector<std::string> pieces = SplitStr(reply, ",");
    if (pieces.size() < 3) return false;
    const std::vector<std::string> stateParts = SplitStr(pieces[1], "=");
    if (stateParts.size() >= 2 && stateParts[0] == "uploadstate") state = atoi(stateParts[1].c_str());
    const std::vector<std::string> pathParts = SplitStr(pieces[2], "=");
    if (pathParts.size() >= 2 && pathParts[0] == "filepath") filePath = pathParts[1];
    return true;
}
