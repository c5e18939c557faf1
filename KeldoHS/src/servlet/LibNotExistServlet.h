// The old page set's error page for a library that cannot be shown, on
// "/libnotexist.cgi" and run in place by the browse entry and the search
// pages (which set the attributes "errorMsg" and "zone" first).
#pragma once

#include "httpd/HttpServlet.h"

class LibNotExistServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
