// The searches over index folders and the checks that keep half-written or
// broken folders out of them. Every use of CLucene objects here holds the
// SearchDao lock; the callers hold the library model's search-index lock
// around it, so the order is: search-index lock, SearchDao lock, analyzer
// factory lock. The SearchDao lock is a reader-writer lock: searches and
// checks open searchers of their own and take it shared, so searches on
// several threads run side by side on the searchers the process keeps per
// folder (SearcherPool); code that replaces or deletes an index folder
// takes it alone. Nothing here throws: CLucene errors are logged and
// give the negative answer or a result code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libraries/dto/LibraryRecords.h"
#include "search/dto/SearchResultDTO.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/HSharedLock.h"
#include "virtualfolder/service/VtlFldrService.h"

class HttpServletRequest;

namespace searchcore {
class StoredTexts;
}

class SearchDao {
public:
    // Result codes of SearchLibrary and SearchPage.
    static constexpr int kSearchDone = 1;
    static constexpr int kSearchError = 5;
    static constexpr int kTooManyClauses = 6;
    // Page 1 of the library result pages holds up to this many hits.
    static constexpr int64_t kLibraryFirstPage = 100;

    // Positions in the results of the hits a page shows in full and of
    // those it lists in merged rows.
    struct ShownHits {
        std::vector<size_t> full;
        std::vector<size_t> listed;
    };
    typedef std::function<ShownHits(const std::vector<SearchResultDTO>&)> ShownHitsPicker;

    // Held shared by every search; its holders may take it again.
    static HSharedLock& GetLock();

    // --- searches (SearchDaoSearch.cpp) ---
    // The query text is the record's query; paging from its page number and
    // size texts (a number below 1 counts as 1, a negative size as 0). The
    // hit count, total and page count texts and the first and last hit go
    // back into the record; the hits of the page are appended to results.
    // types: the registry's search types for the type display, or null.
    //
    // Hits with their stored texts as they are (the pages escape them).
    // False when the searchers cannot be had or the search failed.
    static bool SearchHits(const SearchPathMap& paths, SearchSortDTO& dto, const std::vector<tagSearchType>* types,
                           std::vector<SearchResultDTO>& results);
    // The library result pages: page 1 holds up to 100 hits, page p above 1
    // starts at firstPageCount plus the size times (p - 2). naviHids, when
    // not empty, keeps only the topics under those navigation positions of
    // the record's library. Highlighted; kSearchDone, kSearchError or
    // kTooManyClauses. shown, when given, gets the results with score,
    // highlighted title and topic path alone (only those are read then) and
    // names the positions shown in full (every field, summary, contents,
    // keywords and features highlighted) and those listed (every field but
    // contents, texts as stored); the others keep only what it got.
    static int SearchLibrary(const SearchPathMap& paths, SearchSortDTO& dto, const std::vector<tagSearchType>* types,
                             std::vector<SearchResultDTO>& results, int64_t firstPageCount, const StdString& naviHids,
                             const ShownHitsPicker& shown = ShownHitsPicker());
    // The home, type and advanced result pages: pages of the record's size,
    // highlighted; codes as SearchLibrary.
    static int SearchPage(SearchSortDTO& dto, const SearchPathMap& paths, const std::vector<tagSearchType>* types,
                          std::vector<SearchResultDTO>& results);
    // The folders of the libraries (elements with "libId" and "libVersion"
    // under the root) an advanced search names; a virtual folder too unless
    // sortSearch. Unknown libraries are skipped; a text that does not parse
    // or has no root gives an empty map.
    static SearchPathMap AdvanceSearch(const StdString& packageXml, bool sortSearch);

    // --- types (SearchDaoTypes.cpp) ---
    // "pageNum", "pageSize" and "bsType" of the request (when not empty),
    // the type links of the bsType and the configured language.
    static void ReadSearchParameters(HttpServletRequest& request, SearchSortDTO& dto);
    // The chosen types of a bsType text ("big|small" joined by "$") and the
    // links that filter by them.
    static void BuildTypeLinks(const StdString& bsType, SearchSortDTO& dto);
    // The sort XML: for each small type of the records (first seen order)
    // that has hits with the record's query, its count.
    static StdString SortSearch(SearchSortDTO& dto, const SearchPathMap& paths, const std::vector<tagSearchType>& types,
                                const StdString& naviHids);
    // The display names of the hit's types, joined by ",".
    static StdString TypeDisplayOfHit(const searchcore::StoredTexts& doc, const SearchSortDTO& dto,
                                      const std::vector<tagSearchType>& types);
    // Big type to the set of its small types found in the libraries.
    static std::map<StdString, std::set<StdString>> GroupSmallTypes(const std::vector<LibraryDTOPtr>& libraries);
    // Big type to its display in the language (else the big type itself).
    static std::map<StdString, StdString> BigTypeDisplays(const StdString& language);

    // --- index folder checks (SearchDao.cpp) ---

    // Whether the search core finds the index in the folder sound.
    static bool IsIndexRight(const std::string& path);
    // Whether the newest segments file of the folder ("segments_" and a
    // generation in base 36) names the generation segments.gen records.
    // False without a segments file, without segments.gen or when they
    // differ: the index may be half written.
    static bool CheckSegmentGeneration(const std::string& path);
    // True when no index reader opens on the folder (note the inverted
    // sense); false when one opened (it stays open for the searches).
    static bool IsIndexExist(const std::string& path);
    // Erases every entry whose folder is missing or whose index is neither
    // complete by its generations nor opens.
    static void CheckSearchPaths(SearchPathMap& paths);
};

// The text as a base-36 number (digits 0-9 and lower-case a-z), in
// unsigned 32-bit arithmetic that wraps; reading stops at the first other
// character.
uint32_t ParseBase36(const std::string& text);

// The score as a percentage with two decimals: 0.4567 gives "45.67%".
StdString FormatScore(double score);
// The half-open range of hit indexes a library result page shows, inside
// 0 to total: page 1 the first 100, page p above 1 from firstPageCount plus
// pageSize times (p - 2). A page below 1 counts as 1, a negative size as 0.
std::pair<int64_t, int64_t> ComputePageRange(int64_t pageNum, int64_t total, int64_t pageSize, int64_t firstPageCount);
// How many top documents a search collects to show up to wanted hits:
// 500, doubled until it reaches wanted, at most maxDoc and at least 1.
int32_t CollectCount(int64_t wanted, int32_t maxDoc);
// A decimal number at the start of the text (blanks and a sign first), 0
// when there is none; saturates instead of overflowing.
int64_t ParseDecimal(const StdString& text);
// The file formats whose contents the hits show highlighted.
bool IsPageFormat(const StdString& format);
