// "/index.cgi": the home page. While the new page set is configured it runs
// the new home page; "jumpto=old" switches the server to the classic set for
// good. The classic page: the search box, the notice while the start-up
// indexing runs, the library tree table and the usage-programme text.
#pragma once

#include "httpd/HttpServlet.h"

class HomeServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

private:
    static void WriteClassicPage(HttpServletRequest& request, HttpServletResponse& response);
    static void WriteSearchForm(HttpServletResponse& response);
    static void WriteLibraryTable(HttpServletResponse& response);
    static void WriteGetLibrariesRow(HttpServletResponse& response);
};
