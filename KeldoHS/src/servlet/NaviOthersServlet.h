// The page that frames a topic file the topic servlet does not deliver as
// HTML (a document, a file of a virtual folder): one full-size frame and
// the topic's navigation script. It has no path of its own: the topic
// servlet sets the request attributes "topicURL" and "naviScript" and runs
// it in place.
#pragma once

#include "httpd/HttpServlet.h"

class NaviOthersServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
