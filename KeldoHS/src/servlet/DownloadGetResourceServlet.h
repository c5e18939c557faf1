// /getresource.cgi: the content of an address of the online services
// ("url", "module_name"), fetched by the engine into memory and sent whole,
// typed as the engine reports it. The reply never runs as a page of this
// server: it is sandboxed and its type is not sniffed.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadGetResourceServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
