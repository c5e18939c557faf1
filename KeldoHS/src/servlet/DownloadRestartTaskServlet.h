// /restarttask.cgi: restarts a paused or failed task ("module_name",
// "taskid" above 0): "true", else "false" with the task's state, or 404
// when the engine does not know it.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadRestartTaskServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
