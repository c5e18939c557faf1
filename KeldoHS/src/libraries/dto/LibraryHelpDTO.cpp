/*
 * Keeps a lock-guarded in-memory registry of help libraries in two maps, one of the libraries by
 * key and one of those that count as base libraries. Lookups and lists hand out shared pointers,
 * so a library that a caller holds outlives its removal from the maps. Patch and extension lists
 * are stored as keys on a library and resolved through the library map on request. Saving and
 * loading go through temporary archive members, which are filled, written or read, and emptied
 * again under the same lock; loading then links the base map back to the objects of the library
 * map.
 */
#include "libraries/dto/LibraryHelpDTO.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include "libraries/dao/BinArchive.h"
#include "libraries/dto/RegistryInstance.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

#define HELPLOG(level, ...) Log::Write((level), kLibraryHelpDtoSrc, __LINE__, __VA_ARGS__)

namespace {
const char* const kLibraryHelpDtoSrc = "src/libraries/dto/LibraryHelpDTO";

}  // namespace

bool LibraryHelpDTO::bDelete = true;

static RegistryInstance<LibraryHelpDTO> g_releaseHelp;

// The lock is created on first use and never deleted, so code that runs during static destruction
// can still take it.
HLock& LibraryHelpDTO::Lock() {
    static HLock* lock = new HLock();
    return *lock;
}

LibraryHelpDTO* LibraryHelpDTO::GetInstance() {
    return Singleton<LibraryHelpDTO>::GetInstance();
}

// Passes no log text, unlike SyncGetLibraryDtoPtr, so it suits callers for whom a missing key is
// an ordinary result.
LibraryDTOPtr LibraryHelpDTO::FindByKey(const StdString& key) {
    HAutoLock lock(Lock());
    return libmap::Find(m_mapLibrary, key);
}

LibraryDTOPtr LibraryHelpDTO::GetHelpLibrary(const StdString& libId, const StdString& libVersion) {
    return FindByKey(MakeLibKey(libId, libVersion));
}

LibraryDTOPtr LibraryHelpDTO::SyncGetLibraryDtoPtr(const StdString& key) {
    HAutoLock lock(Lock());
    return libmap::FindLogged(m_mapLibrary, key, kLibraryHelpDtoSrc, libmap::kKeyMissing);
}

// Searches by object address rather than by key, so an equal copy of a stored library does not
// match.
LibraryDTOPtr LibraryHelpDTO::SyncGetLibraryDtoPtr(const LibraryDTO* dto) {
    HAutoLock lock(Lock());
    return libmap::FindHolderLogged(
        m_mapLibrary, dto, kLibraryHelpDtoSrc,
        "LibraryHelpDTO::SyncGetLibraryDtoPtr()->do not accept LibraryDTO* with NULL value.",
        "LibraryHelpDTO::SyncGetLibraryDtoPtr()->do not found lib at library map");
}

LibraryDTOPtr LibraryHelpDTO::SyncGetLibraryDtoPtrByIdVersion(const StdString& libId, const StdString& libVersion) {
    return SyncGetLibraryDtoPtr(MakeLibKey(libId, libVersion));
}

// Stores the caller's object itself, not a copy. A key that is already present keeps its old entry
// and the result is false.
bool LibraryHelpDTO::SyncInsertLibrary(const LibraryDTOPtr& dto) {
    if (!dto) return false;
    HAutoLock lock(Lock());
    return m_mapLibrary.emplace(dto->GetLibKey(), dto).second;
}

// Erases by key, so the entry may hold a different object than dto. The base map is not touched: a
// base library stays there, and alive, after this call.
bool LibraryHelpDTO::SyncEraseLibrary(const LibraryDTO& dto) {
    HAutoLock lock(Lock());
    return m_mapLibrary.erase(dto.GetLibKey()) > 0;
}

// Does not check the library map. SyncGetLibList only shows a base that is in the library map as
// the same object.
bool LibraryHelpDTO::SyncInsertBaseLib(const LibraryDTOPtr& dto) {
    if (!dto) {
        HELPLOG(Log::kError, "LibraryDataDTO::SyncInsertBaseLib() do not accept LibraryDTOPtr with NULL value.");
        return false;
    }
    HAutoLock lock(Lock());
    return m_mapBaseLib.emplace(dto->GetLibKey(), dto).second;
}

// The map is copied under the lock, but its pointers still lead to the shared libraries, so a
// change to a library shows through the copy.
LibraryDTOPtrMap LibraryHelpDTO::SyncGetBaseLibMap() {
    HAutoLock lock(Lock());
    return m_mapBaseLib;
}

LibraryDTOPtrMap LibraryHelpDTO::SyncGetLibraryMap() {
    HAutoLock lock(Lock());
    return m_mapLibrary;
}

size_t LibraryHelpDTO::SyncGetLibraryCount() {
    HAutoLock lock(Lock());
    return m_mapLibrary.size();
}

// Lists base libraries first. Each base goes to the front as it is met, so bases come out in
// reverse map order and the rest in map order: A (base), B, C (base) gives C, A, B.
std::vector<LibraryDTOPtr> LibraryHelpDTO::SyncGetLibList() {
    HAutoLock lock(Lock());
    std::deque<LibraryDTOPtr> list;
    for (const auto& entry : m_mapLibrary) {
        bool isBase = false;
        for (const auto& base : m_mapBaseLib) {
            // Compares objects, not keys, which is why readBin makes both maps share one object
            // per key.
            if (base.second == entry.second) {
                isBase = true;
                break;
            }
        }
        if (isBase)
            list.push_front(entry.second);
        else
            list.push_back(entry.second);
    }
    return std::vector<LibraryDTOPtr>(list.begin(), list.end());
}

std::vector<LibraryDTOPtr> LibraryHelpDTO::SyncGetPatchList(const LibraryDTOPtr& dto) {
    if (!dto) return std::vector<LibraryDTOPtr>();
    HAutoLock lock(Lock());
    return libmap::ResolveKeys(m_mapLibrary, dto->GetPatchList(), kLibraryHelpDtoSrc,
                               "LibraryHelpDTO::SyncGetPatchList() do not found lib at library map: key=[%s]");
}

std::vector<LibraryDTOPtr> LibraryHelpDTO::SyncGetExtList(const LibraryDTOPtr& dto) {
    if (!dto) return std::vector<LibraryDTOPtr>();
    HAutoLock lock(Lock());
    return libmap::ResolveKeys(m_mapLibrary, dto->GetExtList(), kLibraryHelpDtoSrc,
                               "LibraryDataDTO::SyncGetPatchList() do not found lib at library map: key=[%s]");
}

bool LibraryHelpDTO::SyncInsertExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt) {
    HAutoLock lock(Lock());
    return libmap::InsertChildKey(m_mapLibrary, parent, dtoExt, false, kLibraryHelpDtoSrc,
                                  "LibraryDataDTO::SyncInsertExtListlib() do not found lib at library map: key=[%s]");
}

void LibraryHelpDTO::SyncSetMaps(const LibraryDTOPtrMap& libraries, const LibraryDTOPtrMap& baseLibraries) {
    HAutoLock lock(Lock());
    if (!libmap::SameEntries(libraries, m_mapLibrary) && !libmap::SameEntries(baseLibraries, m_mapBaseLib)) {
        m_mapLibrary = libraries;
        m_mapBaseLib = baseLibraries;
    }
}

void LibraryHelpDTO::SyncClearAll() {
    HAutoLock lock(Lock());
    m_mapLibrary.clear();
    m_mapBaseLib.clear();
    bDelete = true;
}

// Takes ownership of the raw pointers that the archive read created. Null entries are dropped.
LibraryDTOPtrMap LibraryHelpDTO::AdoptReadBaseLibs(std::map<StdString, LibraryDTO*>& read) {
    // Boost creates one object per pointer it reads (two keys naming one
    // object get the same pointer).
    std::map<LibraryDTO*, LibraryDTOPtr> owners;
    LibraryDTOPtrMap adopted;
    for (const auto& entry : read) {
        if (!entry.second) continue;
        // One owner per raw pointer: two keys naming the same object must share it, as two
        // separate owners would delete it twice.
        LibraryDTOPtr& owner = owners[entry.second];
        if (!owner) owner.reset(entry.second);
        adopted.emplace(entry.first, owner);
    }
    // Emptied so that no pointer is adopted twice; a second call, as in readBin's catch block,
    // then finds nothing.
    read.clear();
    return adopted;
}

// Drops the raw base pointers without deleting them. This fits saveBin, which only borrows them,
// while readBin has to adopt them first.
void LibraryHelpDTO::ClearArchiveMembers() {
    libmap::ClearArchiveTemps(m_mapLibrary);
    _boost_temp_m_mapLibrary.clear();
    _boost_temp_m_mapBaseLib.items.clear();
}

bool LibraryHelpDTO::saveBin(const std::string& path) {
    HAutoLock lock(Lock());
    bool ok = false;
    try {
        // Top-library links of help libraries are not kept.
        _boost_temp_m_mapLibrary = libmap::CopyForArchive(m_mapLibrary, false);
        // Borrowed pointers: m_mapBaseLib keeps the objects alive, and the lock held here keeps
        // that map unchanged during the write.
        for (const auto& entry : m_mapBaseLib) _boost_temp_m_mapBaseLib.items.emplace(entry.first, entry.second.get());
        ok = WriteBinArchive(path, *this);
        if (!ok) HELPLOG(Log::kError, "LibraryHelpDTO::saveBin() can't write [%s]: %s", path.c_str(), strerror(errno));
    } catch (...) {
        HELPLOG(Log::kError, "LibraryHelpDTO::saveBin() encount an execption.");
        ok = false;
    }
    ClearArchiveMembers();
    return ok;
}

bool LibraryHelpDTO::readBin(const std::string& path) {
    HAutoLock lock(Lock());
    bool ok = false;
    LibraryDTOPtrMap readBases;
    try {
        ok = ReadBinArchive(path, *this);
        // Adopted before ok is checked, because a failed read may have created objects too, and
        // these are freed with readBases.
        readBases = AdoptReadBaseLibs(_boost_temp_m_mapBaseLib.items);
        if (ok) {
            libmap::RestoreFromArchive(_boost_temp_m_mapLibrary, m_mapLibrary);
            for (const auto& entry : readBases) {
                // Prefer the restored library of the same key; the separately read base object is
                // then released with readBases. Only a base without a library entry keeps its own
                // object, whose archive members must be cleared here.
                LibraryDTOPtr lib = libmap::Find(m_mapLibrary, entry.first);
                if (!lib) {
                    lib = entry.second;
                    lib->ClearArchiveTemps();
                }
                m_mapBaseLib.emplace(entry.first, lib);
            }
        }
    } catch (...) {
        // What the reading created before it failed.
        readBases = AdoptReadBaseLibs(_boost_temp_m_mapBaseLib.items);
        ok = false;
    }
    if (!ok) HELPLOG(Log::kError, "LibraryHelpDTO::readBin() encount an execption.");
    ClearArchiveMembers();
    return ok;
}
