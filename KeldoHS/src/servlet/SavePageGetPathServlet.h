// Shows the desktop's save-file chooser for the save-page dialog and
// answers the path chosen (empty when cancelled or when the path is
// refused, which also shows a box). The server keeps the path: a save
// writes only there.
#pragma once

#include "httpd/HttpServlet.h"

class SavePageGetPathServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    static constexpr int kChooseTimeoutMs = 5 * 60 * 1000;
};
