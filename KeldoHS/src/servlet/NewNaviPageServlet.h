// The new page set's navigation page (see NaviPageServlet).
#pragma once

#include "servlet/NaviPageServlet.h"

class NewNaviPageServlet : public NaviPageServlet {
public:
    NewNaviPageServlet() : NaviPageServlet(true) {}

    StdString BuildLeftPane(const StdString& v, const StdString& libId, const StdString& escEscVersion,
                            const StdString& treeHtml) const;
    StdString BuildRightPane(HttpServletRequest& request, const StdString& ui, const StdString& v,
                             const StdString& libId, const StdString& escEscVersion, const StdString& topicTotal) const;
    static StdString EscapeLibraryPath(const StdString& text);
    // The library a patch follows: the patch of the next lower version among
    // its base's patches, or the base itself; null when there is none.
    static LibraryDTOPtr FindPreviousLibrary(const StdString& version, const StdString& libId,
                                             const StdString& baseVersion);

protected:
    void WriteLibraryValues(HttpServletResponse& response, const LibraryDTOPtr& lib) const override;
};
