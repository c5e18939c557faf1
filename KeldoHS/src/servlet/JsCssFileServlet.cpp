#include "servlet/JsCssFileServlet.h"

#include <string>

#include "httpd/Config.h"
#include "httpd/Resource.h"
#include "httpd/ServletRegistry.h"
#include "platform/ZipFile.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(JsCssFileServlet)

void JsCssFileServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void JsCssFileServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    // One request at a time reads the package, which stays open for the
    // server's life (the stop closes it under the same lock).
    HAutoLock guard(Resource::GetJsCssLock());
    std::string path = SysText(request.GetPath());
    std::string entry = path.empty() ? path : path.substr(1);
    StdString ext = HFile::GetFileExtFromUtf8(path);

    response.SetRawOutput();
    SocketHandle s = request.GetSocket();
    std::string data;
    // Folder entries and names that would leave the package are never served.
    bool found = !entry.empty() && entry.back() != '/' && ZipFile::IsSafeEntryName(entry) &&
                 Resource::GetInstance()->GetJsCssZip().UnzipToMemory(entry, data);
    if (!found) {
        HSocket::SendString(s, "HTTP/1.1 404\r\n\r\n");
        // The bare head has no length: the connection ends with it.
        response.SetStatus(404);
        return;
    }

    StdString mime = Config::GetInstance()->GetMimeType(ext);
    if (mime.IsEmpty()) mime = u"application/octet-stream";
    StdString length;
    length.Format(u"%I64d", static_cast<int64_t>(data.size()));
    StdString head(u"HTTP/1.1 200 OK\r\nContent-Length: ");
    head.Append(length).Append(u"\r\nContent-Type: ").Append(mime).Append(u";charset=utf-8\r\n\r\n");
    // The entry leaves in the socket's own pieces; a failure ends it there.
    if (HSocket::SendText(head, s)) HSocket::SendBytes(s, data);
}
