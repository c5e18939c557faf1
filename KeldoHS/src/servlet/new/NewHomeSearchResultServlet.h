// "newhomeSearch.cgi": the search of every searchable library and virtual
// folder, started from the home page. The whole request holds the
// search-index lock.
#pragma once

#include "httpd/HttpServlet.h"

class NewHomeSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The search and its page; the classic page set's page (homeSearch.cgi)
    // keeps no recent word.
    static void ServeHomeSearch(HttpServletRequest& request, HttpServletResponse& response, bool classic);
};
