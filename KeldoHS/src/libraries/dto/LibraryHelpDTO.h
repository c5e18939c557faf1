// The registry of the built-in help libraries (the help packages that
// plug-ins bring), kept beside LibraryDataDTO, which falls back to it.
//
// Every operation holds the help registry's lock, taken after the
// LibraryDataDTO lock and before the library lock; no operation here takes
// the LibraryDataDTO lock. Results are copies or LibraryDTOPtr values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/serialization/access.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/collections_save_imp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryMapOps.h"
#include "libraries/dto/RegistryInstance.h"

// A key -> LibraryDTO* map in the archive layout of a std::map of the same
// types (the class information of a map, count, item version, items).
// Boost's own map reading keeps each item in a temporary, so a library
// whose reading fails half-way (a cut archive) would be lost; this one
// frees it.
struct LibraryPointerMap {
    std::map<StdString, LibraryDTO*> items;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const {
        boost::serialization::stl::save_collection(ar, items);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int) {
        items.clear();
        boost::serialization::collection_size_type count;
        ar >> BOOST_SERIALIZATION_NVP(count);
        boost::serialization::item_version_type itemVersion(0);
        if (boost::serialization::library_version_type(3) < ar.get_library_version())
            ar >> BOOST_SERIALIZATION_NVP(itemVersion);
        const size_t n = static_cast<const boost::serialization::collection_size_type&>(count);
        for (size_t i = 0; i < n; ++i) {
            std::pair<const StdString, LibraryDTO*> item(StdString(), nullptr);
            try {
                ar >> boost::serialization::make_nvp("item", item);
            } catch (...) {
                // Boost sets the pointer to a new object just before it
                // constructs it (LibraryDTO's constructor allocates nothing
                // and cannot fail), or to an object read before, which the
                // map holds already.
                bool held = false;
                for (const auto& entry : items) held = held || entry.second == item.second;
                if (!held) delete item.second;
                throw;
            }
            auto stored = items.emplace(item.first, item.second).first;
            ar.reset_object_address(&stored->second, &item.second);
        }
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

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
    size_t SyncGetLibraryCount();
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
    // The base map travels through Boost's pointer form (each library it
    // names is written once more as an object of its own); on reading, a
    // base whose key the library map holds takes that map's object, so both
    // maps share one object per library.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& _boost_temp_m_mapLibrary& _boost_temp_m_mapBaseLib& bDelete;
    }
    // Owns the objects a reading created for the base map; empties it.
    static LibraryDTOPtrMap AdoptReadBaseLibs(std::map<StdString, LibraryDTO*>& read);

    LibraryDTOPtrMap m_mapLibrary;
    LibraryDTOPtrMap m_mapBaseLib;
    LibraryDTOValueMap _boost_temp_m_mapLibrary;
    // The base map's archive form: borrowed pointers while saving, objects
    // of the reading (owned through AdoptReadBaseLibs) after reading.
    LibraryPointerMap _boost_temp_m_mapBaseLib;

    // Whether the instance is destroyed at exit; archived.
    static bool bDelete;
};
