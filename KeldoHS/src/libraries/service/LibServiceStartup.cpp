// LibService: the start-up load, the registry archives and the changes of
// the library set (addition, deletion, visibility, reload).
#include <atomic>
#include <mutex>
#include <set>

#include "comparelibrary/dao/NaviMD5Task.h"
#include "httpd/Config.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "libraries/service/LibManage.h"
#include "libraries/service/LibService.h"
#include "search/dao/SearchDao.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

// Set once the archives were read whole (or one was missing); never
// cleared in a process except by tests.
std::atomic<bool> g_archivesRead{false};

// Start-up and a page's addition may both reach ReadBin first: the lock
// makes the second wait and then find the flag set.
std::mutex& ReadBinMutex() {
    // A function-local static is built at its first use, and the language makes that thread-safe,
    // so no caller depends on the order in which statics are initialised.
    static std::mutex mutex;
    return mutex;
}

// In read-only mode ReadBin and SaveBin report success without touching a file, and InitLib leaves
// the stored root as it is.
bool IsReadOnly() {
    return Config::GetInstance()->GetSysParam().IsReadOnly();
}

// The result ends in a slash, so the archive names are appended to it directly.
std::string ResourcesFolder() {
    return HFile::AppendSlash(Config::GetInstance()->GetRootPath()) + "resources/";
}

// A failed load leaves no library behind; the search types registered at
// start-up stay.
void ClearRegistries() {
    // Both registries go together, because the help registry's entries point at objects of the
    // main one.
    LibraryDataDTO::GetInstance()->SyncClearLibraries();
    LibraryHelpDTO::GetInstance()->SyncClearAll();
}

// The size is logged after the load has run. A success also covers read-only mode and missing
// archives, so it may be logged with a size of 0.
void LogReadBin(bool ok, const char* caller) {
    if (ok)
        LOG_INFO("LibService::ReadBin() success.AllLibrary size is %d --LibService::%s().",
                 static_cast<int>(LibraryDataDTO::GetInstance()->SyncGetLibraryMap().size()), caller);
    else
        LOG_INFO("LibService:ReadBin() fail.--LibService::%s()", caller);
}

// A failed save is only logged: the change in memory stands and the caller carries on.
void SaveBinLogged(const char* failure) {
    if (!LibService::SaveBin()) LOG_INFO("%s", failure);
}

// Libraries installed from the desktop association last only while the
// server runs: after an archive load they go, patches first.
void DeleteAssociationLibs() {
    std::set<std::string> paths = LibraryDataDTO::GetInstance()->GetDbclickPathSet();
    if (paths.empty()) return;
    // The loop walks its own copy of the map, because DelLib changes the registry underneath it.
    LibraryDTOPtrMap snapshot = LibraryDataDTO::GetInstance()->SyncGetLibraryMap();
    // One full pass for each type keeps the order: a patch goes before any extension, and an
    // extension before any base.
    for (const char16_t* type : {LibraryDTO::kPatchType, LibraryDTO::kExtensionType, LibraryDTO::kBaseType}) {
        for (const auto& entry : snapshot) {
            const LibraryDTOPtr& lib = entry.second;
            if (!lib || lib->GetLibType() != type || !paths.count(lib->GetLibPath())) continue;
            // The patches still registered for this library go before it, even those whose own
            // path is not in the set. A patch that cannot be deleted is logged and the library
            // itself is still tried. The test compares pointers, which works because the loop runs
            // over these very constants.
            if (type != LibraryDTO::kPatchType) {
                for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(lib))
                    if (!LibManage::DelLib(patch->GetLibId(), patch->GetLibVersion(), false))
                        LOG_WARN("delete patch libs failed");
            }
            if (LibManage::DelLib(lib->GetLibId(), lib->GetLibVersion(), false))
                LOG_INFO("delete  de-serialized's double click libs success");
        }
    }
    LibraryDataDTO::GetInstance()->ClearDbclickPathSet();
}

// The help registry's entries pointed at the main registry's own objects;
// keys the main registry lacks are dropped.
void RelinkHelpLibs() {
    // New maps are built from the help registry's keys and the main registry's objects, then put
    // in place by one call. Afterwards a library is the same object in both registries.
    LibraryHelpDTO* help = LibraryHelpDTO::GetInstance();
    LibraryDTOPtrMap libraries, bases;
    for (const auto& entry : help->SyncGetLibraryMap()) {
        LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtr(entry.first);
        if (lib) libraries[MakeLibKey(lib->GetLibId(), lib->GetLibVersion())] = lib;
    }
    for (const auto& entry : help->SyncGetBaseLibMap()) {
        LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtr(entry.first);
        if (lib) bases[MakeLibKey(lib->GetLibId(), lib->GetLibVersion())] = lib;
    }
    help->SyncSetMaps(libraries, bases);
}

// Deletes the index folders the search code finds broken, so that the next
// start unpacks them again from their packages.
void DeleteUnsoundIndexes() {
    // The set makes sure that a folder shared by several libraries is tested once.
    std::set<std::string> folders;
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap())
        if (entry.second) folders.insert(entry.second->GetIndexPath());
    for (const std::string& folder : folders) {
        if (folder.empty() || !HFile::IsDirExist(folder) || SearchDao::IsIndexRight(folder)) continue;
        LOG_WARN("index [%s] is not sound, it is deleted", folder.c_str());
        // The guard lives for one turn of the loop, so it covers a single deletion and is free
        // again while the next folder is tested.
        SearchIndexWriteGuard lock;
        HFile::DeleteDir(folder);
    }
}

void RemoveArchiveFiles() {
    // A file that is not there is no error, and one that cannot be removed does not stop the
    // others.
    for (const std::string& path :
         {LibService::GetDataArchivePath(), LibService::GetHelpArchivePath(), LibService::GetJobArchivePath()})
        if (HFile::IsPathExist(path) && remove(path.c_str()) != 0) LOG_WARN("remove file error:[%s]", path.c_str());
}

}  // namespace

std::string LibService::GetDataArchivePath() {
    return ResourcesFolder() + "LibraryDataDTO.bin";
}
std::string LibService::GetHelpArchivePath() {
    return ResourcesFolder() + "LibraryHelpDTO.bin";
}
std::string LibService::GetJobArchivePath() {
    return ResourcesFolder() + "LibDAO.bin";
}

// Taking the lock makes this wait for a running ReadBin, which would otherwise set the flag again
// at its end. The next ReadBin then looks at the files anew.
void LibService::ForgetArchivesRead() {
    std::lock_guard<std::mutex> lock(ReadBinMutex());
    g_archivesRead = false;
}

void LibService::InitLib() {
    Config* config = Config::GetInstance();
    const std::string root = config->GetRootPath();
    const std::string oldRoot = config->GetOldConfigPath();
    // The archives are read only when no root was stored yet or the stored one is the present one.
    // With "/a/" stored and "/b/" current they stay unread, "/b/" is stored below, and the save at
    // the end writes the archives again.
    if (oldRoot.empty() || oldRoot == root) LogReadBin(ReadBin(), "InitLib");
    // config.xml is written only when the root changed.
    if (oldRoot != root && !IsReadOnly()) config->SetOldConfigPath(root);

    VtlFldrService::InitVirtualFolder();
    LibManage::Init();
    DeleteUnsoundIndexes();
    // When a stop of the indexing was requested, the start-up is not reported as done.
    if (!config->IsIndexStopRequested()) config->SetIndexInitDone(true);
    // The server's list offers only what is not installed.
    ServerLibList* serverList = ServerLibList::GetInstance();
    // This follows LibManage::Init, so that the list is compared with the libraries registered by
    // then.
    serverList->Load();
    serverList->RemoveInstalled(LibraryDataDTO::GetInstance()->SyncGetLibIdVersionList());
    SaveBinLogged("LibService::SaveBin() fail.-- LibService::InitLib()");
}

// True means that start-up may go on, not that libraries were loaded: read-only mode, an earlier
// read and a missing archive all give true.
bool LibService::ReadBin() {
    if (IsReadOnly()) return true;
    std::lock_guard<std::mutex> lock(ReadBinMutex());
    if (g_archivesRead) return true;
    const std::string data = GetDataArchivePath(), help = GetHelpArchivePath(), jobs = GetJobArchivePath();
    // The three archives count only as a set. If one is missing nothing is read and the flag is
    // set, so files that SaveBin writes later are not loaded over the live registries.
    if (!HFile::IsFileExist(data) || !HFile::IsFileExist(help) || !HFile::IsFileExist(jobs)) {
        g_archivesRead = true;
        return true;
    }
    // The flag stays false on a failure, so the next call tries the files again.
    if (!LibraryDataDTO::GetInstance()->readBin(data)) {
        ClearRegistries();
        return false;
    }
    LibManage::ReloadProfiles();
    DeleteAssociationLibs();
    bool helpRead = LibraryHelpDTO::GetInstance()->readBin(help);
    // This must follow DeleteAssociationLibs: only then are the keys of the deleted libraries
    // missing from the main registry and dropped here too.
    RelinkHelpLibs();
    if (!helpRead || !LibDao::ReadBin(jobs)) {
        ClearRegistries();
        return false;
    }
    g_archivesRead = true;
    return true;
}

// The files are written in turn and the first failure ends the save, leaving the later files
// untouched by this call.
bool LibService::SaveBin() {
    if (IsReadOnly()) return true;
    HFile::MakeDir(ResourcesFolder());
    if (!LibraryDataDTO::GetInstance()->saveBin(GetDataArchivePath())) return false;
    if (!LibraryHelpDTO::GetInstance()->saveBin(GetHelpArchivePath())) return false;
    return LibDao::SaveBin(GetJobArchivePath());
}

void LibService::RunIndexJobs() {
    ClearErrorText();
    LibManage::RunIndexJobs();
}

int LibService::AddLib(const std::string& libPath, ProgressCallback callback, void* context, int addFlag,
                       StdString& libId, StdString& libVersion) {
    // The archives are read before the install, so that the new library joins the stored ones. A
    // failed read is logged and the install still goes on.
    LogReadBin(ReadBin(), "AddLib");
    Config* config = Config::GetInstance();
    // The stop request takes the same lock: the server never stops in the
    // middle of an install.
    config->Lock();
    // This code is the result of the whole call; a failed save afterwards does not change it.
    int code = LibManage::AddLib(libPath, true, callback, context, addFlag != 0, libId, libVersion);
    LibManage::SaveLibVisible();
    config->Unlock();
    NaviMD5Task::AddAllLibs(NaviMD5Task::GetTaskList());
    SaveBinLogged("LibService::SaveBin() fail.-- LibService::AddLib()");
    return code;
}

int LibService::AddLibFile(const std::string& libPath, int addFlag) {
    StdString libId, libVersion;
    return AddLib(libPath, nullptr, nullptr, addFlag, libId, libVersion);
}

// The version decides the kind: a virtual folder is marked as removed, anything else goes through
// the library manager. The archives are saved whether or not that worked.
bool LibService::DelLib(const StdString& libId, const StdString& libVersion, int flag) {
    bool done;
    if (libVersion == LibraryDTO::kVirtualFolderVersion)
        done = VtlFldrService::MarkFolderRemoved(SysText(libId));
    else
        done = LibManage::DelLib(libId, libVersion, flag != 0);
    SaveBinLogged("LibService::SaveBin() fail. --LibService::DelLib()");
    return done;
}

// A patch is first traced to its base, then all patches go before the head. The first failure ends
// the work, and what was deleted before it stays deleted. DelLib saves each time, so a base with
// two patches writes the archives three times.
bool LibService::DelLibFamily(const StdString& libId, const StdString& libVersion) {
    if (libVersion == LibraryDTO::kVirtualFolderVersion) return DelLib(libId, libVersion, 1);
    LibraryDTOPtr head = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(libId, libVersion);
    if (!head) return false;
    if (head->GetLibType() == LibraryDTO::kPatchType) {
        head =
            LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(head->GetLibId(), head->GetBaseLibVersion());
        if (!head) return false;
    }
    for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(head))
        if (!DelLib(patch->GetLibId(), patch->GetLibVersion(), 1)) return false;
    return DelLib(head->GetLibId(), head->GetLibVersion(), 1);
}

void LibService::ToggleVisible(const StdString& libId, const StdString& libVersion) {
    LibManage::ToggleVisible(libId, libVersion);
    SaveBinLogged("LibService::SaveBin() fail. --LibService::ToggleVisible()");
}

void LibService::ReloadLib() {
    Config* config = Config::GetInstance();
    // This claims the reload flag, so a second request that arrives during a reload is turned
    // away.
    if (!config->TryBeginLibReload()) {
        LOG_WARN("Home-page under way reloading, this request ignored.");
        return;
    }
    LibManage::RememberReloadKeys();
    LibManage::ClearAllLibraries();
    VtlFldrService::RemoveMissingFolders();
    // The old archives must be gone before InitLib, whose ReadBin could otherwise bring back the
    // libraries just cleared.
    RemoveArchiveFiles();
    InitLib();
    config->SetLibReloading(false);
    LibManage::ClearReloadKeys();
    // Packages opened from the desktop are added again one by one, after InitLib has finished and
    // the reload flag is off.
    for (const std::string& path : LibraryDataDTO::GetInstance()->GetDbclickPathSet())
        if (AddLibFile(path, 1) == LibManage::kAddBadVersion) LOG_WARN("Reload Lib failed:%s", path.c_str());
    NaviMD5Task::AddAllLibs(NaviMD5Task::GetTaskList());
    SaveBinLogged("LibService::SaveBin() fail. --LibService::ReloadLib()");
}
