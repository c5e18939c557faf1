// The small decisions and bookkeeping steps of library families, and the
// removal of a library's files.
#include <cstdio>

#include "httpd/Config.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "utils/HFile.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "utils/task/ScopedCounter.h"

namespace {
// Library types are compared as text. VerifyPatchBase refuses only "1", so a library of a third
// type still counts as a base, while RemovePatchFromBase touches the base's visibility only for
// type "0".
const char16_t* const kBaseType = u"0";
const char16_t* const kPatchType = u"1";

bool IsPatch(const LibraryDTOPtr& lib) {
    return lib && lib->GetLibType() == kPatchType;
}

// Two sets are needed: visited ends circles, found is the answer. The starting library enters
// found only if an extension below it lists it. With A extended by B and B extended by A, the walk
// from A gives B and A, and the second visit to A returns at once.
void CollectExtensions(const LibraryDTOPtr& lib, std::set<LibraryDTOPtr>& found, std::set<LibraryDTOPtr>& visited) {
    if (!visited.insert(lib).second) return;
    for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(lib)) {
        if (!ext) continue;
        found.insert(ext);
        if (ext != lib) CollectExtensions(ext, found, visited);
    }
}

}  // namespace

std::vector<std::string> LibDao::GetLibFolderRoots() {
    const std::string root = Config::GetInstance()->GetRootPath();
    return {root + "resources/", root + "temp/resources/", HFile::GetTempDir() + "buki/resources/"};
}

std::string LibDao::GetConfinedLibFolder(const std::string& naviPath) {
    size_t slash = naviPath.rfind('/');
    if (slash == std::string::npos) return std::string();
    // The closing slash is kept, because the roots end in one too and callers get a folder path in
    // that form.
    const std::string folder = naviPath.substr(0, slash + 1);
    for (const std::string& root : LibDao::GetLibFolderRoots()) {
        // Each root ends in "/", so a sibling such as "resources2/" does not pass as lying inside
        // "resources/".
        if (root.empty() || folder.compare(0, root.size(), root) != 0) continue;
        const std::string below = folder.substr(root.size());
        std::string inside;
        // A matching prefix says nothing about ".." parts further along, so the rest of the path
        // is resolved against the root and the levels below are counted on the resolved form.
        if (HFile::ResolveUnder(root, below, &inside).empty()) continue;
        int parts = 0;
        // Counts the starts of path parts, so doubled slashes add nothing: "id/v1/" and "id//v1/"
        // both give 2, "id/" gives 1 and is refused. This keeps a root itself, or the folder
        // holding all versions of one id, from being returned to DeleteLibFiles.
        for (size_t i = 0; i < inside.size(); ++i)
            if (inside[i] != '/' && (i == 0 || inside[i - 1] == '/')) ++parts;
        if (parts >= 2) return folder;
    }
    return std::string();
}

int LibDao::GetTargetKind(const LibraryDTO& ext) {
    if (ext.GetTargetId().IsEmpty()) return kTargetNone;
    // Tested before the registry lookup, so an extension bound to no version gets this kind even
    // when its target is not registered.
    if (ext.GetVersionAvailability() == u"0") return kTargetAnyVersion;
    if (!LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(ext.GetTargetId(), ext.GetTargetVersion()))
        return kTargetMissing;
    return kTargetInstalled;
}

bool LibDao::VerifyPatchBase(const LibraryDTO& patch) {
    LibraryDTOPtr base =
        LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(patch.GetLibId(), patch.GetBaseLibVersion());
    return base && base->GetLibType() != kPatchType;
}

LibraryDTOPtr LibDao::ChooseNewerPatch(const LibraryDTOPtr& a, const LibraryDTOPtr& b) {
    if (!IsPatch(a) || !IsPatch(b)) return LibraryDTOPtr();
    if (a->GetLibId() != b->GetLibId() || a->GetBaseLibVersion() != b->GetBaseLibVersion()) return LibraryDTOPtr();
    // A text comparison, not a numeric one: "C20" against "C10" picks the "C20" patch whichever
    // side it is on, and equal versions give b.
    return a->GetLibVersion() > b->GetLibVersion() ? a : b;
}

std::set<LibraryDTOPtr> LibDao::GetAllExtLibs(const LibraryDTOPtr& lib) {
    std::set<LibraryDTOPtr> found;
    if (!lib) return found;
    std::set<LibraryDTOPtr> visited;
    CollectExtensions(lib, found, visited);
    return found;
}

void LibDao::SortExtListsOf(const LibraryDTOPtr& lib) {
    if (lib) LibraryDataDTO::GetInstance()->SortExtListByPriority(lib);
}

void LibDao::RemovePatchFromBase(const LibraryDTOPtr& patch) {
    if (!patch) return;
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    LibraryDTOPtr base = registry->SyncGetLibraryDtoPtrByIdVersion(patch->GetLibId(), patch->GetBaseLibVersion());
    if (!base) {
        LOG_ERROR("can't find a base library for patch library: [%s] [%s].", WideToUtf8(patch->GetLibId()).c_str(),
                  WideToUtf8(patch->GetLibVersion()).c_str());
        return;
    }
    // The patch must leave the list before the list is read again, or it could be chosen as top
    // library once more.
    registry->SyncErasePatchListlib(base, patch);
    const std::vector<LibraryDTOPtr> rest = registry->SyncGetPatchList(base);
    const bool visibleBase = base->GetLibType() == kBaseType;
    if (rest.empty()) {
        base->SetTopLib(base);
        base->SetLibDel(true);
        if (visibleBase) base->SetVisible(true);
        return;
    }
    // When another library is on top, losing this patch changes nothing, so top library and
    // visibility stay as they are.
    if (base->GetTopLib() != patch) return;
    // The choice starts from the base and is carried through the remaining patches, each step
    // comparing the winner so far with the next patch.
    LibraryDTOPtr top = base;
    for (const LibraryDTOPtr& p : rest) top = LibManage::ChooseTopLib(top, p);
    base->SetTopLib(top);
    if (visibleBase && top) top->SetVisible(true);
}

bool LibDao::RemoveLibFromAllLibList(const LibraryDTOPtr& lib) {
    if (!lib) return false;
    if (LibraryDataDTO::GetInstance()->SyncEraseLibrary(*lib)) return true;
    LOG_ERROR("RemoveLibFromAllLibList, can't find library in library map: [%s] [%s].",
              WideToUtf8(lib->GetLibId()).c_str(), WideToUtf8(lib->GetLibVersion()).c_str());
    return false;
}

bool LibDao::DeleteLibFiles(const LibraryDTOPtr& lib) {
    if (!lib) return false;
    const std::string libPath = lib->GetLibPath();
    // A package that is already gone counts as deleted, so a repeated call still goes on to clean
    // up the folder. If the file exists but cannot be removed, the function ends here with the
    // library folder untouched.
    if (std::remove(libPath.c_str()) != 0 && HFile::IsPathExist(libPath)) {
        LOG_ERROR("delete file failed: [%s].", libPath.c_str());
        return false;
    }
    LOG_INFO("Delete kpg file success: path=[%s].", libPath.c_str());

    // Lock and counter are both held until the function returns, so they cover the whole folder
    // removal; the counter is released first, then the lock.
    SearchIndexWriteGuard indexLock;
    ScopedCounter busy(Config::GetInstance()->GetIndexWorkCounter());
    // A navigation path that names no library folder of ours leaves every
    // folder alone; the package is gone, so the library may still leave the
    // registry.
    const std::string naviPath = HFile::ToSlashPath(lib->GetNaviPath());
    if (naviPath.find('/') == std::string::npos) {
        LOG_ERROR("delete index,navi and md5 failed: library [%s] has a wrong navipath.", libPath.c_str());
        return true;
    }
    const std::string folder = GetConfinedLibFolder(naviPath);
    if (folder.empty()) {
        LOG_ERROR("delete index,navi and md5 failed: [%s] is not in a library folder.", naviPath.c_str());
        return true;
    }
    // A folder that cannot be removed whole stays on disk, logged; the
    // package is gone already, so the library still leaves the registry
    // (answering false here would keep it registered without its package).
    // A navigation worker that still writes into it removes it when it
    // sees the library gone.
    if (!HFile::DeleteDir(folder) && HFile::IsPathExist(folder))
        LOG_ERROR("delete index,navi and md5 failed: [%s].", libPath.c_str());
    else
        LOG_INFO("Delete index,navi and md5 success: path=[%s].", folder.c_str());
    return true;
}
