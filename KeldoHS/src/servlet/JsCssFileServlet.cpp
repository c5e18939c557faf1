#include "servlet/JsCssFileServlet.h"

#include <string>

#include "httpd/Config.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/Resource.h"
#include "httpd/ServletRegistry.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(JsCssFileServlet)

void JsCssFileServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void JsCssFileServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    std::string path = SysText(request.GetPath());
    // Folder entries and names that would leave the package are never served.
    std::string entry;
    if (path.size() >= 2 && path[0] == '/' && path.back() != '/')
        HFile::ResolveUnder(Config::GetInstance()->GetRootPath() + "jscss.zip", path.substr(1), &entry);
    std::string data;
    bool found = false;
    if (!entry.empty()) {
        // One request at a time reads the package, which stays open for the
        // server's life (the stop closes it under the same lock).
        HAutoLock guard(Resource::GetJsCssLock());
        found = Resource::GetInstance()->GetJsCssZip().UnzipToMemory(entry, data);
    }
    if (!found) {
        // The bare head has no length: the connection ends with it.
        response.SetStatus(404);
        return;
    }
    response.SetRawOutput();
    // The entry leaves in the socket's own pieces; a failure ends it there.
    HttpServletResponse::SendBytes(request.GetSocket(), HFile::GetFileExtFromUtf8(path), data);
}
