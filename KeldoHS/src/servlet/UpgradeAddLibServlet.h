// Adds a package that already lies in the library folder (a finished
// download) and answers the addition's result code plus 13, or "0" when no
// such file is there.
#pragma once

#include "httpd/HttpServlet.h"

class UpgradeAddLibServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
