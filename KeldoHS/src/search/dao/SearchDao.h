// The searches over index folders and the checks that keep half-written or
// broken folders out of them. Every use of CLucene objects here holds the
// SearchDao lock (re-entrant for its thread); the callers hold the library
// model's search-index lock around it, so the order is: search-index lock,
// SearchDao lock, analyzer factory lock. No check throws: CLucene errors are
// logged and give the negative answer.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/HLock.h"
#include "virtualfolder/service/VtlFldrService.h"

class SearchDao {
public:
    static HLock& GetLock();

    // Whether the search core finds the index in the folder sound.
    static bool IsIndexRight(const std::string& path);
    // Whether the newest segments file of the folder ("segments_" and a
    // generation in base 36) names the generation segments.gen records.
    // False without a segments file, without segments.gen or when they
    // differ: the index may be half written.
    static bool CheckSegmentGeneration(const std::string& path);
    // True when no index reader opens on the folder (note the inverted
    // sense); false when one opened and was closed again.
    static bool IsIndexExist(const std::string& path);
    // Erases every entry whose folder is missing or whose index is neither
    // complete by its generations nor opens.
    static void CheckSearchPaths(SearchPathMap& paths);
};

// The text as a base-36 number (digits 0-9 and lower-case a-z), in
// unsigned 32-bit arithmetic that wraps; reading stops at the first other
// character.
uint32_t ParseBase36(const std::string& text);
