/*
 * Registers the servlet and answers GET and POST alike by passing the request to
 * NewAdvSearchPage::Serve with kModeLibrary, which reads lib and v itself.
 */
#include "servlet/new/NewAdvSearchLibServlet.h"

#include "httpd/ServletRegistry.h"
#include "servlet/new/NewAdvSearchPage.h"

REGISTER_SERVLET(NewAdvSearchLibServlet)

void NewAdvSearchLibServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    NewAdvSearchPage::Serve(request, response, NewAdvSearchPage::kModeLibrary);
}

void NewAdvSearchLibServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}
