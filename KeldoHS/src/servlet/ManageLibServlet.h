// "/manageLib.cgi": the classic library management page behind the Admin
// menu entry: the library tree table with its folder, deletion and refresh
// operations, the two ways to bring packages in and the upload progress
// box. Its own actions: "setting" asks the shell to open its settings,
// "getLibNumsAndConents" answers the record text and the tree rows for the
// page's refresh of the table, "refreshlib" writes the page with the
// refresh mark set.
#pragma once

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class ManageLibServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

private:
    static void WritePage(HttpServletRequest& request, HttpServletResponse& response, const StdString& refreshMark);
    static void WriteHead(HttpServletRequest& request, HttpServletResponse& response, const StdString& refreshMark);
    static void WriteUploadWays(HttpServletResponse& response);
    static void WriteOperations(HttpServletResponse& response);
    static void WriteLibraryTable(HttpServletResponse& response);
};
