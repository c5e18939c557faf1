/*
 * Adds, removes and lists the libraries held by the registry (LibraryDataDTO) and keeps what
 * depends on them in step: patch and extension lists, merged navigation, suggestion words,
 * visibility flags and the mark of the patch in use. An addition goes from AddLib through
 * VerifyAndCreateLib and RegisterLib to the step for its type, then refreshes the families it
 * touches. DelLib undoes this, and the affected owners have to be collected before the links are
 * cut. An extension whose target is absent stays in a waiting list until a matching library is
 * registered. The loops walk lists fetched from the registry, so objects are often looked up again
 * by key before they are used.
 */
#include "libraries/service/LibManage.h"

#include <algorithm>
#include <set>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "libraries/dao/ControlledWord.h"
#include "libraries/dao/LibDao.h"
#include "libraries/dao/LibTree.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dao/ServerLibList.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "libraries/service/LibService.h"
#include "search/util/MergePatchIndex.h"
#include "search/util/SpellIndexLauncher.h"
#include "utils/HFile.h"
#include "utils/core/HLock.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

// Free space an addition needs beyond the reserve.
const uint64_t kAddFreeSpace = 1048576;
// The compare state MergeExtensionNavi stores on a library, and on its patches when there is an
// extension to merge into them.
const int32_t kCompareDone = 2004;

LibTreeProperty* Marks() {
    return LibTreeProperty::GetInstance();
}

// Every type other than base and extension counts as a patch here, an empty one too; HasType with
// kPatchType is the stricter test.
bool IsPatch(const LibraryDTO& lib) {
    StdString type = lib.GetLibType();
    return type != LibraryDTO::kBaseType && type != LibraryDTO::kExtensionType;
}

// An empty pointer gives false, so callers can pass a failed lookup straight in and need no null
// test of their own.
bool HasType(const LibraryDTOPtr& lib, const char16_t* type) {
    return lib && lib->GetLibType() == type;
}

// A patch has the same library id as the library it patches, so its own id joined with the base
// version gives the key of that library. The result may name a base or an extension, since both
// can be patched.
StdString BaseKeyOf(const LibraryDTO& patch) {
    return MakeLibKey(patch.GetLibId(), patch.GetBaseLibVersion());
}

// The key is useful for an extension bound to one target version; those with availability "0" are
// matched by target id alone.
StdString TargetKeyOf(const LibraryDTO& ext) {
    return MakeLibKey(ext.GetTargetId(), ext.GetTargetVersion());
}

bool IsNoVersion(const LibraryDTO& ext) {
    return ext.GetVersionAvailability() == u"0";
}

// The registered object of the library, empty when it left the registry.
LibraryDTOPtr Registered(const LibraryDTOPtr& lib) {
    // Compares the object and not just the key: when a library was removed and added again under
    // the same key, an old pointer still held by some list gives empty here.
    if (!lib) return LibraryDTOPtr();
    LibraryDTOPtr now = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(lib->GetLibKey());
    return now == lib ? now : LibraryDTOPtr();
}

// Callers pass a map fetched from the registry, and find leaves it without the empty entry that
// operator[] would add for an unknown key.
LibraryDTOPtr FindInSnapshot(const LibraryDTOPtrMap& snapshot, const StdString& key) {
    auto it = snapshot.find(key);
    return it == snapshot.end() ? LibraryDTOPtr() : it->second;
}

// The libraries of the map whose extensions, followed down, hold ext.
std::vector<LibraryDTOPtr> LibrariesContaining(const LibraryDTOPtrMap& libraries, const LibraryDTOPtr& ext) {
    std::vector<LibraryDTOPtr> out;
    for (const auto& entry : libraries) {
        if (!entry.second) continue;
        // The set holds indirect extensions as well: with base B extended by E1 and E1 extended by
        // E2, asking for E2 finds both B and E1 when the map holds them.
        std::set<LibraryDTOPtr> all = LibDao::GetAllExtLibs(entry.second);
        if (all.count(ext)) out.push_back(entry.second);
    }
    return out;
}

// Limits the search to base libraries, which is what the navigation rebuild needs; callers that
// also want the extensions above ext pass the whole library map to LibrariesContaining.
std::vector<LibraryDTOPtr> BasesContaining(const LibraryDTOPtr& ext) {
    return LibrariesContaining(LibraryDataDTO::GetInstance()->SyncGetBaseLibMap(), ext);
}

// The base's navigation and its patches' back as packed, then the
// extensions merged in again.
void RestoreAndMergeNavi(const LibraryDTOPtr& base) {
    // The merge has no step that takes entries out, so the base and each patch must be restored
    // first. Otherwise an extension that was just detached would stay in the navigation, and the
    // remaining ones would be merged on top of their earlier result.
    LibDao::RestoreNavi(base);
    for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(base)) LibDao::RestoreNavi(patch);
    LibManage::MergeExtensionNavi(false, base);
}

// A failed merge is logged and not reported, so one bad extension does not stop the others from
// being merged.
void MergeNaviLogged(const LibraryDTOPtr& ext, const LibraryDTOPtr& lib) {
    if (!LibDao::MergeNavi(ext, lib))
        LOG_ERROR("merge navi.xml [%s %s], [%s %s] fail", WideToUtf8(ext->GetLibId()).c_str(),
                  WideToUtf8(ext->GetLibVersion()).c_str(), WideToUtf8(lib->GetLibId()).c_str(),
                  WideToUtf8(lib->GetLibVersion()).c_str());
}

// The extensions of a library that leaves: a no-version extension counts
// one target less and waits once it has none; any other waits at once.
void ReleaseExtensions(const LibraryDTOPtr& owner) {
    for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(owner)) {
        if (!Registered(ext)) continue;
        if (IsNoVersion(*ext)) {
            // With two targets the count goes from 2 to 1 and the extension stays attached to the
            // other one; from 1 to 0 it has no target left and joins the waiting list, where
            // AttachWaitingExtensions can pick it up again.
            int32_t count = ext->GetNoVersionTargetNum() - 1;
            ext->SetNoVersionTargetNum(count);
            if (count == 0) LibraryDataDTO::GetInstance()->SyncInsertDissociateExtlib(ext);
        } else {
            LibraryDataDTO::GetInstance()->SyncInsertDissociateExtlib(ext);
        }
    }
}

// The flag has to go together with the words: ReadSuggestWordsIfAny reads again only while the
// flag is set.
void ClearSuggestWords(const LibraryDTOPtr& lib) {
    lib->SetSearchSuggestExist(false);
    lib->SetSearchSuggestWords({});
}

// The library and its patches leave every registry list.
bool RemoveWithPatches(const LibraryDTOPtr& lib) {
    // The patches are found through the list of lib, so they are removed before that list is
    // cleared. Their results are dropped; the returned value speaks for lib alone.
    for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(lib))
        LibDao::RemoveLibFromAllLibList(patch);
    LibraryDataDTO::GetInstance()->SyncClearPatchListlib(lib);
    return LibDao::RemoveLibFromAllLibList(lib);
}

// The library tree item of the family's earlier member in use points at
// the new one; nothing when there was no earlier member.
void ReplaceTreeItem(const StdString& oldId, const StdString& oldVersion, const LibraryDTOPtr& now) {
    if (oldId.IsEmpty() || oldVersion.IsEmpty()) return;
    LibTree::ReplaceItem(oldId, oldVersion, now->GetLibId(), now->GetLibVersion());
}

// Callers run UnzipSearchSuggest first, so that the file is there to be read. When the flag is not
// set, the stored words stay as they are.
void ReadSuggestWordsIfAny(const LibraryDTOPtr& lib) {
    if (lib->IsSearchSuggestExist()) lib->SetSearchSuggestWords(LibDao::ReadSearchSuggest(lib));
}

// Recommendations, commands and alarms of the package, and the spelling
// index.
void ReadLibraryData(const LibraryDTOPtr& lib, bool openedFile) {
    // Each unzip comes before the test of the matching flags and the reads, which need the
    // unpacked files. A flag that is not set skips its read and leaves the library's list
    // unchanged.
    LibDao::UnzipRecommend(lib, openedFile);
    if (lib->IsSearchRecommendExist()) lib->SetSearchRecommendList(LibDao::ReadSuggestRecommend(lib));
    if (lib->IsGlossaryRecommendExist()) lib->SetGlossaryRecommendList(LibDao::ReadGlossaryRecommend(lib));
    LibDao::UnzipCommandAlarm(lib, openedFile);
    if (lib->IsCommandAndAlarmExist()) {
        std::vector<tagCommandDTO> commands;
        std::vector<tagAlarmDTO> alarms;
        LibDao::ReadCommandOrAlarm(lib, commands, alarms);
        lib->SetCommandList(commands);
        lib->SetAlarmList(alarms);
    }
    LibManage::BuildSpellCheckerIndexIfNeeded(lib);
}

// A static inside a function is built on first use, so the lock exists however early another
// source file's initialisation calls in.
HLock& ReloadKeysLock() {
    static HLock lock;
    return lock;
}

// Touch the set only while holding ReloadKeysLock; the function hands out a plain reference and
// does no locking itself.
std::set<StdString>& ReloadKeys() {
    static std::set<StdString> keys;
    return keys;
}

}  // namespace

// ---------------------------------------------------------------- addition

int LibManage::AddLib(const std::string& libPath, bool setVisibility, ProgressCallback callback, void* context,
                      bool openedFile, StdString& libId, StdString& libVersion) {
    // A package already registered under this path is answered from the registry without being
    // opened, and the caller still receives its id and version. Those two outputs are set here and
    // at the successful end; the other returns leave them as passed in. An empty path skips the
    // search.
    if (!libPath.empty()) {
        for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap()) {
            if (entry.second && entry.second->GetLibPath() == libPath) {
                libId = entry.second->GetLibId();
                libVersion = entry.second->GetLibVersion();
                return kAddInstalled;
            }
        }
    }
    Config* config = Config::GetInstance();
    // A read-only installation skips the space test. Otherwise 1048576 bytes (1 MiB) must be free
    // beyond the reserve before anything is unpacked.
    if (!config->GetSysParam().IsReadOnly() && !HFile::HasFreeSpace(config->GetRootPath(), kAddFreeSpace))
        return kAddNoDiskSpace;

    LibraryDTOPtr lib;
    int code = VerifyAndCreateLib(libPath, setVisibility, lib, callback, context, openedFile);
    if (code != kAddDone) return code;
    // Registration can succeed and the object be gone again by the time it is looked up; the steps
    // below all need it, so this ends as unreadable.
    if (!lib) return kAddUnreadable;

    StdString type = lib->GetLibType();
    // A package that is merely opened takes the short way: no sorting of extension lists, no
    // navigation merge, no stored visibility and no rebuilding of other libraries' suggestion
    // words.
    if (openedFile) {
        AddOpenedLibData(lib);
    } else {
        // Sorting comes before the navigation merge because the merge walks the extension list in
        // its order. A patch brings no extension list of its own, so it needs no sorting.
        if (type == LibraryDTO::kBaseType)
            LibDao::SortExtListsOf(lib);
        else if (type == LibraryDTO::kExtensionType)
            SortTargetExtLists(lib);

        // A base just registered has had nothing merged into it here, so a plain merge is enough.
        // An extension may sit below several bases that already hold merged navigation, so each of
        // them is restored and merged anew.
        if (type == LibraryDTO::kBaseType) {
            MergeExtensionNavi(false, lib);
        } else if (type == LibraryDTO::kPatchType) {
            if (!MergeNaviIntoPatch(lib)) {
                LOG_INFO("Patch lib [%s] cannot find a base.", libPath.c_str());
                return kAddNoNaviBase;
            }
        } else {
            RebuildNaviForExtension(lib);
        }

        // When asked to set visibility, a new base is shown, a patch hands over to the top library
        // of its family, and an extension is hidden. Otherwise the saved records are applied, and
        // that covers all top libraries and not just the new one.
        if (setVisibility) {
            if (type == LibraryDTO::kBaseType)
                lib->SetVisible(true);
            else if (type == LibraryDTO::kPatchType)
                ShowTopOfFamily(lib);
            else
                lib->SetVisible(false);
        } else {
            ApplyLibVisible();
        }

        // A newer controlled-word file replaces the installation's one; the
        // loaded words are read again from it on their next use.
        ControlledWord* words = ControlledWord::GetInstance();
        if (lib->GetControlledWordVersion() > words->GetVersion()) {
            words->SetVersion(lib->GetControlledWordVersion());
            words->UnzipControlledWordFile(libPath);
            words->Clear();
        }

        LibDao::UnzipSearchSuggest(lib, false);
        ReadSuggestWordsIfAny(lib);

        // The new words have to reach every library above an extension. A new patch leaves this
        // list empty, so no family is rebuilt for it. The list may hold extensions too; for them
        // the rebuild just reads their own words again, as merging is limited to bases.
        std::vector<LibraryDTOPtr> families;
        if (type == LibraryDTO::kBaseType) {
            families.push_back(lib);
        } else if (type == LibraryDTO::kExtensionType) {
            families = LibrariesContaining(LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), lib);
        }
        RebuildSuggestWords(families);

        ReadLibraryData(lib, false);
    }
    LOG_INFO("Add library success: id=[%s], version=[%s], type=[%s]", WideToUtf8(lib->GetLibId()).c_str(),
             WideToUtf8(lib->GetLibVersion()).c_str(), WideToUtf8(type).c_str());
    libId = lib->GetLibId();
    libVersion = lib->GetLibVersion();
    return kAddDone;
}

// Without setVisibility the saved visibility records decide what is shown. The id and version are
// dropped, so the caller learns nothing but the code.
int LibManage::AddLibQuiet(const std::string& libPath) {
    StdString libId, libVersion;
    return AddLib(libPath, false, nullptr, nullptr, false, libId, libVersion);
}

int LibManage::VerifyAndCreateLib(const std::string& libPath, bool setVisibility, LibraryDTOPtr& library,
                                  ProgressCallback callback, void* context, bool openedFile) {
    // This local object is filled by Init and used to register the package; the object handed back
    // in library is the registry's own, looked up by key afterwards.
    LibraryDTO lib(libPath);
    int code = kAddDone;
    // Init records the state of the library folder here, and DiscardUnpacked needs it if the
    // registration is refused.
    LibDao::FolderState before;
    if (!TranslateInitResult(libPath, code, LibDao::Init(lib, setVisibility, callback, context, openedFile, &before)))
        return code;
    code = RegisterLib(lib, library, openedFile);
    // A package refused here leaves nothing in its library folder; one whose
    // key another library holds leaves that library's files alone.
    if (code != kAddDone && code != kAddInstalled &&
        !LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(lib.GetLibKey())) {
        LOG_ERROR("library package [%s] not installed, error code %d", libPath.c_str(), code);
        LibDao::DiscardUnpacked(lib, openedFile, before);
    }
    return code;
}

// Checks the profile, then the key, then hands over by type. The key test covers the help registry
// as well, so a library held there is refused as installed too. The lists for patches and
// extensions are filled by AddPatchLib and AddExtLib, while a base is handled in place.
int LibManage::RegisterLib(LibraryDTO& lib, LibraryDTOPtr& library, bool openedFile) {
    const std::string libPath = lib.GetLibPath();
    int code = kAddDone;
    if (!IsProfileComplete(lib)) {
        LOG_ERROR("Library verify failed. Path=[%s]", libPath.c_str());
        return kAddIncomplete;
    }
    StdString key = lib.GetLibKey();
    if (LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(key) ||
        LibraryHelpDTO::GetInstance()->FindByKey(key)) {
        LOG_INFO("Library [%s] already exist.", WideToUtf8(key).c_str());
        return kAddInstalled;
    }
    StdString type = lib.GetLibType();
    if (type == LibraryDTO::kBaseType) {
        // The insert can still be refused although the key was free a moment ago, for example when
        // another thread added the same library in between; that is reported as installed as well.
        if (!LibraryDataDTO::GetInstance()->SyncInsertLibrary(lib)) return kAddInstalled;
        library = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(key);
        // A base lives in two places, the map of all libraries and the list of bases, and
        // DelBaseLib has to take it out of both.
        LibraryDataDTO::GetInstance()->SyncInsertBaseLib(library);
    } else if (type == LibraryDTO::kPatchType || type == LibraryDTO::kExtensionType) {
        code = type == LibraryDTO::kPatchType ? AddPatchLib(lib) : AddExtLib(lib, key);
        library = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(key);
        if (code != kAddDone) return code;
    } else {
        LOG_ERROR("Library [%s] type error.", WideToUtf8(key).c_str());
        return kAddBadType;
    }
    // Extensions that arrived before this library are attached once it is registered. An opened
    // package does not take them over, which leaves their target counts and the waiting list
    // untouched.
    if (!openedFile) AttachWaitingExtensions(key, library);
    // Once installed here, the library is no longer offered in the server list.
    if (library) ServerLibList::GetInstance()->RemoveLib(lib.GetLibId(), lib.GetLibVersion(), StdString());
    return kAddDone;
}

// True means the addition goes on. A refusal returns false with the matching addition code, for
// example kInitVersionRefused gives kAddBadVersion. Any result not listed counts as success and
// leaves code as the caller set it.
bool LibManage::TranslateInitResult(const std::string& libPath, int& code, int initResult) {
    switch (initResult) {
        case LibDao::kInitAlreadyInstalled:
            LOG_ERROR("library '%s' is already exist", libPath.c_str());
            code = kAddInstalled;
            return false;
        case LibDao::kInitVersionRefused:
            LOG_ERROR("The version of library '%s' is wrong", libPath.c_str());
            code = kAddBadVersion;
            return false;
        case LibDao::kInitNoDiskSpace: code = kAddNoDiskSpace; return false;
        case LibDao::kInitUnreadable:
            LOG_ERROR("Init library attributes failed. Path=[%s]", libPath.c_str());
            code = kAddUnreadable;
            return false;
        default: return true;
    }
}

// Id and version form the registry key and the type selects the list, so a package lacking one of
// them could not be filed; name and language are required as well.
bool LibManage::IsProfileComplete(const LibraryDTO& lib) {
    return !lib.GetLibId().IsEmpty() && !lib.GetLibVersion().IsEmpty() && !lib.GetLibType().IsEmpty() &&
           !lib.GetLibName().IsEmpty() && !lib.GetLibLanguage().IsEmpty();
}

// Reads the library's own words and data without merging them into others. An extension opened
// this way is shown, whereas AddLib hides an added one when it sets visibility.
void LibManage::AddOpenedLibData(const LibraryDTOPtr& lib) {
    LibDao::UnzipSearchSuggest(lib, true);
    ReadSuggestWordsIfAny(lib);
    ReadLibraryData(lib, true);
    if (HasType(lib, LibraryDTO::kPatchType))
        ShowTopOfFamily(lib);
    else
        lib->SetVisible(true);
}

void LibManage::BuildSpellCheckerIndexIfNeeded(const LibraryDTOPtr& lib) {
    BuildLibrarySpellIndex(lib);
}

// ----------------------------------------------------------------- patches

int LibManage::AddPatchLib(const LibraryDTO& patch) {
    // The order is base check, index merge, then registration, so a patch with no base or a failed
    // merge leaves the registry unchanged. The patch's index folder is deleted in both of these
    // refusals, when VerifyPatchBase fails and when the merge fails.
    const std::string patchIndex = patch.GetIndexPath();
    if (!LibDao::VerifyPatchBase(patch)) {
        if (HFile::IsDirExist(patchIndex)) HFile::DeleteDir(patchIndex);
        LOG_ERROR("Verify patch library id=[%s], version=[%s] failed!", WideToUtf8(patch.GetLibId()).c_str(),
                  WideToUtf8(patch.GetLibVersion()).c_str());
        return kAddNoBase;
    }
    const StdString baseKey = BaseKeyOf(patch);
    LibraryDTOPtr base = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(baseKey);
    if (!base) return kAddNoBase;
    // Path, id and version are copied now, as the merge below works with these values and the base
    // pointer is fetched again after it.
    const std::string baseIndex = base->GetIndexPath();
    const StdString baseId = base->GetLibId(), baseVersion = base->GetLibVersion();

    // An index that was there before unpacking is used as it is, and no merge runs for it.
    if (!patch.IsIndexExistBeforeUnzip()) {
        // While indexing is under way the merge is queued, and the patch is registered without
        // waiting for it. The job carries ids and versions instead of pointers, so it does not
        // depend on objects that may leave the registry before it runs.
        if (Config::GetInstance()->IsIndexing()) {
            tagThreadLibMergeIndex job;
            job.m_strBaseLibId = baseId;
            job.m_strBaseLibVersion = baseVersion;
            job.m_strPatchLibId = patch.GetLibId();
            job.m_strPatchLibVersion = patch.GetLibVersion();
            LibDao::QueueMergeIndexJob(job);
        } else {
            bool merged;
            {
                // As the queued merges do: no search reads the index meanwhile.
                SearchIndexWriteGuard indexLock;
                merged = MergePatchIndex::MergeIndex(baseIndex, patch);
            }
            if (!merged) {
                LOG_ERROR("Merge index [%s %s], [%s %s] fail", WideToUtf8(baseId).c_str(),
                          WideToUtf8(baseVersion).c_str(), WideToUtf8(patch.GetLibId()).c_str(),
                          WideToUtf8(patch.GetLibVersion()).c_str());
                HFile::DeleteDir(patchIndex);
                return kAddIncomplete;
            }
        }
    }
    // The merge can take long and the base may have been removed meanwhile, so the earlier pointer
    // is not relied on and a missing base stops the addition.
    base = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(baseKey);
    if (!base) return kAddNoBase;
    if (!LibraryDataDTO::GetInstance()->SyncInsertLibrary(patch)) return kAddInstalled;
    LibraryDTOPtr added = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(patch.GetLibKey());
    // Must run before the patch enters the base's list. UpdateCurrentUsedPatch takes an empty list
    // as the sign of a first patch and otherwise compares with the newest of the older ones; with
    // the new patch already in the list, neither test would work.
    UpdateCurrentUsedPatch(added, base);
    LibraryDataDTO::GetInstance()->SyncInsertPatchListlib(base, added);
    base->SetTopLib(ChooseTopLib(base->GetTopLib(), added));
    // A base with a patch on it must not be deleted from under it: DelLib refuses a library whose
    // flag is false.
    base->SetLibDel(false);
    return kAddDone;
}

// Decides whether a patch being added becomes the one in use. The first patch of a base takes over
// from it. A later one takes over only from the newest patch, so a user who chose an older patch
// keeps that choice.
void LibManage::UpdateCurrentUsedPatch(const LibraryDTOPtr& patch, const LibraryDTOPtr& base) {
    if (!patch || !base || IsPatch(*base) || !HasType(patch, LibraryDTO::kPatchType)) return;
    LibTreeProperty* marks = Marks();
    std::vector<LibraryDTOPtr> patches = LibraryDataDTO::GetInstance()->SyncGetPatchList(base);
    StdString oldId, oldVersion;
    if (patches.empty()) {
        // During a reload the first patch to come back is not necessarily the one chosen before.
        // With several recorded properties and no mark on this patch, it is recorded as unused and
        // the base's mark is left alone.
        if (Config::GetInstance()->IsLibReloading() && marks->HasSeveralDtoProperties(base) &&
            !marks->IsCurrentUsedPatchLib(patch)) {
            // The choice recorded before the reload stands.
            marks->SetCurrentUsedPatchLib(patch, false, false);
            return;
        }
        // The member in use has to be read before the marks change, as ReplaceTreeItem needs the
        // old id and version to find the tree item.
        LibraryDataDTO::GetInstance()->GetUsedLibIdVersion(base, oldId, oldVersion);
        marks->SetCurrentUsedPatchLib(patch, true, false);
        marks->SetCurrentUsedPatchLib(base, false, false);
        ReplaceTreeItem(oldId, oldVersion, patch);
        return;
    }
    LibraryDTOPtr newest = GetNewestPatch(patches);
    if (!newest || marks->IsCurrentUsedPatchLib(patch)) return;
    // The patch is recorded as unused first, and the test below may then raise it. With P1 and P2
    // installed and P3 arriving, P3 takes over if P2 is in use and ChooseNewerPatch picks P3; if
    // P1 is in use, P3 stays unused.
    marks->SetCurrentUsedPatchLib(patch, false, false);
    if (marks->IsCurrentUsedPatchLib(newest) && LibDao::ChooseNewerPatch(newest, patch) == patch) {
        // True when this patch was already installed before the reload; both marks are then
        // written with the force argument set.
        bool force = IsKeyBeforeReload(patch);
        LibraryDataDTO::GetInstance()->GetUsedLibIdVersion(base, oldId, oldVersion);
        marks->SetCurrentUsedPatchLib(newest, false, force);
        marks->SetCurrentUsedPatchLib(patch, true, force);
        ReplaceTreeItem(oldId, oldVersion, patch);
    }
}

// A patch beats a base or extension, and between two patches the greater version wins. Equal
// versions give the candidate. If one side is empty the other is returned, so the first patch
// replaces whatever the base had as its top.
LibraryDTOPtr LibManage::ChooseTopLib(const LibraryDTOPtr& current, const LibraryDTOPtr& candidate) {
    if (!current) return candidate;
    if (!candidate) return current;
    if (!IsPatch(*current)) return candidate;
    if (!IsPatch(*candidate)) return current;
    return current->GetLibVersion() > candidate->GetLibVersion() ? current : candidate;
}

// Keeps the winner of each pairwise comparison. An empty answer from ChooseNewerPatch keeps the
// winner so far. An empty list gives an empty pointer, on which callers fall back to the base or
// extension itself.
LibraryDTOPtr LibManage::GetNewestPatch(const std::vector<LibraryDTOPtr>& patches) {
    if (patches.empty()) return LibraryDTOPtr();
    LibraryDTOPtr newest = patches.front();
    for (size_t i = 1; i < patches.size(); ++i) {
        LibraryDTOPtr newer = LibDao::ChooseNewerPatch(newest, patches[i]);
        if (newer) newest = newer;
    }
    return newest;
}

// Compares id and version and not the objects, so two separate objects of one library are the
// same. Two empty pointers are not.
bool LibManage::IsSameLib(const LibraryDTOPtr& a, const LibraryDTOPtr& b) {
    return a && b && a->GetLibId() == b->GetLibId() && a->GetLibVersion() == b->GetLibVersion();
}

// -------------------------------------------------------------- extensions

int LibManage::AddExtLib(const LibraryDTO& ext, const StdString& key) {
    // The extension is registered before its target is examined, because the lists must hold the
    // registry's object and not the caller's. The kind of target then decides between attaching
    // it, letting it wait and taking it out again.
    if (!LibraryDataDTO::GetInstance()->SyncInsertLibrary(ext)) return kAddNotAttached;
    LibraryDTOPtr added = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(key);
    if (!added) return kAddNotAttached;
    switch (LibDao::GetTargetKind(*added)) {
        case LibDao::kTargetInstalled: {
            LibraryDTOPtr target = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(TargetKeyOf(*added));
            // An extension naming itself as its target would become its own child, and the walks
            // that follow extension lists downwards would not end.
            if (IsSameLib(target, added)) {
                LOG_ERROR("Extend library [%s %s] is the same with target.", WideToUtf8(added->GetLibId()).c_str(),
                          WideToUtf8(added->GetLibVersion()).c_str());
                return kAddNotAttached;
            }
            LibraryDataDTO::GetInstance()->SyncInsertExtListlib(target, added);
            return kAddDone;
        }
        // A missing target is not an error: the extension stays registered and waits for its
        // target, and the addition counts as done.
        case LibDao::kTargetMissing: LibraryDataDTO::GetInstance()->SyncInsertDissociateExtlib(added); return kAddDone;
        case LibDao::kTargetAnyVersion: {
            // The extension is attached to every registered library with the target id, whatever
            // its version, except patches and itself. Two such versions give a count of 2. With
            // none the count stays 0 and it also joins the waiting list; it is in the no-version
            // list in either case, so later targets are found.
            LibraryDataDTO::GetInstance()->SyncInsertNoVersionExtlib(added);
            const StdString targetId = added->GetTargetId();
            for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap()) {
                const LibraryDTOPtr& lib = entry.second;
                if (!lib || HasType(lib, LibraryDTO::kPatchType) || entry.first == key || lib->GetLibId() != targetId)
                    continue;
                LibraryDataDTO::GetInstance()->SyncInsertExtListlib(lib, added);
                added->SetNoVersionTargetNum(added->GetNoVersionTargetNum() + 1);
            }
            if (added->GetNoVersionTargetNum() == 0) LibraryDataDTO::GetInstance()->SyncInsertDissociateExtlib(added);
            return kAddDone;
        }
        default:
            // Takes back the insert made at the top, so an extension without a usable target does
            // not stay registered.
            LibraryDataDTO::GetInstance()->SyncEraseLibrary(*added);
            LOG_ERROR("Extend library [%s] has no target.", WideToUtf8(key).c_str());
            return kAddNotAttached;
    }
}

void LibManage::AttachWaitingExtensions(const StdString& key, const LibraryDTOPtr& lib) {
    // Extensions are attached to bases and other extensions; patches receive their content through
    // MergeNaviIntoPatch instead.
    if (!lib || HasType(lib, LibraryDTO::kPatchType)) return;
    // Both lists are fetched before the loops, which erase from the registry's waiting list while
    // they run.
    std::vector<LibraryDTOPtr> noVersion = LibraryDataDTO::GetInstance()->SyncGetNoVersionExtlib();
    std::vector<LibraryDTOPtr> waiting = LibraryDataDTO::GetInstance()->SyncGetDissociateExtlib();
    const StdString libId = lib->GetLibId();
    for (const LibraryDTOPtr& ext : noVersion) {
        // The same-library test also matters when the library just added is itself a no-version
        // extension, as it is already in this list.
        if (!Registered(ext) || ext->GetTargetId() != libId || IsSameLib(lib, ext)) continue;
        LibraryDataDTO::GetInstance()->SyncInsertExtListlib(lib, ext);
        int32_t count = ext->GetNoVersionTargetNum() + 1;
        ext->SetNoVersionTargetNum(count);
        // The count going from 0 to 1 means the extension was waiting until now. From 1 to 2 it
        // had left the waiting list earlier.
        if (count == 1) LibraryDataDTO::GetInstance()->SyncEraseDissociateExtlib(ext);
    }
    for (const LibraryDTOPtr& ext : waiting) {
        // These extensions ask for one exact version, so the whole key must match: one waiting for
        // version V2 is not attached when V1 of the same id arrives.
        if (!Registered(ext) || TargetKeyOf(*ext) != key || IsSameLib(lib, ext)) continue;
        LibraryDataDTO::GetInstance()->SyncInsertExtListlib(lib, ext);
        LibraryDataDTO::GetInstance()->SyncEraseDissociateExtlib(ext);
    }
}

// A no-version extension can hang under several bases, and each one's lists are sorted. Otherwise
// there is a single target, and a waiting extension whose target is missing needs no sorting.
void LibManage::SortTargetExtLists(const LibraryDTOPtr& ext) {
    if (!ext) return;
    if (IsNoVersion(*ext)) {
        for (const LibraryDTOPtr& base : BasesContaining(ext)) LibDao::SortExtListsOf(base);
        return;
    }
    LibraryDTOPtr target = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(TargetKeyOf(*ext));
    if (target) LibDao::SortExtListsOf(target);
}

void LibManage::DetachExtension(const LibraryDTOPtr& ext) {
    if (!ext) return;
    // The bases are collected before the links are cut, as afterwards the extension can no longer
    // be found below them. Their navigation is rebuilt last, from lists that no longer hold it.
    std::vector<LibraryDTOPtr> bases = BasesContaining(ext);
    if (ext->GetVersionAvailability() == u"1")
        DetachVersionedExtension(ext);
    else
        DetachNoVersionExtension(ext);
    for (const LibraryDTOPtr& base : bases) RestoreAndMergeNavi(base);
}

void LibManage::DetachVersionedExtension(const LibraryDTOPtr& ext) {
    if (!ext) return;
    // A target that has already left the registry has no list to take the extension from.
    LibraryDTOPtr target = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(TargetKeyOf(*ext));
    if (target) LibraryDataDTO::GetInstance()->SyncEraseExtListlib(target, ext);
}

void LibManage::DetachNoVersionExtension(const LibraryDTOPtr& ext) {
    if (!ext) return;
    const StdString targetId = ext->GetTargetId();
    // Undoes the attaching in AddExtLib with the same conditions: same target id, no patches, not
    // itself. Leaving the no-version list at the end matters as much, since
    // AttachWaitingExtensions would otherwise offer the extension to the next target.
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap()) {
        const LibraryDTOPtr& lib = entry.second;
        if (!lib || lib == ext || HasType(lib, LibraryDTO::kPatchType) || lib->GetLibId() != targetId) continue;
        LibraryDataDTO::GetInstance()->SyncEraseExtListlib(lib, ext);
    }
    LibraryDataDTO::GetInstance()->SyncEraseNoVersionExtlib(ext);
}

// -------------------------------------------------------------- navigation

void LibManage::MergeExtensionNavi(bool help, const LibraryDTOPtr& lib) {
    // Merges each direct extension into the library and then into each of its patches, since a
    // patch has navigation of its own. The library and its patches get level 0 and their
    // extensions level 1. With help set, both lists come from the help registry. Nothing is
    // restored here, so a library merged before must go through RestoreAndMergeNavi.
    if (!lib) return;
    lib->SetCompareState(kCompareDone);
    lib->SetExtLevel(0);
    std::vector<LibraryDTOPtr> extensions =
        help ? LibraryHelpDTO::GetInstance()->SyncGetExtList(lib) : LibraryDataDTO::GetInstance()->SyncGetExtList(lib);
    for (const LibraryDTOPtr& ext : extensions) {
        ext->SetExtLevel(1);
        MergeNaviLogged(ext, lib);
        std::vector<LibraryDTOPtr> patches = help ? LibraryHelpDTO::GetInstance()->SyncGetPatchList(lib)
                                                  : LibraryDataDTO::GetInstance()->SyncGetPatchList(lib);
        for (const LibraryDTOPtr& patch : patches) {
            patch->SetCompareState(kCompareDone);
            patch->SetExtLevel(0);
            MergeNaviLogged(ext, patch);
        }
    }
}

void LibManage::MergeHelpExtensionNavi(const LibraryDTOPtrMap& helpBases) {
    for (const auto& entry : helpBases) {
        // Only the keys of the map are used. The object is looked up again, and a library that has
        // left the help registry since is skipped.
        LibraryDTOPtr lib = LibraryHelpDTO::GetInstance()->FindByKey(entry.first);
        if (lib) MergeExtensionNavi(true, lib);
    }
}

// A patch on a base gets the base's extensions merged into it alone, as the base already has them.
// A patch on an extension changes what that extension contributes, so every base above it is
// rebuilt. False means that the patch is empty or its base is not registered.
bool LibManage::MergeNaviIntoPatch(const LibraryDTOPtr& patch) {
    if (!patch) return false;
    LibraryDTOPtr base = FindInSnapshot(LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), BaseKeyOf(*patch));
    if (!base) return false;
    if (HasType(base, LibraryDTO::kBaseType)) {
        patch->SetExtLevel(0);
        for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(base)) {
            ext->SetExtLevel(1);
            MergeNaviLogged(ext, patch);
        }
        return true;
    }
    if (HasType(base, LibraryDTO::kExtensionType)) return RebuildNaviForExtension(base);
    return true;
}

bool LibManage::RebuildNaviForExtension(const LibraryDTOPtr& ext) {
    // An extension that is waiting is below no base, so the loop does nothing and the result is
    // still true.
    for (const LibraryDTOPtr& base : BasesContaining(ext)) RestoreAndMergeNavi(base);
    return true;
}

// Only a patch on an extension affects other libraries' navigation; one on a base takes its own
// navigation away with it. DelPatchLib calls this after cutting the patch from its base, so the
// rebuild no longer counts it.
void LibManage::RebuildNaviAfterPatchRemoval(const LibraryDTOPtr& patch) {
    if (!patch) return;
    LibraryDTOPtr ext = LibraryDataDTO::GetInstance()->GetLibrary(patch->GetLibId(), patch->GetBaseLibVersion());
    if (!HasType(ext, LibraryDTO::kExtensionType)) return;
    // A waiting extension is attached to no target, so there is no merged navigation to renew.
    for (const LibraryDTOPtr& waiting : LibraryDataDTO::GetInstance()->SyncGetDissociateExtlib())
        if (waiting == ext) return;
    for (const LibraryDTOPtr& base : BasesContaining(ext)) RestoreAndMergeNavi(base);
}

// --------------------------------------------------------- suggestion words

void LibManage::RebuildSuggestWords(const std::vector<LibraryDTOPtr>& libraries) {
    for (const LibraryDTOPtr& lib : libraries) {
        if (!lib) continue;
        // Starts from nothing so that earlier merges are not counted twice. Take a library without
        // words of its own and an extension word with 2 times: each rebuild must give 2, while
        // merging into the kept words would give 4.
        ClearSuggestWords(lib);
        LibDao::UnzipSearchSuggest(lib, false);
        ReadSuggestWordsIfAny(lib);
        // Covers indirect extensions too, so the base ends up with the words of everything below
        // it.
        for (const LibraryDTOPtr& ext : LibDao::GetAllExtLibs(lib)) MergeSuggestWordsFrom(lib, ext);
    }
}

void LibManage::MergeSuggestWordsFrom(const LibraryDTOPtr& lib, const LibraryDTOPtr& ext) {
    // Words are gathered in bases only; an extension or patch keeps just its own.
    if (!lib || !ext || !HasType(lib, LibraryDTO::kBaseType)) return;
    lib->SetSearchSuggestExist(true);
    std::vector<tagSearchSuggestWordTimesPair> from = LibDao::ReadSearchSuggest(ext);
    std::vector<tagSearchSuggestWordTimesPair> into = lib->GetSearchSuggestWords();
    // With one side empty the other is taken over as it stands, neither summed nor sorted.
    if (into.empty() || from.empty()) {
        into.insert(into.end(), from.begin(), from.end());
    } else {
        // The first entry speaks for its whole list: an empty class there means a list without
        // classes.
        bool plainFrom = from.front().strClassify.IsEmpty(), plainInto = into.front().strClassify.IsEmpty();
        if (plainFrom && plainInto)
            MergePlainSuggestWords(from, into);
        else if (!plainFrom && !plainInto)
            MergeClassifiedSuggestWords(from, into);
        else
            return;  // one list with classes, one without: nothing to merge
    }
    lib->SetSearchSuggestWords(into);
}

void LibManage::MergePlainSuggestWords(const std::vector<tagSearchSuggestWordTimesPair>& from,
                                       std::vector<tagSearchSuggestWordTimesPair>& into) {
    for (const tagSearchSuggestWordTimesPair& word : from) {
        // Searches the growing list, so a word that occurs twice in from is summed as well instead
        // of being listed twice. For example a:3, b:1 merged with b:4, c:2 gives b:5, a:3, c:2
        // after the sort.
        auto same = std::find_if(into.begin(), into.end(),
                                 [&](const tagSearchSuggestWordTimesPair& w) { return w.strWord == word.strWord; });
        if (same != into.end())
            same->nTimes += word.nTimes;
        else
            into.push_back(word);
    }
    std::stable_sort(into.begin(), into.end(),
                     [](const tagSearchSuggestWordTimesPair& a, const tagSearchSuggestWordTimesPair& b) {
                         // Most frequent first. Words with equal times are put in word order, so
                         // the outcome does not depend on the order in which extensions were
                         // merged.
                         if (a.nTimes != b.nTimes) return a.nTimes > b.nTimes;
                         return a.strWord < b.strWord;
                     });
}

void LibManage::MergeClassifiedSuggestWords(const std::vector<tagSearchSuggestWordTimesPair>& from,
                                            std::vector<tagSearchSuggestWordTimesPair>& into) {
    // Class and word together identify an entry, so one word may appear under two classes. Where
    // the library already has the pair, its entry stays and the times are not added, unlike in the
    // plain merge.
    std::set<std::pair<StdString, StdString>> present;
    for (const tagSearchSuggestWordTimesPair& w : into) present.insert({w.strClassify, w.strWord});
    for (const tagSearchSuggestWordTimesPair& w : from)
        if (!present.count({w.strClassify, w.strWord})) into.push_back(w);
    std::stable_sort(into.begin(), into.end(),
                     [](const tagSearchSuggestWordTimesPair& a, const tagSearchSuggestWordTimesPair& b) {
                         // Classes run in descending order and the words within a class in
                         // ascending order: (A, x), (B, z), (B, y) become (B, y), (B, z), (A, x).
                         if (a.strClassify != b.strClassify) return a.strClassify > b.strClassify;
                         return a.strWord < b.strWord;
                     });
}

// ----------------------------------------------------------------- removal

bool LibManage::DelLib(const StdString& libId, const StdString& libVersion, bool deleteFiles) {
    // An unknown library counts as deleted and returns true. One that may not be deleted, such as
    // a base that got a patch through AddPatchLib, returns false with nothing changed.
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByIdVersion(libId, libVersion);
    if (!lib) {
        LOG_ERROR("Cannot find a library: id=[%s], version=[%s].", WideToUtf8(libId).c_str(),
                  WideToUtf8(libVersion).c_str());
        return true;
    }
    if (!lib->IsLibDel()) {
        LOG_ERROR(
            "The library cannot be deleted: id=[%s], version=[%s]. It is "
            "being used.",
            WideToUtf8(libId).c_str(), WideToUtf8(libVersion).c_str());
        return false;
    }
    // The files go first: if they cannot be deleted, the call ends while the library is still
    // fully registered.
    if (deleteFiles && !LibDao::DeleteLibFiles(lib)) return false;

    // Added again later, the library shows as new.
    LibTreeProperty record(libId, libVersion);
    record.SetIsNew(u"1");
    record.SetIsUpgradePush(u"0");
    record.SetIsUpgradePatch(u"0");
    Marks()->WriteProperty(record, true);

    StdString type = lib->GetLibType();
    bool done;
    if (type == LibraryDTO::kBaseType)
        done = DelBaseLib(lib);
    else if (type == LibraryDTO::kPatchType)
        done = DelPatchLib(lib);
    else
        done = DelExtLib(lib);
    // Comes after the removal, because DelPatchLib still asks the marks whether this library was
    // in use.
    Marks()->RemoveDtoPropertySection(MakeLibKey(libId, libVersion));
    return done;
}

bool LibManage::DelBaseLib(const LibraryDTOPtr& base) {
    if (!base) return false;
    // The library set as the help library is left registered, and the call still reports success.
    if (base->GetLibId() == Config::GetInstance()->GetSysParam().GetHelpLibId()) return true;
    // The extensions are released while the base still has its list; they stay registered and wait
    // for another target if this was their last one.
    ReleaseExtensions(base);
    ClearSuggestWords(base);
    LibTree::RemoveLibItems(base->GetLibId(), base->GetLibVersion());
    if (!LibraryDataDTO::GetInstance()->SyncEraseBaseLib(base)) {
        LOG_INFO("DelBaseLib, can't find lib=[%s] in baselib list.", WideToUtf8(base->GetLibKey()).c_str());
        return false;
    }
    return RemoveWithPatches(base);
}

bool LibManage::DelPatchLib(const LibraryDTOPtr& patch) {
    if (!patch) return false;
    LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(patch->GetLibId(), patch->GetBaseLibVersion());
    StdString oldId, oldVersion;
    // Read before the patch is cut off and the marks change, since the tree item to be replaced is
    // found by the old id and version.
    LibraryDataDTO::GetInstance()->GetUsedLibIdVersion(base, oldId, oldVersion);
    // Must come before the newest patch is chosen below, or the patch being deleted could be
    // chosen as its own successor.
    LibDao::RemovePatchFromBase(patch);
    if (Marks()->IsCurrentUsedPatchLib(patch)) {
        LibraryDTOPtr current = FindInSnapshot(LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), BaseKeyOf(*patch));
        if (current) {
            // The newest remaining patch takes over, and the base itself when none is left.
            // Deleting P3 out of P1, P2 and P3 therefore moves the mark to the newer of P1 and P2.
            // If the deleted patch was not in use, the choice stays as it is.
            LibraryDTOPtr newest = GetNewestPatch(LibraryDataDTO::GetInstance()->SyncGetPatchList(current));
            LibraryDTOPtr inUse = newest ? newest : current;
            Marks()->SetCurrentUsedPatchLib(inUse, true, false);
            ReplaceTreeItem(oldId, oldVersion, inUse);
        }
    }
    RebuildNaviAfterPatchRemoval(patch);
    return LibDao::RemoveLibFromAllLibList(patch);
}

bool LibManage::DelExtLib(const LibraryDTOPtr& ext) {
    if (!ext) return false;
    // The owners are collected while the extension is still linked to them; the rebuild of their
    // words further down needs them after it has been detached.
    std::vector<LibraryDTOPtr> owners = LibrariesContaining(LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), ext);
    // Deals with the extensions attached to this one, which lose their target.
    ReleaseExtensions(ext);
    bool waiting = false;
    for (const LibraryDTOPtr& lib : LibraryDataDTO::GetInstance()->SyncGetDissociateExtlib())
        waiting = waiting || lib == ext;
    // A waiting extension has no base whose navigation would need a rebuild, so leaving the lists
    // is enough. One without a version is in the no-version list as well and must leave that too.
    if (waiting) {
        LibraryDataDTO::GetInstance()->SyncEraseDissociateExtlib(ext);
        if (IsNoVersion(*ext)) DetachNoVersionExtension(ext);
    } else {
        DetachExtension(ext);
    }
    ClearSuggestWords(ext);
    // Runs after the detaching, so the words are gathered again from lists without this extension.
    RebuildSuggestWords(owners);
    return RemoveWithPatches(ext);
}

// -------------------------------------------------------------- visibility

void LibManage::SetLibVisibility(bool visible, const LibraryDTOPtr& lib) {
    if (!lib) return;
    lib->SetVisible(visible);
    if (!HasType(lib, LibraryDTO::kPatchType)) return;
    LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(lib->GetLibId(), lib->GetBaseLibVersion());
    if (base) base->SetVisible(visible);
}

void LibManage::ShowTopOfFamily(const LibraryDTOPtr& patch) {
    if (!patch) return;
    LibraryDTOPtr base = FindInSnapshot(LibraryDataDTO::GetInstance()->SyncGetLibraryMap(), BaseKeyOf(*patch));
    if (!HasType(base, LibraryDTO::kBaseType)) return;
    // Everything is hidden first and the top library shown last, as showing a patch also turns its
    // base back on. The family ends with the base and its top patch visible and the other patches
    // hidden. A patch on an extension returns above without any change.
    base->SetVisible(false);
    for (const LibraryDTOPtr& p : LibraryDataDTO::GetInstance()->SyncGetPatchList(base)) p->SetVisible(false);
    SetLibVisibility(true, base->GetTopLib());
}

// Used for a library that has no saved record: a base or extension is shown, and for a patch the
// whole family is reset so that its top library shows.
void LibManage::ApplyDefaultVisibility(const LibraryDTOPtr& lib) {
    if (!lib) return;
    StdString type = lib->GetLibType();
    if (type == LibraryDTO::kBaseType || type == LibraryDTO::kExtensionType) {
        lib->SetVisible(true);
        return;
    }
    if (type != LibraryDTO::kPatchType) return;
    LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(lib->GetLibId(), lib->GetBaseLibVersion());
    if (!base) {
        LOG_WARN("cannot find base package,spc lib info[%s ]", WideToUtf8(BaseKeyOf(*lib)).c_str());
        return;
    }
    if (!HasType(base, LibraryDTO::kBaseType)) return;
    for (const LibraryDTOPtr& p : LibraryDataDTO::GetInstance()->SyncGetPatchList(base)) p->SetVisible(false);
    // Comes after the hiding loop, which would otherwise hide the top patch again.
    SetLibVisibility(true, base->GetTopLib());
}

// Applies the saved records to the libraries that stand at the top of the lists. If that map
// cannot be built, all flags stay as they are.
void LibManage::ApplyLibVisible() {
    std::vector<LibVisibleEntry> records;
    LibService::LoadLibVisibleFile(records);
    LibraryDTOPtrMap top, shown;
    if (!GetTopLibMap(top)) return;
    // Looks each key up again and keeps those still registered; the result of the call is not
    // needed, as missing ones are simply left out.
    ResolveKeyMap(top, shown);
    for (const auto& entry : shown) {
        const LibraryDTOPtr& lib = entry.second;
        // With no saved records every top library is shown.
        if (records.empty()) {
            SetLibVisibility(true, lib);
            continue;
        }
        bool matched = false;
        for (const LibVisibleEntry& r : records) {
            if (MakeLibKey(r.strLibId, r.strLibVersion) != entry.first) continue;
            // The loop does not stop at a match, so with several records for one library the last
            // one decides.
            SetLibVisibility(r.bVisible, lib);
            matched = true;
        }
        if (!matched) ApplyDefaultVisibility(lib);
    }
}

void LibManage::SaveLibVisible() {
    std::vector<LibVisibleEntry> records;
    // Writes every registered library, patches and attached extensions included, and not just the
    // top ones.
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetLibraryMap()) {
        if (!entry.second) continue;
        records.push_back({entry.second->GetLibId(), entry.second->GetLibVersion(), entry.second->IsVisible()});
    }
    if (!LibService::SaveLibVisibleFile(records)) LOG_ERROR("save LibVisible.ini file failed");
}

void LibManage::RefreshLibVisible() {
    // Applying comes first, so the file is written with the flags that result, including the
    // defaults given to libraries without a record.
    ApplyLibVisible();
    SaveLibVisible();
}

void LibManage::ToggleVisible(const StdString& libId, const StdString& version) {
    // This version value marks the id as that of a virtual folder, whose state is kept by
    // VtlFldrService and not in the library registry.
    if (version != LibraryDTO::kVirtualFolderVersion) {
        LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(libId, version);
        // A patch is shown through its base.
        if (HasType(lib, LibraryDTO::kPatchType))
            lib = LibraryDataDTO::GetInstance()->GetLibrary(lib->GetLibId(), lib->GetBaseLibVersion());
        if (lib) SetLibVisibility(!lib->IsVisible(), lib);
    } else {
        std::string folder = VtlFldrService::GetFolderPathByTmId(SysText(libId));
        if (!folder.empty()) VtlFldrService::SetFolderVisible(folder, !VtlFldrService::IsFolderVisible(folder));
    }

    // The whole list is written anew after each change, so it has to be complete: the top
    // libraries first, then the virtual folders.
    LibraryDTOPtrMap top;
    if (!GetTopLibMap(top)) {
        // A partial list would lose the choices of the libraries left out.
        LOG_ERROR("save LibVisible.ini file failed");
        return;
    }
    std::vector<LibVisibleEntry> records;
    for (const auto& entry : top) {
        LibraryDTOPtr shown = entry.second;
        if (HasType(shown, LibraryDTO::kPatchType)) {
            // The record is written for the base, whose flag is the one toggled above, and not for
            // the patch that stands for it in the map.
            LibraryDTOPtr base =
                LibraryDataDTO::GetInstance()->GetLibrary(shown->GetLibId(), shown->GetBaseLibVersion());
            if (base) shown = base;
        }
        if (shown) records.push_back({shown->GetLibId(), shown->GetLibVersion(), shown->IsVisible()});
    }
    // Folders share the file with the libraries, and the fixed version value tells the two apart.
    for (const VirtualFolderInfo& folder : GetVirtualFolderTable()->GetFolders())
        records.push_back({SysToWide(folder.tmId), StdString(LibraryDTO::kVirtualFolderVersion), folder.visible});
    if (!LibService::SaveLibVisibleFile(records)) LOG_ERROR("save LibVisible.ini file failed");
}

// ------------------------------------------------------------------- lists

bool LibManage::AddBaseFamilyToMap(const LibraryDTOPtr& base, LibraryDTOPtrMap& libraries) {
    // Gives exactly one entry per base: the patch marked as in use, or the base itself if no patch
    // is marked. Anything that is not a base returns false, and the callers then give up their
    // whole list.
    if (!HasType(base, LibraryDTO::kBaseType)) return false;
    for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(base)) {
        if (HasType(patch, LibraryDTO::kPatchType) && Marks()->IsCurrentUsedPatchLib(patch)) {
            libraries[patch->GetLibKey()] = patch;
            return true;
        }
    }
    libraries[base->GetLibKey()] = base;
    return true;
}

bool LibManage::AddExtensionsToMap(const std::vector<LibraryDTOPtr>& extensions, LibraryDTOPtrMap& libraries,
                                   bool recursive) {
    for (const LibraryDTOPtr& listed : extensions) {
        LibraryDTOPtr ext =
            listed ? LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(listed->GetLibKey()) : LibraryDTOPtr();
        // One entry that has left the registry or is no extension ends the call with false;
        // entries added before it remain in the map.
        if (!HasType(ext, LibraryDTO::kExtensionType)) return false;
        // An extension is represented by its newest patch, whatever the in-use marks say, unlike a
        // base.
        LibraryDTOPtr newest = GetNewestPatch(LibraryDataDTO::GetInstance()->SyncGetPatchList(ext));
        LibraryDTOPtr shown = newest ? newest : ext;
        libraries[shown->GetLibKey()] = shown;
        // Goes on from the extension itself and not from the patch shown for it, as the extension
        // lists belong to the extension.
        if (recursive && !AddExtensionsToMap(LibraryDataDTO::GetInstance()->SyncGetExtList(ext), libraries, recursive))
            return false;
    }
    return true;
}

// One entry for each base family plus the waiting extensions, which have no base to appear under.
// Attached extensions are left out. A base that left the registry since the list was fetched is
// skipped.
bool LibManage::GetTopLibMap(LibraryDTOPtrMap& libraries) {
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetBaseLibMap()) {
        LibraryDTOPtr base = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(entry.first);
        if (base && !AddBaseFamilyToMap(base, libraries)) return false;
    }
    return AddExtensionsToMap(LibraryDataDTO::GetInstance()->SyncGetDissociateExtlib(), libraries, false);
}

// As GetTopLibMap, with the attached extensions of each base added at every depth.
bool LibManage::GetTopLibMapWithExtensions(LibraryDTOPtrMap& libraries) {
    for (const auto& entry : LibraryDataDTO::GetInstance()->SyncGetBaseLibMap()) {
        LibraryDTOPtr base = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(entry.first);
        if (!base) continue;
        if (!AddBaseFamilyToMap(base, libraries)) return false;
        if (!AddExtensionsToMap(LibraryDataDTO::GetInstance()->SyncGetExtList(base), libraries, true)) return false;
    }
    return AddExtensionsToMap(LibraryDataDTO::GetInstance()->SyncGetDissociateExtlib(), libraries, false);
}

// Maps the key of each extension and patch below lib to the library shown for the family. With
// base B, patch P in use and extension E, the keys E and P both lead to P. insert keeps an entry
// that is already there, so a library reached by two ways belongs to the first.
bool LibManage::AddFamilyToMap(LibraryDTOPtrMap& libraries, const LibraryDTOPtr& lib, const LibraryDTOPtr& shown) {
    if (!lib || !shown) return false;
    for (const LibraryDTOPtr& ext : LibraryDataDTO::GetInstance()->SyncGetExtList(lib)) {
        if (!Registered(ext)) continue;
        libraries.insert({ext->GetLibKey(), shown});
        // The extension's own extensions and patches lead to the same shown library, not to the
        // extension.
        AddFamilyToMap(libraries, ext, shown);
    }
    for (const LibraryDTOPtr& patch : LibraryDataDTO::GetInstance()->SyncGetPatchList(lib))
        if (Registered(patch)) libraries.insert({patch->GetLibKey(), shown});
    return true;
}

bool LibManage::AddLibFamilyByKey(const StdString& key, LibraryDTOPtrMap& libraries) {
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(key);
    if (!lib) return false;
    if (!HasType(lib, LibraryDTO::kPatchType)) {
        libraries.insert({key, lib});
        return AddFamilyToMap(libraries, lib, lib);
    }
    LibraryDTOPtr base = LibraryDataDTO::GetInstance()->GetLibrary(lib->GetLibId(), lib->GetBaseLibVersion());
    if (!base) return false;
    // The base's key leads to the patch shown in its place. The patch's own key is added by
    // AddFamilyToMap, which finds it in the patch list of the base.
    libraries.insert({base->GetLibKey(), lib});
    return AddFamilyToMap(libraries, base, lib);
}

bool LibManage::GetAllLibMap(LibraryDTOPtrMap& libraries) {
    LibraryDTOPtrMap top;
    if (!GetTopLibMap(top)) return false;
    // A library that disappears between the two steps is skipped, and the result stays true.
    for (const auto& entry : top) AddLibFamilyByKey(entry.first, libraries);
    return true;
}

// Only the keys of the input count; the objects are fetched fresh. Missing ones turn the result to
// false, but those found are still delivered.
bool LibManage::ResolveKeyMap(const LibraryDTOPtrMap& keys, LibraryDTOPtrMap& libraries) {
    bool all = true;
    for (const auto& entry : keys) {
        LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->SyncGetLibraryDtoPtrByKey(entry.first);
        if (lib)
            libraries[entry.first] = lib;
        else
            all = false;
    }
    return all;
}

// ------------------------------------------------------------------ reload

void LibManage::RememberReloadKeys() {
    // The list is fetched before the lock is taken, so no call into the registry is made while it
    // is held.
    std::vector<LibIdVersion> ids = LibraryDataDTO::GetInstance()->SyncGetLibIdVersionList();
    HAutoLock lock(ReloadKeysLock());
    // Keys are added to those already remembered, not put in their place; ClearReloadKeys empties
    // the set.
    for (const LibIdVersion& id : ids) ReloadKeys().insert(id.GetLibId() + id.GetLibVersion());
}

void LibManage::ClearReloadKeys() {
    HAutoLock lock(ReloadKeysLock());
    ReloadKeys().clear();
}

bool LibManage::IsKeyBeforeReload(const LibraryDTOPtr& lib) {
    if (!lib) return false;
    // Must join id and version in the same way as RememberReloadKeys, or no key would be found.
    StdString key = lib->GetLibId() + lib->GetLibVersion();
    HAutoLock lock(ReloadKeysLock());
    return ReloadKeys().count(key) > 0;
}
