// "newcommonsort.cgi": the type counts of the new result pages' type list.
// For the query and scope of a result page and one big type, the sort XML
// with the hit count of each of its small types. The answer is plain text
// the page's script parses (it carries package texts).
#pragma once

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"
#include "virtualfolder/service/VtlFldrService.h"

class NewCommonSortServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // 1: v "productSearch"; 2: lib or v empty (every library); 0: one library.
    static int ClassifySortScope(const StdString& v, const StdString& lib);
    // "vfSearch": every virtual folder; "cfSearch": one library-tree folder;
    // otherwise a product type and version.
    static SearchPathMap ResolveProductScopePaths(const StdString& name, const StdString& value);

protected:
    // The classic pages know no product scopes: their "productSearch" is a
    // library version like any other.
    bool m_productScopes = true;
};
