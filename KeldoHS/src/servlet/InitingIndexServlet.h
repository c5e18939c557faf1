// The page shown in place of a page that needs the search indexes while
// they are being built or merged: a progress bar whose script polls
// /getInitIndexPercent.cgi and offers to load the asked page again.
#pragma once

#include "httpd/HttpServlet.h"

class InitingIndexServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
