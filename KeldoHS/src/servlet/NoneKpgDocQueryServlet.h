// /noneKpgDocQuery.cgi: the page's query of the online catalogue of
// documents that are not packages ("search"), and the hand-over of a found
// document to the download assistant ("download"). The catalogue's answer
// goes back unchanged, as plain text.
#pragma once

#include "httpd/HttpServlet.h"

class NoneKpgDocQueryServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
