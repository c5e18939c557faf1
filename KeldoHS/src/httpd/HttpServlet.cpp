#include "httpd/HttpServlet.h"

#include "utils/HSocket.h"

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

bool HttpServlet::Respond(HttpServletRequest& request) {
    Init();
    // No page of ours lives at a shortcut alias ("/" above all: a Referer of
    // the bare origin shows no page of ours, see RequestGuard::IsForeign): a
    // GET of one is sent on to the path that serves it, with its query.
    const StdString target = request.GetRequestURI();
    const StdString asked = HttpServletRequest::PathOfTarget(target);
    if (request.GetMethod() == u"GET" && asked != request.GetPath())
        m_response.SendRedirect(request.GetPath() + target.SubString(asked.Length()));
    else
        Service(request);
    if (!m_response.IsRawOutput()) m_response.SendHeadAndBody(request.GetSocket());
    // A raw reply without a length marks itself with a status.
    bool keepAlive = m_response.HasContentLength();
    Destroy();
    return keepAlive;
}
