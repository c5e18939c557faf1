// The library manager: keeps the families of installed libraries (bases
// with their patches, targets with their extensions) in the registry as
// libraries are added and removed, decides which libraries are shown, and
// builds the key maps of the shown libraries for search and display.
#pragma once

#include <string>
#include <vector>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryRecords.h"
#include "search/util/UpdateIndexLauncher.h"
#include "utils/core/StdString.h"

class LibManage {
public:
    // Results of AddLib (and of VerifyAndCreateLib, AddPatchLib, AddExtLib).
    static constexpr int kAddDone = 0;
    static constexpr int kAddUnreadable = 1;
    static constexpr int kAddIncomplete = 2;  // also a failed patch index merge
    static constexpr int kAddNoBase = 3;
    static constexpr int kAddNotAttached = 4;
    static constexpr int kAddInstalled = 5;
    static constexpr int kAddBadType = 6;
    static constexpr int kAddNoNaviBase = 7;
    static constexpr int kAddBadVersion = 8;
    static constexpr int kAddNoDiskSpace = 9;

    // --- addition ---
    // Installs the package at libPath; setVisibility shows the new library
    // at once (else the visibility file decides); openedFile: a package the
    // user opened from outside the library folders, of which only the data
    // is read. The out texts name the added library, or the installed one
    // with the same package path.
    static int AddLib(const std::string& libPath, bool setVisibility, ProgressCallback callback, void* context,
                      bool openedFile, StdString& libId, StdString& libVersion);
    static int AddLibQuiet(const std::string& libPath);
    // Reads and unpacks the package, registers it by type and attaches the
    // extensions that wait for it; library is the registered object.
    static int VerifyAndCreateLib(const std::string& libPath, bool setVisibility, LibraryDTOPtr& library,
                                  ProgressCallback callback, void* context, bool openedFile);
    // The package reader's result as an addition result; true to go on.
    static bool TranslateInitResult(const std::string& libPath, int& code, int initResult);
    // Id, version, type, name and language are all there.
    static bool IsProfileComplete(const LibraryDTO& lib);
    // The data steps of a package opened from outside.
    static void AddOpenedLibData(const LibraryDTOPtr& lib);
    // Builds the library's spelling index when its index folder exists.
    static void BuildSpellCheckerIndexIfNeeded(const LibraryDTOPtr& lib);

    // --- patches ---
    static int AddPatchLib(const LibraryDTO& patch);
    // The in-use mark when patch joins base (before it enters the base's
    // patch list).
    static void UpdateCurrentUsedPatch(const LibraryDTOPtr& patch, const LibraryDTOPtr& base);
    // The top of a family after candidate joins it, current being the top
    // so far: a patch wins over a base or an extension; of two patches the
    // one with the greater version text (ordinal), the candidate on a tie.
    // An empty side gives the other.
    static LibraryDTOPtr ChooseTopLib(const LibraryDTOPtr& current, const LibraryDTOPtr& candidate);
    // The newest of the patches (LibDao::ChooseNewerPatch folded over the
    // list); empty for an empty list.
    static LibraryDTOPtr GetNewestPatch(const std::vector<LibraryDTOPtr>& patches);
    // Both present with equal ids and versions.
    static bool IsSameLib(const LibraryDTOPtr& a, const LibraryDTOPtr& b);

    // --- extensions ---
    static int AddExtLib(const LibraryDTO& ext, const StdString& key);
    static void AttachWaitingExtensions(const StdString& key, const LibraryDTOPtr& lib);
    static void SortTargetExtLists(const LibraryDTOPtr& ext);
    static void DetachExtension(const LibraryDTOPtr& ext);
    static void DetachVersionedExtension(const LibraryDTOPtr& ext);
    static void DetachNoVersionExtension(const LibraryDTOPtr& ext);

    // --- navigation ---
    // Merges the navigation of the library's extensions into it and into
    // its patches; help: the lists come from the help registry.
    static void MergeExtensionNavi(bool help, const LibraryDTOPtr& lib);
    static void MergeHelpExtensionNavi(const LibraryDTOPtrMap& helpBases);
    static bool MergeNaviIntoPatch(const LibraryDTOPtr& patch);
    static bool RebuildNaviForExtension(const LibraryDTOPtr& ext);
    static void RebuildNaviAfterPatchRemoval(const LibraryDTOPtr& patch);

    // --- suggestion words ---
    static void RebuildSuggestWords(const std::vector<LibraryDTOPtr>& libraries);
    static void MergeSuggestWordsFrom(const LibraryDTOPtr& lib, const LibraryDTOPtr& ext);
    // Counts of equal words added up; then by count descending, word
    // ascending.
    static void MergePlainSuggestWords(const std::vector<tagSearchSuggestWordTimesPair>& from,
                                       std::vector<tagSearchSuggestWordTimesPair>& into);
    // New (class, word) pairs appended; then by class descending, word
    // ascending.
    static void MergeClassifiedSuggestWords(const std::vector<tagSearchSuggestWordTimesPair>& from,
                                            std::vector<tagSearchSuggestWordTimesPair>& into);

    // --- removal ---
    // True also for an unknown library; false for a base that still has
    // patches and when the files could not be deleted.
    static bool DelLib(const StdString& libId, const StdString& libVersion, bool deleteFiles);
    static bool DelBaseLib(const LibraryDTOPtr& base);
    static bool DelPatchLib(const LibraryDTOPtr& patch);
    static bool DelExtLib(const LibraryDTOPtr& ext);

    // --- visibility ---
    // The library's flag and, for a patch, its base's.
    static void SetLibVisibility(bool visible, const LibraryDTOPtr& lib);
    static void ShowTopOfFamily(const LibraryDTOPtr& patch);
    static void ApplyDefaultVisibility(const LibraryDTOPtr& lib);
    static void ApplyLibVisible();
    static void SaveLibVisible();
    static void RefreshLibVisible();
    // version "virtualFolder": libId is a virtual folder's tmId.
    static void ToggleVisible(const StdString& libId, const StdString& version);

    // --- lists for search and display (maps by library key) ---
    static bool GetTopLibMap(LibraryDTOPtrMap& libraries);
    static bool GetTopLibMapWithExtensions(LibraryDTOPtrMap& libraries);
    static bool GetAllLibMap(LibraryDTOPtrMap& libraries);
    static bool AddLibFamilyByKey(const StdString& key, LibraryDTOPtrMap& libraries);
    static bool AddFamilyToMap(LibraryDTOPtrMap& libraries, const LibraryDTOPtr& lib, const LibraryDTOPtr& shown);
    static bool AddBaseFamilyToMap(const LibraryDTOPtr& base, LibraryDTOPtrMap& libraries);
    static bool AddExtensionsToMap(const std::vector<LibraryDTOPtr>& extensions, LibraryDTOPtrMap& libraries,
                                   bool recursive);
    // Every key of keys that the library map holds, with its library; false
    // when a key was missing (the others are still put).
    static bool ResolveKeyMap(const LibraryDTOPtrMap& keys, LibraryDTOPtrMap& libraries);

    // --- libraries present before a reload of the library set ---
    static void RememberReloadKeys();
    static void ClearReloadKeys();
    static bool IsKeyBeforeReload(const LibraryDTOPtr& lib);
};
