// Shown in read-only mode in place of every page that may not run there:
// the read-only message on the error page, with a back button.
#pragma once

#include "httpd/HttpServlet.h"

class ReadOnlyServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
