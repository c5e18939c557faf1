// /refreshcgi24h.cgi: registers a server path ("url") or a window message
// ("mesge", "hwnd", "wparam", "lparam") with the daily refresher. The
// reply body stays empty.
#pragma once

#include "httpd/HttpServlet.h"

class RefreshCgi24HourServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
