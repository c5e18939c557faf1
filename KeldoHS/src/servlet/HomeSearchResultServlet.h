// "homeSearch.cgi": the classic page set's search of every searchable
// library and virtual folder, started from the home page's search box. With
// the new page set configured, a request with a query part goes on to the
// new page (or the new home page's cloud search). The search flow is the
// new home result page's; only the page differs.
#pragma once

#include "httpd/HttpServlet.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StdString.h"

class HomeSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The page after the search; userInput after its fall-back to q.
    static void WritePage(HttpServletRequest& request, HttpServletResponse& response, const SearchSortDTO& dto,
                          const StdString& userInput);
};
