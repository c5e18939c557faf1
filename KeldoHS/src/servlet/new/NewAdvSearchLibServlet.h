// "newAdvSearchLib.cgi?lib=…&v=…": the advanced search form opened from a
// library, which leads the scope list.
#pragma once

#include "httpd/HttpServlet.h"

class NewAdvSearchLibServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
