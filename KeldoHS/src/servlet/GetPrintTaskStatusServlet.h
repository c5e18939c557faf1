// Polled by the print and save pages: the task's status (-1 none, 0
// collecting, 1 to 99 percent), with nodeCount the number of topics
// collected, with statusCancel a cancel.
#pragma once

#include "httpd/HttpServlet.h"

class GetPrintTaskStatusServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
