// "advancesort.cgi": the type counts of the advanced result pages over the
// libraries their package list names. Plain text the page's script parses
// (it carries package texts).
#pragma once

#include "httpd/HttpServlet.h"

class AdvanceSortServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
