#include "httpd/HttpServlet.h"

HttpServlet::~HttpServlet() = default;

void HttpServlet::Init() {}
void HttpServlet::Destroy() {}
void HttpServlet::DoGet(HttpServletRequest&, HttpServletResponse&) {}
void HttpServlet::DoPost(HttpServletRequest&, HttpServletResponse&) {}

void HttpServlet::Service(HttpServletRequest& request) {
    if (request.GetMethod() == u"GET")
        DoGet(request, m_response);
    else
        DoPost(request, m_response);
    m_response.EncodeBody();
}
