// The page-link table under the classic result lists: links that call the
// page script's gotoSearchPage with a page number.
#pragma once

#include <cstdint>

class HttpServletResponse;
class SearchSortDTO;

// total 0 pages over the record's total; one page or less writes nothing.
void WriteClassicPagination(int64_t total, HttpServletResponse& response, const SearchSortDTO& dto);
