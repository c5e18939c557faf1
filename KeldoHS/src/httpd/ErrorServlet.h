// The shared error page: a red message in a small framed box, with an
// optional back button, or a close button when shown in a dialog frame.
// Request attributes read: "errorMessage" (HTML; callers escape any request
// text in it; empty gives the default message), "gotoBackMenu" (non-empty
// shows the back button), "closeBtn" (empty: normal page; "1": dialog mode
// with the close button; anything else: the box without its buttons).
#pragma once

#include "httpd/HttpServlet.h"

class ErrorServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
