/*
 * Holds the process-wide registry of documentation libraries, together with the lists, search
 * types, download states and opened paths that belong to it. The main map owns libraries by key;
 * patch and extension links are stored as keys in each library and are turned into pointers by
 * looking them up in that map. One registry lock guards the shared state; methods call each other
 * while holding it, so it must stay re-entrant, and it is taken before the library lock, not
 * after. Getters return copies of the containers, but the LibraryDTOPtr values inside them still
 * point to the live libraries. saveBin writes the pointer lists as keys through the archive-only
 * members, and readBin resolves those keys again once the main map is filled.
 */
#include "libraries/dto/LibraryDataDTO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libraries/dao/BinArchive.h"
#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dto/LibraryHelpDTO.h"
#include "libraries/dto/RegistryInstance.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

// A macro and not a function, so that __LINE__ gives the line of the logging call.
#define DATALOG(level, ...) Log::Write((level), kLibraryDataDtoSrc, __LINE__, __VA_ARGS__)

namespace {
const char* const kLibraryDataDtoSrc = "src/libraries/dto/LibraryDataDTO";
const char* const kPatchListMissing = "LibraryDataDTO::SyncGetPatchList() do not found lib at library map: key=[%s]";

// Removes dto from list (by object); true when it was there.
bool EraseFromList(std::vector<LibraryDTOPtr>& list, const LibraryDTOPtr& dto) {
    // Pointers are compared, not keys: another LibraryDTO object with the same key does not match.
    auto it = std::find(list.begin(), list.end(), dto);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Appends dto unless the list holds it already; false when it did.
bool AddOnce(std::vector<LibraryDTOPtr>& list, const LibraryDTOPtr& dto) {
    if (std::find(list.begin(), list.end(), dto) != list.end()) return false;
    list.push_back(dto);
    return true;
}

// Keeps the order of the list. Each element is dereferenced, so the list must hold no null; the
// insert methods refuse null for that reason.
std::vector<StdString> KeysOf(const std::vector<LibraryDTOPtr>& list) {
    std::vector<StdString> keys;
    for (const auto& lib : list) keys.push_back(lib->GetLibKey());
    return keys;
}

// A target priority as a number; no number counts as 0.
double PriorityOf(const LibraryDTOPtr& lib) {
    if (!lib) return 0;
    // strtod reads the leading number and ignores the rest: "10" gives 10, "2.5x" gives 2.5, an
    // empty text gives 0. Comparing numbers puts 9 before 10, which a text comparison would not.
    return std::strtod(WideToUtf8(lib->GetTargetPriority()).c_str(), nullptr);
}

// One row of the table below. The pointers refer to string literals, so rows need no ownership.
struct FixedSearchType {
    const char16_t* bigType;
    const char16_t* smallType;
    const char16_t* display;
};

// Chinese display texts for known pairs of big and small type. AddSearchType uses them in place of
// the text it is given, but only while the interface language is zh_cn.
const FixedSearchType kFixedSearchTypes[] = {
    {u"infotype", u"instruction", u"指导"},
    {u"infotype", u"command", u"命令"},
    {u"infotype", u"alarm", u"告警"},
    {u"infotype", u"counter", u"测量指标"},
    {u"infotype", u"parameter", u"参数"},
    {u"infotype", u"reference", u"参考"},
    {u"infotype", u"description", u"描述"},
    {u"operate", u"planning", u"规划"},
    {u"operate", u"installation", u"安装"},
    {u"operate", u"commissioning", u"调测"},
    {u"operate", u"configuration", u"配置"},
    {u"operate", u"integration", u"集成"},
    {u"operate", u"upgrade", u"升级"},
    {u"operate", u"optimization and expansion", u"优化和扩容"},
    {u"operate", u"operation", u"操作"},
    {u"operate", u"administration", u"系统管理"},
    {u"operate", u"monitoring", u"监控"},
    {u"operate", u"routine maintenance", u"例行维护"},
    {u"operate", u"trouble management", u"故障管理"},
    {u"operate", u"performance management", u"性能管理"},
    {u"operate", u"billing management", u"计费管理"},
    {u"operate", u"security management", u"安全管理"},
    {u"operate", u"development", u"开发"},
};
}  // namespace

// Starts as true, and SyncClearLibraries sets it back to true.
bool LibraryDataDTO::bDelete = true;

static RegistryInstance<LibraryDataDTO> g_releaseData;

// The lock is created on first use and never deleted, so code that still runs during static
// destruction at process exit can take it.
HLock& LibraryDataDTO::Lock() {
    static HLock* lock = new HLock();
    return *lock;
}

LibraryDataDTO* LibraryDataDTO::GetInstance() {
    return Singleton<LibraryDataDTO>::GetInstance();
}

LibraryDataDTO::LibraryDataDTO() {
    // Each row becomes a key with language "zh": the row operate/upgrade is stored as (zh,
    // operate, upgrade) with the text 升级. A key in another language therefore finds no fixed text.
    for (const FixedSearchType& row : kFixedSearchTypes) {
        m_mapInitSearchType.emplace(tagSearchType(u"zh", row.bigType, row.smallType), StdString(row.display));
    }
}

// ---- Library map ----

LibraryDTOPtr LibraryDataDTO::GetLibrary(const StdString& libId, const StdString& libVersion) {
    return GetLibraryByKey(MakeLibKey(libId, libVersion));
}

// Asks the main map first and the help registry only when that has no such key. FindByKey runs
// with the registry lock held, so any lock it needs is taken after this one.
LibraryDTOPtr LibraryDataDTO::GetLibraryByKey(const StdString& key) {
    HAutoLock lock(Lock());
    LibraryDTOPtr lib = libmap::Find(m_mapLibrary, key);
    if (lib) return lib;
    return LibraryHelpDTO::GetInstance()->FindByKey(key);
}

// Looks in the main map only; unlike GetLibraryByKey it does not go on to the help registry. Use
// it where a missing key is worth a log entry.
LibraryDTOPtr LibraryDataDTO::SyncGetLibraryDtoPtr(const StdString& key) {
    HAutoLock lock(Lock());
    return libmap::FindLogged(m_mapLibrary, key, kLibraryDataDtoSrc, libmap::kKeyMissing);
}

// Leads from a raw pointer back to the shared pointer held by the map, so that a caller can keep
// the library alive. Null and a library that is not registered have separate log messages.
LibraryDTOPtr LibraryDataDTO::SyncGetLibraryDtoPtr(const LibraryDTO* dto) {
    HAutoLock lock(Lock());
    return libmap::FindHolderLogged(
        m_mapLibrary, dto, kLibraryDataDtoSrc,
        "LibraryDataDTO::SyncGetLibraryDtoPtr() do not accept LibraryDTO* with NULL value.",
        "LibraryDataDTO::SyncGetLibraryDtoPtr(const LibraryDTO* pDto) do not found lib at library map");
}

// Searches by the key of dto, so dto may be a mere copy; the result is the registered object,
// which need not be dto itself.
LibraryDTOPtr LibraryDataDTO::SyncGetLibraryDtoPtr(const LibraryDTO& dto) {
    HAutoLock lock(Lock());
    StdString key = dto.GetLibKey();
    LibraryDTOPtr lib = libmap::Find(m_mapLibrary, key);
    if (!lib) {
        DATALOG(Log::kError,
                "LibraryDataDTO::SyncGetLibraryDtoPtr() do not found lib at library map: key=[%s] path=[%s].",
                WideToUtf8(key).c_str(), dto.GetLibPath().c_str());
    }
    return lib;
}

LibraryDTOPtr LibraryDataDTO::SyncGetLibraryDtoPtrByIdVersion(const StdString& libId, const StdString& libVersion) {
    return SyncGetLibraryDtoPtr(MakeLibKey(libId, libVersion));
}

// Registers a copy of dto, so later changes to dto do not reach the registry; fetch the registered
// library by its key to change it. A key already present gives false and leaves the old entry
// alone.
bool LibraryDataDTO::SyncInsertLibrary(const LibraryDTO& dto) {
    HAutoLock lock(Lock());
    StdString key = dto.GetLibKey();
    // Checked before make_shared, so that no library is copied just to be thrown away.
    if (m_mapLibrary.find(key) != m_mapLibrary.end()) return false;
    m_mapLibrary.emplace(key, std::make_shared<LibraryDTO>(dto));
    return true;
}

// Removes by key, so a copy of the library will do. Only the main map is touched: the base map and
// the waiting lists keep their own pointers, and the object lives on while one of them holds it.
bool LibraryDataDTO::SyncEraseLibrary(const LibraryDTO& dto) {
    HAutoLock lock(Lock());
    return m_mapLibrary.erase(dto.GetLibKey()) > 0;
}

void LibraryDataDTO::SyncClearLibraryMap() {
    HAutoLock lock(Lock());
    m_mapLibrary.clear();
}

// The returned map can be walked without the lock, and later inserts or erases do not show in it.
// Its libraries are the shared ones, so changes to their fields do.
LibraryDTOPtrMap LibraryDataDTO::SyncGetLibraryMap() {
    HAutoLock lock(Lock());
    return m_mapLibrary;
}

size_t LibraryDataDTO::SyncGetLibraryCount() {
    HAutoLock lock(Lock());
    return m_mapLibrary.size();
}

// lib is left unchanged when the key is missing.
bool LibraryDataDTO::SyncFindLibrary(const StdString& key, LibraryDTOPtr& lib) {
    HAutoLock lock(Lock());
    auto it = m_mapLibrary.find(key);
    if (it == m_mapLibrary.end()) return false;
    lib = it->second;
    return true;
}

// Null pointers are skipped, so the result can be shorter than the input and positions need not
// match. Each copy is taken under the library lock on its own; a field may change between two
// copies.
std::vector<LibraryDTO> LibraryDataDTO::SyncCopyLibraries(const std::vector<LibraryDTOPtr>& libraries) {
    HAutoLock lock(Lock());
    std::vector<LibraryDTO> copies;
    for (const auto& lib : libraries) {
        if (lib) copies.push_back(*lib);
    }
    return copies;
}

// The pairs come in key order, as the map is sorted by key.
std::vector<LibIdVersion> LibraryDataDTO::SyncGetLibIdVersionList() {
    HAutoLock lock(Lock());
    std::vector<LibIdVersion> ids;
    for (const auto& entry : m_mapLibrary) {
        ids.emplace_back(entry.second->GetLibId(), entry.second->GetLibVersion());
    }
    return ids;
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetLibsByIdVersion(const std::vector<LibIdVersion>& ids) {
    HAutoLock lock(Lock());
    std::vector<StdString> keys;
    for (const auto& id : ids) keys.push_back(MakeLibKey(id.GetLibId(), id.GetLibVersion()));
    return libmap::ResolveKeys(m_mapLibrary, keys, kLibraryDataDtoSrc, nullptr);
}

// The path must match exactly, including case and separators. The loop does not stop at a hit, so
// if two libraries share a path, the last one in key order ends up in dest. Without a hit dest
// stays as it was.
bool LibraryDataDTO::FindLibraryByPath(const std::string& libPath, LibraryDTO& dest) {
    HAutoLock lock(Lock());
    bool found = false;
    for (const auto& entry : m_mapLibrary) {
        if (entry.second->GetLibPath() == libPath) {
            dest = *entry.second;
            found = true;
        }
    }
    return found;
}

uint64_t LibraryDataDTO::GetTotalLibSize() {
    HAutoLock lock(Lock());
    uint64_t total = 0;
    // Only the main map is summed, so a base library that is also in the base map counts once.
    for (const auto& entry : m_mapLibrary) total += entry.second->GetLibSize();
    return total;
}

// ---- Base libraries ----

bool LibraryDataDTO::SyncInsertBaseLib(const LibraryDTOPtr& dto) {
    if (!dto) {
        DATALOG(Log::kError, "LibraryDataDTO::SyncInsertBaseLib() do not accept LibraryDTOPtr with NULL value.");
        return false;
    }
    HAutoLock lock(Lock());
    // Shares the caller's object instead of copying it as SyncInsertLibrary does. emplace keeps an
    // entry already stored under the key and then yields false.
    return m_mapBaseLib.emplace(dto->GetLibKey(), dto).second;
}

// Erases by key, so the entry goes even when it holds a different object than dto.
bool LibraryDataDTO::SyncEraseBaseLib(const LibraryDTOPtr& dto) {
    if (!dto) return false;
    HAutoLock lock(Lock());
    return m_mapBaseLib.erase(dto->GetLibKey()) > 0;
}

void LibraryDataDTO::SyncClearBaseLibMap() {
    HAutoLock lock(Lock());
    m_mapBaseLib.clear();
}

LibraryDTOPtrMap LibraryDataDTO::SyncGetBaseLibMap() {
    HAutoLock lock(Lock());
    return m_mapBaseLib;
}

// Searches the main map, not the base map. With several base versions of one id the first in
// ordinal key order wins: "X 10" sorts before "X 9", so version 10 is found first here.
LibraryDTOPtr LibraryDataDTO::GetBaseLibById(const StdString& libId) {
    HAutoLock lock(Lock());
    for (const auto& entry : m_mapLibrary) {
        if (entry.second->GetLibId() == libId && entry.second->GetLibType() == u"0") {
            // Resolved again through the library's own key, which takes the registry lock a second
            // time.
            return SyncGetLibraryDtoPtr(*entry.second);
        }
    }
    return LibraryDTOPtr();
}

// The first library with this id in key order decides alone; later ones are not looked at. A base
// or an extension answers with its own top library, a patch with that of its base, and any other
// type gives null.
LibraryDTOPtr LibraryDataDTO::GetTopLibById(const StdString& libId) {
    HAutoLock lock(Lock());
    for (const auto& entry : m_mapLibrary) {
        const LibraryDTOPtr& lib = entry.second;
        if (lib->GetLibId() != libId) continue;
        StdString type = lib->GetLibType();
        if (type == u"0" || type == u"2") return lib->GetTopLib();
        if (type == u"1") {
            // A patch shares its id with its base and differs in version: a patch "X 2" with base
            // version 1 looks up "X 1" and returns that library's top library, or null when the
            // base is not found.
            LibraryDTOPtr base = GetLibrary(libId, lib->GetBaseLibVersion());
            return base ? base->GetTopLib() : LibraryDTOPtr();
        }
        return LibraryDTOPtr();
    }
    return LibraryDTOPtr();
}

// ---- Patch and extension links ----

bool LibraryDataDTO::SyncInsertPatchListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoPatch) {
    HAutoLock lock(Lock());
    // The argument true selects the patch list; SyncInsertExtListlib passes false for the
    // extension list.
    return libmap::InsertChildKey(m_mapLibrary, parent, dtoPatch, true, kLibraryDataDtoSrc,
                                  "LibraryDataDTO::SyncInsertPatchListlib() do not found lib at library map: key=[%s]");
}

// Common part of SyncErasePatchListlib and SyncEraseExtListlib. A null argument gives false
// without a log entry; a child that is not in the list gives false with a warning.
bool LibraryDataDTO::EraseChildKey(const LibraryDTOPtr& parent, const LibraryDTOPtr& child, bool patchList) {
    if (!parent || !child) return false;
    HAutoLock lock(Lock());
    // Held from reading the list to writing it back. GetPatchList returns a copy, so a change made
    // by another thread in between would otherwise be overwritten. The order is registry lock
    // first, then library lock.
    HAutoLock libLock(LibraryDTO::GetLock());
    std::vector<StdString> list = patchList ? parent->GetPatchList() : parent->GetExtList();
    auto it = std::find(list.begin(), list.end(), child->GetLibKey());
    if (it == list.end()) {
        if (patchList) {
            DATALOG(
                Log::kWarning,
                "LibraryDataDTO::SyncErasePatchListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoPatch). "
                "dtoPatch do not exist in parent's m_vtPatchList");
        } else {
            DATALOG(Log::kWarning,
                    "LibraryDataDTO::SyncEraseExtListlib(const LibraryDTOPtr& parent,const LibraryDTOPtr& dtoExt). "
                    "dtoExt do not exist in parent's m_vtExtList");
        }
        return false;
    }
    // Removes the first match only. The child library itself stays registered.
    list.erase(it);
    if (patchList)
        parent->SetPatchList(list);
    else
        parent->SetExtList(list);
    return true;
}

bool LibraryDataDTO::SyncErasePatchListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoPatch) {
    return EraseChildKey(parent, dtoPatch, true);
}

void LibraryDataDTO::SyncClearPatchListlib(const LibraryDTOPtr& parent) {
    if (!parent) {
        DATALOG(Log::kInfo,
                "LibraryDataDTO::SyncClearPatchListlib(const LibraryDTOPtr& parent). dtoPatch do not exist in parent's "
                "m_vtPatchList");
        return;
    }
    HAutoLock lock(Lock());
    // Only the links are dropped; the patches remain in the main map.
    parent->SetPatchList(std::vector<StdString>());
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetPatchList(const LibraryDTOPtr& dto) {
    if (!dto) return std::vector<LibraryDTOPtr>();
    HAutoLock lock(Lock());
    // The library stores keys, not pointers, so each patch is looked up in the main map at the
    // time of the call, and a key without a library is reported with its value.
    return libmap::ResolveKeys(m_mapLibrary, dto->GetPatchList(), kLibraryDataDtoSrc, kPatchListMissing);
}

// Finds which of a base and its patches is marked as the one in use. The base is asked first, then
// the patches in list order, and the first marked one wins. When none is marked, the result is
// false and both outputs stay unchanged.
bool LibraryDataDTO::GetUsedLibIdVersion(const LibraryDTOPtr& base, StdString& libId, StdString& libVersion) {
    // No registry lock here: the marks live in a file, and the calls made
    // take the locks they need.
    if (!base) return false;
    LibTreeProperty* marks = LibTreeProperty::GetInstance();
    LibraryDTOPtr used = marks->IsCurrentUsedPatchLib(base) ? base : nullptr;
    if (!used) {
        // The loop runs over a copy of the list whose shared pointers keep the patches alive, so
        // it needs no lock even if the registry changes meanwhile.
        for (const LibraryDTOPtr& patch : SyncGetPatchList(base)) {
            if (marks->IsCurrentUsedPatchLib(patch)) {
                used = patch;
                break;
            }
        }
    }
    if (!used) return false;
    libId = used->GetLibId();
    libVersion = used->GetLibVersion();
    return true;
}

bool LibraryDataDTO::SyncInsertExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt) {
    HAutoLock lock(Lock());
    return libmap::InsertChildKey(m_mapLibrary, parent, dtoExt, false, kLibraryDataDtoSrc,
                                  "LibraryDataDTO::SyncInsertExtListlib() do not found lib at library map: key=[%s]");
}

bool LibraryDataDTO::SyncEraseExtListlib(const LibraryDTOPtr& parent, const LibraryDTOPtr& dtoExt) {
    return EraseChildKey(parent, dtoExt, false);
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetExtList(const LibraryDTOPtr& dto) {
    if (!dto) return std::vector<LibraryDTOPtr>();
    HAutoLock lock(Lock());
    return libmap::ResolveKeys(m_mapLibrary, dto->GetExtList(), kLibraryDataDtoSrc, kPatchListMissing);
}

// Sorts the extensions of dto, and those below them at every depth, by ascending target priority.
// The set of visited libraries starts empty for each call.
void LibraryDataDTO::SortExtListByPriority(const LibraryDTOPtr& dto) {
    std::set<const LibraryDTO*> visited;
    SortExtListByPriority(dto, visited);
}

void LibraryDataDTO::SortExtListByPriority(const LibraryDTOPtr& dto, std::set<const LibraryDTO*>& visited) {
    // Extension lists that lead back to a library already sorted would
    // recurse without end.
    if (!dto || !visited.insert(dto.get()).second) return;
    HAutoLock lock(Lock());
    std::vector<StdString> keys = dto->GetExtList();
    if (keys.empty()) return;
    std::vector<std::pair<double, StdString>> ranked;
    // Each priority is read once before sorting, so the comparison cannot shift while another
    // thread sets a priority. A key without a library ranks as 0 but stays in the list.
    for (const StdString& key : keys) ranked.emplace_back(PriorityOf(libmap::Find(m_mapLibrary, key)), key);
    // Stable, so extensions of equal priority keep their order. Priorities A=10, B=2 and C empty
    // give C, B, A, as the empty one counts as 0.
    std::stable_sort(
        ranked.begin(), ranked.end(),
        [](const std::pair<double, StdString>& a, const std::pair<double, StdString>& b) { return a.first < b.first; });
    keys.clear();
    for (const auto& r : ranked) keys.push_back(r.second);
    // A key without a library yields null here, which the check at the top of the method turns
    // away.
    for (const StdString& key : keys) SortExtListByPriority(libmap::Find(m_mapLibrary, key), visited);
    dto->SetExtList(keys);
}

// ---- Waiting extensions ----

void LibraryDataDTO::SyncInsertDissociateExtlib(const LibraryDTOPtr& dto) {
    if (!dto) {
        DATALOG(Log::kError,
                "LibraryDataDTO::SyncInsertDissociateExtlib() do not accept LibraryDTOPtr with NULL value.");
        return;
    }
    HAutoLock lock(Lock());
    // A repeated insert is logged and changes nothing. Sameness is by object, so two objects with
    // one key would both be kept.
    if (!AddOnce(m_vtDissociateExtlib, dto)) {
        DATALOG(Log::kError,
                "LibraryDataDTO::SyncInsertDissociateExtlib(const LibraryDTOPtr& dto) failed, since dto exiting in "
                "m_vtDissociateExtlib: key=[%s] path=[%s].",
                WideToUtf8(dto->GetLibKey()).c_str(), dto->GetLibPath().c_str());
    }
}

// Null needs no check: the insert refuses it, so it is not found and the result is false.
bool LibraryDataDTO::SyncEraseDissociateExtlib(const LibraryDTOPtr& dto) {
    HAutoLock lock(Lock());
    return EraseFromList(m_vtDissociateExtlib, dto);
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetDissociateExtlib() {
    HAutoLock lock(Lock());
    return m_vtDissociateExtlib;
}

void LibraryDataDTO::SyncClearDissociateExtlib() {
    HAutoLock lock(Lock());
    m_vtDissociateExtlib.clear();
}

void LibraryDataDTO::SyncInsertNoVersionExtlib(const LibraryDTOPtr& dto) {
    if (!dto) {
        DATALOG(Log::kError,
                "LibraryDataDTO::SyncInsertNoVersionExtlib() do not accept LibraryDTOPtr with NULL value.");
        return;
    }
    HAutoLock lock(Lock());
    if (!AddOnce(m_vtNoVersionExtlib, dto))
        DATALOG(Log::kError,
                "LibraryDataDTO::SyncInsertNoVersionExtlib() fail, since dto exist in m_vtNoVersionExtlib");
}

bool LibraryDataDTO::SyncEraseNoVersionExtlib(const LibraryDTOPtr& dto) {
    HAutoLock lock(Lock());
    return EraseFromList(m_vtNoVersionExtlib, dto);
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetNoVersionExtlib() {
    HAutoLock lock(Lock());
    return m_vtNoVersionExtlib;
}

void LibraryDataDTO::SyncClearNoVersionExtlib() {
    HAutoLock lock(Lock());
    m_vtNoVersionExtlib.clear();
}

void LibraryDataDTO::SyncInsertNaviNeedUpdate(const LibraryDTOPtr& dto) {
    if (!dto) return;
    HAutoLock lock(Lock());
    // A set, so unlike the two waiting lists a repeated insert passes silently.
    m_setNaviNeedUpdate.insert(dto);
}

bool LibraryDataDTO::SyncEraseNaviNeedUpdate(const LibraryDTOPtr& dto) {
    HAutoLock lock(Lock());
    return m_setNaviNeedUpdate.erase(dto) > 0;
}

std::vector<LibraryDTOPtr> LibraryDataDTO::SyncGetNaviNeedUpdate() {
    HAutoLock lock(Lock());
    // The order is that of the set, not the order in which the libraries were added.
    return std::vector<LibraryDTOPtr>(m_setNaviNeedUpdate.begin(), m_setNaviNeedUpdate.end());
}

// ---- Per-library queries ----

void LibraryDataDTO::UpdateLastVisitTime(const StdString& libId, const StdString& libVersion) {
    HAutoLock lock(Lock());
    LibraryDTOPtr lib = GetLibrary(libId, libVersion);
    if (!lib) return;
    // 0 stands for the current time.
    lib->SetLastVisitTime(0);
    // A visit to a patch also counts as a visit to its base: opening patch "X 2" with base version
    // 1 stamps both "X 2" and "X 1". A missing base is passed over.
    if (lib->GetLibType() == u"1") {
        LibraryDTOPtr base = SyncGetLibraryDtoPtr(MakeLibKey(libId, lib->GetBaseLibVersion()));
        if (base) base->SetLastVisitTime(0);
    }
}

// Reads the stored flag, whereas GetLibCommandAlarmFlags looks at the lists themselves. False can
// also mean that the library is not registered.
bool LibraryDataDTO::IsLibCommandAndAlarmExist(const StdString& libId, const StdString& libVersion) {
    HAutoLock lock(Lock());
    LibraryDTOPtr lib = libmap::Find(m_mapLibrary, MakeLibKey(libId, libVersion));
    return lib && lib->IsCommandAndAlarmExist();
}

bool LibraryDataDTO::GetLibCommandAlarmFlags(const StdString& libId, const StdString& libVersion, bool& hasCommands,
                                       bool& hasAlarms) {
    // Set before the lookup, so that both outputs are defined even when the library is missing and
    // the result is false.
    hasCommands = false;
    hasAlarms = false;
    HAutoLock lock(Lock());
    LibraryDTOPtr lib = libmap::Find(m_mapLibrary, MakeLibKey(libId, libVersion));
    if (!lib) return false;
    hasCommands = !lib->GetCommandList().empty();
    hasAlarms = !lib->GetAlarmList().empty();
    return true;
}

// When the library is missing, both vectors keep what the caller had in them.
bool LibraryDataDTO::GetCommandAndAlarmLists(const StdString& libId, const StdString& libVersion,
                                             std::vector<tagCommandDTO>& commands, std::vector<tagAlarmDTO>& alarms) {
    HAutoLock lock(Lock());
    LibraryDTOPtr lib = libmap::Find(m_mapLibrary, MakeLibKey(libId, libVersion));
    if (!lib) return false;
    commands = lib->GetCommandList();
    alarms = lib->GetAlarmList();
    return true;
}

// ---- Download states ----

void LibraryDataDTO::AppendLibDownloadStatus(int64_t stamp, const StdString& libId, const StdString& libVersion) {
    HAutoLock lock(Lock());
    // Only the stamp, id and version are filled in here; the status follows through
    // SetLibDownloadStatus. Entries are not checked for repeats.
    tagLibDownloadStatus status;
    status.nStamp = stamp;
    status.strLibId = libId;
    status.strLibVersion = libVersion;
    m_lstLibDownloadStatus.push_back(status);
}

// Sets the status of every entry with this id and version, as the list may hold several. Without a
// match nothing happens.
void LibraryDataDTO::SetLibDownloadStatus(const StdString& libId, const StdString& libVersion, int32_t status) {
    HAutoLock lock(Lock());
    for (auto& s : m_lstLibDownloadStatus) {
        if (s.strLibId == libId && s.strLibVersion == libVersion) s.nStatus = status;
    }
}

// Status 0 is what counts as finished; entries with any other value stay.
void LibraryDataDTO::RemoveFinishedDownloadStatus() {
    HAutoLock lock(Lock());
    m_lstLibDownloadStatus.remove_if([](const tagLibDownloadStatus& s) { return s.nStatus == 0; });
}

std::list<tagLibDownloadStatus> LibraryDataDTO::GetLibDownloadStatusList() {
    HAutoLock lock(Lock());
    return m_lstLibDownloadStatus;
}

// ---- Directly opened packages ----

std::set<std::string> LibraryDataDTO::GetDbclickPathSet() {
    HAutoLock lock(Lock());
    return m_setDbclickPath;
}

void LibraryDataDTO::InsertDbclickPath(const std::string& path) {
    HAutoLock lock(Lock());
    m_setDbclickPath.insert(path);
}

void LibraryDataDTO::ClearDbclickPathSet() {
    HAutoLock lock(Lock());
    m_setDbclickPath.clear();
}

// ---- Search classification ----

void LibraryDataDTO::SetInterfaceLanguage(const std::string& language) {
    HAutoLock lock(Lock());
    // Compared with "zh_cn" when a search type is added, so set it before packages are read. Texts
    // already stored do not change with it.
    m_strInterfaceLanguage = language;
}

// Enters one big search type for both languages, with an empty small type. The texts arrive in GBK
// and are converted. Call it once per field: the keys are appended to the list even if the display
// map already held them.
void LibraryDataDTO::AddConfiguredSearchType(const std::string& field, const std::string& zh, const std::string& en) {
    HAutoLock lock(Lock());
    StdString wideField(GbkToWString(field));
    const std::pair<const char16_t*, const std::string*> languages[] = {{u"en", &en}, {u"zh", &zh}};
    for (const auto& lang : languages) {
        // emplace does not replace a text already stored; either way first is the entry whose key
        // goes into the list.
        auto it = m_mapSearchTypeDisplay
                      .emplace(tagSearchType(lang.first, wideField, StdString()), StdString(GbkToWString(*lang.second)))
                      .first;
        m_vtSearchBigTypeKeys.push_back(it->first);
    }
}

// Registers a type and returns the key as stored, which the caller can keep as its own copy. The
// first text stored for a key stays; a later call with another text does not replace it.
tagSearchType LibraryDataDTO::AddSearchType(const tagSearchType& key, const StdString& display) {
    HAutoLock lock(Lock());
    StdString text = display;
    // In the zh_cn interface the fixed text wins over the package's own: (zh, operate, upgrade) is
    // shown as 升级 whatever display says. In another interface language, or for a key outside the
    // table, display is used.
    if (m_strInterfaceLanguage == "zh_cn") {
        auto fixed = m_mapInitSearchType.find(key);
        if (fixed != m_mapInitSearchType.end()) text = fixed->second;
    }
    auto inserted = m_mapSearchTypeDisplay.emplace(key, text);
    // An empty small type marks a big type. Testing inserted.second as well keeps a type that
    // several packages declare from being listed twice.
    if (inserted.second && key.smallType.IsEmpty()) m_vtSearchBigTypeKeys.push_back(inserted.first->first);
    return inserted.first->first;
}

StdString LibraryDataDTO::GetSearchTypeDisplay(const tagSearchType& key) {
    HAutoLock lock(Lock());
    auto it = m_mapSearchTypeDisplay.find(key);
    // An unknown key gives an empty text and does not create an entry, as operator[] would.
    return it == m_mapSearchTypeDisplay.end() ? StdString() : it->second;
}

std::map<tagSearchType, StdString> LibraryDataDTO::GetSearchTypeDisplayMap() {
    HAutoLock lock(Lock());
    return m_mapSearchTypeDisplay;
}

std::map<tagSearchType, StdString> LibraryDataDTO::SyncGetInitSearchTypeMap() {
    HAutoLock lock(Lock());
    return m_mapInitSearchType;
}

std::vector<tagSearchType> LibraryDataDTO::GetSearchTypes() {
    HAutoLock lock(Lock());
    return m_vtSearchBigTypeKeys;
}

// ---- Lifecycle and archives ----

void LibraryDataDTO::SyncClearAll() {
    HAutoLock lock(Lock());
    // Takes the registry lock again inside this one. Beyond what that call empties, this method
    // also drops the search types and the fixed texts; the download states and the interface
    // language stay.
    SyncClearLibraries();
    m_vtSearchBigTypeKeys.clear();
    m_mapSearchTypeDisplay.clear();
    m_mapInitSearchType.clear();
}

// Empties the library containers but leaves the search types in place. Libraries still held by a
// LibraryDTOPtr elsewhere live on outside the registry.
void LibraryDataDTO::SyncClearLibraries() {
    HAutoLock lock(Lock());
    m_mapLibrary.clear();
    m_mapBaseLib.clear();
    m_vtDissociateExtlib.clear();
    m_vtNoVersionExtlib.clear();
    m_setNaviNeedUpdate.clear();
    m_vtOpenLib.clear();
    m_mapBigType.clear();
    m_mapSmallType.clear();
    m_setDbclickPath.clear();
    bDelete = true;
}

// Takes no lock itself, so the caller must hold it. saveBin appends to the base key list, so keys
// left from an earlier run would be written again if this were skipped.
void LibraryDataDTO::ClearArchiveMembers() {
    libmap::ClearArchiveTemps(m_mapLibrary);
    _boost_temp_m_mapLibrary.clear();
    _boost_temp_m_mapBaseLib.clear();
    _boost_temp_m_vtDissociateExtlib.clear();
    _boost_temp_m_vtNoVersionExtlib.clear();
    _boost_temp_m_setNaviNeedUpdate.clear();
    _boost_temp_m_vtSearchBigTypeKeys.clear();
    _boost_temp_m_mapSearchTypeDisplay.clear();
    _boost_temp_m_mapInitSearchType.clear();
}

// The lock is held throughout, so no other registry call can alter the maps between collecting the
// keys and writing the file. Every exception ends as false.
bool LibraryDataDTO::saveBin(const std::string& path) {
    HAutoLock lock(Lock());
    bool ok = false;
    try {
        _boost_temp_m_mapLibrary = libmap::CopyForArchive(m_mapLibrary, true);
        // Only the key is written, since the library itself travels with the main map. A base
        // library missing there could not be resolved when reading.
        for (const auto& entry : m_mapBaseLib) _boost_temp_m_mapBaseLib.push_back(entry.first);
        _boost_temp_m_vtDissociateExtlib = KeysOf(m_vtDissociateExtlib);
        _boost_temp_m_vtNoVersionExtlib = KeysOf(m_vtNoVersionExtlib);
        _boost_temp_m_setNaviNeedUpdate = KeysOf(SyncGetNaviNeedUpdate());
        ok = WriteBinArchive(path, *this);
        if (!ok) DATALOG(Log::kError, "LibraryDataDTO::saveBin() can't write [%s]: %s", path.c_str(), strerror(errno));
    } catch (...) {
        DATALOG(Log::kError, "LibraryDataDTO::saveBin() encount an execption.");
        ok = false;
    }
    // Reached after success, a failed write and an exception alike, because the handler above
    // catches everything.
    ClearArchiveMembers();
    return ok;
}

// Runs under the lock taken by readBin and adds to whatever is already registered. emplace,
// AddOnce and the set keep entries that exist from being doubled.
bool LibraryDataDTO::RestoreFromArchive() {
    // Must come first: all the key lists below are resolved against the main map.
    std::vector<LibraryDTOPtr> restored = libmap::RestoreFromArchive(_boost_temp_m_mapLibrary, m_mapLibrary);
    for (const auto& lib : libmap::ResolveKeys(m_mapLibrary, _boost_temp_m_mapBaseLib, kLibraryDataDtoSrc, nullptr)) {
        m_mapBaseLib.emplace(lib->GetLibKey(), lib);
    }
    for (const auto& lib :
         libmap::ResolveKeys(m_mapLibrary, _boost_temp_m_vtDissociateExtlib, kLibraryDataDtoSrc, nullptr))
        AddOnce(m_vtDissociateExtlib, lib);
    for (const auto& lib :
         libmap::ResolveKeys(m_mapLibrary, _boost_temp_m_vtNoVersionExtlib, kLibraryDataDtoSrc, nullptr))
        AddOnce(m_vtNoVersionExtlib, lib);
    for (const auto& lib :
         libmap::ResolveKeys(m_mapLibrary, _boost_temp_m_setNaviNeedUpdate, kLibraryDataDtoSrc, nullptr)) {
        m_setNaviNeedUpdate.insert(lib);
    }
    // Only the libraries read now carry a top-library key; those already
    // registered keep their links.
    for (const auto& lib : restored) {
        // Done after all libraries are in the map, because the top library may be any of them. The
        // first failure ends the method with false, and what was added up to then stays
        // registered.
        if (!lib->ResolveTopLib(m_mapLibrary)) {
            DATALOG(Log::kError, "LibraryDataDTO::readBin() can't find the top library of: key=[%s]",
                    WideToUtf8(lib->GetLibKey()).c_str());
            return false;
        }
    }
    return true;
}

// Merges the archive into the present registry instead of replacing it; clear the libraries first
// if only the archived ones should remain.
bool LibraryDataDTO::readBin(const std::string& path) {
    HAutoLock lock(Lock());
    bool ok = false;
    try {
        if (ReadBinArchive(path, *this))
            ok = RestoreFromArchive();
        else
            DATALOG(Log::kError, "LibraryDataDTO::readBin() encount an execption.");
    } catch (...) {
        DATALOG(Log::kError, "LibraryDataDTO::readBin() encount an execption.");
        ok = false;
    }
    ClearArchiveMembers();
    return ok;
}
