// The writers shared by the type, home and advanced result pages of the new
// page set. A page writes the head, its own script variables, its form head
// and hidden fields, then the table, which closes the form and the document.
// They reuse the library result page's pieces where the markup is the same.
#pragma once

#include "search/dto/SearchResultDTO.h"
#include "search/dto/SearchSortDTO.h"
#include "servlet/new/NewSearchResultWriter.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

// Sets the content type, writes the head and leaves its script block open;
// classic: as the classic page set writes it (one blank where the new pages
// have two, without the new pages' own variables).
void WriteNewResultPageHead(const SearchSortDTO& dto, HttpServletRequest& request, HttpServletResponse& response,
                            bool classic = false);
// The search line, notice, total, hits or zero-hit advice, scripts,
// pagination and the end of the document.
void WriteNewResultTable(HttpServletResponse& response, const SearchSortDTO& dto, bool homeLayout);
// One hit's first row from its title cell's content to the row's end.
void WriteNewResultTitle(HttpServletResponse& response, const SearchResultDTO& hit);
// The refine area, type list and help panel.
StdString BuildPushDataBlock(bool hasHits);

// text and a line feed.
void WriteLine(HttpServletResponse& response, const StdString& text);

// The first two letters of the configured language ("en", "zh").
StdString SearchLanguageCode();
// What the library page's pieces need to write a page over many libraries;
// classic: in the classic page set's markup.
NewResultPageInput MultiLibraryInput(const SearchSortDTO& dto, bool classic = false);

// The page's user input for its g_userInput or spellWord variable: quotes
// and backslashes as address escapes, then one Escape.
StdString PrepareScriptWords(const StdString& text);
// The search-form head shared by the three pages, up to its own "<form".
// formOpen is the tag's start, e.g. `<form method="post" ...`.
void WriteNewResultFormHead(HttpServletResponse& response, const SearchSortDTO& dto, const StdString& formOpen);
