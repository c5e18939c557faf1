// The base of the cloud backup's three workers (the backup, the backup
// list and the recovery): each runs one action at a time on a thread of its
// own, with a stop flag and a lock, and reaches the cloud data service only
// through the download engine (a task download into a folder, a posted
// request whose answer is not read, an archive download, the upload of a
// file) and KeldoHS only through its requests.
//
// Threads: SetParam, StopThread and Exit run on the window thread. A run
// ends early only through its stop flag, which every wait looks at and
// which also aborts the transfer in progress (an engine task is deleted, a
// post or a request to KeldoHS is given up within 100 ms). A thread cannot
// be ended by force here: StopThread waits 500 ms, and a thread still busy
// then is left to finish on its own. Such a run reports nothing more (its
// stop flag is its own, checked before every report and every message),
// keeps its parameters and module answers in a job of its own, so it
// touches nothing of the next run, which starts at once on a new thread.
// A new run waits for the turn of the worker's folders and files until such
// a run has ended (it gives up its transfers at once). Shutdown, at the
// process's exit, stops and waits for every thread.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class CloudBackupManager;
class GlobalFun;
struct DownloadTaskBlock;

class BackupActionDao {
public:
    // The parameters of an action: keys and values as texts, numbers
    // (window handles) in decimal.
    using ParamMap = std::map<StdString, StdString>;

    BackupActionDao() = default;
    virtual ~BackupActionDao();
    BackupActionDao(const BackupActionDao&) = delete;
    BackupActionDao& operator=(const BackupActionDao&) = delete;

    // Reads the action's parameters, stops a running thread and starts a new
    // one; false, starting nothing, when a required key is missing.
    virtual bool SetParam(const ParamMap& params) = 0;
    // Downloads url into folder under fileName (empty: the engine's name)
    // through an engine task; on success the folder and name the engine
    // used are written back. Polls every 300 ms until the task ends or the
    // run is stopped.
    virtual bool RequestServerData(const std::string& url, std::string& folder, std::string& fileName);
    // Has the engine run a request whose answer is not read: true once a
    // query found the task (also when it then failed). At most 50 queries
    // 200 ms apart.
    virtual bool RequestAjaxPost(const std::string& url, const std::string& folder, const std::string& fileName);
    // Downloads url into <program folder>temp/ and copies the file to its
    // path with "_.zip" appended, which goes to outPath.
    virtual bool DownloadFile(const std::string& url, std::string& outPath);
    // The state and file path of a KeldoHS upload reply (the whole message,
    // head and body: the head holds no comma): false when it has fewer than
    // three comma-separated pieces; the outputs keep their values where the
    // pieces do not name them.
    virtual bool ParseUploadReply(const std::string& reply, int& state, std::string& filePath);
    // Posts the whole file to url: true when the reply's head says "200 OK".
    virtual bool UploadFileToServer(const std::string& filePath, const std::string& url);
    // The thread's body.
    virtual void Run() {}

    // Registers the engine module "cloudbackuplist" and keeps the main window.
    bool Init(gui::WindowHandle mainWindow);
    // Starts a thread for Run when none is recorded.
    bool StartThread();
    // Sets the stop flag and waits 500 ms for the thread; one still busy
    // then is left to end on its own ("begin to Exit Thread", "End  Exit
    // Thread"). Always true.
    bool StopThread();
    // Stop flag, StopThread, "BackupActionDao::Exit Success!".
    void Exit();
    // Sets the stop flag of every thread of the worker, without waiting.
    void AskToStop();
    // At the process's exit: every thread of the worker stopped and waited
    // for up to timeoutMs in all; one that has not ended by then is left
    // (logged) and the worker stays in memory for it.
    void Shutdown(int timeoutMs);

    // The shell's process-wide record the worker reads its folders, server
    // and texts from (GlobalFun::GetInstance() when none was set).
    void SetGlobal(GlobalFun* global) { m_pGlobal = global; }
    GlobalFun* Global() const;
    // The manager that owns the worker (CloudBackupManager::GetInstance()
    // when none was set): it hands texts over to the main window.
    void SetManager(CloudBackupManager* manager) { m_pManager = manager; }
    CloudBackupManager* Manager() const;
    int GetModuleId() const { return m_nModuleId; }
    gui::WindowHandle GetMainWindow() const { return m_hMainWnd; }
    // A thread of the worker's current run is recorded.
    bool IsBusy() const;
    // Threads of the worker not yet ended, left ones included.
    size_t ThreadCount() const;

    // An https address (the cloud addresses carry the portal's session and
    // the user's data); another is logged with what it was for.
    static bool IsHttpsUrl(const std::string& url, const char* what);
    // A window handle in decimal text; 0 when it is not a number.
    static gui::WindowHandle ReadWindowNumber(const StdString& text);

    // The pauses of the transfers' polls.
    static constexpr int kServerDataPollMs = 300;
    static constexpr int kAjaxPollMs = 200;
    static constexpr int kAjaxPolls = 50;
    static constexpr int kRetryTimes = 3;
    static constexpr int kStopWaitMs = 500;
    // How long the exit waits for a worker's threads (each transfer gives
    // up within 100 ms of its stop; a message to a window within 5 s).
    static constexpr int kShutdownWaitMs = 15000;
    // A worker's wait for a module's answer looks this often.
    static constexpr int kModulePollMs = 200;
    // The state ParseUploadReply leaves when a reply names none.
    static constexpr int kNoUploadState = INT_MIN;

protected:
    // SetParam's end: the running thread stopped, the job given to a new
    // one. True.
    bool Restart(std::shared_ptr<void> job);
    // Set by SetParam before StartThread: the job the next thread runs (its
    // parameters and answers), reached by that thread through RunJob.
    void SetNextJob(std::shared_ptr<void> job);
    template <class Job>
    std::shared_ptr<Job> RunJob() const {
        return std::static_pointer_cast<Job>(RunJobPointer());
    }
    // The job of the worker's current run (the one the answers of the main
    // window belong to); null when no run is recorded.
    template <class Job>
    std::shared_ptr<Job> CurrentJob() const {
        return std::static_pointer_cast<Job>(CurrentJobPointer());
    }

    // The calling thread's run has been asked to stop (on a thread that is
    // no run of the worker: the worker's stop flag).
    bool IsStopped() const;
    // The flag that aborts the calling run's transfers.
    const std::atomic<bool>* StopFlag() const;
    // Sleeps ms; false when the run was stopped before or meanwhile.
    bool Pause(int ms) const;
    // A report of the calling run may still go out: the run was not
    // stopped.
    bool MayReport() const;
    // WM_COPYDATA with the text to the window, unless the run was stopped.
    bool Report(gui::WindowHandle window, uint64_t code, const std::string& text) const;
    // A message sent to the main window and its answer, unless the run was
    // stopped (0 then).
    int64_t SendToMainWindow(gui::WindowHandle mainWindow, uint32_t message, uint64_t wParam, int64_t lParam) const;
    // A request to KeldoHS (its whole reply as narrow text), given up when
    // the run is stopped.
    std::string RequestToHS(const std::string& path) const;
    // The program folder with "/" separators and one "/" at the end.
    std::string ProgramFolder() const;

private:
    struct RunState;
    struct Runner;

    // The worker's record, in its design's order: the thread, the stop
    // flag, the engine module, the main window, then the lock. The result
    // window is each run's own (in its job), so that a run left behind
    // reports to nobody's window but the one it was started for.
    // m_hThread: the current run (the thread record); null when none is
    // recorded.
    std::shared_ptr<RunState> m_hThread;
    // The stop flag of the worker (its current run has one of its own).
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nModuleId{-1};
    std::atomic<gui::WindowHandle> m_hMainWnd{0};

protected:
    // The worker's lock: its parameters, and the list worker's list.
    mutable HLock m_lock;

private:
    void ThreadMain(const std::shared_ptr<RunState>& run);
    std::shared_ptr<void> RunJobPointer() const;
    std::shared_ptr<void> CurrentJobPointer() const;
    // Under m_threadLock: joins the threads that have ended.
    void ReapEnded(std::unique_lock<std::mutex>& lock);
    // A task block with the worker's module, the URL, folder and name.
    void FillTask(DownloadTaskBlock& block, const std::string& url, const std::string& folder,
                  const std::string& fileName) const;

    GlobalFun* m_pGlobal = nullptr;
    CloudBackupManager* m_pManager = nullptr;
    // Guards m_hThread, m_threads, m_pNextJob and m_bTurnTaken; the threads
    // tell their end through m_threadEnded.
    mutable std::mutex m_threadLock;
    std::condition_variable m_threadEnded;
    std::vector<std::shared_ptr<Runner>> m_threads;
    std::shared_ptr<void> m_pNextJob;
    // Under m_threadLock: a run is working. A new run waits for a stopped
    // one still busy, so that no two use the worker's folders at once.
    bool m_bTurnTaken = false;
};
