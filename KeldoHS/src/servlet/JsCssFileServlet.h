// Scripts and style sheets of the pages, straight out of jscss.zip: the
// request path without its leading "/" names the entry ("/js/a.js" is
// "js/a.js"); a query is ignored. The reply is written to the socket here.
#pragma once

#include "httpd/HttpServlet.h"

class JsCssFileServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
