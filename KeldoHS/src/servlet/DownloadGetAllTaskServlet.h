// /getalltask.cgi: the engine's task list of a module ("module_name") as
// XML; 404 when the engine has none.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadGetAllTaskServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
