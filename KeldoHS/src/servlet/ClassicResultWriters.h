// The writers of the classic home and advanced result pages. A page writes
// the head (its script block left open), its own script lines, the end of
// the head, the page head and the search form's start; the table closes the
// form and the document. The logic of the rows (icons, topic links, source
// names, escaping) is the new page set's result writer's, in the classic
// markup.
#pragma once

#include "search/dto/SearchResultDTO.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

bool IsHtmlFormat(const SearchResultDTO& hit);
bool IsExcelFormat(const SearchResultDTO& hit);
bool IsWordFormat(const SearchResultDTO& hit);
bool IsPowerPointFormat(const SearchResultDTO& hit);
// "/newkpg.cgi?" or "/kpg.cgi?" by the configured page set.
StdString GetBrowsePagePrefix();

// Sets the content type and writes the head up to its open script block.
void WriteClassicResultHead(HttpServletRequest& request, HttpServletResponse& response, const SearchSortDTO& dto);
// The searched-words line, or the spelling correction's line.
StdString BuildClassicSearchForLine(const SearchSortDTO& dto);
// From the search line to the end of the document; homeLayout sets the
// home page's spacing of the hit count and the help icon.
void WriteClassicResultTable(HttpServletResponse& response, const SearchSortDTO& dto, bool homeLayout);
// One hit's title cell content and the end of its row.
void WriteClassicResultTitle(HttpServletResponse& response, const SearchResultDTO& hit);
// After the page's own script lines: the scripts, the end of the head and
// the start of the body up to the page's outer block.
void WriteClassicHeadEnd(HttpServletResponse& response);
// The community site's line of the classic result pages.
StdString BuildClassicForwardLine();
// The search-in-result form's start, shared by both pages.
void WriteClassicResultFormStart(HttpServletResponse& response, const SearchSortDTO& dto);
