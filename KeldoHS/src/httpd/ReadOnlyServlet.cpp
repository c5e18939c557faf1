/*
 * Answers GET and POST alike: it puts the read-only message and the back button's label into the
 * request's attributes, then has a local ErrorServlet write the reply.
 */
#include "httpd/ReadOnlyServlet.h"

#include "httpd/BundleText.h"
#include "httpd/ErrorServlet.h"
#include "httpd/ServletRegistry.h"

REGISTER_SERVLET(ReadOnlyServlet)

void ReadOnlyServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    request.SetAttribute(u"errorMessage", GetBundleText("msgph.servlet.readonly"));
    request.SetAttribute(u"gotoBackMenu", GetBundleText("uicontrol.return"));
    ErrorServlet error;
    error.DoGet(request, response);
}

void ReadOnlyServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}
