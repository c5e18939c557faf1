// The task engine of the plug-in status store: downloads through the
// download engine, their check, the unpacking and the installation of
// shortcut and library packages, removals, and the packages installed for
// the next start.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellHelpers.h"
#include "platform/ChildProcess.h"
#include "platform/MD5.h"
#include "platform/SignedFile.h"
#include "platform/ZipFile.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kTaskSource = "src/dao/PluginStatusDao.cpp";
// How often the wait for a package's own installer looks at the stop flag.
constexpr int kInstallerLookMs = 200;

// A fresh block with the module id and the task id is all it takes to address a task that exists
// in the engine. Id 0 is for a block that AddTask is to fill with a new task.
DownloadTaskBlock TaskBlockOf(int moduleId, uint64_t taskId) {
    DownloadTaskBlock block;
    DownloadUtils::InitBlock(block, moduleId, taskId);
    return block;
}

}  // namespace

std::vector<std::string> CPluginStatusDao::SubFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // The listing marks a folder by a closing slash, and entries without one are files and are
    // dropped. Links are left out, so a package cannot have a folder from elsewhere installed as
    // its own.
    for (const std::string& path : HFile::ListDir(folder, true, true, StdString())) {
        if (path.empty() || path.back() != '/') continue;
        if (HFile::IsLink(path)) continue;
        names.push_back(HFile::GetLastDirName(path));
    }
    return names;
}

std::string CPluginStatusDao::GetDownloadDir() const {
    return m_strExeDir + "pluginmanager/download/";
}

// Joins the time, the process id and a counter, as in "1000_42_7/". Only the path is made here:
// UnzipPackage creates the folder, and the code that asked for it has to delete it.
std::string CPluginStatusDao::MakeUnpackFolder() {
    // Unique within the process, whichever store asks.
    static std::atomic<uint64_t> s_counter{0};
    return m_strExeDir + "pluginmanager/" + std::to_string(MsSince1970()) + "_" + std::to_string(getpid()) + "_" +
           std::to_string(++s_counter) + "/";
}

bool CPluginStatusDao::IsRestartBoundId(const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(m_restartLock);
    return m_setRestartBoundPlugins.count(id) > 0;
}

void CPluginStatusDao::FailTask(PluginItem* item, const char16_t* textKey) {
    // The text first: the notification of the state shows it.
    item->SetErrorText(Text(textKey));
    item->SetTaskState(5);
}

bool CPluginStatusDao::FailAndClean(PluginItem* item, const char16_t* textKey, int level, const char* logText,
                                    const std::string& unpackFolder) {
    // The result is always false, so a caller can return it directly. The folder is removed before
    // the state changes, so the task leaves nothing behind when the window shows the failure. The
    // path may be one that was never created.
    Log::Write(level, kTaskSource, __LINE__, "%s", logText);
    HFileEx::DeletePath(unpackFolder);
    FailTask(item, textKey);
    return false;
}

// An empty result means that the name is refused. Callers must test for it before they append
// anything, or the path would point at the root.
std::string CPluginStatusDao::PluginFolder(const std::string& name) const {
    if (!HFile::IsPlainFileName(name)) return std::string();
    const std::string base = m_strExeDir + "plugins/";
    if (!HFile::IsDirExist(base)) HFile::CreateDirs(base);
    return HFile::ResolveUnder(base, name);
}

bool CPluginStatusDao::CheckPluginNames(const std::vector<std::string>& names, PluginItem* item,
                                        const std::string& unpackFolder) {
    // All names are tested before any plug-in is unloaded, copied or removed, so one refused name
    // among several rejects the package as a whole. On false the item has already been failed and
    // the unpack folder deleted.
    for (const std::string& name : names) {
        if (!PluginFolder(name).empty()) continue;
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::plugin name refused: [%s]", name.c_str());
        return FailAndClean(item, u"plugin.error.version", Log::kError, "CPluginStatusDao::some plugin add failed!",
                            unpackFolder);
    }
    return true;
}

// --- the buttons --------------------------------------------------------

bool CPluginStatusDao::OperatePlugin(const std::string& statusText, const std::string& id, bool restartBound) {
    // Removal is the case that remains: any text not named below, such as "added", ends here. Add
    // and upgrade go by the exact status spellings that the refresh writes, "upgreade" among them.
    int type = PluginTask::kDelete;
    if (statusText == "noadd")
        type = PluginTask::kAdd;
    else if (statusText == "upgreade")
        type = PluginTask::kUpgrade;
    else if (statusText.empty() || statusText == "doingtask")
        return false;
    return DoTask(id, type, restartBound);
}

// Two ways lead on from here. An upgrade, or an add whose files are not there yet, goes to the
// download engine and reaches the worker through the check thread. Everything else is queued for
// the worker at once. True means the press was dealt with, even if the task was failed on the
// spot.
bool CPluginStatusDao::DoTask(const std::string& id, int type, bool restartBound) {
    PluginItem* item = CatalogueItem(id);
    if (!item) return false;
    const PluginInfo info = item->GetInfo();
    if ((type == PluginTask::kAdd && info.needdownload) || type == PluginTask::kUpgrade) {
        // Code comes only over HTTPS with its certificate checked.
        if (!StrStartsWithIgnoreCase(info.url, "https://")) {
            Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::download url refused, not https: [%s]",
                       info.url.c_str());
            FailTask(item, u"DlgSkinSetting.err.fileisnotexists");
            return true;
        }
        {
            // A second press while it downloads: that download serves (another
            // would leave the first running with nobody to follow it).
            std::lock_guard<std::recursive_mutex> g(m_downloadLock);
            if (m_mapDownloads.count(id)) return true;
        }
        if (restartBound) {
            // The wish is kept twice. The id serves the plug-in whose button was pressed, and the
            // md5 serves the others of its package, which take the same file in OnDownloadFinished
            // or are added later without a download.
            AddRestartBound(id);
            std::lock_guard<std::recursive_mutex> g(m_restartLock);
            m_setRestartBoundPackages.insert(info.md5);
        }
        StartDownload(info);
        return true;
    }
    PluginTask task;
    task.type = type;
    task.pluginId = id;
    {
        // Without a download the task waits for the restart only if its package was put down for
        // it before; the restartBound argument is not used on this way.
        std::lock_guard<std::recursive_mutex> g(m_restartLock);
        task.restartBound = m_setRestartBoundPackages.count(info.md5) > 0;
    }
    if (task.restartBound) AddRestartBound(id);
    // Waiting before the worker can take it, so its state is never set back.
    item->SetTaskState(0);
    {
        std::lock_guard<std::recursive_mutex> g(m_queueLock);
        m_vecTaskQueue.push_back(task);
    }
    // One release for each queued task, and after the task is in the queue, so the worker finds it
    // when it wakes.
    m_taskSemaphore.Release();
    return true;
}

// Example with plug-ins A and B in one package: A's download starts, while B's is entered in the
// engine but not started. If A's file arrives, B uses it and drops its own task; if A fails or is
// cancelled, StartWaitingDownload starts B's.
void CPluginStatusDao::StartDownload(const PluginInfo& info) {
    // Another plug-in of the package downloading: this one waits for it.
    bool shared = false;
    std::vector<PluginItem*> package = CatalogueItemsOfPackage(info.md5);
    {
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        for (PluginItem* other : package) {
            const std::string otherId = other->GetId();
            if (otherId != info.id && m_mapDownloads.count(otherId)) shared = true;
        }
    }
    const std::string folder = GetDownloadDir();
    if (!HFile::IsDirExist(folder)) HFile::CreateDirs(folder);
    DownloadTaskBlock block = TaskBlockOf(m_nPluginModuleId, 0);
    DownloadUtils::SetBlockText(block.szUrl, sizeof block.szUrl, info.url);
    DownloadUtils::SetBlockText(block.szFolder, sizeof block.szFolder, folder);
    block.nFlag2 = 1;
    DownloadUtils::AddTask(&block);
    DownloadUtils::SetErrRetryTimes(&block, kDownloadRetries);
    if (!shared) DownloadUtils::StartTask(&block);
    // The state is set before the download is entered in the map. The check thread acts on map
    // entries, and in the other order a state it set could be overwritten with waiting.
    if (PluginItem* item = CatalogueItem(info.id)) item->SetTaskState(0);
    {
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        m_mapDownloads[info.id] = static_cast<uint64_t>(block.llTaskId);
    }
    // The check thread sleeps on this semaphore while there is nothing to follow, so each new
    // download has to wake it.
    m_checkSemaphore.Release();
}

bool CPluginStatusDao::CancelTask(const std::string& id) {
    PluginItem* item = CatalogueItem(id);
    uint64_t taskId = 0;
    bool downloading = false;
    {
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        auto it = m_mapDownloads.find(id);
        if (it != m_mapDownloads.end()) {
            downloading = true;
            taskId = it->second;
            // Taking the entry out under the lock claims the task: the check thread looks for it
            // again after its query, and leaves alone what is no longer there.
            m_mapDownloads.erase(it);
        }
    }
    if (!downloading) {
        {
            // The semaphore keeps the count of the removed task. The worker therefore wakes once
            // more than there are tasks, finds the queue empty and goes back to waiting.
            std::lock_guard<std::recursive_mutex> g(m_queueLock);
            auto it = std::find_if(m_vecTaskQueue.begin(), m_vecTaskQueue.end(),
                                   [&id](const PluginTask& t) { return t.pluginId == id; });
            if (it != m_vecTaskQueue.end()) m_vecTaskQueue.erase(it);
        }
        if (item) item->SetTaskState(3);
        return true;
    }
    DownloadTaskBlock block = TaskBlockOf(m_nPluginModuleId, taskId);
    DownloadUtils::CancelTask(&block);
    DownloadUtils::DeleteTaskExceptFile(&block);
    if (item) item->SetTaskState(3);
    // The cancelled download may have been the one that the rest of the package waited for, so the
    // next one gets its start.
    if (item) StartWaitingDownload(item->GetInfo().md5);
    return true;
}

void CPluginStatusDao::StartWaitingDownload(const std::string& md5) {
    // The next plug-in of the package that waited for the download that
    // ended starts its own.
    std::vector<PluginItem*> package = CatalogueItemsOfPackage(md5);
    // Zero stands for no waiting download. The search ends at the first hit, because a single
    // download serves the whole package and the others go on waiting for it.
    uint64_t waiting = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        for (PluginItem* other : package) {
            auto it = m_mapDownloads.find(other->GetId());
            if (it == m_mapDownloads.end()) continue;
            waiting = it->second;
            break;
        }
    }
    if (!waiting) return;
    DownloadTaskBlock next = TaskBlockOf(m_nPluginModuleId, waiting);
    DownloadUtils::StartTask(&next);
    // The check thread may have found nothing running and gone to sleep, so it is woken to follow
    // the download just started.
    m_checkSemaphore.Release();
}

void CPluginStatusDao::CancelAllTasks() {
    std::map<std::string, uint64_t> downloads;
    {
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        // The swap empties the map in one step. A check thread that is working through an older
        // copy finds its entries gone and skips them, while the engine calls below run without the
        // lock.
        downloads.swap(m_mapDownloads);
    }
    for (const auto& entry : downloads) {
        DownloadTaskBlock block = TaskBlockOf(m_nPluginModuleId, entry.second);
        DownloadUtils::CancelTask(&block);
        DownloadUtils::DeleteTask(&block);
    }
    std::lock_guard<std::recursive_mutex> g(m_queueLock);
    m_vecTaskQueue.clear();
}

bool CPluginStatusDao::IsRestartPending(const PluginInfo& info) {
    // For a shortcut package the answer covers the package as a whole: one local plug-in with the
    // same md5 that waits for the restart makes it true for the others too. Libraries never count.
    if (info.islibrary) return false;
    std::lock_guard<std::recursive_mutex> g(m_listLock);
    for (const auto& entry : m_mapLocal) {
        const PluginInfo local = entry.second->GetInfo();
        if (local.md5 == info.md5 && local.restart) return true;
    }
    return false;
}

void CPluginStatusDao::CompleteRestartBoundPlugins() {
    std::set<std::string> ids;
    {
        std::lock_guard<std::recursive_mutex> g(m_restartLock);
        // The set is copied, so the lock is not held while items are changed and tabs are shown.
        ids = m_setRestartBoundPlugins;
    }
    for (const std::string& id : ids) {
        PluginItem* local = LocalItem(id);
        if (!local) continue;
        local->SetHidden(false);
        local->SetRestart(false);
        const PluginInfo info = local->GetInfo();
        // A library is marked installed with an empty path, as it has no shortcut file; a shortcut
        // plug-in already got its path from InstallSystemItem.
        if (info.islibrary) local->SetInstalled(std::string());
        ShowTab(info.itemtabid);
        SetTabRemind(info.itemtabid, info.islibrary);
    }
}

// --- the check thread ---------------------------------------------------

void CPluginStatusDao::ThreadCheckStatus() {
    while (!IsStopping()) {
        // The semaphore says that there is something to follow, and the timer below sets the pace
        // of the looks. The wait has no time limit, so a stop is noticed only if the semaphore is
        // released after the flag is set.
        if (m_checkSemaphore.Wait(plat::kInfinite) != plat::WaitResult::kSignalled)
            Log::WriteW(Log::kInfo, kTaskSource, __LINE__, u"ThreadCheckStatus1, wait time out.");
        if (IsStopping()) break;
        if (m_checkTimer.Wait(plat::kInfinite) != plat::WaitResult::kSignalled && !IsStopping())
            Log::WriteW(Log::kInfo, kTaskSource, __LINE__, u"ThreadCheckStatus2, wait time out.");
        std::map<std::string, uint64_t> downloads;
        {
            std::lock_guard<std::recursive_mutex> g(m_downloadLock);
            // The loop works on a copy, because the engine is queried without the lock and
            // OnDownloadFinished erases entries from the map on the way.
            downloads = m_mapDownloads;
        }
        bool running = false;
        for (const auto& entry : downloads) {
            if (IsStopping()) break;
            const std::string& id = entry.first;
            DownloadTaskBlock block = TaskBlockOf(m_nPluginModuleId, entry.second);
            const bool queried = DownloadUtils::QueryTask(&block);
            {
                // Cancelled meanwhile: it is no longer this thread's.
                std::lock_guard<std::recursive_mutex> g(m_downloadLock);
                auto it = m_mapDownloads.find(id);
                // The task id is compared as well as the plug-in id: after a cancel and a new
                // press the same plug-in stands there with another task, which the result in hand
                // does not concern.
                if (it == m_mapDownloads.end() || it->second != entry.second) continue;
                // Lost and failed downloads leave the map here. A finished one stays until
                // OnDownloadFinished has queued its task.
                if (!queried || block.nState == 5) m_mapDownloads.erase(it);
            }
            if (!queried) {
                {
                    // The worker holds this lock through a whole task, so the state is not changed
                    // in the middle of one; in return, this thread may wait until that task ends.
                    std::lock_guard<std::recursive_mutex> processing(ProcessingLock());
                    if (PluginItem* item = CatalogueItem(id)) item->SetTaskState(3);
                    Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::query task error!");
                }
                // The plug-ins of the package that waited for it would wait for good.
                if (PluginItem* item = CatalogueItem(id)) StartWaitingDownload(item->GetInfo().md5);
            } else if (block.nState == 4) {
                // The task is deleted from the engine only afterwards, and its file is spared,
                // because the worker has yet to unpack it.
                OnDownloadFinished(id, DownloadUtils::BlockText(block.szFileName, sizeof block.szFileName));
                DownloadUtils::DeleteTaskExceptFile(&block);
            } else if (block.nState == 5) {
                // A package that never came waits for no restart.
                RemoveRestartBound(id);
                DownloadUtils::DeleteTaskExceptFile(&block);
                PluginItem* item = CatalogueItem(id);
                {
                    std::lock_guard<std::recursive_mutex> processing(ProcessingLock());
                    Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::download file error!");
                    if (item) {
                        item->SetErrorText(DownloadUtils::BlockText(block.szErrorText, sizeof block.szErrorText));
                        item->SetTaskState(5);
                    }
                }
                // The entry of the failed download is out of the map by now, so the search finds
                // one of the others and not this one again.
                if (item) StartWaitingDownload(item->GetInfo().md5);
            } else {
                running = true;
            }
        }
        // One more look after the next tick while any download runs.
        if (running) m_checkSemaphore.Release();
    }
}

void CPluginStatusDao::OnDownloadFinished(const std::string& id, const std::string& savedFileName) {
    PluginItem* item = CatalogueItem(id);
    if (!item) return;
    // Set before the task is queued, so the worker's state 7 cannot be overwritten by it.
    item->SetTaskState(0);
    const PluginInfo info = item->GetInfo();
    PluginTask task;
    // The kind of task is taken from the status at this moment, not from the button press that
    // began the download.
    task.type = info.status == "upgreade" ? PluginTask::kUpgrade : PluginTask::kAdd;
    task.fileName = savedFileName;
    task.pluginId = id;
    task.restartBound = IsRestartBoundId(id);
    {
        std::lock_guard<std::recursive_mutex> g(m_queueLock);
        m_vecTaskQueue.push_back(task);
    }
    m_taskSemaphore.Release();
    {
        // The entry goes only after the task is queued. A press in between still finds it in
        // DoTask and does not begin a second download of the same package.
        std::lock_guard<std::recursive_mutex> g(m_downloadLock);
        m_mapDownloads.erase(id);
    }
    // The other plug-ins of the package take this file.
    for (PluginItem* other : CatalogueItemsOfPackage(info.md5)) {
        const std::string otherId = other->GetId();
        if (otherId == id) continue;
        uint64_t taskId = 0;
        {
            std::lock_guard<std::recursive_mutex> g(m_downloadLock);
            auto it = m_mapDownloads.find(otherId);
            // A plug-in of the package that has no download entered was not asked for, so it gets
            // no task.
            if (it == m_mapDownloads.end()) continue;
            taskId = it->second;
            m_mapDownloads.erase(it);
        }
        DownloadTaskBlock block = TaskBlockOf(m_nPluginModuleId, taskId);
        // If this plug-in's own download was saved too, its file is surplus and is deleted, unless
        // it has the same name: then it is the very file that the queued tasks are going to open.
        if (DownloadUtils::QueryTask(&block) && block.nState == 4) {
            const std::string saved = DownloadUtils::SavedPath(block);
            if (DownloadUtils::BlockText(block.szFileName, sizeof block.szFileName) != savedFileName)
                unlink(saved.c_str());
        }
        DownloadUtils::CancelTask(&block);
        DownloadUtils::DeleteTaskExceptFile(&block);
        const PluginInfo otherInfo = other->GetInfo();
        PluginTask shared;
        shared.type = otherInfo.status == "upgreade" ? PluginTask::kUpgrade : PluginTask::kAdd;
        shared.fileName = savedFileName;
        shared.pluginId = otherId;
        {
            std::lock_guard<std::recursive_mutex> g(m_restartLock);
            // The package is asked here, not the id as above, so a restart chosen for one plug-in
            // also holds for the others that share its file.
            shared.restartBound = m_setRestartBoundPackages.count(otherInfo.md5) > 0;
        }
        other->SetTaskState(0);
        {
            std::lock_guard<std::recursive_mutex> g(m_queueLock);
            m_vecTaskQueue.push_back(shared);
        }
        m_taskSemaphore.Release();
    }
}

// --- the worker ---------------------------------------------------------

void CPluginStatusDao::ThreadDoTask() {
    while (!IsStopping()) {
        const bool woken = m_taskSemaphore.Wait(plat::kInfinite) == plat::WaitResult::kSignalled;
        if (IsStopping()) break;
        if (!woken) continue;
        PluginTask task;
        {
            std::lock_guard<std::recursive_mutex> g(m_queueLock);
            // An empty queue is normal after a cancel, which removes the task but not its count in
            // the semaphore.
            if (m_vecTaskQueue.empty()) continue;
            task = m_vecTaskQueue.front();
            // Tasks are taken from the front and run one at a time, in the order in which they
            // were queued.
            m_vecTaskQueue.erase(m_vecTaskQueue.begin());
        }
        if (PluginItem* item = CatalogueItem(task.pluginId)) item->SetTaskState(7);
        if (m_taskHook) m_taskHook(task);
        ProcessTask(task);
    }
}

bool CPluginStatusDao::CheckPackage(const std::string& file, const PluginInfo& info) {
    // The three checks run from cheap to costly: size, md5, signature. A wrong size leaves the
    // file, the other two delete it, so a caller that wants it gone in any case must remove it
    // itself. A negative size matches no real length and is logged as 0.
    const int64_t size = HFile::GetFileSize(file);
    if (size != static_cast<int64_t>(info.length)) {
        // The file stays: a download cut short is not another file.
        Log::Write(Log::kError, kTaskSource, __LINE__,
                   "CPluginStatusDao: new version file size is error, expect is %llu, but actual is %llu",
                   static_cast<unsigned long long>(info.length), static_cast<unsigned long long>(size < 0 ? 0 : size));
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::check file error!");
        return false;
    }
    std::string digest;
    MD5::GetFileMD5(file, digest);
    // The texts are compared exactly, so the catalogue has to write the hex letters in the same
    // case as GetFileMD5.
    if (digest != info.md5) {
        Log::Write(Log::kError, kTaskSource, __LINE__,
                   "CPluginStatusDao: new version file md5 is error, expect is %s, but actual is %s", info.md5.c_str(),
                   digest.c_str());
        unlink(file.c_str());
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::check file error!");
        return false;
    }
    // Only a package the installation's key signed is ever read.
    const plat::SignatureCheck signature = plat::VerifyInstallationSignature(m_strExeDir, file, info.signature);
    if (signature != plat::SignatureCheck::kValid) {
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao: new version file signature is error: %s [%s]",
                   plat::SignatureCheckText(signature), file.c_str());
        unlink(file.c_str());
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::check file error!");
        return false;
    }
    return true;
}

bool CPluginStatusDao::UnzipPackage(const std::string& file, const std::string& folder, const char* openFailText,
                                    const char* unzipFailText) {
    ZipFile zip;
    if (!zip.Open(file)) {
        Log::Write(Log::kError, kTaskSource, __LINE__, "%s", openFailText);
        return false;
    }
    // The archive may fill the disk only down to the reserve: with 500 units free and a reserve of
    // 200 the limit is 300. With 150 free it is 0; the subtraction alone would wrap round to a
    // huge unsigned number.
    const uint64_t free = HFile::GetFreeBytes(m_strExeDir);
    zip.SetUnpackLimit(free > HFile::kFreeSpaceReserve ? free - HFile::kFreeSpaceReserve : 0);
    bool ok = false;
    try {
        // Nothing is unpacked if the folder cannot be made. On failure the folder may hold part of
        // the files, and removing it is the caller's task.
        ok = HFile::CreateDirs(folder) && zip.UnzipAll(folder);
    } catch (const std::exception&) {
        ok = false;
    }
    zip.Close();
    // A refused entry counts as the failure an exception is.
    if (!ok) Log::Write(Log::kError, kTaskSource, __LINE__, "%s", unzipFailText);
    return ok;
}

void CPluginStatusDao::ProcessTask(const PluginTask& task) {
    // Held to the end of the task, a package's own installer included, so two tasks never change
    // the installed plug-ins at the same time, and the check thread's failure reports wait.
    std::lock_guard<std::recursive_mutex> processing(ProcessingLock());
    // 1.
    PluginItem* item = CatalogueItem(task.pluginId);
    if (!item) return;
    // A copy taken at the start. The steps below rely on needdownload as it was then, even after
    // the item itself has been marked installed.
    PluginInfo info = item->GetInfo();
    const std::string unpackFolder = MakeUnpackFolder();
    const bool del = task.type == PluginTask::kDelete;
    // 2. and 3.
    if (!del && !info.needdownload && task.restartBound) {
        // The files are already in place, so nothing is unpacked and the item just waits for the
        // restart.
        DeferWithoutDownload(item, info);
        return;
    }
    // 4.
    if (!del && info.needdownload) {
        const std::string file = GetDownloadDir() + task.fileName;
        // The name is tested first, and the check is skipped if it is not a plain file name. The
        // joined path is thus not opened when the name would lead out of the download folder.
        if (!HFile::IsPlainFileName(task.fileName) || !CheckPackage(file, info)) {
            if (!HFile::IsPlainFileName(task.fileName))
                Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::check file error!");
            // A package that failed its check waits for no restart.
            if (task.restartBound) RemoveRestartBound(info.id);
            FailTask(item, u"DlgSkinSetting.err.fileisnotexists");
            return;
        }
        if (task.restartBound) {
            // From here that method owns the package file and deletes it, and it also sets the
            // item's final state.
            UnzipPluginToOldVersion(file, item, info);
            return;
        }
        const bool unpacked = UnzipPackage(file, unpackFolder);
        // The archive goes whether or not it could be unpacked; from now on just the unpack folder
        // has to be cleaned up.
        unlink(file.c_str());
        if (!unpacked) {
            FailAndClean(item, u"DlgSkinSetting.err.unzipfailed", Log::kError, "CPluginStatusDao::unzip file error!",
                         unpackFolder);
            return;
        }
    }
    // 5.
    if (IsStopping()) {
        HFileEx::DeletePath(unpackFolder);
        return;
    }
    bool done = false;
    if (!info.islibrary) {
        // 6.
        if (!del && info.needdownload) {
            const std::string desktopFiles = InstallSystemItem(unpackFolder, item, info);
            // An empty answer means that the item has been failed and the folder removed already,
            // so there is nothing left to do but return.
            if (desktopFiles.empty()) return;
            if (task.type == PluginTask::kUpgrade) NotifyDesktopItem(info, 1, info.path);
            // The files are added to a folder that the shortcut plug-ins share, so it must not be
            // emptied first.
            const bool copied = HFile::CopyDir(desktopFiles, m_strExeDir + "plugins/desktop/");
            if (!copied) {
                FailAndClean(item, u"plugin.error.version", Log::kError, "CPluginStatusDao::copy files error!",
                             unpackFolder);
                return;
            }
            HFileEx::DeletePath(unpackFolder);
        }
        if (task.type == PluginTask::kUpgrade) NotifyDesktopItem(info, 1, info.path);
        NotifyDesktopItem(info, static_cast<uint64_t>(task.type), info.path);
        // A removal passes false as the last argument. An add whose files were there already does
        // too, and UpdateAfterTask then changes only whether the plug-in is hidden.
        UpdateAfterTask(info.id, del, info.md5, info.path, del ? false : info.needdownload);
        done = true;
    } else if (task.type == PluginTask::kUpgrade) {
        // 7.
        done = UpgradeLibrary(unpackFolder, info.itemtabid, item, info);
        if (done) UpdateAfterTask(info.id, false, info.md5, std::string(), true);
    } else if (task.type == PluginTask::kAdd) {
        done = AddLibrary(unpackFolder, info.itemtabid, item, info, info.needdownload);
        if (done && info.needdownload) item->SetInstalled(std::string());
        // Libraries pass an empty path, since they are found by the folder names of their children
        // and not by a shortcut file.
        if (done) UpdateAfterTask(info.id, false, info.md5, std::string(), info.needdownload);
    } else {
        std::vector<LibraryPluginEntry> children;
        if (!GetLocalLibrary(info.id, children)) {
            Log::Write(Log::kInfo, kTaskSource, __LINE__, "no plugins need to be unloaded!");
            // Nothing known to remove: the item is idle again, not busy for good.
            item->SetTaskState(3);
            return;
        }
        std::vector<std::string> names;
        for (const LibraryPluginEntry& child : children) names.push_back(child.pluginname);
        if (!CheckPluginNames(names, item, unpackFolder)) return;
        // The children are unloaded, but their folders are not deleted. A later add without a
        // download takes the names from the local library table and only has to load them again.
        UnloadLibraryPlugins(names, info.itemtabid);
        UpdateAfterTask(info.id, true, info.md5, std::string(), false);
        done = true;
    }
    // Each way that leaves done false has given the item its failed state already, so it must not
    // be set to finished below.
    if (!done) return;
    // 8.
    item->SetTaskState(4);
    if (!del) ShowTab(info.itemtabid);
    if (info.islibrary && !del) SetTabRemind(info.itemtabid, true);
    // A reminder on the tab may belong to another library as well, so removal goes through a call
    // of its own instead of setting the reminder to false.
    if (info.islibrary && del) ClearTabRemindIfUnused(info.itemtabid);
}

void CPluginStatusDao::UpdateAfterTask(const StdString& id, int deleted, const StdString& md5) {
    UpdateAfterTask(SysText(id), deleted != 0, SysText(md5));
}

void CPluginStatusDao::UpdateAfterTask(const std::string& id, bool deleted, const std::string& md5,
                                       const std::string& path, bool needdownload) {
    // Here the files did not change, so showing or hiding the one plug-in in both lists is enough,
    // and the others of its package are not touched.
    if (deleted || !needdownload) {
        if (PluginItem* item = CatalogueItem(id)) item->SetHidden(deleted);
        if (PluginItem* local = LocalItem(id)) local->SetHidden(deleted);
    } else {
        // A new package has put the files of all its plug-ins in place. With A and B in it and A
        // added, both are marked installed, but only A is made visible; B can be added later
        // without a download.
        std::vector<PluginItem*> package = DisplayItemsOfPackage(md5);
        for (PluginItem* item : package) {
            item->SetInstalled(path);
            if (item->GetId() == id) item->SetHidden(false);
        }
        for (PluginItem* item : package) {
            const PluginInfo info = item->GetInfo();
            PluginItem* local = LocalItem(info.id);
            // A plug-in without a local entry gets one from its display item, which was brought up
            // to date in the loop above, so no further change is needed.
            if (!local) {
                PutLocal(info);
                continue;
            }
            if (info.id == id) local->SetHidden(false);
            local->SetInstalled(path);
            local->SetVersion(info.version);
        }
    }
    // Both ways end in one save, so the state on disk follows each completed task.
    SaveFile();
}

std::string CPluginStatusDao::InstallSystemItem(const std::string& unpackFolder, PluginItem* item, PluginInfo& info) {
    const std::vector<std::string> tops = SubFolderNames(unpackFolder);
    std::string file;
    // The package must have exactly one folder at its top; with none or two, no shortcut file is
    // looked for and the package is refused below.
    if (tops.size() == 1 && HFile::IsPlainFileName(tops.front())) {
        const std::string sysconfig = unpackFolder + tops.front() + "/desktop/sysconfig/";
        for (const std::string& path : HFile::ListDir(sysconfig, true, true, u"xml")) {
            const std::string name = HFile::GetFileName(path);
            if (path.back() == '/' || !HFile::IsPlainFileName(name) || !HFile::IsFileExist(path) || HFile::IsLink(path))
                continue;
            // The first usable file wins. Folders, links and names that are not plain file names
            // are passed over.
            file = name;
            break;
        }
    }
    if (file.empty()) {
        FailAndClean(item, u"DlgSkinSetting.err.not.recognize.char", Log::kError,
                     "CPluginStatusDao::system item xml file does not exist!", unpackFolder);
        return std::string();
    }
    // The path is relative, as in "desktop/sysconfig/mail.xml", and matches the place the file has
    // after its copy into the plugins folder.
    const std::string path = "desktop/sysconfig/" + file;
    // One shortcut file serves the whole package, so each of its plug-ins gets the path and a
    // local entry, not just the one the user chose.
    for (PluginItem* other : CatalogueItemsOfPackage(info.md5)) {
        other->SetInstalled(path);
        PutLocal(other->GetInfo());
    }
    // The caller's record is changed too, because ProcessTask takes the path from it for the
    // desktop and for UpdateAfterTask.
    info.path = path;
    // This folder still lies within the unpack folder: the caller has to copy it before it deletes
    // that one.
    return unpackFolder + tops.front() + "/desktop/";
}

bool CPluginStatusDao::ListPackagePlugins(const std::string& unpackFolder, std::string& packageRoot,
                                          std::vector<std::string>& names) {
    const std::vector<std::string> tops = SubFolderNames(unpackFolder);
    // As for shortcut packages, there must be a single top folder. Each folder within it is one
    // plug-in, and the folder's name is the plug-in's name. A top folder with nothing in it still
    // returns true, with an empty list.
    if (tops.size() != 1) return false;
    packageRoot = unpackFolder + tops.front();
    names = SubFolderNames(packageRoot + "/");
    return true;
}

bool CPluginStatusDao::AddLibrary(const std::string& unpackFolder, const std::string& itemtabid, PluginItem* item,
                                  const PluginInfo& info, bool fromPackage) {
    // 1.
    std::vector<LibraryPluginEntry> children;
    // The children are needed in both cases: they supply the names when there is no package, and
    // the values that loading sends in step 4.
    if (!GetLocalLibrary(info.id, children)) {
        return FailAndClean(item, u"DlgSkinSetting.err.fileisnotexists", Log::kInfo,
                            "CPluginStatusDao::there is no plugin info!", unpackFolder);
    }
    // 2.
    std::string packageRoot;
    std::vector<std::string> names;
    if (fromPackage) {
        if (!ListPackagePlugins(unpackFolder, packageRoot, names)) {
            return FailAndClean(item, u"DlgSkinSetting.err.fileisnotexists", Log::kInfo,
                                "CPluginStatusDao::no plugins need to be added!", unpackFolder);
        }
    } else {
        for (const LibraryPluginEntry& child : children) names.push_back(child.pluginname);
    }
    if (!CheckPluginNames(names, item, unpackFolder)) return false;
    // 3.
    if (fromPackage) {
        std::vector<std::string> installed;
        // All files are put in place before the first plug-in is loaded, so the clean-up after a
        // failure never removes the folder of one that this task has loaded. A stop counts as a
        // failure. With a, b, c and a failure at b, the folder of a is deleted and c is not tried.
        for (const std::string& name : names) {
            if (!IsStopping() && InstallLibraryPlugin(packageRoot, name)) {
                installed.push_back(name);
                continue;
            }
            Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::Add plugin %s failed!", name.c_str());
            HFileEx::DeletePath(unpackFolder);
            for (const std::string& done : installed) HFileEx::DeletePath(PluginFolder(done));
            Log::Write(Log::kInfo, kTaskSource, __LINE__, "CPluginStatusDao::some plugin add failed!");
            // The state last: the task has ended when the window sees it.
            FailTask(item, u"plugin.error.version");
            return false;
        }
    }
    // 4.
    for (const std::string& name : names) LoadLibraryPlugin(name, itemtabid, children);
    // Without a package this folder was never made, and the call finds nothing to delete.
    HFileEx::DeletePath(unpackFolder);
    return true;
}

bool CPluginStatusDao::UpgradeLibrary(const std::string& unpackFolder, const std::string& itemtabid, PluginItem* item,
                                      const PluginInfo& info) {
    std::string packageRoot;
    std::vector<std::string> names;
    if (!ListPackagePlugins(unpackFolder, packageRoot, names)) {
        return FailAndClean(item, u"DlgSkinSetting.err.fileisnotexists", Log::kInfo,
                            "CPluginStatusDao::no plugins need to be upgrade!", unpackFolder);
    }
    std::vector<LibraryPluginEntry> children;
    if (!GetLocalLibrary(info.id, children)) {
        return FailAndClean(item, u"DlgSkinSetting.err.fileisnotexists", Log::kInfo,
                            "CPluginStatusDao::there is no  plugin info!", unpackFolder);
    }
    // This must come before the unloading: a refused name then leaves the plug-ins of the old
    // version loaded.
    if (!CheckPluginNames(names, item, unpackFolder)) return false;
    // Unloaded before the copy, so their files are not replaced while the desktop still uses them.
    UnloadLibraryPlugins(names, itemtabid);
    bool allInstalled = true;
    for (const std::string& name : names) {
        // After the first failure no further plug-in is installed, yet each is loaded again,
        // because all of them were unloaded above. With a, b, c and a failure at b, a has its new
        // files, b and c are not completed, all three are loaded, and the task is reported as
        // failed.
        if (allInstalled) allInstalled = !IsStopping() && InstallLibraryPlugin(packageRoot, name);
        LoadLibraryPlugin(name, itemtabid, children);
    }
    HFileEx::DeletePath(unpackFolder);
    if (!allInstalled) {
        Log::Write(Log::kInfo, kTaskSource, __LINE__, "CPluginStatusDao::some plugin upgrade failed!");
        FailTask(item, u"plugin.error.version");
        return false;
    }
    return true;
}

bool CPluginStatusDao::InstallLibraryPlugin(const std::string& packageRoot, const std::string& name) {
    const std::string source = packageRoot + "/" + name + "/";
    const std::string installer = source + "version.exe";
    struct stat st {};
    // lstat does not follow links, so a link of this name is not taken for an installer. If there
    // is no regular file here, the folder is copied instead.
    if (lstat(installer.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The package passed its checks: its own installer may run now, from
        // its folder, with no arguments and no shell.
        chmod(installer.c_str(), 0700);
        plat::ChildProcess child;
        plat::SpawnOptions options;
        options.workDir = source;
        if (!child.Start({installer}, options)) {
            Log::WriteW(Log::kWarning, kTaskSource, __LINE__, u"CreateProcess failed ");
            Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::create version.exe error!");
            return false;
        }
        // The wait is cut into short pieces so that a stop is noticed while the installer runs. It
        // is then ended, the second wait lets the process finish, and the plug-in counts as not
        // installed.
        while (child.Wait(kInstallerLookMs) == plat::WaitResult::kTimeout) {
            if (!IsStopping()) continue;
            child.Terminate();
            child.Wait();
            return false;
        }
        return true;
    }
    // A refused name gives an empty target, which has to be caught before the slash is added. The
    // copy goes over an existing folder of that name without emptying it.
    const std::string target = PluginFolder(name);
    if (target.empty() || !HFile::CopyDir(source, target + "/")) {
        Log::Write(Log::kError, kTaskSource, __LINE__, "CPluginStatusDao::copy files error!");
        return false;
    }
    return true;
}

void CPluginStatusDao::LoadLibraryPlugin(const std::string& name, const std::string& itemtabid,
                                         const std::vector<LibraryPluginEntry>& children) {
    // If no child has this name, the default entry stays and its online and type are sent as they
    // are, so a plug-in that the table does not list is loaded all the same.
    LibraryPluginEntry child;
    for (const LibraryPluginEntry& c : children) {
        if (c.pluginname != name) continue;
        child = c;
        break;
    }
    // The 0 in these three calls stands for loading; UnloadLibraryPlugins makes the same calls
    // with 1. A receiver added to one of them belongs in the other too.
    NotifyDesktopLibraryPlugin(name, 0, itemtabid);
    RefreshHSData(name, 0, child.online, child.type);
    SendConfigPluginMessage(0, name);
}

void CPluginStatusDao::UnloadLibraryPlugins(const std::vector<std::string>& names, const std::string& itemtabid) {
    for (const std::string& name : names) {
        NotifyDesktopLibraryPlugin(name, 1, itemtabid);
        RefreshHSData(name, 1, std::string(), std::string());
        SendConfigPluginMessage(1, name);
    }
}

// --- packages for the next start ------------------------------------------

void CPluginStatusDao::UnzipPluginToOldVersion(const std::string& packageFile, PluginItem* item, PluginInfo& info) {
    // The caller has passed the package through CheckPackage. The package
    // file goes in every case, before the item shows how the task ended.
    if (!HFile::IsFileExist(packageFile)) return;
    const std::string unpackFolder = MakeUnpackFolder();
    // The clean-up for failures after this point. FailAndClean comes last because it sets the
    // failed state, and by then the restart mark and the package file are gone.
    auto fail = [&](const char16_t* key) {
        RemoveRestartBound(info.id);
        unlink(packageFile.c_str());
        FailAndClean(item, key, Log::kError, "CPluginStatusDao::UnzipPluginToOldVersion file error!", unpackFolder);
    };
    if (!UnzipPackage(packageFile, unpackFolder)) {
        fail(u"DlgSkinSetting.err.unzipfailed");
        return;
    }
    const std::string oldVersion = m_strExeDir + "pluginmanager/old_version/";
    if (!HFile::IsDirExist(oldVersion)) HFile::CreateDirs(oldVersion);
    // The flag is only ever raised here. Once one package has set it, the later ones need no test.
    if (!m_bLargeDesktopNextStart && TakenAtNextStart(info, false))
        m_bLargeDesktopNextStart = true;
    if (info.islibrary) {
        item->SetInstalled(std::string());
    } else if (InstallSystemItem(unpackFolder, item, info).empty()) {
        // InstallSystemItem has already failed the item and removed the unpack folder, so only the
        // restart mark and the package file are left to clear; the helper above would fail the
        // item a second time.
        RemoveRestartBound(info.id);
        unlink(packageFile.c_str());
        return;
    }
    // The whole unpacked tree is put aside under old_version and not into the plugins folder, so
    // the plug-ins in use stay as they are until the restart.
    if (!HFile::CopyDir(unpackFolder, oldVersion)) {
        fail(u"DlgSkinSetting.err.unzipfailed");
        return;
    }
    unlink(packageFile.c_str());
    HFileEx::DeletePath(unpackFolder);
    // This has to come before the next call, which may create the local entry as a copy of this
    // item.
    item->SetRestart(true);
    MarkRestartRequired(info.id);
    Log::Write(Log::kInfo, kTaskSource, __LINE__, "CPluginStatusDao::UnzipPluginToOldVersion  succeed!:%s",
               oldVersion.c_str());
}

void CPluginStatusDao::DeferWithoutDownload(PluginItem* item, const PluginInfo& info) {
    AddRestartBound(info.id);
    item->SetRestart(true);
    // The text is set before the state, since the notice of the state shows it.
    item->SetErrorText(Text(u"plugin.dlg.restart.error.remind"));
    item->SetTaskState(8);
}

void CPluginStatusDao::MarkRestartRequired(const std::string& id) {
    const std::string remind = Text(u"plugin.dlg.restart.error.remind");
    PluginItem* item = CatalogueItem(id);
    if (item) {
        // A plug-in to be added stays hidden until CompleteRestartBoundPlugins shows it. One to be
        // upgraded keeps its visibility, because its present version can still be used.
        if (item->GetInfo().status != "upgreade") item->SetHidden(true);
        item->SetErrorText(remind);
        item->SetTaskState(8);
    }
    PluginItem* local = LocalItem(id);
    // The local entry is made from the catalogue item after that one was changed, so it starts
    // with the same flags. With neither of them there is nothing to mark.
    if (!local && item) local = PutLocal(item->GetInfo());
    if (!local) return;
    if (local->GetInfo().status != "upgreade") local->SetHidden(true);
    local->SetErrorText(remind);
    // CompleteRestartBoundPlugins takes this mark off again, and until then IsRestartPending finds
    // the package by it.
    local->SetRestart(true);
    local->SetTaskState(8);
}
