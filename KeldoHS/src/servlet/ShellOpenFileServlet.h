// Opens a virtual folder ("libId"), or one file or sub-folder of it
// ("contentId"), on the desktop with its associated program. Programs are
// never started; the answer is always the same two no-cache lines.
#pragma once

#include "httpd/HttpServlet.h"

class ShellOpenFileServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
