/*
 * Passes a get request to the inherited browse code, and names a folder by its last directory or,
 * where none is found, by the path.
 */
#include "servlet/NewBrowseControlServlet.h"

#include "httpd/ServletRegistry.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NewBrowseControlServlet)

void NewBrowseControlServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    Browse(request, response);
}

StdString NewBrowseControlServlet::GetFolderDisplayName(const StdString& path) {
    std::string name = HFile::GetLastDirName(SysText(path));
    return name.empty() ? path : SysToWide(name);
}
