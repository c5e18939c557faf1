#include "KeldoVersion/src/DlgMain.h"

#include <sys/stat.h>

#include <cmath>

#include "KeldoVersion/src/DataConversion.h"
#include "KeldoVersion/src/DlgBackup.h"
#include "KeldoVersion/src/GlobalFun.h"
#include "KeldoVersion/src/PluginUpdate.h"
#include "platform/SignedFile.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kDlgMainSource = "src/DlgMain";
// Progress repaints come when more than this passed since the last one
// (and at 100 %).
constexpr auto kRepaintInterval = std::chrono::milliseconds(DlgMain::kProgressRepaintMs - 1);

bool EntryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

DlgMain::DlgMain() : m_lastRepaint(std::chrono::steady_clock::now()), m_lastChange(m_lastRepaint) {}

DlgMain::~DlgMain() {
    // A worker still running uses this record.
    RequestStop();
    WaitForWorkers();
}

std::chrono::steady_clock::time_point DlgMain::Now() const {
    return std::chrono::steady_clock::now();
}

void DlgMain::Redraw() {
    if (const plat::WindowHandle hwnd = m_hWnd.load()) plat::PostMessage(hwnd, kRedrawMessage, 0, 0);
}

void DlgMain::EndOk() {
    if (const plat::WindowHandle hwnd = m_hWnd.load()) plat::PostMessage(hwnd, kEndMessage, 0, 0);
}

void DlgMain::SetState(UpdateWindowState state) {
    m_state = state;
}

void DlgMain::ResetProgress() {
    m_nDone = 0;
    m_nShownPercent = 0;
    m_nTotal = 1;
}

void DlgMain::AddProgress(int count, bool add) {
    const auto now = Now();
    if (!add) {
        m_nTotal = count == 0 ? 1 : count;
        m_nDone = 0;
        Redraw();
        m_lastRepaint = m_lastChange = now;
        return;
    }
    const int done = m_nDone += count;
    const int total = m_nTotal;
    int percent = total < 1 ? 0 : static_cast<int>(std::floor(static_cast<double>(done) / total * 100 + 0.5));
    if (percent > 100) percent = 100;
    if (percent == m_nShownPercent) return;
    m_nShownPercent = percent;
    m_lastChange = now;
    // Whole milliseconds, as a tick count gives them.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastRepaint) > kRepaintInterval ||
        percent == 100) {
        Redraw();
        m_lastRepaint = now;
    }
}

void DlgMain::AddFailedFile(const std::string& path) {
    std::lock_guard<std::mutex> g(m_failedLock);
    m_failedFiles.push_back(path);
}

std::vector<std::string> DlgMain::GetFailedFiles() const {
    std::lock_guard<std::mutex> g(m_failedLock);
    return m_failedFiles;
}

void DlgMain::ClearFailedFiles() {
    std::lock_guard<std::mutex> g(m_failedLock);
    m_failedFiles.clear();
}

bool DlgMain::HasUpdateAttachFiles(std::string& sourceParent) {
    const std::string program = GlobalFun::GetInstance()->GetProgramDir();
    sourceParent.clear();
    if (!StrEndsWithIgnoreCase(program, "files/Keldo Vell/bin/") || program.find("old_version") == std::string::npos)
        return false;
    sourceParent = HFile::GetParentDir(program);
    return !sourceParent.empty();
}

bool DlgMain::VerifyPackages() {
    const GlobalFun* global = GlobalFun::GetInstance();
    const std::string install = global->GetInstallDir();
    // The installation's key, never a package's own.
    const std::string key = install + plat::kPluginSignKeyFile;
    m_check.Clear();
    if (IsSoftwareUpdate()) {
        m_check.CheckPackage(global->GetProgramDir(), key);
        // The two files the update puts beside the installation come from
        // the folder above the package: each carries a signature of its own.
        std::string parent;
        if (HasUpdateAttachFiles(parent))
            for (const char* name : {"startup", "readme.txt"})
                if (EntryExists(parent + name)) m_check.CheckSignedFile(parent + name, key);
    }
    std::vector<std::string> configs;
    PluginUpdate::FindConfigFiles(install + "old_version/plugin", PluginUpdate::kConfigName, configs);
    std::set<std::string> checked;
    for (const std::string& config : configs) {
        const std::string folder = PluginUpdate::GetParentDir(config);
        if (checked.insert(folder).second) m_check.CheckPackage(folder, key);
        std::string name, version;
        bool compare = true;
        // The name may become a folder of plugins/.
        if (AnalyzeXml(config, name, version, compare) && !HFile::IsPlainFileName(name))
            m_check.AddFailure(config, "the plug-in name [" + name + "] is no folder name");
    }
    for (const PackageCheck::Failure& failure : m_check.GetFailures()) AddFailedFile(failure.path);
    return !m_check.HasFailures();
}

void DlgMain::ReportUpdateFailure() {
    GlobalFun* global = GlobalFun::GetInstance();
    StdString suggestion = global->GetText(u"upgrade.update.error.suggest1");
    suggestion.Append(SysToWide(global->GetProgramDir())).Append(global->GetText(u"upgrade.update.error.suggest2"));
    for (const std::string& file : GetFailedFiles()) suggestion.Append(u"\r\n").Append(SysToWide(file));
    global->SetErrorReason(global->GetText(u"upgrade.update.error.reason"));
    global->SetErrorSuggestion(suggestion);
    Log::Write(Log::kError, kDlgMainSource, __LINE__, "SoftUpdate: update files failed");
    global->ClearStatusAndPath();
    SetState(kStateError);
    Redraw();
}

bool DlgMain::BackupPhase() {
    GlobalFun* global = GlobalFun::GetInstance();
    ResetProgress();
    // Retry runs the whole sequence again in this process.
    ClearFailedFiles();
    global->SetErrorReason(StdString());
    global->SetErrorSuggestion(StdString());
    // Nothing is closed, backed up, converted, run or copied unless every
    // package of the run is the one its maker signed.
    if (!VerifyPackages()) {
        ReportUpdateFailure();
        return false;
    }
    if (IsStopRequested()) return false;
    if (!DlgBackup::BackupCurrentVersion(*this)) {
        if (global->GetErrorReason().IsEmpty()) {
            global->SetErrorReason(global->GetText(u"upgrade.backup.error.reason"));
            global->SetErrorSuggestion(global->GetText(u"upgrade.backup.error.suggest"));
        }
        global->ClearStatusAndPath();
        SetState(kStateError);
        Redraw();
        return false;
    }
    // A run stopped now has changed nothing of the installation yet.
    if (IsStopRequested()) {
        Log::Write(Log::kInfo, kDlgMainSource, __LINE__, "SoftUpdate: the update is stopped after the backup");
        return false;
    }
    DataConversion::GetInstance()->Run();
    SetState(kStateUpdate);
    Redraw();
    return true;
}

bool DlgMain::UpdatePhase() {
    ResetProgress();
    if (!UpdateFiles()) return false;
    // Whoever stopped the run has the window gone already and starts what
    // it wants itself.
    if (!IsStopRequested()) GlobalFun::GetInstance()->RestartKeldoVell();
    EndOk();
    return true;
}

void DlgMain::StartWorker(HThread::ThreadRoutine routine) {
    std::lock_guard<std::mutex> g(m_workerLock);
    HThread::DropReturned(m_workers);
    if (m_bStopRequested) return;
    HThread::Handle worker = HThread::CreateThread(routine, this);
    if (!worker) {
        Log::Write(Log::kError, kDlgMainSource, __LINE__, "SoftUpdate: cannot start the worker thread");
        return;
    }
    m_workers.push_back(worker);
}

void DlgMain::StartBackupThread() {
    ResetProgress();
    StartWorker(&DlgMain::BackupThreadProc);
}

void DlgMain::StartUpdateThread() {
    ResetProgress();
    StartWorker(&DlgMain::UpdateThreadProc);
}

unsigned int DlgMain::BackupThreadProc(void* param) {
    auto* self = static_cast<DlgMain*>(param);
    // Its last act: the update thread takes over.
    if (self->BackupPhase()) self->StartUpdateThread();
    return 0;
}

unsigned int DlgMain::UpdateThreadProc(void* param) {
    static_cast<DlgMain*>(param)->UpdatePhase();
    return 0;
}

void DlgMain::RequestStop() {
    m_bStopRequested = true;
}

void DlgMain::WaitForWorkers() {
    // The backup thread adds the update thread before it returns: wait until
    // a look finds none left running.
    for (;;) {
        std::vector<HThread::Handle> workers;
        {
            std::lock_guard<std::mutex> g(m_workerLock);
            HThread::DropReturned(m_workers);
            workers = m_workers;
        }
        if (workers.empty()) return;
        for (const HThread::Handle& worker : workers) HThread::WaitForThread(worker);
    }
}
