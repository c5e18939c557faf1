#include "servlet/GetTopicSrcServlet.h"

#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "servlet/NaviServlet.h"
#include "utils/HFile.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(GetTopicSrcServlet)

void GetTopicSrcServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void GetTopicSrcServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    // Package text answered as it stands: the browser must neither guess
    // another type nor run what it holds.
    NaviServlet::SetGuardHeaders(response);
    const std::string path = WideToUtf8(request.GetParameter(u"path"));
    if (path.empty()) return;
    LibraryDTOPtr lib =
        LibraryDataDTO::GetInstance()->GetLibrary(request.GetParameter(u"libid"), request.GetParameter(u"libversion"));
    if (!lib || !HFile::IsFileExist(lib->GetLibPath())) return;
    std::string bytes;
    if (!lib->ReadPackageEntry(path, bytes)) {
        // A missing entry answers empty; one that cannot be read whole (logged
        // by the reader) is no empty text.
        if (lib->HasPackageEntry(path)) response.SetStatus(500);
        return;
    }
    response.SetContentType(u"text/html;charset=utf-8");
    response.Write(Utf8ToWString(bytes));
}
