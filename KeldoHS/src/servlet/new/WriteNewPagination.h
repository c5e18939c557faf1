// The page-link table under the result lists of the search pages: links
// that call the page script's gotoSearchPage with a page number.
#pragma once

#include <cstdint>

class HttpServletResponse;
class SearchSortDTO;

// rows 0 pages over the record's total; one page or less writes nothing.
// The page number and size are the record's, read as the search reads them.
void WriteNewPagination(int64_t rows, HttpServletResponse& response, const SearchSortDTO& dto);
// Both page sets' tables: the classic one differs in a blank of its table
// tag and the class of its page-number links.
void WriteSearchPagination(int64_t rows, HttpServletResponse& response, const SearchSortDTO& dto, bool classic);
