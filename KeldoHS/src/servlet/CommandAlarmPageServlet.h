// /getCommandAlarmPageServlet.cgi: the command and alarm reference page of
// one library: its search box and the first result page of the list
// ("getCommandList" or "getAlarmlist").
#pragma once

#include "httpd/HttpServlet.h"

class CommandAlarmPageServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
