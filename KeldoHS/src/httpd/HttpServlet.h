// The base of every page class. Each instance embeds the response it writes
// into. A servlet may also construct another servlet and run that one's
// DoGet with the request and response it was itself given (the error page
// is shown this way).
//
// The dispatcher's calling order: create (ServletRegistry), Init, Service,
// BuildHeader on GetResponse() unless raw output, send head and byte body,
// Destroy, delete.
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

private:
    HttpServletResponse m_response;
};
