// /downloadfile.cgi: starts a download task of the engine ("url", "path",
// "module_name", each unescaped once more) into a folder under
// <root>/old_version/; the body is the task id, "0" when the engine refused.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadDlFileServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
