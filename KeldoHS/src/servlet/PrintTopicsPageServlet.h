// The printed page (PrintTopics) at its own address: the file under the
// topic pages' policy, the scripts of its head (ours) marked with the
// answer's nonce and the package pages after it as they are, so that the
// page prints itself and runs none of the packages' scripts. The address
// shows no page of ours (servlet.ini marks it as answering package bytes):
// the packages' markup asks for things from it. Sent as it is read: the
// page may be long.
#pragma once

#include "httpd/HttpServlet.h"

class PrintTopicsPageServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The page's head is looked for in its first bytes only.
    static constexpr size_t kOwnHeadBytes = size_t(1) << 20;
};
