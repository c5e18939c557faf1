// The new page set's "library does not exist" page, also the error page the
// search and navigation pages run on their own request: the attribute
// "errorMsg" holds the message (HTML by contract), "zone" "3B" leaves out
// the library head when the page fills the result zone.
#pragma once

#include "httpd/HttpServlet.h"

class NewLibNotExistServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
