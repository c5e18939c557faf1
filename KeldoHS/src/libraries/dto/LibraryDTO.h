// One installed documentation library (one kpg package): identity, profile
// values, work paths of the unpacked parts, word and reference lists, the
// keys of its patches and extensions, and the package entry index.
//
// One process-wide lock (GetLock) guards the fields of every library. Every
// accessor takes it for its single access and returns a copy, so a caller
// never reads a field while another thread writes it. The two zip content
// caches are handed out by reference because the zip reader fills them in
// place; use them only while holding GetLock().
//
// The registries own libraries through LibraryDTOPtr; hold one for as long
// as you use a library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include "libraries/dto/LibraryRecords.h"
#include "libraries/dto/ZipContentCache.h"
#include "platform/ZipFile.h"
#include "utils/EntryCache.h"
#include "utils/core/HLock.h"
#include "utils/core/HSharedLock.h"
#include "utils/core/StdString.h"

class LibraryDTO;
typedef std::shared_ptr<LibraryDTO> LibraryDTOPtr;
// Library key -> library, ordered by ordinal key comparison.
typedef std::map<StdString, LibraryDTOPtr> LibraryDTOPtrMap;

// The library key: library id, one blank, library version.
StdString MakeLibKey(const StdString& libId, const StdString& libVersion);

// The search-index lock: held shared for the whole of a search, so searches
// run side by side, and exclusive by code that replaces, merges or deletes
// index folders, so no index changes under a search. Either mode may be
// entered again by its holder; a shared holder never asks for it exclusive.
// Taken before any registry or library lock, never while holding the
// library lock.
HSharedLock& SearchIndexLock();

class SearchIndexReadGuard {
public:
    SearchIndexReadGuard();
    ~SearchIndexReadGuard();
    SearchIndexReadGuard(const SearchIndexReadGuard&) = delete;
    SearchIndexReadGuard& operator=(const SearchIndexReadGuard&) = delete;
};

// How often an exclusive hold of the search-index lock ended: index
// folders may have been replaced or removed since a reader last looked.
uint64_t GetSearchIndexChangeCount();

class SearchIndexWriteGuard {
public:
    SearchIndexWriteGuard();
    ~SearchIndexWriteGuard();
    SearchIndexWriteGuard(const SearchIndexWriteGuard&) = delete;
    SearchIndexWriteGuard& operator=(const SearchIndexWriteGuard&) = delete;
};

// The fields, in declaration order, with their initial values. Kept apart so
// that copying stays member-wise while LibraryDTO takes the lock around it.
struct LibraryDTOFields {
    bool m_bVisible = false;
    bool m_bLibDel = true;
    bool m_bSearchSuggestExist = false;
    bool m_bSearchRecommendExist = false;
    std::string m_strSearchRecommendPath;
    std::string m_strSearchSuggestFilePath;
    bool m_bGlossaryRecommendExist = false;
    std::string m_strGlossaryRecommendPath;
    bool m_bCommandAndAlarmExist = false;
    std::string m_strCommandAndAlarmPath;
    int32_t m_nNewLoad = 0;
    int32_t m_nExtLevel = 0;
    uint64_t m_lLibLength = 0;
    std::string m_strLibPath;
    std::string m_strSpellPath;
    std::string m_strIndexPath;
    std::string m_strOldIndexPath;
    std::vector<std::string> m_vtIndexFile;
    std::string m_strNaviPath;
    std::string m_strMd5Path;
    StdString m_strLibStatus;
    StdString m_lastModifyTime;
    int64_t m_tlastVisitTime = 0;
    std::vector<tagSearchSuggestWordTimesPair> m_vtSearchSuggest;
    std::vector<tagRecommendPair> m_vtSearchRecommend;
    std::vector<tagRecommendPair> m_vtGlossaryRecommend;
    std::vector<tagCommandDTO> m_vtCommand;
    std::vector<tagAlarmDTO> m_vtAlarm;
    StdString m_strControlledWordVersion;
    StdString m_strBuildVersion;
    StdString m_strUpgradeVersion;
    StdString m_strLibId;
    StdString m_strLibVersion;
    StdString m_strLibName;
    StdString m_strProductType;
    StdString m_strProductVersion;
    StdString m_strIssueDate;
    StdString m_strLibLanguage;
    StdString m_strSrcType;
    StdString m_strLibType;  // "0" base, "1" patch, "2" extension
    StdString m_strProvider;
    StdString m_strDesc;
    std::string m_strHomePage;
    StdString m_strKeldoVersion;
    StdString m_strLibLicense;
    // The library's search types: copies of the keys the registry stored
    // (not addresses into the registry, which may be cleared).
    std::vector<tagSearchType> m_vtSearchBigTypeKeys;
    std::vector<tagSearchType> m_vtSearchSmallTypeKeys;
    StdString m_strSecurityLevel;
    StdString m_strCustomerName;
    StdString m_strAutoUpdateFromMe = StdString(u"1");
    StdString m_strAutoUpdateToMe = StdString(u"1");
    StdString m_strLibOwner;
    StdString m_strTargetId;
    StdString m_strTargetVersion;
    StdString m_strTargetTopicId;
    StdString m_strTargetPosition;
    StdString m_strTargetPriority;
    StdString m_strVersionAvailability = StdString(u"1");
    int32_t m_nNoVersionTargetNum = 0;
    StdString m_strBaseLibVersion;
    std::vector<StdString> m_vtExtList;
    std::vector<StdString> m_vtPatchList;
    // The library that stands for this one in the tree; weak, so a deleted
    // top library is seen as gone instead of dangling.
    std::weak_ptr<LibraryDTO> m_pTopLib;
    bool m_bIndexExistBeforeUnzip = true;
    ZipFolderCache m_mapFolderCache;
    ZipFileCache m_mapFileCache;
    bool m_bContentCache = false;
    int32_t m_iCompareState = 2004;
    bool m_bDistinct = true;
    // Archive-only.
    StdString _boost_temp_m_topLibKey;
    std::vector<tagSearchType> _boost_temp_m_vtSearchBigTypeKeys;
    std::vector<tagSearchType> _boost_temp_m_vtSearchSmallTypeKeys;
};

class LibraryDTO : private LibraryDTOFields, public std::enable_shared_from_this<LibraryDTO> {
public:
    LibraryDTO() = default;
    explicit LibraryDTO(const std::string& libPath);
    ~LibraryDTO();
    // Member-wise copies taken under the library lock.
    LibraryDTO(const LibraryDTO& other);
    LibraryDTO& operator=(const LibraryDTO& other);

    // The one lock over the fields of all libraries (re-entrant).
    static HLock& GetLock();

    // The library types (GetLibType), and the version that names a virtual
    // folder where a library's version would stand.
    static constexpr const char16_t* kBaseType = u"0";
    static constexpr const char16_t* kPatchType = u"1";
    static constexpr const char16_t* kExtensionType = u"2";
    static constexpr const char16_t* kVirtualFolderVersion = u"virtualFolder";

    StdString GetLibKey() const;

    // Copies of single fields.
    std::string GetSearchRecommendPath() const { return Read(m_strSearchRecommendPath); }
    std::string GetGlossaryRecommendPath() const { return Read(m_strGlossaryRecommendPath); }
    std::string GetSearchSuggestFilePath() const { return Read(m_strSearchSuggestFilePath); }
    std::string GetIndexPath() const { return Read(m_strIndexPath); }
    std::string GetOldIndexPath() const { return Read(m_strOldIndexPath); }
    std::vector<std::string> GetIndexPathNames() const { return Read(m_vtIndexFile); }
    std::string GetNaviPath() const { return Read(m_strNaviPath); }
    std::string GetMd5Path() const { return Read(m_strMd5Path); }
    StdString GetLastModifyTime() const { return Read(m_lastModifyTime); }
    std::vector<tagSearchSuggestWordTimesPair> GetSearchSuggestWords() const { return Read(m_vtSearchSuggest); }
    std::vector<tagRecommendPair> GetSearchRecommendList() const { return Read(m_vtSearchRecommend); }
    std::vector<tagRecommendPair> GetGlossaryRecommendList() const { return Read(m_vtGlossaryRecommend); }
    StdString GetControlledWordVersion() const { return Read(m_strControlledWordVersion); }
    StdString GetBuildVersion() const { return Read(m_strBuildVersion); }
    StdString GetLibId() const { return Read(m_strLibId); }
    StdString GetLibVersion() const { return Read(m_strLibVersion); }
    StdString GetLibName() const { return Read(m_strLibName); }
    StdString GetProductType() const { return Read(m_strProductType); }
    StdString GetProductVersion() const { return Read(m_strProductVersion); }
    StdString GetIssueDate() const { return Read(m_strIssueDate); }
    StdString GetLibLanguage() const { return Read(m_strLibLanguage); }
    StdString GetSrcType() const { return Read(m_strSrcType); }
    StdString GetLibType() const { return Read(m_strLibType); }
    StdString GetProvider() const { return Read(m_strProvider); }
    StdString GetDesc() const { return Read(m_strDesc); }
    std::string GetHomePage() const { return Read(m_strHomePage); }
    StdString GetKeldoVersion() const { return Read(m_strKeldoVersion); }
    StdString GetLibLicense() const { return Read(m_strLibLicense); }
    std::vector<tagSearchType> GetSearchBigTypeKeys() const { return Read(m_vtSearchBigTypeKeys); }
    std::vector<tagSearchType> GetSearchSmallTypeKeys() const { return Read(m_vtSearchSmallTypeKeys); }
    StdString GetSecurityLevel() const { return Read(m_strSecurityLevel); }
    StdString GetCustomerName() const { return Read(m_strCustomerName); }
    StdString GetAutoUpdateFromMe() const { return Read(m_strAutoUpdateFromMe); }
    StdString GetAutoUpdateToMe() const { return Read(m_strAutoUpdateToMe); }
    StdString GetLibOwner() const { return Read(m_strLibOwner); }
    StdString GetTargetId() const { return Read(m_strTargetId); }
    StdString GetTargetVersion() const { return Read(m_strTargetVersion); }
    StdString GetTargetTopicId() const { return Read(m_strTargetTopicId); }
    StdString GetTargetPosition() const { return Read(m_strTargetPosition); }
    StdString GetTargetPriority() const { return Read(m_strTargetPriority); }
    StdString GetVersionAvailability() const { return Read(m_strVersionAvailability); }
    StdString GetBaseLibVersion() const { return Read(m_strBaseLibVersion); }
    std::string CopyCommandAndAlarmPath() const { return Read(m_strCommandAndAlarmPath); }
    std::string GetLibPath() const { return Read(m_strLibPath); }
    std::string GetLibPathRef() const { return Read(m_strLibPath); }
    std::string CopySpellPath() const { return Read(m_strSpellPath); }
    std::vector<tagCommandDTO> GetCommandList() const { return Read(m_vtCommand); }
    std::vector<tagAlarmDTO> GetAlarmList() const { return Read(m_vtAlarm); }
    StdString CopyUpgradeVersion() const { return Read(m_strUpgradeVersion); }
    std::vector<StdString> GetExtList() const { return Read(m_vtExtList); }
    std::vector<StdString> GetPatchList() const { return Read(m_vtPatchList); }

    bool IsVisible() const { return Read(m_bVisible); }
    bool IsLibDel() const { return Read(m_bLibDel); }
    bool IsSearchSuggestExist() const { return Read(m_bSearchSuggestExist); }
    bool IsSearchRecommendExist() const { return Read(m_bSearchRecommendExist); }
    bool IsGlossaryRecommendExist() const { return Read(m_bGlossaryRecommendExist); }
    bool IsCommandAndAlarmExist() const { return Read(m_bCommandAndAlarmExist); }
    int32_t GetExtLevel() const { return Read(m_nExtLevel); }
    uint64_t GetLibSize() const { return Read(m_lLibLength); }
    int64_t GetLastVisitTime() const { return Read(m_tlastVisitTime); }
    int32_t GetNoVersionTargetNum() const { return Read(m_nNoVersionTargetNum); }
    bool IsIndexExistBeforeUnzip() const { return Read(m_bIndexExistBeforeUnzip); }
    int32_t GetCompareState() const { return Read(m_iCompareState); }
    bool IsDistinct() const { return Read(m_bDistinct); }

    // The package entry index, filled in place by the zip reader. Only while
    // holding GetLock().
    ZipFolderCache& GetFolderCache() { return m_mapFolderCache; }
    ZipFileCache& GetFileCache() { return m_mapFileCache; }

    void SetVisible(bool v) { Write(m_bVisible, v); }
    void SetLibDel(bool v) { Write(m_bLibDel, v); }
    void SetSearchSuggestExist(bool v) { Write(m_bSearchSuggestExist, v); }
    void SetSearchRecommendExist(bool v) { Write(m_bSearchRecommendExist, v); }
    void SetSearchRecommendPath(const std::string& v) { Write(m_strSearchRecommendPath, v); }
    void SetSearchSuggestFilePath(const std::string& v) { Write(m_strSearchSuggestFilePath, v); }
    void SetGlossaryRecommendExist(bool v) { Write(m_bGlossaryRecommendExist, v); }
    void SetGlossaryRecommendPath(const std::string& v) { Write(m_strGlossaryRecommendPath, v); }
    void SetCommandAndAlarmExist(bool v) { Write(m_bCommandAndAlarmExist, v); }
    void SetCommandAndAlarmPath(const std::string& v) { Write(m_strCommandAndAlarmPath, v); }
    void SetExtLevel(int32_t v) { Write(m_nExtLevel, v); }
    void SetLibSize(uint64_t v) { Write(m_lLibLength, v); }
    void SetSpellPath(const std::string& v) { Write(m_strSpellPath, v); }
    void SetIndexPath(const std::string& v) { Write(m_strIndexPath, v); }
    void SetOldIndexPath(const std::string& v) { Write(m_strOldIndexPath, v); }
    void SetIndexPathNames(const std::vector<std::string>& v) { Write(m_vtIndexFile, v); }
    void SetNaviPath(const std::string& v) { Write(m_strNaviPath, v); }
    void SetMd5Path(const std::string& v) { Write(m_strMd5Path, v); }
    void SetSearchSuggestWords(const std::vector<tagSearchSuggestWordTimesPair>& v) { Write(m_vtSearchSuggest, v); }
    void SetSearchRecommendList(const std::vector<tagRecommendPair>& v) { Write(m_vtSearchRecommend, v); }
    void SetGlossaryRecommendList(const std::vector<tagRecommendPair>& v) { Write(m_vtGlossaryRecommend, v); }
    void SetCommandList(const std::vector<tagCommandDTO>& v) { Write(m_vtCommand, v); }
    void SetAlarmList(const std::vector<tagAlarmDTO>& v) { Write(m_vtAlarm, v); }
    void SetControlledWordVersion(const StdString& v) { Write(m_strControlledWordVersion, v); }
    void SetBuildVersion(const StdString& v) { Write(m_strBuildVersion, v); }
    void SetUpgradeVersion(const StdString& v) { Write(m_strUpgradeVersion, v); }
    void SetLibId(const StdString& v) { Write(m_strLibId, v); }
    void SetLibVersion(const StdString& v) { Write(m_strLibVersion, v); }
    void SetLibName(const StdString& v) { Write(m_strLibName, v); }
    void SetProductType(const StdString& v) { Write(m_strProductType, v); }
    void SetProductVersion(const StdString& v) { Write(m_strProductVersion, v); }
    void SetIssueDate(const StdString& v) { Write(m_strIssueDate, v); }
    void SetLibLanguage(const StdString& v) { Write(m_strLibLanguage, v); }
    void SetSrcType(const StdString& v) { Write(m_strSrcType, v); }
    void SetLibType(const StdString& v) { Write(m_strLibType, v); }
    void SetProvider(const StdString& v) { Write(m_strProvider, v); }
    void SetDesc(const StdString& v) { Write(m_strDesc, v); }
    void SetHomePage(const std::string& v) { Write(m_strHomePage, v); }
    void SetKeldoVersion(const StdString& v) { Write(m_strKeldoVersion, v); }
    void SetLibLicense(const StdString& v) { Write(m_strLibLicense, v); }
    void SetSecurityLevel(const StdString& v) { Write(m_strSecurityLevel, v); }
    void SetCustomerName(const StdString& v) { Write(m_strCustomerName, v); }
    void SetAutoUpdateFromMe(const StdString& v) { Write(m_strAutoUpdateFromMe, v); }
    void SetAutoUpdateToMe(const StdString& v) { Write(m_strAutoUpdateToMe, v); }
    void SetLibOwner(const StdString& v) { Write(m_strLibOwner, v); }
    void SetTargetId(const StdString& v) { Write(m_strTargetId, v); }
    void SetTargetVersion(const StdString& v) { Write(m_strTargetVersion, v); }
    void SetTargetTopicId(const StdString& v) { Write(m_strTargetTopicId, v); }
    void SetTargetPosition(const StdString& v) { Write(m_strTargetPosition, v); }
    void SetTargetPriority(const StdString& v) { Write(m_strTargetPriority, v); }
    void SetVersionAvailability(const StdString& v) { Write(m_strVersionAvailability, v); }
    void SetNoVersionTargetNum(int32_t v) { Write(m_nNoVersionTargetNum, v); }
    void SetBaseLibVersion(const StdString& v) { Write(m_strBaseLibVersion, v); }
    void SetExtList(const std::vector<StdString>& v) { Write(m_vtExtList, v); }
    void SetPatchList(const std::vector<StdString>& v) { Write(m_vtPatchList, v); }
    void SetIndexExistBeforeUnzip(bool v) { Write(m_bIndexExistBeforeUnzip, v); }
    void SetCompareState(int32_t v) { Write(m_iCompareState, v); }
    void SetDistinct(bool v) { Write(m_bDistinct, v); }
    void SetLastModifyTime(const StdString& v) { Write(m_lastModifyTime, v); }

    // The package reader appends the search types the profile declares, with
    // the keys the registry returned (LibraryDataDTO::AddSearchType).
    void AddSearchBigTypeKey(const tagSearchType& key);
    void AddSearchSmallTypeKey(const tagSearchType& key);
    // A patch's lists joined with its base's.
    void SetSearchBigTypeKeys(const std::vector<tagSearchType>& v) { Write(m_vtSearchBigTypeKeys, v); }
    void SetSearchSmallTypeKeys(const std::vector<tagSearchType>& v) { Write(m_vtSearchSmallTypeKeys, v); }

    // 0 stores the current time.
    void SetLastVisitTime(int64_t t);

    // The top library; an unset or deleted one means the library itself
    // (empty only for a library that no LibraryDTOPtr holds).
    LibraryDTOPtr GetTopLib();
    void SetTopLib(const LibraryDTOPtr& top);

    // Opens the package once for the rest of the process and enters every
    // entry into the entry index; later calls do nothing.
    void FillContentCache();
    // Whether the package holds the entry, from the entry index.
    bool HasPackageEntry(const std::string& entryName);
    // One package entry whole into memory, found through the entry index
    // and read from the open package; false when the package does not open
    // or lacks the entry (logged unless it is only missing).
    bool ReadPackageEntry(const std::string& entryName, std::string& out);
    // The same bytes, shared through the process's cache of unpacked
    // entries (utils/EntryCache.h): null where ReadPackageEntry is false.
    // The package file is checked on each call, so a package replaced under
    // its name is read anew and one removed gives null.
    // An entry larger than maxBytes is not read past the bound: null, and
    // tooLarge (when given) set, so that the caller can stream it instead.
    EntryCache::Bytes GetPackageEntry(const std::string& entryName, bool* tooLarge = nullptr,
                                      size_t maxBytes = ZipFile::kMaxMemoryEntry);

    // The index folder a search must open: the previous one while indexes
    // are being rebuilt at start-up (bIndexing) and it still exists.
    std::string GetSearchIndexPath(bool bIndexing) const;

    // Archive support: the top library travels as its key.
    bool PrepareTopLibKey();
    bool ResolveTopLib(const LibraryDTOPtrMap& libraries);
    void ClearArchiveTemps();

private:
    LibraryDTOFields LockedFields() const;
    // Under m_packageMutex: the open package of the file as it is now,
    // opened (again, when the file was replaced) and indexed when needed;
    // null when it does not open.
    ZipFile* OpenPackage();
    // Under m_packageMutex: the entry unpacked whole into out, in a buffer
    // that grows with its bytes; false, with tooLarge set, once it declares
    // or gives more than maxBytes.
    bool UnpackEntry(ZipFile& zip, const std::string& entryName, std::string& out, size_t maxBytes, bool& tooLarge);

    // The package kept open for reading entries, for this process only, and
    // the identity of the file it was opened from (EntryCache::FileIdentity).
    // Order: this mutex, then the library lock.
    std::mutex m_packageMutex;
    std::unique_ptr<ZipFile> m_package;
    std::string m_strPackageIdentity;

    template <class T>
    T Read(const T& field) const {
        HAutoLock lock(GetLock());
        return field;
    }
    template <class T>
    void Write(T& field, const T& value) {
        HAutoLock lock(GetLock());
        field = value;
    }

    friend class boost::serialization::access;
    // The archive order differs from the declaration order; the reader
    // expects exactly this one.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        HAutoLock lock(GetLock());
        ar& m_bVisible& m_bLibDel& m_bSearchSuggestExist& m_bSearchRecommendExist;
        ar& m_strSearchRecommendPath& m_strSearchSuggestFilePath;
        ar& m_bGlossaryRecommendExist& m_strGlossaryRecommendPath;
        ar& m_bCommandAndAlarmExist& m_strCommandAndAlarmPath;
        ar& m_vtCommand& m_vtAlarm;
        ar& m_nNewLoad& m_nExtLevel& m_lLibLength;
        ar& m_strLibPath& m_strSpellPath& m_strIndexPath& m_strOldIndexPath& m_vtIndexFile;
        ar& m_strNaviPath& m_strMd5Path& m_strLibStatus& m_lastModifyTime;
        ar& m_vtSearchSuggest& m_vtSearchRecommend& m_vtGlossaryRecommend;
        ar& m_strControlledWordVersion& m_strBuildVersion& m_strUpgradeVersion;
        ar& m_strLibId& m_strLibVersion& m_strLibName& m_strProductType& m_strProductVersion;
        ar& m_strIssueDate& m_strLibLanguage& m_strSrcType& m_strLibType& m_strProvider& m_strDesc;
        ar& m_strHomePage& m_strKeldoVersion& m_strLibLicense& m_tlastVisitTime;
        ar& _boost_temp_m_vtSearchBigTypeKeys& _boost_temp_m_vtSearchSmallTypeKeys;
        ar& m_strSecurityLevel& m_strCustomerName& m_strAutoUpdateFromMe& m_strAutoUpdateToMe;
        ar& m_strLibOwner& m_strTargetId& m_strTargetVersion& m_strTargetTopicId;
        ar& m_strTargetPosition& m_strTargetPriority& m_strVersionAvailability;
        ar& m_nNoVersionTargetNum& m_strBaseLibVersion& m_vtExtList& m_vtPatchList;
        ar& _boost_temp_m_topLibKey& m_bIndexExistBeforeUnzip;
        ar& m_mapFolderCache& m_mapFileCache& m_bContentCache& m_iCompareState& m_bDistinct;
    }
};
