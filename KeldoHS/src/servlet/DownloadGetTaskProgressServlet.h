// /gettaskprogress.cgi: the state of a task ("module_name", "taskid"):
// the progress as the body, "State-Code" while it runs, "100" when it is
// finished, "ErrString" and "State-Code" when it failed, 404 when the
// engine does not know it.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadGetTaskProgressServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
