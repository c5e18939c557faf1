// "newindex.cgi": the new page set's start page. Until the home pages are
// built it is the plain start page with a link to every installed library.
#pragma once

#include "httpd/HttpServlet.h"

class NewHomeServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The list of installed libraries, each linked to its browse entry in
    // the new page set.
    static void WriteLibraryLinks(HttpServletResponse& response);
    // The box that searches every library (newhomeSearch.cgi).
    static void WriteSearchForm(HttpServletResponse& response);
};
