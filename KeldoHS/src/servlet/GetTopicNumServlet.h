// The topic numbers for the navigation pages: the number of a topic by id
// or hib, or with "topicPageNum" the topic of that number.
#pragma once

#include "httpd/HttpServlet.h"

class GetTopicNumServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;
};
