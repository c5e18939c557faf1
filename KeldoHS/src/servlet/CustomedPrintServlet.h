// The topic picker: the dialog page (ptFn "1") with the tree of a library,
// or one more level of it (ptFn "2") for a folder being opened. The same
// dialog serves printing, saving as a page ("save") and searching within
// the chosen topics ("navisearch").
#pragma once

#include "httpd/HttpServlet.h"

class CustomedPrintServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The version as the picker's address carries it: "%2525" is "%",
    // "%2526" "&", "%2523" "#".
    static StdString DecodeLibVersion(const StdString& libVer);
};
