// The text of one entry of a library's package ("libid", "libversion",
// "path"), unchanged; every failure answers an empty page.
#pragma once

#include "httpd/HttpServlet.h"

class GetTopicSrcServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
