// "advSearchLib.cgi": the classic advanced search form opened from a
// library's page ("lib", "v"): that library first, and every help library
// first when it is one.
#pragma once

#include "httpd/HttpServlet.h"

class AdvSearchLibServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
