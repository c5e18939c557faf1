// "advsearch.cgi": the classic page set's result page of the advanced
// search over the libraries and virtual folders of its package list
// (packageXml), optionally in one index field. The search flow is the new
// advanced result page's; only the page and its error page differ.
#pragma once

#include "httpd/HttpServlet.h"
#include "search/dto/SearchSortDTO.h"
#include "utils/core/StdString.h"

class AdvSearchResultServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // 1 when the list parses and its root holds a child element, else 2.
    // Streamed, so that any depth of nesting costs no stack.
    static int CheckPackageXml(const StdString& packageXml);
    // The classic error page with the message of a search state.
    static void WriteSearchErrorPage(HttpServletRequest& request, HttpServletResponse& response, int status);
    static void WritePage(HttpServletRequest& request, HttpServletResponse& response, const SearchSortDTO& dto);
};
