// /deletetask.cgi: deletes a task ("module_name", "taskid"): "true", else
// 404 with "ErrString".
#pragma once

#include "httpd/HttpServlet.h"

class DownloadDeleteTaskServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
