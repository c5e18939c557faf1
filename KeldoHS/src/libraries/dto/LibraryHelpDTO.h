// The registry of the built-in help libraries (the help packages that
// plug-ins bring), kept beside LibraryDataDTO, which falls back to it.
//
// Every operation holds the help registry's lock, taken after the
// LibraryDataDTO lock and before the library lock; no operation here takes
// the LibraryDataDTO lock. Results are copies or LibraryDTOPtr values.
#pragma once

#include <string>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryMapOps.h"
#include "libraries/dto/RegistryInstance.h"

class LibraryHelpDTO {
public:
    // Created on the first call (thread-safe).
    static LibraryHelpDTO* GetInstance();

    LibraryDTOPtr FindByKey(const StdString& key);
    LibraryDTOPtr GetHelpLibrary(const StdString& libId, const StdString& libVersion);
    LibraryDTOPtr SyncGetLibraryDtoPtr(const StdString& key);
    // The entry that holds this very object.
    LibraryDTOPtr SyncGetLibraryDtoPtr(const LibraryDTO* dto);
    LibraryDTOPtr SyncGetLibraryDtoPtrByIdVersion(const StdString& libId, const StdString& libVersion);
    // Stores the caller's object itself (shared, not copied) when its key is
    // free.
    bool SyncInsertLibrary(const LibraryDTOPtr& dto);
    bool SyncEraseLibrary(const LibraryDTO& dto);
    bool SyncInsertBaseLib(const LibraryDTOPtr& dto);
    LibraryDTOPtrMap SyncGetBaseLibMap();
    LibraryDTOPtrMap SyncGetLibraryMap();
    // The base libraries first (in reverse key order), then the others in
    // key order.
    std::vector<LibraryDTOPtr> SyncGetLibList();
    std::vector<LibraryDTOPtr> SyncGetPatchList(const LibraryDTOPtr& dto);
    std::vector<LibraryDTOPtr> SyncGetExtList(const LibraryDTOPtr& dto);
    bool SyncInsertExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt);
    // Replaces both maps, but only when both differ from the current ones.
    void SyncSetMaps(const LibraryDTOPtrMap& libraries, const LibraryDTOPtrMap& baseLibraries);
    void SyncClearAll();

    bool saveBin(const std::string& path);
    bool readBin(const std::string& path);

private:
    LibraryHelpDTO() = default;
    ~LibraryHelpDTO() = default;
    LibraryHelpDTO(const LibraryHelpDTO&) = delete;
    LibraryHelpDTO& operator=(const LibraryHelpDTO&) = delete;
    friend class Singleton<LibraryHelpDTO>;
    friend class RegistryInstance<LibraryHelpDTO>;

    static HLock& Lock();
    void ClearArchiveMembers();

    friend class boost::serialization::access;
    // The base libraries travel as their keys and are resolved against the
    // library map on reading, so both maps share the same objects.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& _boost_temp_m_mapLibrary& _boost_temp_m_mapBaseLib& bDelete;
    }

    LibraryDTOPtrMap m_mapLibrary;
    LibraryDTOPtrMap m_mapBaseLib;
    LibraryDTOValueMap _boost_temp_m_mapLibrary;
    std::vector<StdString> _boost_temp_m_mapBaseLib;

    // Whether the instance is destroyed at exit; archived.
    static bool bDelete;
};
