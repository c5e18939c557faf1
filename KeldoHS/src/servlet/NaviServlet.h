// The navigation segments for the tree scripts of the navigation pages:
// the first level, the children of a topic, or the chain down to a topic,
// of a library or of a virtual folder ("libVersion" "virtualFolder").
#pragma once

#include "httpd/HttpServlet.h"

class NaviServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // Package documents are handed out from our own origin: the browser may
    // neither guess another type nor run them as pages.
    static void SetGuardHeaders(HttpServletResponse& response);
    // The XML answer of the navigation servlets: type, a short private
    // cache, with charsetHeader also the "Charset" header, and the guards.
    static void SetXmlHeaders(HttpServletResponse& response, bool charsetHeader);
};
