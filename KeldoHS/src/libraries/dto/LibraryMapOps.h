// Operations on a key -> library map that both library registries share.
// The caller holds its registry's lock.
#pragma once

#include <map>
#include <vector>

#include "libraries/dto/LibraryDTO.h"

// Key -> value copy of a library, the archived form of a library map.
typedef std::map<StdString, LibraryDTO> LibraryDTOValueMap;

namespace libmap {

// The library under the key; empty when missing.
LibraryDTOPtr Find(const LibraryDTOPtrMap& libraries, const StdString& key);

// The missing-key line both registries write.
extern const char* const kKeyMissing;

// Find, with the Error line missingFmt (the key as UTF-8) when missing.
LibraryDTOPtr FindLogged(const LibraryDTOPtrMap& libraries, const StdString& key, const char* src,
                         const char* missingFmt);

// The entry that holds this very object (by address); empty, with the
// Error line nullText for a null dto or the Info line missingText when no
// entry holds it.
LibraryDTOPtr FindHolderLogged(const LibraryDTOPtrMap& libraries, const LibraryDTO* dto, const char* src,
                               const char* nullText, const char* missingText);

// The libraries named by keys, in key-list order. A key without library is
// skipped, and logged (Error, source src, missingFmt with the key as UTF-8)
// unless missingFmt is null.
std::vector<LibraryDTOPtr> ResolveKeys(const LibraryDTOPtrMap& libraries, const std::vector<StdString>& keys,
                                       const char* src, const char* missingFmt);

// Appends child's key to parent's extension or patch list unless it is
// there. False for a null argument, or, with the Error line missingFmt,
// when child is not in libraries.
bool InsertChildKey(const LibraryDTOPtrMap& libraries, const LibraryDTOPtr& parent, const LibraryDTOPtr& child,
                    bool patchList, const char* src, const char* missingFmt);

// True when a and b hold the same keys with the same objects.
bool SameEntries(const LibraryDTOPtrMap& a, const LibraryDTOPtrMap& b);

// Value copies for an archive; withTopKey carries each top library's key.
LibraryDTOValueMap CopyForArchive(const LibraryDTOPtrMap& libraries, bool withTopKey);

// Stores a new copy of every archived library whose key is not taken yet
// (existing entries win); returns the libraries it stored.
std::vector<LibraryDTOPtr> RestoreFromArchive(const LibraryDTOValueMap& archived, LibraryDTOPtrMap& libraries);

void ClearArchiveTemps(const LibraryDTOPtrMap& libraries);

}  // namespace libmap
