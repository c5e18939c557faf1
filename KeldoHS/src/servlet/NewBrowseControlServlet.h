// "newkpg.cgi": the browse entry of the new page set, which always renders
// the new set's pages and never redirects.
#pragma once

#include "servlet/BrowseControlServlet.h"

class NewBrowseControlServlet : public BrowseControlServlet {
public:
    NewBrowseControlServlet() : BrowseControlServlet(true) {}
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;

    // The last folder name of a full path ("/" stays as it is).
    static StdString GetFolderDisplayName(const StdString& path);
};
