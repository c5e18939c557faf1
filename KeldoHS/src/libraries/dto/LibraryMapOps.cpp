/*
 * Looks up, links, compares and copies libraries in key maps that the callers pass in, keeping no
 * state of its own. The lookups build on one another: Find serves FindLogged, which ResolveKeys
 * calls for each key. For an archive, CopyForArchive turns the shared objects into plain values,
 * and RestoreFromArchive makes new shared objects from such values. Only InsertChildKey holds the
 * library lock across several calls.
 */
#include "libraries/dto/LibraryMapOps.h"

#include <algorithm>
#include <memory>

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace libmap {

LibraryDTOPtr Find(const LibraryDTOPtrMap& libraries, const StdString& key) {
    auto it = libraries.find(key);
    return it == libraries.end() ? LibraryDTOPtr() : it->second;
}

const char* const kKeyMissing =
    "LibraryDataDTO::SyncGetLibraryDtoPtr(const StdString& strDTOKey) do not found lib at library map: key=[%s]";

LibraryDTOPtr FindLogged(const LibraryDTOPtrMap& libraries, const StdString& key, const char* src,
                         const char* missingFmt) {
    LibraryDTOPtr lib = Find(libraries, key);
    if (!lib && missingFmt) Log::Write(Log::kError, src, __LINE__, missingFmt, WideToUtf8(key).c_str());
    return lib;
}

LibraryDTOPtr FindHolderLogged(const LibraryDTOPtrMap& libraries, const LibraryDTO* dto, const char* src,
                               const char* nullText, const char* missingText) {
    if (!dto) {
        Log::Write(Log::kError, src, __LINE__, "%s", nullText);
        return LibraryDTOPtr();
    }
    // The map is ordered by key, so a search by address has to walk the values; a copy with the
    // same key does not match.
    for (const auto& entry : libraries) {
        if (entry.second.get() == dto) return entry.second;
    }
    Log::Write(Log::kInfo, src, __LINE__, "%s", missingText);
    return LibraryDTOPtr();
}

std::vector<LibraryDTOPtr> ResolveKeys(const LibraryDTOPtrMap& libraries, const std::vector<StdString>& keys,
                                       const char* src, const char* missingFmt) {
    std::vector<LibraryDTOPtr> result;
    for (const StdString& key : keys) {
        LibraryDTOPtr lib = FindLogged(libraries, key, src, missingFmt);
        if (lib) result.push_back(lib);
    }
    return result;
}

bool InsertChildKey(const LibraryDTOPtrMap& libraries, const LibraryDTOPtr& parent, const LibraryDTOPtr& child,
                    bool patchList, const char* src, const char* missingFmt) {
    if (!parent || !child) return false;
    StdString key = child->GetLibKey();
    if (libraries.find(key) == libraries.end()) {
        Log::Write(Log::kError, src, __LINE__, missingFmt, WideToUtf8(key).c_str());
        return false;
    }
    // One lock span, so that two writers cannot both append the same key.
    HAutoLock lock(LibraryDTO::GetLock());
    // The list is a local copy, so an added key reaches parent only through the setter below. A
    // key that is already there changes nothing and still counts as success.
    std::vector<StdString> list = patchList ? parent->GetPatchList() : parent->GetExtList();
    if (std::find(list.begin(), list.end(), key) == list.end()) {
        list.push_back(key);
        if (patchList)
            parent->SetPatchList(list);
        else
            parent->SetExtList(list);
    }
    return true;
}

bool SameEntries(const LibraryDTOPtrMap& a, const LibraryDTOPtrMap& b) {
    // Equal sizes let the loop test only ia against its end, since ib runs out at the same step.
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second != ib->second) return false;
    }
    return true;
}

LibraryDTOValueMap CopyForArchive(const LibraryDTOPtrMap& libraries, bool withTopKey) {
    LibraryDTOValueMap copies;
    for (const auto& entry : libraries) {
        // Refers to the copy inside the new map, so the calls below are made on it and not on the
        // registry's object. Each value in libraries must be non-null.
        LibraryDTO& copy = copies.emplace(entry.first, *entry.second).first->second;
        copy.ClearArchiveTemps();
        if (withTopKey) copy.PrepareTopLibKey();
    }
    return copies;
}

std::vector<LibraryDTOPtr> RestoreFromArchive(const LibraryDTOValueMap& archived, LibraryDTOPtrMap& libraries) {
    std::vector<LibraryDTOPtr> restored;
    for (const auto& entry : archived) {
        if (libraries.find(entry.first) != libraries.end()) continue;
        LibraryDTOPtr lib = std::make_shared<LibraryDTO>(entry.second);
        libraries.emplace(entry.first, lib);
        // The list and the map share the new object. With A held and A and B archived, only B is
        // copied and returned.
        restored.push_back(lib);
    }
    return restored;
}

void ClearArchiveTemps(const LibraryDTOPtrMap& libraries) {
    for (const auto& entry : libraries) entry.second->ClearArchiveTemps();
}

}  // namespace libmap
