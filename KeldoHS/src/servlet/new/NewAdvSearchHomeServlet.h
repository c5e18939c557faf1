// "newAdvSearchHome.cgi": the advanced search form over every library and
// virtual folder, opened from the home page.
#pragma once

#include "httpd/HttpServlet.h"

class NewAdvSearchHomeServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
