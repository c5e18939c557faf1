// pdfNavi.cgi: a library's resources/pdfnavi.xml as it stands in the
// package, or, with "topicId" and "pdfId", the link of one PDF topic.
#pragma once

#include "httpd/HttpServlet.h"

class PdfNaviServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

private:
    void WriteNaviFile(HttpServletRequest& request, HttpServletResponse& response);
    void WriteTopicLink(HttpServletRequest& request, HttpServletResponse& response);
};
