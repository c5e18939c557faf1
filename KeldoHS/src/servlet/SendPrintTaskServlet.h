// Starts a print task for one position (hib) or a position list (ptHibs)
// and answers the wait page, whose script follows the progress; a task
// already running or nothing to start gives the error page.
#pragma once

#include "httpd/HttpServlet.h"

class SendPrintTaskServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // hib in single mode first, else ptHibs as a list; whether a task
    // started.
    static bool StartTask(const HttpServletRequest& request);
    // The usage event of printing and saving topics.
    static void RecordUsage();
};
