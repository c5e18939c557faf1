/*
 * Registers the servlet and answers GET and POST alike by passing the request to
 * NewAdvSearchPage::Serve with kModeHome, which builds the whole page.
 */
#include "servlet/new/NewAdvSearchHomeServlet.h"

#include "httpd/ServletRegistry.h"
#include "servlet/new/NewAdvSearchPage.h"

REGISTER_SERVLET(NewAdvSearchHomeServlet)

void NewAdvSearchHomeServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    NewAdvSearchPage::Serve(request, response, NewAdvSearchPage::kModeHome);
}

void NewAdvSearchHomeServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}
