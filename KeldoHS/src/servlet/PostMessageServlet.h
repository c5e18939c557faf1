// /postMessage.cgi: usage events of the shell, the download assistant, the
// desktop launcher, the plug-ins and the server's own pages, recorded in
// the usage log; and the shell's switch for automatic software updates.
// The reply body stays empty.
#pragma once

#include "httpd/HttpServlet.h"

class PostMessageServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
