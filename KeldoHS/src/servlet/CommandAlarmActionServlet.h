// /commandAlarmAction.cgi: one result page of the command and alarm
// reference for a keyword (the reference page's pager and search ask here).
#pragma once

#include "httpd/HttpServlet.h"

class CommandAlarmActionServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
