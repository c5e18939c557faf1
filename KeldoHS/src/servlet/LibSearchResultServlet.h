// "libSearch.cgi": the classic page set's search of one library or one
// virtual folder. The request flow is the new set's library search; only the
// page differs.
#pragma once

#include "httpd/HttpServlet.h"

class LibSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
