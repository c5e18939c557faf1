// The package reader: reads a kpg package's profile.xml into a library
// record, decides whether this software may install it, and unpacks the
// parts that must live as files (full-text index, navi.xml, md5.xml) into
// the library's folder, reporting progress to the shell window. It also
// keeps the two process-wide lists of index jobs that wait for the
// index-initialisation thread, saved in resources/LibDAO.bin.
//
// Library folders: root + "resources/" + id + "/" + version + "/" (the
// installed folder); in the temporary area root + "temp/resources/" +
// language folder + id/version/; in read-only mode the system temporary
// folder + "buki/resources/" + language folder + id/version/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/serialization/level.hpp>
#include <boost/serialization/vector.hpp>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryRecords.h"
#include "search/util/UpdateIndexLauncher.h"

class TiXmlDocument;
class TiXmlElement;
class ZipFile;

// Both job lists as resources/LibDAO.bin holds them: the update-old-index
// list, then the merge list, with nothing of this wrapper in between.
struct LibDaoJobLists {
    std::vector<tagThreadLibUpdateOldIndex> updates;
    std::vector<tagThreadLibMergeIndex> merges;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& updates& merges;
    }
};
BOOST_CLASS_IMPLEMENTATION(LibDaoJobLists, boost::serialization::object_serializable)

class LibDao {
public:
    // Results of Init.
    static constexpr int kInitDone = 0;
    static constexpr int kInitAlreadyInstalled = 1;
    static constexpr int kInitVersionRefused = 2;
    static constexpr int kInitNoDiskSpace = 3;
    static constexpr int kInitUnreadable = 4;
    // Progress units each Init reports to the shell window.
    static constexpr int kInitUnits = 4;
    // Libraries built before this release carry an index in the old format,
    // updated once by the index worker.
    static constexpr const char16_t* kOldIndexBuildVersion = u"V100R001C00SPC000";
    // Libraries whose lower-cased build version sorts before this get no
    // recommendation files unpacked.
    static constexpr const char16_t* kRecommendBuildVersion = u"v100r001c00";

    // --- profile ---
    // Reads profile.xml of the package into the library. False (with an
    // Error line) when the package is not a zip archive, has no readable
    // profile, names its library with an id or version that cannot be a
    // folder name, or carries a reserved id outside the root folder.
    static bool InitLibAttributes(LibraryDTO& lib, const std::string& libPath);
    // Whether this software may install the library: its upgradeVersion is
    // "2" or "3", or a version label not above the software's own (the
    // version kept at start-up).
    static bool CheckUpgradeVersion(const LibraryDTO& lib);
    // The same against a given "name/version" text.
    static bool CheckUpgradeVersion(const LibraryDTO& lib, const std::string& softwareNameAndVersion);

    // --- installation ---
    // What a library folder held before an Init unpacked into it.
    struct FolderState {
        bool folder = false;
        bool index = false;
        bool navi = false;
        bool md5 = false;
    };
    // Reads the profile, checks version, key and the package's entries,
    // and unpacks the package into its library folder: kInitDone,
    // kInitAlreadyInstalled, kInitVersionRefused, kInitNoDiskSpace or
    // kInitUnreadable; a refusal is logged with the package and its code,
    // and takes back what was unpacked. The callback receives the progress
    // of an old-index update; temporaryArea unpacks into the temporary
    // library area and extracts every file again. *before gets the state of
    // the library folder before the unpacking, for DiscardUnpacked.
    static int Init(LibraryDTO& lib, bool force, ProgressCallback callback, void* context, bool temporaryArea,
                    FolderState* before = nullptr);
    // False (with the reason) when an entry to unpack declares more than
    // the bounds on unpacking allow, or an XML file of the package that the
    // server parses later is beyond the bounds of XmlLimits or of a
    // whole-entry read.
    static bool CheckPackage(const LibraryDTO& lib, std::string& reason);
    static FolderState GetFolderState(const LibraryDTO& lib, bool temporaryArea);
    // Removes what the unpacking of a library that is not installed wrote
    // into its folder: the whole folder when there was none before, else the
    // index, navi.xml and md5.xml it added.
    static void DiscardUnpacked(const LibraryDTO& lib, bool temporaryArea, const FolderState& before);
    // The folder the library's files go to in the current mode.
    static std::string GetLibFolder(const LibraryDTO& lib, bool temporaryArea);
    // That folder and the installed folder (the same in normal mode).
    static void GetLibFolders(const LibraryDTO& lib, bool temporaryArea, std::string& libFolder,
                              std::string& installedFolder);
    // The index step in normal mode.
    static int UnpackIndexAndNaviAndMd5(ZipFile& zip, LibraryDTO& lib, const std::string& libFolder, bool force,
                                        ProgressCallback callback, void* context);
    // The index step in read-only mode or in the temporary area.
    static int UnpackIndexAndNaviAndMd5(ZipFile& zip, LibraryDTO& lib, const std::string& libFolder,
                                        const std::string& installedFolder, bool force, ProgressCallback callback,
                                        void* context, bool temporaryArea);
    // Unpacks an index of an old build under libFolder + "oldindex/" and has
    // the index worker update it (or queues the update while the
    // index-initialisation thread runs): 0, or kInitNoDiskSpace.
    static int UpdateOldIndex(LibraryDTO& lib, ZipFile& zip, const std::string& libFolder, bool force,
                              ProgressCallback callback, void* context);
    // Built before kOldIndexBuildVersion (an empty build version counts)
    // and not yet marked done by updataoldindex.xml in the installed folder.
    static bool NeedUpdateOldIndex(const LibraryDTO& lib);
    // Unpacks the index parts under baseFolder; false when a part could not
    // be unpacked or no compound index file (*.cfs) arrived (the index
    // folder is then deleted).
    static bool UnpackIndexFiles(ZipFile& zip, const LibraryDTO& lib, const std::string& baseFolder);

    // --- pending index jobs ---
    // Reserves room for 1000 jobs in each list (start of the
    // index-initialisation thread).
    static void Reset();
    static void AddUpdateOldIndexJob(const tagThreadLibUpdateOldIndex& job);
    static void QueueMergeIndexJob(const tagThreadLibMergeIndex& job);
    // Removes the job at the position; the position of the job that
    // followed it (the list's size at the end). A position past the end
    // removes nothing.
    static size_t EraseUpdateOldIndexJob(size_t position);
    static size_t EraseMergeIndexJob(size_t position);
    // Copies of the lists, in order.
    static std::vector<tagThreadLibUpdateOldIndex> GetUpdateOldIndexJobs();
    static std::vector<tagThreadLibMergeIndex> GetMergeIndexJobs();
    // Both lists into the archive at path (replaced atomically); false with
    // "LibDao::SaveBin failed!".
    static bool SaveBin(const std::string& path);
    // Replaces both lists with the archive's; false with "LibDao::ReadBin
    // failed!" and the lists unchanged.
    static bool ReadBin(const std::string& path);

    // --- extension navigation ---
    // Merges the navigation of the extension (its top library's navi.xml,
    // with the extension's own extensions merged into it first) into the
    // target's navi.xml. The target's unmerged file is kept once as
    // navi.xml + ".base". The merged file replaces the target (made
    // writable first) only when the whole merge succeeded; false (logged)
    // otherwise, the target then unchanged.
    static bool MergeNavi(const LibraryDTOPtr& ext, const LibraryDTOPtr& target);
    // Sets the compare state 2004 and unpacks resources/navi.xml of the
    // library's package over its navi.xml. False (logged) when the package
    // cannot be opened or the entry not unpacked; false for no library.
    static bool RestoreNavi(const LibraryDTOPtr& lib);
    static constexpr int32_t kCompareStateRestored = 2004;

    // --- word lists, commands and alarms ---
    // Each unpacker works in the library's folder (GetLibFolder with the
    // temporary-area flag): with the flag the file is unpacked again, else
    // a file already there is used. It sets the library's flag and path;
    // a file the package does not yield leaves the flag false and the path
    // empty. Nothing happens for no library.
    // searchrecommend.xml and glossaryrecommend.xml, each on its own; nothing
    // below kRecommendBuildVersion.
    static void UnzipRecommend(const LibraryDTOPtr& lib, bool temporaryArea);
    // suggestext.xml (resources/suggest.txt is never unpacked).
    static void UnzipSearchSuggest(const LibraryDTOPtr& lib, bool temporaryArea);
    // Info4tools.xml.
    static void UnzipCommandAlarm(const LibraryDTOPtr& lib, bool temporaryArea);
    // The pairs of the recommends element of the unpacked file, in document
    // order; an unusable file turns the library's flag off (logged) and
    // gives an empty list.
    static std::vector<tagRecommendPair> ReadSuggestRecommend(const LibraryDTOPtr& lib);
    static std::vector<tagRecommendPair> ReadGlossaryRecommend(const LibraryDTOPtr& lib);
    // The suggestion words: an ".xml" file as classes of words (count 0),
    // any other as text lines "word count" split at the last blank.
    static std::vector<tagSearchSuggestWordTimesPair> ReadSearchSuggest(const LibraryDTOPtr& lib);
    // Both lists of the unpacked Info4tools.xml, each sorted stably by name
    // (ordinal); the flag turns off when the file is unusable or holds
    // neither.
    static void ReadCommandOrAlarm(const LibraryDTOPtr& lib, std::vector<tagCommandDTO>& commands,
                                   std::vector<tagAlarmDTO>& alarms);

    // --- library families ---
    // Target kinds of an extension (GetTargetKind), tested in this order.
    static constexpr int kTargetInstalled = 0;
    static constexpr int kTargetMissing = 1;
    static constexpr int kTargetAnyVersion = 2;
    static constexpr int kTargetNone = 3;
    // kTargetNone: no target id; kTargetAnyVersion: bound to no particular
    // target version; kTargetMissing: the target is not registered;
    // kTargetInstalled: it is.
    static int GetTargetKind(const LibraryDTO& ext);
    // The patch's base (same id, its base version) is registered and is not
    // itself a patch.
    static bool VerifyPatchBase(const LibraryDTO& patch);
    // Of two patches of one base, the one with the greater version text
    // (ordinal), the second on a tie; empty when either is missing, is not
    // a patch, or they belong to different bases.
    static LibraryDTOPtr ChooseNewerPatch(const LibraryDTOPtr& a, const LibraryDTOPtr& b);
    // The library's extensions and, recursively, theirs; each library is
    // descended into once, so a circle of extensions ends. Empty when the
    // library is not registered.
    static std::set<LibraryDTOPtr> GetAllExtLibs(const LibraryDTOPtr& lib);
    // The registry's sort of the extension lists from this library down.
    static void SortExtListsOf(const LibraryDTOPtr& lib);
    // Takes the patch out of its base's patch list and recomputes the base's
    // top library (the base itself when no patch is left).
    static void RemovePatchFromBase(const LibraryDTOPtr& patch);
    // Removes the library's key from the registry's library map; false
    // (logged) when it is not there.
    static bool RemoveLibFromAllLibList(const LibraryDTOPtr& lib);
    // Deletes the package file and the library folder (the folder of
    // navi.xml), under the search-index lock and the index-work counter.
    // A folder that is not at least id/version/ inside one of
    // GetLibFolderRoots is left alone (logged). False without a library or
    // when the package could not be deleted; a folder that cannot be
    // removed whole is logged and kept.
    static bool DeleteLibFiles(const LibraryDTOPtr& lib);
    // The roots the library folders lie in: root + "resources/", root +
    // "temp/resources/", the system temporary folder + "buki/resources/".
    static std::vector<std::string> GetLibFolderRoots();
    // The library folder of a navigation path (up to its last "/") when it
    // lies at least two levels (id and version) inside one of
    // GetLibFolderRoots; empty otherwise.
    static std::string GetConfinedLibFolder(const std::string& naviPath);
    // Positions in GetLibFolderRoots.
    static constexpr size_t kRootInstalled = 0;
    static constexpr size_t kRootTemporary = 1;
    static constexpr size_t kRootReadOnly = 2;

private:
    static void ReportProgress(int units);
    static int Unpack(LibraryDTO& lib, bool force, ProgressCallback callback, void* context, bool temporaryArea);
    // The navi.xml or md5.xml step: 0, or kInitUnreadable.
    static int UnpackNaviOrMd5(ZipFile& zip, LibraryDTO& lib, const std::string& libFolder,
                               const std::string& installedFolder, bool temporaryArea, bool md5);
    // Both index steps after their own first steps; apart: read-only mode
    // or the temporary area.
    static int UnpackIndex(ZipFile& zip, LibraryDTO& lib, const std::string& libFolder, bool force, bool apart,
                           bool temporaryArea, ProgressCallback callback, void* context);
    // The index parts below base after the space check on spaceFolder's
    // file system (step names the check in its Error line), under the
    // "indexlock" marker of libFolder + "resources/": 0, or kInitNoDiskSpace.
    static int UnpackIndexParts(ZipFile& zip, LibraryDTO& lib, const std::string& libFolder, const std::string& base,
                                const std::string& spaceFolder, const char* step, bool& unpacked);
    static uint64_t GetUnpackSize(ZipFile& zip, const LibraryDTO& lib);
    // One package file into the library folder with its flag and path.
    static void UnzipOne(const LibraryDTOPtr& lib, bool temporaryArea, const char* name, const char* openFailure,
                         void (LibraryDTO::*setExist)(bool), void (LibraryDTO::*setPath)(const std::string&));

    // The steps of MergeNavi. `search` is the document the extension's
    // target topic is looked for in, `root` the one topics without a target
    // topic go to; `unmerged` the file that tells which topic followed the
    // target topic before any merge. `path` holds the extensions being
    // merged, so a circle of extensions stops.
    static bool MergeExtensionNavi(const LibraryDTOPtr& ext, TiXmlDocument& search, TiXmlDocument& root,
                                   const std::string& unmerged, std::set<const LibraryDTO*>& path);
    static bool MergeIntoTarget(TiXmlDocument& source, TiXmlDocument& search, TiXmlDocument& root,
                                const LibraryDTO& ext, const std::string& unmerged);
    // Resolves position "1" (after the anchor) into "0" before the topic
    // that followed the anchor in the unmerged file, or "2" at the end of
    // the anchor's parent. False when the unmerged file does not tell.
    static bool DealWithTargetAfter(const std::string& unmerged, std::string& position, TiXmlElement*& anchor,
                                    const std::string& topicId);
    static bool MergeAtRoot(TiXmlDocument& source, TiXmlDocument& dest);
    static void MergeTopic(const TiXmlElement& source, TiXmlElement& dest);
    static void MergeChildren(const TiXmlElement& source, TiXmlElement& dest);
    // Equal txt, and equal url once one leading "./" is removed from each.
    static bool IsSameTopic(const TiXmlElement& a, const TiXmlElement& b);

    static void WriteOldIndexMark(const LibraryDTO& lib, const std::string& libFolder);
};
