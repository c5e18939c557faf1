// The base of every page class. Each instance embeds the response it writes
// into. A servlet may also construct another servlet and run that one's
// DoGet with the request and response it was itself given (the error page
// is shown this way).
//
// The dispatcher creates the servlet (ServletRegistry), calls Respond, then
// deletes it.
#pragma once

#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"

class HttpServlet {
public:
    HttpServlet() = default;
    virtual ~HttpServlet();
    HttpServlet(const HttpServlet&) = delete;
    HttpServlet& operator=(const HttpServlet&) = delete;

    virtual void Init();
    virtual void Destroy();
    virtual void DoGet(HttpServletRequest& request, HttpServletResponse& response);
    virtual void DoPost(HttpServletRequest& request, HttpServletResponse& response);

    // DoGet for "GET" (exact case), DoPost for any other method, then the
    // body is encoded.
    void Service(HttpServletRequest& request);
    HttpServletResponse& GetResponse() { return m_response; }
    // One request, in the dispatcher's order: Init, Service, the reply head
    // and byte body to the request's socket (unless the servlet wrote its
    // reply itself), Destroy. A GET that reached the servlet by a shortcut
    // alias is answered with a redirect to the servlet's own path instead
    // of Service. True when the connection may serve another request: a
    // reply without a length ends it.
    bool Respond(HttpServletRequest& request);

private:
    HttpServletResponse m_response;
};
