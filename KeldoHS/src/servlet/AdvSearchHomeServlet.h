// "advSearchHome.cgi": the classic advanced search form opened from the
// home page: every library and virtual folder offered.
#pragma once

#include "httpd/HttpServlet.h"

class AdvSearchHomeServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
