// The save-page steps the dialog's script takes: start saving the printed
// page to the chosen path (statusStart), cancel, the task's state, the
// saved file's path, opening the saved file or its folder, and by default
// the progress.
#pragma once

#include "httpd/HttpServlet.h"

class DownloadPageSatusServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Whether url names this server's printed page: http, 127.0.0.1 or
    // localhost, the server's port, the path /printtopics.html, any query.
    static bool IsPrintedPageUrl(const std::string& url, int serverPort);

private:
    static void Start(const HttpServletRequest& request);
    static void Open(const HttpServletRequest& request);
};
