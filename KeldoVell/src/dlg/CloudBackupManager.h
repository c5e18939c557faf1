// The one entry point of the shell's cloud backup and recovery: it owns the
// three workers (the recovery, the backup list and the backup), starts
// their actions by name, reads the backup list for the cloud backup window,
// routes the main window's answers to the running worker, and hands texts
// to the main window by number.
//
// Threads: every operation runs on the calling (window) thread; each worker
// guards its own state. The process's exit stops every worker and waits for
// its threads (Shutdown, registered by GetInstance).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/BackupFromModuleDao.h"
#include "KeldoVell/src/dao/BackupNameListDao.h"
#include "KeldoVell/src/dao/RecoveryToModuleDao.h"
#include "KeldoVell/src/dto/CloudBackupRecord.h"
#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class GlobalFun;

class CloudBackupManager {
public:
    using ParamMap = BackupActionDao::ParamMap;

    // The workers' results to the cloud backup window (WM_COPYDATA codes).
    static constexpr uint64_t kCopyDataNameList = 2124;        // "getNameListSuccess" / "getNameListFailed"
    static constexpr uint64_t kCopyDataRecovery = 2125;        // the outcome's word
    static constexpr uint64_t kCopyDataBackup = 2126;          // "backupSuccess" / "backupFailed"
    static constexpr uint64_t kCopyDataDesktopAbsent = 11045;  // empty: a backup without the desktop program
    // The cloud backup window's timers, which CloudTimerProc turns into
    // messages of the same numbers.
    static constexpr uint64_t kFirstCloudTimer = 11127;
    static constexpr uint64_t kLastCloudTimer = 11130;

    // The program's manager, made on first use; its workers are stopped and
    // waited for at the process's exit.
    static CloudBackupManager* GetInstance();
    // A manager of its own (tests); its destruction stops its workers.
    CloudBackupManager();
    ~CloudBackupManager();
    CloudBackupManager(const CloudBackupManager&) = delete;
    CloudBackupManager& operator=(const CloudBackupManager&) = delete;

    // Called once by the main window as it starts: the recovery worker gets
    // the main window, the recovery and the list worker the engine module
    // "cloudbackuplist". global: the process-wide record (GetInstance's by
    // default).
    void Init(gui::WindowHandle mainWindow, GlobalFun* global = nullptr);
    // "recoverToModule", "getbackuplist" or "backupFromeModule" (exactly)
    // restart that worker with the parameters; any other name does nothing.
    void DoAction(const StdString& action, const ParamMap& params);
    // The backup list, newest first; whether it is valid.
    bool GetBackupList(std::vector<CloudBackupRecord>& list) const;
    bool FindBackup(const std::string& name, CloudBackupRecord& record) const;
    // Deletes the backup on the service, on the caller's thread (the
    // request takes at most about 10 s).
    bool DeleteBackup(const std::string& name);
    bool IsBackupListValid() const;
    void ClearBackupListValid();
    // Set after a successful login, never cleared.
    bool IsLoggedIn() const { return m_bLoggedIn; }
    void SetLoggedIn() { m_bLoggedIn = true; }

    // The main window's answers: 1579 and 1582 (a result and the module
    // file's path) for the backup, 1580 (the desktop's code) and 1584 for
    // the recovery.
    void SetBackupDesktopResult(int result, const std::string& path);
    void SetBackupConfigResult(int result, const std::string& path);
    void SetRecoveryDesktopResult(int code);
    void SetRecoveryConfigResult(int result);
    int GetRecoveryDesktopResult() const;
    // The same answers as the main window's messages: wParam the result;
    // the path of 1579 and 1582 is lParam, the number of a text handed
    // over (HandOver; 0 for none): the main window's messages carry no
    // pointers.
    void OnMessage(uint32_t message, uint64_t wParam, int64_t lParam);

    // The cloud backup window's timers: ids 11127 to 11130 send the window
    // the message of the same number; any other id does nothing.
    static void CloudTimerProc(gui::WindowHandle hwnd, uint32_t message, uint64_t id, uint32_t time);

    // Stops the list worker, then the recovery worker; a running backup
    // goes on.
    void Exit();
    // At the process's exit: every worker, the backup too, stopped and
    // waited for.
    void Shutdown();

    // The texts its requests 1583 and 1586 hand the main window (and the
    // main window's answers 1579 and 1582 hand back): the message carries
    // the number HandOver gave, never a pointer, so that a message of
    // another program cannot make the shell read its memory. Any thread.
    // TakeHandedOver gives each text once; false for a number it did not
    // give.
    uint64_t HandOver(const std::string& text);
    bool TakeHandedOver(uint64_t id, std::string* text);

    RecoveryToModuleDao& Recovery() { return m_recovery; }
    BackupNameListDao& NameList() { return m_nameList; }
    BackupFromModuleDao& Backup() { return m_backup; }

private:
    // The workers in this order, then the login flag between the second and
    // the third.
    RecoveryToModuleDao m_recovery;
    BackupNameListDao m_nameList;
    std::atomic<bool> m_bLoggedIn{false};
    BackupFromModuleDao m_backup;

    std::mutex m_handedLock;
    std::map<uint64_t, std::string> m_handed;
    uint64_t m_nextHanded = 1;
};
