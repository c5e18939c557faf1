// A dialog page in a frameset of one frame: the "type" parameter picks the
// dialog servlet, which gets the request's whole query.
#pragma once

#include "httpd/HttpServlet.h"

class FramesetServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The frame source for the type and the request URI as sent: the
    // dialog's path and the query behind the servlet's 13-character path.
    // An unlisted type gives an empty source: the query alone could be a
    // "javascript:" address.
    static StdString GetFrameSource(const StdString& type, const StdString& requestUri);
};
