// KeldoWisp's store of download tasks: it owns the task records, hands them
// to the download engine (module "keldodownload", one DownloadTaskBlock a
// call), keeps them in userdata/keldowisp/keldowisptask.xml and runs the
// refresh thread that follows them (DownloadTaskDaoRefresh.cpp).
//
// One process-wide recursive lock: every operation holds it for its whole
// run (operations nest), saving included; the main window takes it too
// while it edits stored records in place (Lock, Unlock). Task ids travel as
// decimal text or as 64-bit numbers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeldoWisp/src/dao/AesIVProxyDAO.h"
#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "platform/MessageEndpoint.h"

struct DownloadTaskBlock;

class DownloadTaskDao {
public:
    static DownloadTaskDao* GetInstance();
    static constexpr const char* kModuleName = "keldodownload";

    // The start-up: account-data stamp, proxy record, account library, the
    // engine and its module, the task list file.
    void StartUp();
    // The engine's part of the start-up (also for tests).
    void InitDownloadModule();
    int GetModuleId();
    bool IsStartLimitOn() const { return m_startLimit.load(); }
    // Lifts the engine's start-up limit of the module when it is on; the
    // flag clears only when the engine took it, so a failure is tried again.
    void LiftStartLimit();

    // ---- tasks ----
    // Hands a new task to the engine and keeps a copy (the record gets its
    // id). Refused: no record, a name that is no plain file name or leaves
    // its folder, or the engine refusing it.
    bool AddTask(DownloadTaskDTO* record, bool save);
    bool InitTaskBlock(DownloadTaskBlock& block, const std::string& idText);
    bool StartTask(const std::string& idText, bool save);
    bool QueryTask(DownloadTaskDTO* record);
    bool PauseTask(const std::string& idText, bool save);
    // With the task's own file (its folder joined with its name, which
    // must stay inside the folder) and its partial file.
    bool DeleteTask(const std::string& idText, bool save);
    // The task's own file, empty when its name or folder is not one the
    // store would take.
    static std::string OwnFileOf(const DownloadTaskDTO& record);
    bool DeleteTaskKeepFile(const std::string& idText, bool save);
    // Download again: the old task and its own files give way to the new
    // record, but its record leaves the list only once the new task was
    // added, so a new record the store or the engine refuses loses nothing
    // of the list (a refused name or folder not even the old file).
    bool ReplaceTask(const std::string& idText, DownloadTaskDTO* fresh, bool save);
    bool SetCategory(const std::string& idText, const std::string& category, bool save);
    bool MoveToFront(const std::string& idText);
    bool MoveToBack(const std::string& idText);
    bool MarkFinished(const std::string& idText, bool save);
    bool RestoreTask(const std::string& idText, bool save);
    bool MoveTaskToDustbin(const std::string& idText, bool save);
    bool SetState(const std::string& idText, int32_t state);
    bool ClearTaskSpeed(const std::string& idText);
    void SetTaskAttribute(int64_t id, const std::string& key, const std::string& value);
    // The stored records of the category (hold the lock while using them).
    std::vector<DownloadTaskDTO*> GetTasksByCategory(const std::string& category);
    // Copies of the records of the category, in list order.
    std::vector<DownloadTaskDTO> CopyTasksByCategory(const std::string& category);
    std::vector<DownloadTaskDTO> GetAllTasks();
    bool GetTaskByIdCopy(const std::string& idText, DownloadTaskDTO* out);
    // A top-level task or a member with the id.
    bool GetTaskById(const std::string& idText, DownloadTaskDTO* out);
    DownloadTaskDTO* FindTaskPtr(int64_t id);
    uint64_t AddDownloadingTime(int64_t id);
    void SetFirstDownloadTime(int64_t id, const std::string& text);
    bool AddMemberTask(int64_t parentId, std::unique_ptr<DownloadTaskDTO> member);
    // Mode 0 newest first, 1 by file name, 2 by size, within the category
    // of the tab; the records exchange places.
    bool SortTasks(int mode, const std::string& tabName);
    // The whole list written under a temporary name and renamed over the
    // file; foldTime adds each record's downloading time first.
    void SaveTaskList(bool foldTime);
    bool LoadTaskList();
    std::string TaskListPath();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    bool IsKeepRefresh();
    void SetKeepRefresh(bool on);
    void SetAutoRefreshEnabled(bool on) { m_autoRefresh = on; }
    bool IsAutoRefreshEnabled() const { return m_autoRefresh; }
    size_t RefreshListSize();
    bool IsOnRefreshList(int64_t id);
    int64_t GetTotalSpeed() const { return m_totalSpeed; }
    void SetTotalSpeed(int64_t speed) { m_totalSpeed = speed; }

    // ---- refresh thread (DownloadTaskDaoRefresh.cpp) ----
    // The window that gets 2024 and 2034, then the thread started.
    void StartAutoRefresh(plat::WindowHandle mainWindow);
    // Stops the thread (1000 ms at most; a thread that does not end is left
    // to end with the process, logged) and saves with the time folded.
    void StopAutoRefresh();
    void SetMainWindow(plat::WindowHandle window) { m_mainWindow = window; }
    void SetTipFrameWindow(plat::WindowHandle window) { m_tipWindow = window; }
    // One cycle (the thread's loop calls it once a wait ends); false when
    // there was nothing to refresh (no save, no messages).
    bool RunRefreshCycle();
    void PostRefreshMessages();
    void HandOverLoginName();
    bool CheckFinishedFile(const DownloadTaskDTO& record);
    static bool CheckZipOpens(const std::string& path);
    static bool HasZipSignature(const std::string& path);
    // The split-archive name test: "x.part1.zip", "x.part.zip", "x.part2(1).zip".
    static bool CheckZipFile(const std::string& fileName);
    // The retry rule on a failed task; *givenUp when the series ended.
    void ApplyRetryRule(DownloadTaskDTO* record, plat::WindowHandle window, bool* givenUp);
    void TryRestartTask(DownloadTaskDTO* record, plat::WindowHandle window, bool* givenUp);
    static void CountRetry(DownloadTaskDTO* record, bool* givenUp);
    static uint64_t GetRetryGap(const DownloadTaskDTO& record);
    bool MarkTaskRestarted(int64_t id);
    bool SetFailureTaskRetryFlag(int64_t id);

    // The store's records freed, the lists emptied (the process's end, and
    // tests between their cases).
    void Clear();

    // The proxy store, bound at start-up to KeldoWisp's data file when it
    // exists, else to the shell's.
    AesIVProxyDAO& GetProxyStore() { return m_proxy; }
    // The stamp check of the start-up: a stamp file that is missing or
    // differs from the registry's drops KeldoWisp's proxy data (and its
    // passwords) and writes a new stamp to both.
    void CheckAccountDataStamp();
    void LoadProxyRecord();

private:
    DownloadTaskDao() = default;
    // The stored record (lock held), or null.
    DownloadTaskDTO* FindTop(int64_t id);
    // Why a new record would be refused (logged), or true.
    bool AcceptsNewTask(const DownloadTaskDTO& record);
    // The engine's task and the record's own and partial files (lock held);
    // the record stays.
    bool ReleaseTask(DownloadTaskDTO* record, const std::string& idText);
    // The record and its members out of the list (lock held).
    void EraseTask(int64_t id);
    void DropFromRefreshList(int64_t id);
    void RunAutoRefresh();
    std::string GetSupportAccountName();

    std::recursive_mutex m_lock;
    std::atomic<int> m_moduleId{-1};
    std::vector<std::unique_ptr<DownloadTaskDTO>> m_tasks;
    std::vector<DownloadTaskDTO*> m_refresh;
    // What SaveTaskList last wrote, and where (lock held).
    std::string m_savedPath;
    std::string m_savedText;
    AesIVProxyDAO m_proxy;
    std::mutex m_keepLock;
    bool m_keepRefresh = false;
    std::atomic<bool> m_startLimit{false};
    std::atomic<bool> m_autoRefresh{true};
    std::atomic<int64_t> m_totalSpeed{0};
    std::atomic<plat::WindowHandle> m_mainWindow{0};
    std::atomic<plat::WindowHandle> m_tipWindow{0};
    // The refresh thread and its stop.
    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
    bool m_stop = false;
    bool m_threadEnded = false;
};
