// "newadvsearch.cgi": the result page of the new advanced search over the
// libraries its package list (packageXml) names. The whole request holds
// the search-index lock.
#pragma once

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class NewAdvSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Whether the package list parses and its root holds a child element.
    // Streamed, so that any depth of nesting costs no stack.
    static bool NamesLibraries(const StdString& packageXml);
    // The search and its page; the classic page set's page (advsearch.cgi).
    static void ServeAdvancedSearch(HttpServletRequest& request, HttpServletResponse& response, bool classic);
    // The hidden field that carries the package list to the next request.
    static StdString PackageXmlField(const StdString& packageXml);
};
