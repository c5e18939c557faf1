// The search scopes of the library service: which index folders (and which
// spell-check folders) a search of one library, one product, one library
// tree folder, all libraries or the virtual folders opens. Every answer is
// rebuilt from the registry and tests each folder on disk; nothing is
// cached and the registry is never changed.
#include <set>

#include "httpd/Config.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "libraries/service/LibService.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

bool HasType(const LibraryDTOPtr& lib, const char16_t* type) {
    return lib && lib->GetLibType() == type;
}

// Which folder of a library a selection enters.
enum class Folder { kIndex, kSpell };

std::string FolderOf(const LibraryDTOPtr& lib, Folder folder) {
    if (!lib) return std::string();
    return folder == Folder::kIndex ? lib->GetSearchIndexPath(Config::GetInstance()->IsIndexing())
                                    : lib->CopySpellPath();
}

// Adds (key, the library's folder) when the folder exists; a present key
// keeps its first path.
void AddExistingFolder(SearchPathMap& paths, const StdString& key, const LibraryDTOPtr& lib, Folder folder) {
    std::string path = FolderOf(lib, folder);
    if (!path.empty() && HFile::IsDirExist(path)) paths.insert({key, path});
}

// The patches of a family, newest first (the library manager's choice of
// the newest, repeated).
std::vector<LibraryDTOPtr> PatchesNewestFirst(const LibraryDTOPtr& lib) {
    std::vector<LibraryDTOPtr> rest = LibraryDataDTO::GetInstance()->SyncGetPatchList(lib);
    std::vector<LibraryDTOPtr> ordered;
    while (!rest.empty()) {
        LibraryDTOPtr newest = LibManage::GetNewestPatch(rest);
        if (!newest) break;
        ordered.push_back(newest);
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (*it == newest) {
                rest.erase(it);
                break;
            }
    }
    return ordered;
}

// The extensions below lib, each with all its patches (newest first),
// depth first; a library seen before (a circle of extensions) is not
// walked again. False when a listed library is not an extension.
bool CollectDeepExtensions(const LibraryDTOPtr& lib, std::vector<LibraryDTOPtr>& out,
                           std::set<const LibraryDTO*>& seen) {
    for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(lib)) {
        if (!HasType(ext, LibraryDTO::kExtensionType)) return false;
        if (!seen.insert(ext.get()).second) continue;
        for (const LibraryDTOPtr& patch : PatchesNewestFirst(ext)) out.push_back(patch);
        out.push_back(ext);
        if (!CollectDeepExtensions(ext, out, seen)) return false;
    }
    return true;
}

// The extensions of lib as the scope queries enter them. lib must be a
// registered base or extension and every listed library an extension. An
// extension with patches stands as its newest patch (which must be a patch)
// unless allPatches asks for every patch of it.
bool CollectExtensions(const LibraryDTOPtr& lib, bool allPatches, std::vector<LibraryDTOPtr>& out) {
    if (!lib) return false;
    LibraryDTOPtr registered = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(lib->GetLibKey());
    if (!HasType(registered, LibraryDTO::kBaseType) && !HasType(registered, LibraryDTO::kExtensionType)) return false;
    std::set<const LibraryDTO*> seen{registered.get()};
    for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(registered)) {
        if (!HasType(ext, LibraryDTO::kExtensionType)) return false;
        if (!seen.insert(ext.get()).second) continue;
        std::vector<LibraryDTOPtr> patches = PatchesNewestFirst(ext);
        if (patches.empty()) {
            out.push_back(ext);
        } else if (allPatches) {
            out.insert(out.end(), patches.begin(), patches.end());
        } else {
            if (!HasType(patches.front(), LibraryDTO::kPatchType)) return false;
            out.push_back(patches.front());
        }
        if (!CollectDeepExtensions(ext, out, seen)) return false;
    }
    return true;
}

// Step 2.1 of a library found in the registry: its own folder under key,
// then the extension folders of the base family it belongs to.
void AddLibraryWithExtensions(SearchPathMap& paths, const StdString& key, const LibraryDTOPtr& lib, Folder folder) {
    if (!lib) return;
    AddExistingFolder(paths, key, lib, folder);
    LibraryDTOPtr base;
    if (HasType(lib, LibraryDTO::kBaseType)) {
        base = lib;
    } else if (HasType(lib, LibraryDTO::kPatchType)) {
        // A patch's own index holds its base's unchanged topics: the base's
        // folder is not entered, only its extensions.
        LibraryDTOPtr found = LibraryDataDTO::GetInstance()->GetLibrary(lib->GetLibId(), lib->GetBaseLibVersion());
        if (HasType(found, LibraryDTO::kBaseType)) base = found;
    }
    if (!base) return;
    if (folder == Folder::kIndex)
        LibService::GetExtSearchPath(base, paths);
    else
        LibService::GetExtSpellPath(base, paths);
}

void AddLibraryFolders(SearchPathMap& paths, const LibraryDTOPtr& lib, Folder folder) {
    if (lib) AddLibraryWithExtensions(paths, MakeLibKey(lib->GetLibId(), lib->GetLibVersion()), lib, folder);
}

SearchPathMap PathsOfLib(const StdString& libId, const StdString& libVersion, Folder folder) {
    SearchPathMap paths;
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(libId, libVersion);
    if (lib) AddLibraryWithExtensions(paths, MakeLibKey(libId, libVersion), lib, folder);
    if (folder == Folder::kIndex)
        VtlFldrService::GetIndexPath(paths, libId, libVersion);
    else
        VtlFldrService::GetCorrectIndexPath(paths, libId, libVersion);
    return paths;
}

SearchPathMap PathsOfLibList(const StdString& productType, const StdString& productVersion, Folder folder) {
    SearchPathMap paths;
    std::vector<LibraryDTOPtr> libraries;
    LibraryDataDTO::GetInstance()->GetLibsOfProductNode(libraries, productType, productVersion);
    for (const LibraryDTOPtr& lib : libraries) AddLibraryFolders(paths, lib, folder);
    return paths;
}

// Every searched library (the shown member of each family with the
// extensions), by key; then, when asked, the virtual folders.
SearchPathMap AllPaths(Folder folder, bool virtualFolders) {
    SearchPathMap paths;
    LibraryDTOPtrMap libraries;
    LibManage::GetTopLibMapWithExtensions(libraries);
    for (const auto& entry : libraries) AddExistingFolder(paths, entry.first, entry.second, folder);
    if (!virtualFolders) return paths;
    if (folder == Folder::kIndex)
        VtlFldrService::GetAllIndexPaths(paths);
    else
        VtlFldrService::GetAllCorrectIndexPaths(paths);
    return paths;
}

}  // namespace

void LibService::GetExtSearchPath(const LibraryDTOPtr& lib, SearchPathMap& paths) {
    std::vector<LibraryDTOPtr> collected;
    if (!CollectExtensions(lib, false, collected)) {
        StdString id = lib ? lib->GetLibId() : StdString();
        StdString version = lib ? lib->GetLibVersion() : StdString();
        KLOG(Log::kError, "LibService::GetExtSearchPath:Get Ext lib failed,lib id is [%s],lib version is [%s]",
             SysText(id).c_str(), SysText(version).c_str());
        return;
    }
    // Members of one family share their top library: each family once.
    for (const LibraryDTOPtr& member : collected) {
        LibraryDTOPtr top = member->GetTopLib();
        if (top) AddExistingFolder(paths, top->GetLibKey(), top, Folder::kIndex);
    }
}

void LibService::GetExtSpellPath(const LibraryDTOPtr& lib, SearchPathMap& paths) {
    std::vector<LibraryDTOPtr> collected;
    if (!CollectExtensions(lib, true, collected)) return;
    for (const LibraryDTOPtr& member : collected) {
        LibraryDTOPtr top = member->GetTopLib();
        if (top) AddExistingFolder(paths, top->GetLibKey(), top, Folder::kSpell);
    }
}

SearchPathMap LibService::GetSearchPathsOfLib(const StdString& libId, const StdString& libVersion) {
    ClearErrorText();
    return PathsOfLib(libId, libVersion, Folder::kIndex);
}

SearchPathMap LibService::GetSpellPathsOfLib(const StdString& libId, const StdString& libVersion) {
    ClearErrorText();
    return PathsOfLib(libId, libVersion, Folder::kSpell);
}

SearchPathMap LibService::GetSearchPathsOfLibList(const StdString& productType, const StdString& productVersion) {
    ClearErrorText();
    return PathsOfLibList(productType, productVersion, Folder::kIndex);
}

SearchPathMap LibService::GetSpellPathsOfLibList(const StdString& productType, const StdString& productVersion) {
    ClearErrorText();
    return PathsOfLibList(productType, productVersion, Folder::kSpell);
}

SearchPathMap LibService::GetFolderSearchPaths(const StdString& folderId) {
    ClearErrorText();
    SearchPathMap virtualFolders;
    VtlFldrService::GetAllIndexPaths(virtualFolders);
    SearchPathMap paths;
    std::vector<LibIdVersion> items;
    if (!LibTree::GetLibsInFolder(folderId, items)) return paths;
    for (const LibIdVersion& item : items) {
        if (item.GetLibVersion() == LibraryDTO::kVirtualFolderVersion) {
            auto it = virtualFolders.find(MakeLibKey(item.GetLibId(), item.GetLibVersion()));
            if (it != virtualFolders.end()) paths.insert(*it);
            continue;
        }
        AddLibraryFolders(paths, LibraryDataDTO::GetInstance()->GetLibrary(item.GetLibId(), item.GetLibVersion()),
                          Folder::kIndex);
    }
    return paths;
}

SearchPathMap LibService::GetFolderSpellPaths(const StdString& folderId) {
    ClearErrorText();
    SearchPathMap paths;
    std::vector<LibIdVersion> items;
    if (!LibTree::GetLibsInFolder(folderId, items)) return paths;
    for (const LibIdVersion& item : items) {
        if (item.GetLibVersion() == LibraryDTO::kVirtualFolderVersion) {
            VtlFldrService::GetCorrectIndexPath(paths, item.GetLibId(), item.GetLibVersion());
            continue;
        }
        // The library's own spell-check folder, without its extensions.
        LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(item.GetLibId(), item.GetLibVersion());
        if (lib) AddExistingFolder(paths, MakeLibKey(item.GetLibId(), item.GetLibVersion()), lib, Folder::kSpell);
    }
    return paths;
}

SearchPathMap LibService::GetAllSearchPaths() {
    ClearErrorText();
    return AllPaths(Folder::kIndex, true);
}

SearchPathMap LibService::GetAllLibSearchPaths() {
    ClearErrorText();
    return AllPaths(Folder::kIndex, false);
}

SearchPathMap LibService::GetAllSpellPaths() {
    ClearErrorText();
    return AllPaths(Folder::kSpell, true);
}

SearchPathMap LibService::GetVirtualFolderSearchPaths() {
    ClearErrorText();
    SearchPathMap paths;
    VtlFldrService::GetAllIndexPaths(paths);
    return paths;
}

SearchPathMap LibService::GetVirtualFolderSpellPaths() {
    ClearErrorText();
    SearchPathMap paths;
    VtlFldrService::GetAllCorrectIndexPaths(paths);
    return paths;
}

SearchPathMap LibService::GetAllLibIndexPaths() {
    ClearErrorText();
    SearchPathMap paths;
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap())
        if (entry.second) AddLibraryWithExtensions(paths, entry.first, entry.second, Folder::kIndex);
    return paths;
}

std::vector<LibraryDTOPtr> LibService::GetSearchLibList() {
    ClearErrorText();
    LibraryDTOPtrMap libraries;
    LibManage::GetTopLibMapWithExtensions(libraries);
    std::vector<LibraryDTOPtr> list;
    for (const auto& entry : libraries)
        if (entry.second) list.push_back(entry.second);
    return list;
}
