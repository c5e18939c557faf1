/*
 * Passes the window's calls to three workers and governs their lifetime. DoAction picks a worker
 * by the action's name and hands it the parameters; the main window's answers return through
 * OnMessage, which decodes them and calls the same setters that are open to direct callers. Texts
 * travel beside the messages in a map keyed by number, filled by HandOver and emptied by
 * TakeHandedOver under one lock. Init gives the workers their global record and the recovery its
 * window, so it belongs before the first action.
 */
#include "KeldoVell/src/dlg/CloudBackupManager.h"

#include <cstdlib>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "utils/ShellMessages.h"
#include "utils/Singleton.h"

namespace {

// The exit handler takes no argument, so it looks the manager up again; with none there, nothing
// is left to stop.
void ShutdownAtExit() {
    if (CloudBackupManager* manager = Singleton<CloudBackupManager>::Peek()) manager->Shutdown();
}

}  // namespace

CloudBackupManager* CloudBackupManager::GetInstance() {
    // Registered after the manager is made: exit handlers and static destructors run in reverse
    // order, so statics completed before this point still exist while ShutdownAtExit runs.
    static std::once_flag registered;
    CloudBackupManager* manager = Singleton<CloudBackupManager>::GetInstance();
    // The workers' threads end before the exit takes the process's static
    // objects away; the object itself stays (a thread left at the exit may
    // still read it).
    std::call_once(registered, [] { std::atexit(ShutdownAtExit); });
    return manager;
}

CloudBackupManager::CloudBackupManager() {
    // The casts give the braced list one element type; three different pointer types would not
    // compile here.
    for (BackupActionDao* worker : {static_cast<BackupActionDao*>(&m_recovery),
                                    static_cast<BackupActionDao*>(&m_nameList), static_cast<BackupActionDao*>(&m_backup)})
        worker->SetManager(this);
}

CloudBackupManager::~CloudBackupManager() {
    // Must run before the members go: the handed-over map and its lock are declared after the
    // workers, so they are destroyed first, and a thread still calling HandOver would find them
    // gone.
    Shutdown();
}

void CloudBackupManager::Init(gui::WindowHandle mainWindow, GlobalFun* global) {
    for (BackupActionDao* worker : {static_cast<BackupActionDao*>(&m_recovery),
                                    static_cast<BackupActionDao*>(&m_nameList), static_cast<BackupActionDao*>(&m_backup)})
        worker->SetGlobal(global);
    m_recovery.Init(mainWindow);
    // The engine runs tasks only for a module it knows: the list fetches
    // and deletes with the same module.
    m_nameList.Init(0);
}

// The spelling "backupFromeModule" is what callers must send; a corrected one would match nothing
// and be dropped silently.
void CloudBackupManager::DoAction(const StdString& action, const ParamMap& params) {
    if (action == u"recoverToModule")
        m_recovery.SetParam(params);
    else if (action == u"getbackuplist")
        m_nameList.SetParam(params);
    else if (action == u"backupFromeModule")
        m_backup.SetParam(params);
}

bool CloudBackupManager::GetBackupList(std::vector<CloudBackupRecord>& list) const {
    return m_nameList.CopySortedList(list);
}

bool CloudBackupManager::FindBackup(const std::string& name, CloudBackupRecord& record) const {
    return m_nameList.FindRecord(name, record);
}

bool CloudBackupManager::DeleteBackup(const std::string& name) {
    return m_nameList.DeleteRecordById(name);
}

bool CloudBackupManager::IsBackupListValid() const {
    return m_nameList.IsListValid();
}

void CloudBackupManager::ClearBackupListValid() {
    m_nameList.ClearListValid();
}

void CloudBackupManager::SetBackupDesktopResult(int result, const std::string& path) {
    m_backup.SetDesktopResult(result, path);
}

void CloudBackupManager::SetBackupConfigResult(int result, const std::string& path) {
    m_backup.SetConfigResult(result, path);
}

void CloudBackupManager::SetRecoveryDesktopResult(int code) {
    m_recovery.SetDesktopResult(code);
}

void CloudBackupManager::SetRecoveryConfigResult(int result) {
    m_recovery.SetConfigResult(result);
}

int CloudBackupManager::GetRecoveryDesktopResult() const {
    return m_recovery.GetDesktopResult();
}

void CloudBackupManager::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // The result is signed but travels in an unsigned field: 0xFFFFFFFFFFFFFFFF becomes -1 again.
    const int result = static_cast<int>(static_cast<int64_t>(wParam));
    std::string path;
    switch (message) {
        case WM_VELL_CLOUD_TEXT:
            // An unknown or already taken number leaves path empty, and the result is still passed
            // on.
            if (lParam) TakeHandedOver(static_cast<uint64_t>(lParam), &path);
            SetBackupDesktopResult(result, path);
            break;
        case WM_VELL_CLOUD_EXPORTED:
            if (lParam) TakeHandedOver(static_cast<uint64_t>(lParam), &path);
            SetBackupConfigResult(result, path);
            break;
        case WM_VELL_CLOUD_RESULT: SetRecoveryDesktopResult(result); break;
        case WM_VELL_CLOUD_IMPORTED: SetRecoveryConfigResult(result); break;
        default: break;
    }
}

void CloudBackupManager::CloudTimerProc(gui::WindowHandle hwnd, uint32_t, uint64_t id, uint32_t) {
    // The range check matters because the id itself becomes the message number below.
    if (!hwnd || id < kFirstCloudTimer || id > kLastCloudTimer) return;
    gui::SendMessage(hwnd, static_cast<uint32_t>(id), 0, 0);
}

void CloudBackupManager::Exit() {
    m_nameList.Exit();
    m_recovery.Exit();
}

void CloudBackupManager::Shutdown() {
    // All at once, so that their transfers give up side by side.
    m_nameList.AskToStop();
    m_recovery.AskToStop();
    m_backup.AskToStop();
    // The waits run one after another, each with its own limit, so in the worst case the limits
    // add up.
    m_nameList.Shutdown(BackupActionDao::kShutdownWaitMs);
    m_recovery.Shutdown(BackupActionDao::kShutdownWaitMs);
    m_backup.Shutdown(BackupActionDao::kShutdownWaitMs);
}

uint64_t CloudBackupManager::HandOver(const std::string& text) {
    std::lock_guard<std::mutex> g(m_handedLock);
    // Numbers start at 1, which keeps 0 free to mean "no text" in OnMessage. A text that nobody
    // takes stays in the map.
    const uint64_t id = m_nextHanded++;
    m_handed[id] = text;
    return id;
}

bool CloudBackupManager::TakeHandedOver(uint64_t id, std::string* text) {
    std::lock_guard<std::mutex> g(m_handedLock);
    auto it = m_handed.find(id);
    // Lookup and erase share one lock, so two takers of the same number cannot both succeed; the
    // loser's text is left unchanged.
    if (it == m_handed.end()) return false;
    *text = it->second;
    m_handed.erase(it);
    return true;
}
