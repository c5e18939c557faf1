// The old page set's error page for a library that cannot be shown, on
// "/libnotexist.cgi" and run in place by the browse entry and the search
// pages (which set the attributes "errorMsg" and "zone" first).
#pragma once

#include "httpd/HttpServlet.h"

class LibNotExistServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The message of both page sets' error pages: the caller's errorMsg (the
    // history failure text when HistoryNullError is "true"), else the
    // missing-library text. HTML by contract: bundle texts or escaped text.
    static StdString TakeErrorMessage(HttpServletRequest& request);
};
