// /pausetask.cgi: pauses a task ("module_name", "taskid"): "true", else
// "false" with the task's state, or 404 when the engine does not know it.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadPauseTaskServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
