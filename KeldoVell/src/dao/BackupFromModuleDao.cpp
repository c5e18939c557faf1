/*
 * Makes one cloud backup on the worker's thread and reports how it ended to the window that asked.
 * SetParam fills a fresh Job and Restart hands it to a new thread, where Run asks the chosen
 * modules for their files, waits, checks and packs the files, and uploads the archive. Two modules
 * answer from outside through SetDesktopResult and SetConfigResult, the other two within
 * AskServer; both ways end in the Job's results and paths. A path is stored before its result,
 * because the result is what the wait looks at. An outcome code of -1 in Run means that nothing is
 * reported.
 */
#include "KeldoVell/src/dao/BackupFromModuleDao.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <exception>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/CopyDataMap.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellMessages.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kBackupSource = "src/dao/BackupFromModuleDao.cpp";
const char* const kUploadFolder = "temp/cloudbackup/upload";
// Relative to the application data folder. The slash at the end matters, since Below accepts only
// a base that ends in one.
const char* const kUserDataFolder = "Tavrel/keldovell/";
// "Keldo Vell": an address holds no blank, so it goes escaped, as the
// online-service client on Windows sends it.
const char* const kFrom = "Keldo%20Vell";

// The modules in the order of their fields.
enum Module { kHome = 0, kConfig = 1, kDesktop = 2, kCollect = 3 };

// The part of path below base (which ends in "/"), or false.
bool Below(const std::string& path, const std::string& base, std::string& rest) {
    // Compares text only: with the base "/opt/app/" the path "/opt/app/temp/a.xml" gives
    // "temp/a.xml", and the base itself gives false. A base of one character, such as "/", is
    // refused because it would match every absolute path. The caller still passes the rest through
    // ResolveUnder.
    if (base.size() < 2 || path.compare(0, base.size(), base) != 0) return false;
    rest = path.substr(base.size());
    return !rest.empty();
}

std::string RealFolder(const std::string& folder) {
    const std::string real = HFileEx::ResolvePath(folder);
    return real.empty() ? std::string() : HFileEx::NormalizeDirPath(real);
}

}  // namespace

// The state of one run, held by shared pointer so that a run left behind keeps its own copy while
// a newer one works. The results are atomic because the wait reads them without the lock.
struct BackupFromModuleDao::Job {
    std::string url;
    std::string name;
    bool desktop = false, collect = false, config = false, home = false;
    gui::WindowHandle mainWnd = 0;
    gui::WindowHandle resultWnd = 0;
    // home, configuration, desktop, collection; the paths under the
    // worker's lock.
    std::atomic<int> results[4] = {{kNoAnswer}, {kNoAnswer}, {kNoAnswer}, {kNoAnswer}};
    std::string paths[4];
};

bool BackupFromModuleDao::SetParam(const ParamMap& params) {
    StdString url, hwnd, vellHwnd, name, home, collect, config, desktop;
    if (!GetMapValue(params, u"url", url) || !GetMapValue(params, u"hwnd", hwnd) ||
        !GetMapValue(params, u"vellHwnd", vellHwnd) || !GetMapValue(params, u"backupname", name) ||
        !GetMapValue(params, u"strHome", home) || !GetMapValue(params, u"strCollect", collect) ||
        !GetMapValue(params, u"strConfig", config) || !GetMapValue(params, u"strDesktop", desktop))
        return false;
    auto job = std::make_shared<Job>();
    // Just the exact text "1" chooses a module; another value leaves it out without an error.
    job->home = home == u"1";
    job->collect = collect == u"1";
    job->config = config == u"1";
    job->desktop = desktop == u"1";
    {
        HAutoLock g(m_lock);
        job->url = SysText(url);
        job->name = SysText(name);
        // A text that is no number gives 0, and WaitForModules then fails the run before a module
        // is asked.
        job->mainWnd = ReadWindowNumber(vellHwnd);
        job->resultWnd = ReadWindowNumber(hwnd);
    }
    return Restart(job);
}

void BackupFromModuleDao::SetAnswer(int module, int result, const std::string& path) {
    std::shared_ptr<Job> job = CurrentJob<Job>();
    // With no run recorded there is nobody to take the answer, so it is dropped.
    if (!job) return;
    {
        HAutoLock g(m_lock);
        job->paths[module] = path;
    }
    // Stored last and outside the lock: once the wait sees a value other than kNoAnswer, the path
    // must already be in place.
    job->results[module] = result;
}

void BackupFromModuleDao::SetDesktopResult(int result, const std::string& path) {
    SetAnswer(kDesktop, result, path);
}

void BackupFromModuleDao::SetConfigResult(int result, const std::string& path) {
    SetAnswer(kConfig, result, path);
}

std::string BackupFromModuleDao::UploadFolder() const {
    return HFileEx::NormalizeDirPath(ProgramFolder() + kUploadFolder);
}

std::string BackupFromModuleDao::GetVellType() const {
    return Global()->GetVellSource() == "enterprise" ? "support-e" : "support";
}

// Runs on the worker's thread and returns with the module's result set, so the wait has nothing
// left to poll for it. A reply that cannot be parsed counts as state 1, a failure. The lock is
// taken only after the request, so a slow reply does not hold up SetAnswer.
void BackupFromModuleDao::AskServer(const char* path, const char* logAsk, const char* logFailed,
                                    std::atomic<int>& result, std::string& file) {
    Log::Write(Log::kWarning, kBackupSource, __LINE__, "%s", logAsk);
    const std::string reply = RequestToHS(path);
    int state = kNoUploadState;
    std::string filePath;
    if (!ParseUploadReply(reply, state, filePath)) {
        Log::Write(Log::kWarning, kBackupSource, __LINE__, "%s", logFailed);
        state = 1;
    } else if (state == kNoUploadState) {
        // A reply without a state would keep the backup waiting for ever.
        Log::Write(Log::kWarning, kBackupSource, __LINE__, "%s", logFailed);
        state = 1;
    }
    {
        HAutoLock g(m_lock);
        file = filePath;
    }
    result = state;
}

// The two window messages only start the work, and their return values are ignored: the results
// come later through SetDesktopResult and SetConfigResult. The two requests to KeldoHS are
// answered before the next step. The stop flag is looked at between the steps, so that a stopped
// run asks no further module.
void BackupFromModuleDao::NotifyModules(Job& job) {
    if (job.desktop) {
        SendToMainWindow(job.mainWnd, WM_VELL_CLOUD_ICONS_BACKUP, 0, 0);
        Log::Write(Log::kWarning, kBackupSource, __LINE__,
                   "BackupFromModuleDao::NotifyBackupCloudDeskIcon send upload message to desktop.");
    }
    if (job.config && !IsStopped()) {
        SendToMainWindow(job.mainWnd, WM_VELL_CLOUD_EXPORT, 0, 0);
        Log::Write(Log::kWarning, kBackupSource, __LINE__,
                   "BackupFromModuleDao::NotifyGetConfig:Vell send upload message to config.");
    }
    if (job.collect && !IsStopped())
        AskServer("/newCollectAction.cgi?action=upload",
                  "BackupFromModuleDao::NotifyGetCollection():Vell send upload message to collection.",
                  "BackupFromModuleDao::NotifyGetCollection():Resolve data failed", job.results[kCollect],
                  job.paths[kCollect]);
    if (job.home && !IsStopped())
        AskServer("/newIcloudActionServlet.cgi?action=upload",
                  "BackupFromModuleDao::NotifyGetHome():Vell send upload message to home.",
                  "BackupFromModuleDao::NotifyGetHome():Resolve data failed", job.results[kHome], job.paths[kHome]);
}

bool BackupFromModuleDao::WaitForModules(Job& job) {
    // Must come before NotifyModules: an answer may arrive while a message is still being sent,
    // and a later reset would wipe it out and leave the loop waiting.
    for (auto& result : job.results) result = kNoAnswer;
    if (!job.mainWnd) return false;
    NotifyModules(job);
    const auto waiting = [&] {
        return (job.desktop && job.results[kDesktop] == kNoAnswer) ||
               (job.config && job.results[kConfig] == kNoAnswer) ||
               (job.collect && job.results[kCollect] == kNoAnswer) || (job.home && job.results[kHome] == kNoAnswer);
    };
    // Pause returns false on a stop, which ends the loop with answers still open. The method
    // returns true even then, and Run tells the two cases apart through AllModulesDone.
    while (waiting() && Pause(kModulePollMs)) {
    }
    return true;
}

bool BackupFromModuleDao::AnyModuleFailed(const Job& job) {
    const auto failed = [](int r) { return r != kNoAnswer && r != 0; };
    // The desktop is compared with 1 rather than with any non-zero value, because kDesktopAbsent
    // (3) is no failure and has a report of its own in Run. For the other modules a state of 2,
    // for example, is a failure.
    return (job.desktop && job.results[kDesktop] == 1) || (job.collect && failed(job.results[kCollect])) ||
           (job.config && failed(job.results[kConfig])) || (job.home && failed(job.results[kHome]));
}

bool BackupFromModuleDao::AllModulesDone(const Job& job) {
    const int desktop = job.results[kDesktop];
    // Modules that were not chosen pass. A chosen one still at kNoAnswer makes this false, which
    // is how Run notices a stopped wait. An absent desktop passes here so that Run can reach the
    // branch that reports it.
    return (!job.desktop || desktop == 0 || desktop == kDesktopAbsent) && (!job.collect || job.results[kCollect] == 0) &&
           (!job.config || job.results[kConfig] == 0) && (!job.home || job.results[kHome] == 0);
}

void BackupFromModuleDao::ResetModules(Job& job) {
    for (auto& result : job.results) result = kNoAnswer;
    HAutoLock g(m_lock);
    for (auto& path : job.paths) path.clear();
}

bool BackupFromModuleDao::ConfinedModuleFiles(const Job& job, std::string files[4]) const {
    std::string paths[4];
    {
        // The paths are copied under the lock, and the file system work below is done without it.
        HAutoLock g(m_lock);
        for (int i = 0; i < 4; ++i) paths[i] = job.paths[i];
    }
    // The modules write their files into the installation or the shell's
    // per-user data folder; the paths come from other programs' answers.
    std::vector<std::string> bases = {ProgramFolder()};
    const std::string appData = HFileEx::GetAppDataDir();
    if (!appData.empty()) bases.push_back(appData + kUserDataFolder);
    // Adds the resolved form of each base, so that a module which reports the real path of a
    // linked folder is still accepted. The count is fixed beforehand so that the added entries are
    // not resolved again, and the index stays usable when push_back moves the vector's storage.
    for (size_t i = 0, n = bases.size(); i < n; ++i) {
        const std::string real = RealFolder(bases[i]);
        if (!real.empty() && real != bases[i]) bases.push_back(real);
    }
    for (int i = 0; i < 4; ++i) {
        files[i].clear();
        // A module without a path, chosen or not, is no error: its entry stays empty and the later
        // steps skip it.
        if (paths[i].empty()) continue;
        const std::string path = HFile::ToSlashPath(paths[i]);
        for (const std::string& base : bases) {
            std::string rest;
            if (!Below(path, base, rest)) continue;
            files[i] = HFile::ResolveUnder(base, rest);
            // An empty result from ResolveUnder counts as no match, and the next base is tried.
            // One path that fits no base fails the whole backup.
            if (!files[i].empty()) break;
        }
        if (files[i].empty()) {
            Log::Write(Log::kError, kBackupSource, __LINE__,
                       "BackupFromModuleDao: module file [%s] lies outside the installation and the user data folder",
                       paths[i].c_str());
            return false;
        }
    }
    return true;
}

bool BackupFromModuleDao::CheckModuleFiles(const std::string files[4]) const {
    for (int i = 0; i < 4; ++i) {
        // A path whose file does not exist is passed over here, in the packing and in the deletion
        // alike.
        if (files[i].empty() || !HFile::IsFileExist(files[i])) continue;
        TiXmlDocument doc;
        if (!XmlLimits::LoadDocument(doc, files[i], false)) {
            Log::Write(Log::kError, kBackupSource, __LINE__, "backup module file is no XML document: [%s]",
                       files[i].c_str());
            return false;
        }
    }
    return true;
}

bool BackupFromModuleDao::ZipUploadModuleFile(const std::string& archive, const std::string files[4]) {
    // The archive is named after the backup, so an earlier one of the same name is removed first.
    if (HFile::IsFileExist(archive)) HFileEx::DeletePath(archive);
    ZipFile zip;
    if (!zip.Create(archive)) {
        Log::Write(Log::kError, kBackupSource, __LINE__, "backup upload cannot create zip file '%s'", archive.c_str());
        return false;
    }
    // All files are checked before the first is added, so one bad file means no archive at all.
    if (!CheckModuleFiles(files)) {
        zip.Discard();
        return false;
    }
    try {
        for (int i : {kCollect, kConfig, kDesktop, kHome}) {
            if (files[i].empty() || !HFile::IsFileExist(files[i])) continue;
            // The member gets the bare file name: "/opt/app/temp/a.xml" is stored as "a.xml".
            const std::string name = HFile::GetFileName(files[i]);
            if (!zip.AddFile(name, files[i])) throw ZipException("cannot add " + files[i]);
            Log::Write(Log::kInfo, kBackupSource, __LINE__, "backup file success. strFolder=[%s], strSubFile=[%s]",
                       name.c_str(), files[i].c_str());
        }
        // Closing can fail too, and is handled like a failed AddFile: the archive is discarded and
        // the run reports a failure.
        if (!zip.Close()) throw ZipException("cannot write " + archive);
    } catch (const std::exception& e) {
        zip.Discard();
        Log::Write(Log::kError, kBackupSource, __LINE__, "%s", e.what());
        return false;
    }
    Log::Write(Log::kInfo, kBackupSource, __LINE__, "ZipUploadModuleFile zip file successfully");
    return true;
}

std::string BackupFromModuleDao::BuildUploadUrl(const Job& job) const {
    GlobalFun* global = Global();
    StdString name = SysToWide(job.name);
    // The name is encoded three times over, so with percent encoding a "%" grows to "%25", "%2525"
    // and "%252525". The receiver has to decode as often.
    for (int i = 0; i < 3; ++i) name = UrlEncode(name);
    // The query is started here, so the address in the Job must come without a "?" of its own.
    return job.url + "?velltype=" + GetVellType() + "&language=" + global->GetLanguage() + "&filename=" +
           SysText(name) + "&vellversion=" + SysText(global->GetText(u"tray.about.version.value")) +
           "&from=" + kFrom;
}

// The order of the branches matters. Name and address are checked before a module is asked to
// write anything, and failures are sorted out before completeness, so that a false AllModulesDone
// can stand for a stopped wait.
void BackupFromModuleDao::Run() {
    std::shared_ptr<Job> job = RunJob<Job>();
    if (!job) return;
    int code = -1;
    if (!HFile::IsPlainFileName(job->name)) {
        // The name becomes the archive's file name in the upload folder.
        Log::Write(Log::kError, kBackupSource, __LINE__, "BackupFromModuleDao::Run() backup name [%s] refused",
                   job->name.c_str());
        code = 1;
    } else if (!IsHttpsUrl(job->url, "backup upload address")) {
        code = 1;
    } else if (!WaitForModules(*job)) {
        code = 1;
    } else if (AnyModuleFailed(*job)) {
        ResetModules(*job);
        code = 1;
    } else if (!AllModulesDone(*job)) {
        // The wait was stopped: nothing is reported.
    } else if (job->desktop && job->results[kDesktop] == kDesktopAbsent) {
        // An absent desktop ends the whole backup, even when the other modules delivered their
        // files. The return skips NotifyResult, so the window gets this one message.
        Report(job->resultWnd, CloudBackupManager::kCopyDataDesktopAbsent, std::string());
        ResetModules(*job);
        return;
    } else {
        const std::string folder = UploadFolder();
        HFile::CreateDirs(folder);
        const std::string archive = folder + job->name;
        std::string files[4];
        if (!ConfinedModuleFiles(*job, files) || !ZipUploadModuleFile(archive, files)) {
            Log::Write(Log::kWarning, kBackupSource, __LINE__, "BackupFromModuleDao::Run() packing compression failed");
            code = 1;
        } else {
            // The module files go once they are in the archive and before the upload, whatever the
            // upload's outcome. After a failed packing they stay. The archive itself is kept.
            for (int i : {kHome, kConfig, kDesktop, kCollect})
                if (!files[i].empty() && HFile::IsFileExist(files[i])) HFileEx::DeletePath(files[i]);
            code = UploadFileToServer(archive, BuildUploadUrl(*job)) ? 0 : 1;
        }
        ResetModules(*job);
    }
    NotifyResult(*job, code);
}

void BackupFromModuleDao::NotifyResult(const Job& job, int code) {
    // A code of -1 matches neither branch and sends nothing.
    if (code == 0)
        Report(job.resultWnd, CloudBackupManager::kCopyDataBackup, "backupSuccess");
    else if (code == 1)
        Report(job.resultWnd, CloudBackupManager::kCopyDataBackup, "backupFailed");
}
