/*
 * Restores a downloaded backup archive on a worker thread and boils the answers of four modules
 * down to one word for the requesting window. SetParam packs the request into a Job and restarts
 * the worker with it; Run downloads, RecoverFromZip unpacks, HandOverToModules distributes,
 * CombineResults and OutcomeText make the reported word. The Job is the meeting point of the
 * threads: the desktop and configuration answers arrive through SetDesktopResult and
 * SetConfigResult while the worker polls for them, and the other two are written by the worker
 * itself. Until the polling ends, the unpacked folder has to stay on disk.
 */
#include "KeldoVell/src/dao/RecoveryToModuleDao.h"

#include <climits>
#include <exception>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/CopyDataMap.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellMessages.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kRecoverySource = "src/dao/RecoveryToModuleDao.cpp";
const char* const kDownloadFolder = "temp/cloudbackup/download";
// Expected inside the unpacked folder. HandOverToModules sends its path without looking whether
// the file is there.
const char* const kDesktopFile = "clouddeskiconsync.xml";
// The desktop's codes.
const int kDesktopFailed = 32;

}  // namespace

// One restore request with its answers. The texts are filled in before the worker gets the job.
// The four results are atomic because answers may be written while the worker reads them, and each
// stays kNoAnswer until its module has answered.
struct RecoveryToModuleDao::Job {
    std::string url;
    std::string name;
    gui::WindowHandle resultWnd = 0;
    // desktop, configuration, collection, home
    std::atomic<int> desktop{kNoAnswer}, config{kNoAnswer}, collect{kNoAnswer}, home{kNoAnswer};
};

bool RecoveryToModuleDao::SetParam(const ParamMap& params) {
    StdString url, hwnd, name;
    if (!GetMapValue(params, u"url", url) || !GetMapValue(params, u"hwnd", hwnd) ||
        !GetMapValue(params, u"backupname", name))
        return false;
    // A fresh Job for each request, so a new one never overwrites the texts or answers that an
    // earlier run may still be using.
    auto job = std::make_shared<Job>();
    {
        HAutoLock g(m_lock);
        job->url = SysText(url);
        job->name = SysText(name);
        job->resultWnd = ReadWindowNumber(hwnd);
    }
    return Restart(job);
}

// The code is remembered for GetDesktopResult even when no job is there. The shared_ptr keeps the
// job alive during the write, should the run end at the same moment.
void RecoveryToModuleDao::SetDesktopResult(int code) {
    m_nLastDesktopResult = code;
    if (std::shared_ptr<Job> job = CurrentJob<Job>()) job->desktop = code;
}

void RecoveryToModuleDao::SetConfigResult(int result) {
    if (std::shared_ptr<Job> job = CurrentJob<Job>()) job->config = result;
}

std::string RecoveryToModuleDao::DownloadFolder() const {
    return HFileEx::NormalizeDirPath(ProgramFolder() + kDownloadFolder);
}

// The default covers 1 (a failed part or download), -1 (an answer is missing, or there is no main
// window) and any desktop code not listed.
const char* RecoveryToModuleDao::OutcomeText(int outcome) {
    switch (outcome) {
        case 0: return "recoverySuccess";
        case 2: return "recoveryRestart";
        case 8: return "recoveryCheckUpgrade";
        case 16: return "recoveryRestartImmediately";
        default: return "recoveryFailed";
    }
}

// The missing answers are tested first, so a stopped run gives -1 even if another part has already
// failed. With the other three at 0, desktop 1 gives 0 (recoverySuccess) and desktop 2 stays 2
// (recoveryRestart); with home at 3 the result is 1 whatever the desktop answered.
int RecoveryToModuleDao::CombineResults(int desktop, int config, int collect, int home) {
    if (desktop == kNoAnswer || config == kNoAnswer || collect == kNoAnswer || home == kNoAnswer) return -1;
    // The servlets answer other numbers than 1 for a failure too.
    if (desktop == kDesktopFailed || config != 0 || collect != 0 || home != 0) return 1;
    return desktop == 1 ? 0 : desktop;
}

void RecoveryToModuleDao::Run() {
    std::shared_ptr<Job> job = RunJob<Job>();
    if (!job) return;
    std::string folder = DownloadFolder();
    // Whatever an earlier run left there would be restored with this one.
    HFileEx::DeletePath(folder);
    HFile::CreateDirs(folder);
    // Stays 1 when the name is refused, the address is not accepted or the download fails, so each
    // of these is still reported, as recoveryFailed.
    int outcome = 1;
    std::string name = job->name;
    if (!HFile::IsPlainFileName(name)) {
        Log::Write(Log::kError, kRecoverySource, __LINE__, "RecoveryToModuleDao::Run backup name [%s] refused",
                   name.c_str());
    } else if (IsHttpsUrl(job->url, "backup download address") && RequestServerData(job->url, folder, name)) {
        outcome = RecoverFromZip(*job, HFileEx::NormalizeDirPath(folder) + name);
    }
    // The folder goes also when the download failed half-way.
    HFileEx::DeletePath(DownloadFolder());
    Report(job->resultWnd, CloudBackupManager::kCopyDataRecovery, OutcomeText(outcome));
}

int RecoveryToModuleDao::RecoverFromZip(Job& job, const std::string& archive) {
    // The folder of DownloadFolder() without the normalising step; the modules receive the path in
    // this form. The archive lies in it too and is removed only after the hand-over.
    const std::string folder = ProgramFolder() + kDownloadFolder;
    HFile::CreateDirs(folder);
    int outcome;
    if (!UnzipRecoveryFile(archive, folder)) {
        Log::Write(Log::kWarning, kRecoverySource, __LINE__, "Unzip Recovery zip file failed,file path is[%s]",
                   archive.c_str());
        outcome = 1;
    } else {
        outcome = HandOverToModules(job, folder);
    }
    // Only now may the files go: HandOverToModules returns once the modules have answered or the
    // wait was broken off.
    HFileEx::DeletePath(archive);
    HFileEx::DeletePath(folder);
    return outcome;
}

bool RecoveryToModuleDao::UnzipRecoveryFile(const std::string& archive, const std::string& folder) {
    if (!HFile::IsFileExist(archive) || !HFile::IsDirExist(folder)) return false;
    ZipFile zip;
    if (!zip.Open(archive)) {
        Log::Write(Log::kError, kRecoverySource, __LINE__, "cannot open recovery zip file,file path is[%s]",
                   archive.c_str());
        return false;
    }
    // The archive is outside input: what it unpacks to must fit beside the
    // reserve of the folder's drive, and every entry stays in the folder.
    const uint64_t freeBytes = HFile::GetFreeBytes(folder);
    // The numbers are unsigned: without the comparison, less free space than the reserve would
    // wrap round to a huge limit. The archive is already on the disk, so its own size is no longer
    // in freeBytes.
    zip.SetUnpackLimit(freeBytes > HFile::kFreeSpaceReserve ? freeBytes - HFile::kFreeSpaceReserve : 0);
    try {
        // A false return is thrown so that it takes the same way out as an error raised while
        // unpacking: close, log, false.
        if (!zip.UnzipAll(folder)) throw ZipException("an entry was refused or could not be unpacked");
    } catch (const std::exception& e) {
        zip.Close();
        Log::Write(Log::kError, kRecoverySource, __LINE__, " unzip recovery zip file throw error,file path is[%s]",
                   archive.c_str());
        Log::Write(Log::kError, kRecoverySource, __LINE__, "%s", e.what());
        return false;
    }
    zip.Close();
    Log::Write(Log::kInfo, kRecoverySource, __LINE__, "recovery zip file successfully,file path is[%s]",
               archive.c_str());
    return true;
}

// Blocks until the request returns, so the result is set when it ends. logText is used as a format
// and needs exactly one %s, for the folder.
void RecoveryToModuleDao::AskServer(const std::string& request, const char* logText, const std::string& folder,
                                    std::atomic<int>& result) {
    Log::Write(Log::kWarning, kRecoverySource, __LINE__, logText, folder.c_str());
    StdString encoded = SysToWide(folder);
    // Two passes, the second over the output of the first: the receiver has to decode twice to get
    // the path back.
    for (int i = 0; i < 2; ++i) encoded = UrlEncode(encoded);
    const std::string reply = RequestToHS(request + SysText(encoded));
    int state = kNoUploadState;
    std::string path;
    // A reply that does not parse or names no state counts as failure 1, so that CombineResults
    // does not take it for a missing answer.
    if (!ParseUploadReply(reply, state, path) || state == kNoUploadState) state = 1;
    result = state;
}

int RecoveryToModuleDao::HandOverToModules(Job& job, const std::string& folder) {
    // Reset before the first message goes out, since an answer may come in while the send is still
    // under way.
    job.desktop = kNoAnswer;
    job.config = kNoAnswer;
    job.collect = kNoAnswer;
    job.home = kNoAnswer;
    const gui::WindowHandle mainWnd = GetMainWindow();
    if (!mainWnd) return -1;
    CloudBackupManager* manager = Manager();
    Log::Write(Log::kWarning, kRecoverySource, __LINE__,
               "Cloud Backup:Vell send download message to desktop,download path is[%s]", folder.c_str());
    // The main window gets numbers for the texts, never pointers.
    const std::string desktopFile = HFileEx::NormalizeDirPath(folder) + kDesktopFile;
    SendToMainWindow(mainWnd, WM_VELL_CLOUD_ICONS_RESTORE, manager->HandOver(desktopFile), 0);
    Log::Write(Log::kWarning, kRecoverySource, __LINE__,
               "Cloud Backup:Vell send download message to config,download file path is[%s]", folder.c_str());
    SendToMainWindow(mainWnd, WM_VELL_CLOUD_IMPORT, manager->HandOver(folder), 0);
    if (!IsStopped())
        AskServer("/newCollectAction.cgi?action=clouddownload&dlfilepath=",
                  "Cloud Backup:Vell send download message to collection,download file path is[%s]", folder,
                  job.collect);
    if (!IsStopped())
        AskServer("/newIcloudActionServlet.cgi?action=download&dlfilepath=",
                  "Cloud Backup:Vell send download message to home,download file path is[%s]", folder, job.home);
    // Only the main window's two answers are waited for: AskServer has set its result by now, or
    // was skipped by a stop. When Pause returns false the loop ends with answers missing, which
    // gives -1.
    while ((job.desktop == kNoAnswer || job.config == kNoAnswer) && Pause(kModulePollMs)) {
    }
    return CombineResults(job.desktop, job.config, job.collect, job.home);
}
