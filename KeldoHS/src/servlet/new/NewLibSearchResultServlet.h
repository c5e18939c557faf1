// "newlibSearch.cgi": the search of one library (with its patches and
// extensions) or one virtual folder, and the result page written from it.
// The whole request holds the search-index lock. Page 1 merges hits that
// share a title into one row; a later page starts after the hits page 1
// merged, counted for this request by grouping page 1 of the same search.
#pragma once

#include <cstdint>
#include <vector>

#include "httpd/HttpServlet.h"
#include "libraries/dto/LibraryRecords.h"
#include "search/dto/SearchResultDTO.h"
#include "search/dto/SearchSortDTO.h"
#include "servlet/new/NewSearchResultWriter.h"
#include "utils/core/StdString.h"
#include "virtualfolder/service/VtlFldrService.h"

class NewLibSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The search and its page; the classic page set's page (libSearch.cgi)
    // keeps no recent word.
    static void ServeLibrarySearch(HttpServletRequest& request, HttpServletResponse& response, bool classic);

    // Status codes of the request flow.
    static constexpr int kStatusOk = 1;
    static constexpr int kStatusNoLibrary = 2;
    static constexpr int kStatusNoValidFile = 3;
    static constexpr int kStatusIndexNotCreated = 4;

    // 1 to 4 for a virtual folder's id.
    static int CheckVirtualFolderScope(const StdString& lib, const StdString& v);
    // The search with one spelling retry when it finds nothing; the hits go
    // to the record on success. 1, 5 or 6. On a page after the first, the
    // hits and rows page 1 of the same search merged.
    static int RunLibrarySearch(SearchPathMap& paths, SearchSortDTO& dto, StdString& libLanguage, const StdString& lib,
                                const StdString& v, const StdString& naviHids, int64_t& mergedHits,
                                int64_t& mergedRows);
    // One SearchLibrary; a page after the first starts after the hits that
    // page 1 of the same search merges.
    static int SearchLibraryPage(const SearchPathMap& paths, SearchSortDTO& dto,
                                 const std::vector<tagSearchType>* types, std::vector<SearchResultDTO>& results,
                                 const StdString& naviHids, int64_t& mergedHits, int64_t& mergedRows);
    // Page 1 only (the page text "1"): the rows of at most the page size
    // distinct titles, each with every hit of its title, ordered by topic
    // path; the hits and rows they take. Otherwise nothing changes.
    static void GroupResultsByTitle(const std::vector<SearchResultDTO>& hits, ResultGroupMap& groups,
                                    const SearchSortDTO& dto, int64_t& hitCount, int64_t& rowCount);
    static StdString SearchErrorText(int status);
    // The request's page number and size as the search reads them (64-bit,
    // below 1 is 1), in plain decimal form.
    static void NormalizePaging(SearchSortDTO& dto);
};
