// The start page of "/index.cgi", in a plain form until the home pages
// are built: it shows that the server runs and answers the server's own
// self-check ("/index.cgi?&checkserver=1") with the same page.
#pragma once

#include "httpd/HttpServlet.h"

class HomeServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
