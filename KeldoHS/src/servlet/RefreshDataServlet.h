// /refreshData.cgi: called by the shell's login code ("online"), for
// account information ("getinfo") and for a refresh of the plug-ins only
// ("online_only"). Hands the account settings on, starts the online work
// once per process and lets the plug-in servlets refresh themselves. The
// reply body stays empty.
#pragma once

#include "httpd/HttpServlet.h"

class RefreshDataServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The pause after the account settings went to the download engine
    // (tests shorten it).
    static void SetSettleDelayForTest(int milliseconds);
};
