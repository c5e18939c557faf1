// The classic page set's advanced search form: the names its servlets and
// tests use over the new set's form writer, which writes both sets' forms.
#pragma once

#include <vector>

#include "httpd/StdStringPairWithInt.h"
#include "libraries/dto/LibraryDTO.h"
#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

// The whole form over the choice list; reads "lib" and "v" itself.
void WriteClassicAdvancedSearchPage(HttpServletRequest& request, HttpServletResponse& response,
                                    const std::vector<StdStringPairWithInt>& choices, bool fromHome);
// options (in: its first text) gets "|" and each choice's name; ids and
// versions the choices joined by "&".
void BuildAdvSearchOptions(const std::vector<StdStringPairWithInt>& choices, StdString& options, StdString& ids,
                           StdString& versions);
// The two script lines naming the page's library ("null" from home).
StdString BuildAdvLibScriptVars(bool fromHome, const StdString& lib, const StdString& v);
// The libraries behind every index folder the searches cover.
std::vector<LibraryDTOPtr> GetAllSearchLibraries();
