// The save-page dialog: starts the print task that builds the page to save
// and answers the progress dialog, or the busy dialog while a print or a
// save runs.
#pragma once

#include "httpd/HttpServlet.h"

class SavePageServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The text shown when the page could only be kept as HTML: names the
    // extension of savePath and "pdf" or "office", with a mail link.
    static StdString FailureText(const StdString& savePath);

private:
    static StdString ScriptVariables(const StdString& savePath, const StdString& failure);
    static StdString TitleBar(bool closeLink);
    static StdString ProgressBlock(bool buttons);
};
