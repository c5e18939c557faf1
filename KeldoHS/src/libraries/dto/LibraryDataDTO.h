// The one registry of installed documentation libraries: library key ->
// library, the base libraries, the extensions waiting for their target, the
// libraries marked for a navigation update, the directly opened packages,
// the search classification tables and the home page's download states.
//
// Every operation holds the registry lock for its whole run (lock order:
// search-index lock, this lock, the help registry's lock, the library lock).
// Results are copies or LibraryDTOPtr values: a caller holds the pointer
// while it uses a library, and nothing it got dangles when a library is
// removed or the registry is cleared.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "libraries/dto/LibIdVersion.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryMapOps.h"
#include "libraries/dto/LibraryRecords.h"
#include "libraries/dto/RegistryInstance.h"

class TiXmlElement;

// What the product tree shows of a library and orders it by.
struct ProductTreeEntry {
    StdString libId, libVersion, libName, productType, productVersion;
};

// One row of the home page's download states (memory only). The stamp
// carries the library's place in its download batch: the 1-based index in
// the high 32 bits, the batch size in the low 32 bits (0 and 0 for a
// single library).
struct tagLibDownloadStatus {
    int64_t nStamp = 0;
    StdString strLibId;
    StdString strLibVersion;
    int32_t nStatus = -1;

    static int64_t MakeStamp(int32_t index, int32_t count) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(index)) << 32) |
                                    static_cast<uint32_t>(count));
    }
    int32_t GetBatchIndex() const { return static_cast<int32_t>(static_cast<uint64_t>(nStamp) >> 32); }
    int32_t GetBatchCount() const { return static_cast<int32_t>(static_cast<uint64_t>(nStamp) & 0xFFFFFFFFu); }
};

class LibraryDataDTO {
public:
    // Created on the first call (thread-safe).
    static LibraryDataDTO* GetInstance();

    // Library map.
    // The library of the key, else the help library of the key, else empty.
    LibraryDTOPtr GetLibrary(const StdString& libId, const StdString& libVersion);
    LibraryDTOPtr GetLibraryByKey(const StdString& key);
    LibraryDTOPtr SyncGetLibraryDtoPtr(const StdString& key);
    LibraryDTOPtr SyncGetLibraryDtoPtrByKey(const StdString& key) { return SyncGetLibraryDtoPtr(key); }
    // The entry that holds this very object.
    LibraryDTOPtr SyncGetLibraryDtoPtr(const LibraryDTO* dto);
    // The entry under the library's key (possibly another object).
    LibraryDTOPtr SyncGetLibraryDtoPtr(const LibraryDTO& dto);
    LibraryDTOPtr SyncGetLibraryDtoPtrByIdVersion(const StdString& libId, const StdString& libVersion);
    // Stores a copy of the library when its key is free.
    bool SyncInsertLibrary(const LibraryDTO& dto);
    bool SyncEraseLibrary(const LibraryDTO& dto);
    void SyncClearLibraryMap();
    LibraryDTOPtrMap SyncGetLibraryMap();
    size_t SyncGetLibraryCount();
    // Whether the key is in the library map; lib is its entry (possibly empty).
    bool SyncFindLibrary(const StdString& key, LibraryDTOPtr& lib);
    std::vector<LibraryDTO> SyncCopyLibraries(const std::vector<LibraryDTOPtr>& libraries);
    std::vector<LibIdVersion> SyncGetLibIdVersionList();
    std::vector<LibraryDTOPtr> SyncGetLibsByIdVersion(const std::vector<LibIdVersion>& ids);
    // Assigns every library of the package path to dest (the last in key
    // order wins); true when one matched.
    bool FindLibraryByPath(const std::string& libPath, LibraryDTO& dest);
    uint64_t GetTotalLibSize();

    // Base libraries.
    bool SyncInsertBaseLib(const LibraryDTOPtr& dto);
    bool SyncEraseBaseLib(const LibraryDTOPtr& dto);
    void SyncClearBaseLibMap();
    LibraryDTOPtrMap SyncGetBaseLibMap();
    LibraryDTOPtr GetBaseLibById(const StdString& libId);
    LibraryDTOPtr GetTopLibById(const StdString& libId);

    // Patch and extension key lists of a parent library.
    bool SyncInsertPatchListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoPatch);
    bool SyncErasePatchListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoPatch);
    void SyncClearPatchListlib(const LibraryDTOPtr& parent);
    std::vector<LibraryDTOPtr> SyncGetPatchList(const LibraryDTOPtr& dto);
    // The family member in use: the base itself when its own in-use mark is
    // set, else the first patch of its list whose mark is set. False (outs
    // untouched) for an empty pointer or when no member is in use.
    bool GetUsedLibIdVersion(const LibraryDTOPtr& base, StdString& libId, StdString& libVersion);
    bool SyncInsertExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt);
    bool SyncEraseExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt);
    std::vector<LibraryDTOPtr> SyncGetExtList(const LibraryDTOPtr& dto);
    // Sorts the extension list by the extensions' target priority, and the
    // lists of those extensions in turn.
    void SortExtListByPriority(const LibraryDTOPtr& dto);

    // Extensions waiting for their target, and those without target version.
    void SyncInsertDissociateExtlib(const LibraryDTOPtr& dto);
    bool SyncEraseDissociateExtlib(const LibraryDTOPtr& dto);
    std::vector<LibraryDTOPtr> SyncGetDissociateExtlib();
    void SyncClearDissociateExtlib();
    void SyncInsertNoVersionExtlib(const LibraryDTOPtr& dto);
    bool SyncEraseNoVersionExtlib(const LibraryDTOPtr& dto);
    std::vector<LibraryDTOPtr> SyncGetNoVersionExtlib();
    void SyncClearNoVersionExtlib();

    // Libraries marked for a navigation update.
    void SyncInsertNaviNeedUpdate(const LibraryDTOPtr& dto);
    bool SyncEraseNaviNeedUpdate(const LibraryDTOPtr& dto);
    std::vector<LibraryDTOPtr> SyncGetNaviNeedUpdate();

    // Per-library queries (help libraries included where GetLibrary finds
    // them).
    void UpdateLastVisitTime(const StdString& libId, const StdString& libVersion);
    bool IsLibCommandAndAlarmExist(const StdString& libId, const StdString& libVersion);
    // Both outs false first; true when the library was found.
    bool GetLibCommandAlarmFlags(const StdString& libId, const StdString& libVersion, bool& hasCommands, bool& hasAlarms);
    bool GetCommandAndAlarmLists(const StdString& libId, const StdString& libVersion,
                                 std::vector<tagCommandDTO>& commands, std::vector<tagAlarmDTO>& alarms);

    // Product tree: "root" > "productType" (id) > "productVersion" (id) >
    // "lib" (libId, libVersion, libName, productVersion), attributes UTF-8.
    // The append operations group only with the parent's last child, so
    // they take lists sorted by SortByProductTreeOrder. Null parent: null.
    static TiXmlElement* AppendLibElement(const LibraryDTO& lib, TiXmlElement* parent);
    static TiXmlElement* AppendProductVersionElement(TiXmlElement* parent, const LibraryDTO& lib);
    static TiXmlElement* AppendProductTypeElement(TiXmlElement* parent, const LibraryDTO& lib);
    static bool AppendLibsToProductTree(const std::vector<LibraryDTOPtr>& libraries, TiXmlElement* root);
    // The first child element whose attribute equals value (as UTF-8); null
    // for a null element or an empty value.
    static TiXmlElement* FindChildElementById(TiXmlElement* element, const std::string& attribute,
                                              const StdString& value);
    // Stable: by product type ascending, product version from the highest,
    // library name ascending, library version from the newest.
    static void SortByProductTreeOrder(std::vector<LibraryDTOPtr>& libraries);
    // The shown member of every family (LibManage::GetTopLibMap) under
    // root; false when the map cannot be had.
    bool BuildProductTree(TiXmlElement* root);
    // What the product tree shows of a library; the caller holds the
    // library lock.
    static ProductTreeEntry ReadProductTreeEntry(const LibraryDTO& lib);
    // The entries of the shown member of every family, in the map's order,
    // read in one hold of the registry and library locks; false when the
    // map cannot be had.
    bool SyncGetProductTreeEntries(std::vector<ProductTreeEntry>& entries);
    // The tree of the entries (sorted here, as SortByProductTreeOrder does)
    // under root; no lock taken.
    static void BuildProductTree(const std::vector<ProductTreeEntry>& entries, TiXmlElement* root);
    // LibManage::GetTopLibMap in one hold of the registry and library locks.
    bool SyncGetTopLibMap(LibraryDTOPtrMap& libraries);
    // Copies the node of a product type and version (empty: the level
    // above) of a fresh tree into dest; false when there is none.
    bool GetProductTreeNode(const StdString& productType, const StdString& productVersion, TiXmlElement& dest);
    // The libraries of the node's "lib" elements, in tree order.
    void GetLibsOfProductNode(std::vector<LibraryDTOPtr>& libraries, const StdString& productType,
                              const StdString& productVersion);
    void SyncGetLibIdVersionsOfProductNode(std::vector<LibIdVersion>& ids, const StdString& productType,
                                           const StdString& productVersion);
    // Splits a server library list by whether the library (or its family)
    // is installed: found as the shown member's id and version, each once;
    // missing as the records themselves.
    void SplitServerLibList(const std::vector<LibIdVersion>& serverLibs, std::vector<LibIdVersion>& found,
                            std::vector<LibIdVersion>& missing);
    bool BuildProductTreeOfServerLibs(const std::vector<LibIdVersion>& serverLibs, TiXmlElement* root);

    // Download states of the home page.
    void AppendLibDownloadStatus(int64_t stamp, const StdString& libId, const StdString& libVersion);
    void SetLibDownloadStatus(const StdString& libId, const StdString& libVersion, int32_t status);
    // The load state of the libraries being loaded: their download state.
    void SetLoadState(const StdString& libId, const StdString& libVersion, int32_t state) {
        SetLibDownloadStatus(libId, libVersion, state);
    }
    void RemoveFinishedDownloadStatus();
    std::list<tagLibDownloadStatus> GetLibDownloadStatusList();

    // Packages the user opened directly.
    std::set<std::string> GetDbclickPathSet();
    void InsertDbclickPath(const std::string& path);
    void ClearDbclickPathSet();

    // Search classification. The interface language (config.xml) decides
    // whether the fixed Chinese texts replace a profile's texts.
    void SetInterfaceLanguage(const std::string& language);
    // One configured "searchbigtype" entry (narrow GBK texts): adds the keys
    // ("en", field, "") and ("zh", field, "") with their display texts.
    void AddConfiguredSearchType(const std::string& field, const std::string& zh, const std::string& en);
    // Registers a profile's search type; returns the stored key (the
    // existing one when an equal key was there).
    tagSearchType AddSearchType(const tagSearchType& key, const StdString& display);
    StdString GetSearchTypeDisplay(const tagSearchType& key);
    std::map<tagSearchType, StdString> GetSearchTypeDisplayMap();
    std::map<tagSearchType, StdString> SyncGetInitSearchTypeMap();
    // The big-type keys, in the order they were added.
    std::vector<tagSearchType> GetSearchTypes();

    // Empties every member (classification tables included) except the
    // download states.
    void SyncClearAll();
    // The same, but the search-type tables that start-up registered (the
    // classification labels, the configured types and their display texts)
    // stay: a failed archive load must not lose them until the next start.
    void SyncClearLibraries();

    bool saveBin(const std::string& path);
    // False when the file cannot be read whole or a top library cannot be
    // resolved; the caller then clears the registry (SyncClearAll).
    bool readBin(const std::string& path);

private:
    LibraryDataDTO();
    ~LibraryDataDTO() = default;
    LibraryDataDTO(const LibraryDataDTO&) = delete;
    LibraryDataDTO& operator=(const LibraryDataDTO&) = delete;
    friend class Singleton<LibraryDataDTO>;
    friend class RegistryInstance<LibraryDataDTO>;

    static HLock& Lock();
    void SortExtListByPriority(const LibraryDTOPtr& dto, std::set<const LibraryDTO*>& visited);
    bool EraseChildKey(const LibraryDTOPtr& parent, const LibraryDTOPtr& child, bool patchList);
    bool RestoreFromArchive();
    void ClearArchiveMembers();

    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& _boost_temp_m_mapLibrary& _boost_temp_m_mapBaseLib& _boost_temp_m_vtDissociateExtlib;
        ar& _boost_temp_m_vtNoVersionExtlib& _boost_temp_m_setNaviNeedUpdate;
        ar& m_vtOpenLib& m_mapBigType& m_mapSmallType& m_setDbclickPath;
        ar& _boost_temp_m_vtSearchBigTypeKeys& _boost_temp_m_mapSearchTypeDisplay& _boost_temp_m_mapInitSearchType;
        ar& bDelete;
    }

    LibraryDTOPtrMap m_mapLibrary;
    LibraryDTOPtrMap m_mapBaseLib;
    std::vector<LibraryDTOPtr> m_vtDissociateExtlib;
    std::vector<LibraryDTOPtr> m_vtNoVersionExtlib;
    std::set<LibraryDTOPtr> m_setNaviNeedUpdate;
    std::vector<StdString> m_vtOpenLib;
    std::map<StdString, std::map<StdString, StdString>> m_mapBigType;
    std::map<StdString, std::map<StdString, std::map<StdString, StdString>>> m_mapSmallType;
    std::set<std::string> m_setDbclickPath;
    std::vector<tagSearchType> m_vtSearchBigTypeKeys;
    std::map<tagSearchType, StdString> m_mapSearchTypeDisplay;
    std::map<tagSearchType, StdString> m_mapInitSearchType;
    LibraryDTOValueMap _boost_temp_m_mapLibrary;
    std::vector<StdString> _boost_temp_m_mapBaseLib;
    std::vector<StdString> _boost_temp_m_vtDissociateExtlib;
    std::vector<StdString> _boost_temp_m_vtNoVersionExtlib;
    std::vector<StdString> _boost_temp_m_setNaviNeedUpdate;
    std::vector<tagSearchType> _boost_temp_m_vtSearchBigTypeKeys;
    std::map<tagSearchType, StdString> _boost_temp_m_mapSearchTypeDisplay;
    std::map<tagSearchType, StdString> _boost_temp_m_mapInitSearchType;
    std::list<tagLibDownloadStatus> m_lstLibDownloadStatus;
    std::string m_strInterfaceLanguage;

    // Whether the instance is destroyed at exit; archived.
    static bool bDelete;
};
