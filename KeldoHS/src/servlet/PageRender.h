// The page heads shared by the old page set's pages.
#pragma once

#include "utils/core/StdString.h"

class HttpServletRequest;
class HttpServletResponse;

class PageRender {
public:
    // The top of an old-set page with the named module highlighted. Not
    // built yet: writes the empty kpg_contenttop block the pages place.
    static void WriteCommonHeader(HttpServletRequest& request, HttpServletResponse& response,
                                  const StdString& moduleName);
    // The head bar of a new-set library page: kpg_contenttop with the
    // search form over the library of the "lib" and "v" parameters. Not
    // built yet beyond that form; sets the content type.
    static void WriteLibHeader(HttpServletRequest& request, HttpServletResponse& response);
    // The XHTML 1.0 Strict document type, the html element and the start of
    // the head with its empty title and no-cache meta elements.
    static void WriteStrictHead(HttpServletResponse& response, const StdString& keywords, const StdString& description);
};
