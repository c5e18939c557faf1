// The three after-login jobs, one thread each, checked through their
// handles: the product names, the update check of the outside upgrade
// program (with the watch of its windows while it runs), and the download
// of the public-interface texts. The shell's end stops their waits.
#include <tinyxml.h>

#include <cerrno>
#include <functional>

#include "KeldoVell/src/dao/CAutoUpgradeDao.h"
#include "KeldoVell/src/dao/TaskDownload.h"
#include "KeldoVell/src/dao/UpdateProductNameDao.h"
#include "KeldoVell/src/dlg/DlgLogin.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/ProcessUtils.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/ShellMessages.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char kJobsSource[] = "src/dlg/DlgLoginJobs.cpp";
const uint32_t kProductNamesRefresh = 2239;
const int kMonitorLookMs = 300;
const int kMonitorStartWaitMs = 10;
const char kDownloadModule[] = "publicinterface";

// A handle whose exit code cannot be read counts as not running, so the job may be started again.
bool IsRunning(const HThread::Handle& thread) {
    unsigned int code = 0;
    return HThread::GetExitCode(thread, &code) && code == plat::kStillActive;
}

// A job's new thread into its handle; a thread that cannot be made is
// logged with the system's error and the job is skipped.
void StartJob(HThread::Handle& handle, std::function<void()> job, const char* failFormat) {
    // Replaces whatever the handle held. The callers hold m_jobLock and have checked that the
    // previous run is over.
    handle = HThread::CreateThread([job = std::move(job)]() -> unsigned int {
        job();
        return 0;
    });
    if (!handle) Log::Write(Log::kError, kJobsSource, __LINE__, failFormat, errno);
}

}  // namespace

// True when the time has passed, false as soon as the jobs are to stop. It is also handed to the
// download and upgrade objects as their pause, so one event ends the waits of all jobs.
bool DlgLogin::JobPause(int ms) {
    return !m_hJobStop.Wait(ms);
}

void DlgLogin::StopJobs() {
    // Set before the waits below, so that a job in the middle of a pause returns now and not after
    // its full time.
    m_hJobStop.Set();
    std::vector<HThread::Handle> threads;
    {
        std::lock_guard<std::mutex> g(m_jobLock);
        // The handles are copied so that the lock is free during the waits. A job started after
        // this copy would not be waited for, which is why StopWorkers calls this last.
        threads = {m_hUpgradeThread, m_hProductNameThread, m_hMonitorThread, m_hPublicThread};
    }
    for (const HThread::Handle& t : threads)
        if (t) HThread::WaitForThread(t);
}

// --- product names ----------------------------------------------------------------

void DlgLogin::UpdateProductName() {
    // The lock covers both the check and the start, so two callers cannot each find the job idle
    // and start it twice.
    std::lock_guard<std::mutex> g(m_jobLock);
    if (IsRunning(m_hProductNameThread)) return;
    StartJob(m_hProductNameThread, [this] { UpdateProductNameProc(); },
             "UpdateProductName:Create UpdateProductNameProc failed: [%d]");
}

void DlgLogin::UpdateProductNameProc() {
    // The names are reloaded only after a successful download, while the periodic message is
    // registered either way.
    if (CUpdateProductNameDao(m_pGlobal, [this](int ms) { return JobPause(ms); }).DownloadNewVersionFileEx())
        RefreshHSProductName();
    RegisterPeriodicMessage(kProductNamesRefresh);
}

// --- the upgrade program --------------------------------------------------------

bool DlgLogin::IsUpgradeRunning() const {
    for (pid_t pid : plat::FindProcessesByPath(m_pGlobal->GetUpgradeExePath()))
        if (plat::IsProcessOfThisUser(pid)) return true;
    return false;
}

bool DlgLogin::IsUpgradeWindowOpen() {
    return plat::FindWindow(u"UPGRADE_CHECK_CLASS_NAME", nullptr) ||
           plat::FindWindow(u"KELDO_UPGRADE_SHOW_CLASS_NAME", nullptr);
}

void DlgLogin::StartUpgradeCheck() {
    Log::Write(Log::kInfo, kJobsSource, __LINE__, "DlgLogin::StartUpgradeCheck");
    // Set before the call, which reads it. A check already running picks it up too, since
    // UpgradeAutoUpProc reads the flag again after its work.
    m_bManualUpgradeCheck = true;
    UpdateUpgrade();
}

void DlgLogin::UpdateUpgrade() {
    // 1.
    if (IsUpgradeRunning()) {
        m_pGlobal->StartUpgradeProcess(u"-t");
        // With a window of the upgrade program already open, or for an automatic check, there is
        // nothing to report to the owner and no monitor is needed.
        if (IsUpgradeWindowOpen() || !m_bManualUpgradeCheck) return;
        // The value 1 marks the start of a check and 0 its end. Once the 1 is posted, the monitor
        // thread posts the 0.
        gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK, 1, 0);
        std::lock_guard<std::mutex> g(m_jobLock);
        // A monitor that is just ending gets 10 ms to do so. If it is still running after that it
        // is kept, and its own end message serves this request as well.
        if (IsRunning(m_hMonitorThread) &&
            HThread::WaitForThread(m_hMonitorThread, kMonitorStartWaitMs) == plat::WaitResult::kTimeout) {
            Log::Write(Log::kWarning, kJobsSource, __LINE__, "UpdateUpgrade:find upgradewindowthread exist");
            return;
        }
        StartJob(m_hMonitorThread, [this] { MonitorUpgradeDlg(); }, "UpdateUpgrade:Create MonitorUpgradeDlg failed: [%d]");
        return;
    }
    // 2.
    std::lock_guard<std::mutex> g(m_jobLock);
    if (IsRunning(m_hUpgradeThread)) {
        // The run under way is not doubled. The owner only gets the start message here; the end
        // message comes from that run, which sees the manual flag when its work is done.
        if (m_bManualUpgradeCheck) gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK, 1, 0);
        return;
    }
    StartJob(m_hUpgradeThread, [this] { UpgradeAutoUpProc(); }, "UpdateUpgrade:Create UpgradeAutoUpProc failed: [%d]");
}

void DlgLogin::MonitorUpgradeDlg() {
    // Looks every 300 ms until a window shows up or the program is gone, so a program that ends
    // without a window does not keep the loop going. When the jobs are stopped it returns without
    // posting the end message.
    while (!IsUpgradeWindowOpen() && IsUpgradeRunning())
        if (!JobPause(kMonitorLookMs)) return;
    gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK, 0, 0);
}

void DlgLogin::UpgradeAutoUpProc() {
    // 1.
    if (m_bManualUpgradeCheck) gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK, 1, 0);
    // 2.
    int outcome = CAutoUpgradeDao::kCheckRunning;
    // The test hook takes the place of the whole check. The outcome then stays kCheckRunning, so
    // no state message is posted below.
    if (m_autoUpgradeForTest) {
        m_autoUpgradeForTest(m_bManualUpgradeCheck);
    } else {
        CAutoUpgradeDao dao(m_bManualUpgradeCheck, m_pGlobal, [this](int ms) { return JobPause(ms); });
        dao.UpdateUpgradeProcess();
        outcome = dao.GetCheckOutcome();
    }
    // 3. A check the user asked for meanwhile ends with this run; the
    // window shows an outcome the user is to confirm.
    if (m_bManualUpgradeCheck) {
        // The outcome is posted ahead of the end message, so the owner receives it while the check
        // still counts as running.
        if (outcome != CAutoUpgradeDao::kCheckRunning)
            gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK_STATE, static_cast<uint64_t>(outcome), 0);
        m_bManualUpgradeCheck = false;
        gui::PostMessage(m_hOwner, WM_VELL_UPDATE_CHECK, 0, 0);
        if (!m_bNoUpgradeRestart) m_pGlobal->StartUpgradeProcess(u"-t");
    } else if (!m_pGlobal->IsExeDirReadOnly()) {
        m_pGlobal->StartUpgradeProcess(u"-c");
    }
    // 4.
    m_bManualUpgradeCheck = false;
    // Both flags count for one run only, so the next check starts as an automatic one unless
    // StartUpgradeCheck marks it.
    m_bNoUpgradeRestart = false;
}

void DlgLogin::MarkModalDone() {}

// --- the public-interface texts ----------------------------------------------------

void DlgLogin::UpdatePubilcInterface() {
    std::lock_guard<std::mutex> g(m_jobLock);
    if (IsRunning(m_hPublicThread)) return;
    StartJob(m_hPublicThread, [this] { UpdatePubilcInterfaceProc(); },
             "UpdatePubilcInterface:Create UpdatePubilcInterfaceProc failed: [%d]");
}

void DlgLogin::UpdatePubilcInterfaceProc() {
    // 1.
    const std::string folder = m_pGlobal->GetExeDir() + "appearance/";
    // The folder has to exist before the download, which saves its file there. If it cannot be
    // made, the job ends.
    if (!HFile::IsDirExist(folder) && !HFile::CreateDirs(folder)) {
        Log::Write(Log::kError, kJobsSource, __LINE__, "UpdatePubilcInterface:: cannot create dir '%s'", folder.c_str());
        return;
    }
    // 2.
    std::string url;
    Jquery address;
    if (address.LoadFile(folder + "publicinterface_address.xml", true)) {
        TiXmlElement* root = address.GetDocument()->RootElement();
        TiXmlElement* seed = root ? root->FirstChildElement("seed_url") : nullptr;
        // The url stays empty when the file cannot be loaded or has no seed_url element; the
        // request below is made all the same.
        if (seed) url = Jquery::GetAttr(seed, "url");
    }
    // 3.
    if (RequestServerData(url, folder, "publicinterface.temp.xml", "publicinterface.properties"))
        Log::Write(Log::kError, kJobsSource, __LINE__, "UpdatePubilcInterface:: DownloadENFile Url_ZH successed");
    else
        Log::Write(Log::kError, kJobsSource, __LINE__, "UpdatePubilcInterface:: DownloadZHFile Url_ZH failed");
}

// Turns the item elements into lines of name=url. False means only that the text could not be
// parsed, and lines is then left untouched. Items left out do not count as a failure, so a
// document without usable items gives true and an empty text.
bool DlgLogin::ItemLines(const std::string& xml, std::string& lines) {
    TiXmlDocument doc;
    if (!XmlLimits::ParseDocument(doc, xml, true, "publicinterface")) return false;
    lines.clear();
    for (TiXmlElement* item : Jquery::Find(&doc, "item")) {
        const std::string name = Jquery::GetAttr(item, "name");
        const std::string url = Jquery::GetAttr(item, "url");
        // Each item is one line of its own, to an address of the web.
        if (name.empty() || name.find_first_of("=\r\n") != std::string::npos ||
            url.find_first_of("\r\n") != std::string::npos || !IsWebAddress(url)) {
            // The name is cut at its first line break, which keeps the log entry on one line.
            Log::Write(Log::kWarning, kJobsSource, __LINE__, "UpdatePubilcInterface:: item [%s] left out",
                       name.substr(0, name.find_first_of("\r\n")).c_str());
            continue;
        }
        lines += name + "=" + url + "\n";
    }
    return true;
}

bool DlgLogin::RequestServerData(const std::string& url, const std::string& folder, const std::string& downloadName,
                                 const std::string& targetName) {
    // 1. and 2.
    DownloadTaskBlock block;
    Log::Write(Log::kInfo, kJobsSource, __LINE__, "begin download url[%s] path [%s] [%s]", url.c_str(), folder.c_str(),
               targetName.c_str());
    // Runs the download on this thread until it ends; JobPause lets the shell's end break it off.
    // Anything but a finished download leaves the existing target file as it was.
    if (TaskDownload::Run(block, DownloadUtils::AddModule(kDownloadModule), url, folder, downloadName,
                          "DlgLogin::RequestServerData", [this](int ms) { return JobPause(ms); },
                          0) != TaskDownload::kFinished)
        return false;
    // 3.
    const std::string target = HFile::ToSlashPath(folder + targetName);
    const std::string downloaded = DownloadUtils::SavedPath(block);
    // Converts only when the download went to a file of its own. If both paths were the same, the
    // delete below would remove the target itself.
    if (target != downloaded) {
        std::string xml, reason, lines;
        // A file that cannot be read or parsed leaves the old target in place; the downloaded file
        // is deleted in either case.
        if (XmlLimits::ReadFile(downloaded, xml, reason) && ItemLines(xml, lines)) {
            const size_t slash = target.rfind('/');
            if (slash != std::string::npos) HFile::CreateDirs(target.substr(0, slash));
            if (!WriteFileAtomic(target, lines))
                Log::Write(Log::kError, kJobsSource, __LINE__, "DlgLogin::RequestServerData cannot write [%s]",
                           target.c_str());
        }
        HFileEx::DeletePath(downloaded);
    }
    DownloadUtils::DeleteTaskExceptFile(&block);
    // The result speaks for the download alone: a conversion or a write that failed still returns
    // true.
    return true;
}
