#include "comparelibrary/dao/NaviMD5Task.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "comparelibrary/dao/CmpTaskThreadList.h"
#include "httpd/Config.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "platform/ChildProcess.h"
#include "search/dao/SearchDao.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/HThread.h"
#include "utils/task/TaskListDao.h"

namespace {

std::atomic<int> g_retryWaitMs{400};

// How often a wait looks at the server's stop.
constexpr int kStopPollMs = 100;

// Exit codes of "createnewnavi" as 8 bits: 2005 and 2003.
constexpr unsigned int kExitReady = 213;
constexpr unsigned int kExitFailed = 211;

bool IndexStopRequested() {
    return Config::GetInstance()->IsIndexStopRequested();
}

// Sleeps the time unless the server stops first; false on a stop.
bool SleepUnlessStopped(int milliseconds) {
    for (int left = milliseconds; left > 0; left -= kStopPollMs) {
        if (IndexStopRequested()) return false;
        HThread::Sleep(std::min(left, kStopPollMs));
    }
    return !IndexStopRequested();
}

std::string FolderOf(const std::string& naviPath) {
    return HFile::GetDirPart(naviPath) + "/";
}

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Whether an installed library (help libraries too) keeps its navi.xml in
// the folder or below it.
bool IsFolderInUse(const std::string& folder) {
    for (const LibraryDTOPtrMap& map :
         {LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), LibraryHelpDTO::GetInstance()->SyncGetLibraryMap()}) {
        for (const auto& entry : map) {
            if (!entry.second) continue;
            const std::string navi = HFile::ToSlashPath(entry.second->GetNaviPath());
            if (navi.compare(0, folder.size(), folder) == 0) return true;
        }
    }
    return false;
}

// The library went while its task ran: its folder goes too, but only a
// library folder of ours that no installed library uses now.
void DeleteRemovedLibFolder(const std::string& naviPath) {
    const std::string folder = LibDao::GetConfinedLibFolder(naviPath);
    if (folder.empty()) {
        LOG_ERROR("NaviMD5Task, [%s] is not in a library folder, it is kept", naviPath.c_str());
        return;
    }
    SearchIndexWriteGuard indexLock;
    if (IsFolderInUse(folder)) {
        LOG_INFO("NaviMD5Task, [%s] is used by an installed library, it is kept", folder.c_str());
        return;
    }
    if (!HFile::DeleteDir(folder) && HFile::IsPathExist(folder))
        LOG_ERROR("NaviMD5Task, delete folder [%s] failed", folder.c_str());
    else
        LOG_INFO("NaviMD5Task, the library was removed, [%s] deleted", folder.c_str());
}

// Copies the index under the search-index lock and the SearchDao lock, both
// shared: searches go on, index switches, merges and deletions stay out.
void CopyIndex(const std::string& indexPath, const std::string& scratch) {
    SearchIndexReadGuard indexLock;
    HSharedReadGuard searchLock(SearchDao::GetLock());
    if (HFile::IsDirExist(scratch)) HFile::DeleteDir(scratch);
    if (!HFile::CopyDir(WithSlash(indexPath), scratch))
        LOG_ERROR("copy folder error,%s->%s", indexPath.c_str(), scratch.c_str());
}

// Removes the index copy, under the search-index lock like its making: a
// deletion of the library folder (which holds the lock exclusively) does
// not run beside it, and would fail on the entries removed under it.
void DeleteIndexCopy(const std::string& scratch) {
    SearchIndexReadGuard indexLock;
    if (HFile::IsDirExist(scratch) && !HFile::DeleteDir(scratch))
        LOG_ERROR("NaviMD5Task, delete folder [%s] failed", scratch.c_str());
}

}  // namespace

NaviMD5Task::NaviMD5Task(const StdString& libId, const StdString& libVersion)
    : m_strLibId(libId), m_strLibVersion(libVersion) {
    SetAutoDelete(true);
}

void NaviMD5Task::SetRetryWaitForTest(int milliseconds) {
    g_retryWaitMs = milliseconds;
}

TaskListDao* NaviMD5Task::GetTaskList() {
    static TaskListDao list;
    return &list;
}

void NaviMD5Task::AddTask(TaskListDao* taskList, const StdString& libId, const StdString& libVersion) {
    if (taskList) taskList->AddTask(new NaviMD5Task(libId, libVersion));
}

void NaviMD5Task::AddAllLibs(TaskListDao* taskList) {
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap()) {
        const LibraryDTOPtr& lib = entry.second;
        if (lib && HFile::IsDirExist(lib->GetIndexPath())) AddTask(taskList, lib->GetLibId(), lib->GetLibVersion());
    }
}

void NaviMD5Task::Run() {
    const std::string key = WideToUtf8(m_strLibId) + " " + WideToUtf8(m_strLibVersion);
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(m_strLibId, m_strLibVersion);
    if (!lib) return;
    std::string naviPath, indexPath;
    for (int attempt = 1;; ++attempt) {
        naviPath = HFile::ToSlashPath(lib->GetNaviPath());
        indexPath = lib->GetIndexPath();
        if (HFile::IsFileExist(naviPath) && HFile::IsDirExist(indexPath)) break;
        LOG_INFO("NaviMD5Task, [%s]: navi.xml [%s] or index [%s] not there, try %d", key.c_str(), naviPath.c_str(),
                 indexPath.c_str(), attempt);
        if (attempt == kTries || !SleepUnlessStopped(g_retryWaitMs)) return;
    }

    const int32_t state = CmpTaskThreadList::IsInstalled(lib) ? lib->GetCompareState() : kStateToBuild;
    const std::string folder = FolderOf(naviPath);
    const std::string scratch = folder + "index_temp/";
    if (state != kStateToBuild && HFile::IsFileExist(folder + "new_navi.xml")) {
        // Left by a server that was killed during a run.
        DeleteIndexCopy(scratch);
        return;
    }

    CopyIndex(indexPath, scratch);
    const int code = RunCreateNewNavi(scratch, naviPath);
    DeleteIndexCopy(scratch);
    if (code == kStopped) {
        LOG_INFO("NaviMD5Task, [%s]: the server stops, the compare state stays %d", key.c_str(), state);
        return;
    }
    if (!CmpTaskThreadList::IsInstalled(lib)) {
        LOG_INFO("NaviMD5Task, [%s] was removed while its task ran, result %d dropped", key.c_str(), code);
        DeleteRemovedLibFolder(naviPath);
        return;
    }
    lib->SetCompareState(code);
    CmpTaskThreadList::GetInstance()->OnCompareStateStored();
    LOG_INFO("NaviMD5Task, [%s] compare state %d", key.c_str(), code);
}

int NaviMD5Task::RunCreateNewNavi(const std::string& indexCopyPath, const std::string& naviPath) {
    const std::string program = Config::GetInstance()->GetRootPath() + "KeldoIndexProcessor";
    const int code = RunAndWaitIdle({program, "createnewnavi", indexCopyPath, naviPath});
    if (code == kStopped) return kStopped;
    if (code == static_cast<int>(kExitReady)) return kStateReady;
    if (code == static_cast<int>(kExitFailed)) return kStateFailed;
    return code;
}

int RunAndWaitIdle(const std::vector<std::string>& argv) {
    plat::SpawnOptions options;
    options.idlePriority = true;
    options.newGroup = true;
    plat::ChildProcess worker;
    if (argv.empty() || !worker.Start(argv, options)) {
        LOG_ERROR("RunAndWaitIdle, cannot start [%s], errno %d", argv.empty() ? "" : argv[0].c_str(), errno);
        return 0;
    }
    while (worker.Wait(kStopPollMs) == plat::WaitResult::kTimeout) {
        if (!IndexStopRequested()) continue;
        worker.TerminateGroup();
        worker.Wait();
        LOG_INFO("RunAndWaitIdle, the server stops: [%s] ended", argv[0].c_str());
        return NaviMD5Task::kStopped;
    }
    unsigned int code = 0;
    if (!worker.GetExitCode(&code)) return 0;
    return static_cast<int>(code);
}
