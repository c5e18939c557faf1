#include "servlet/NewHomeServlet.h"

#include <algorithm>

#include "httpd/HttpServletResponse.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "servlet/HomeServlet.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NewHomeServlet)

void NewHomeServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void NewHomeServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    HomeServlet home;
    home.DoGet(request, response);
}

void NewHomeServlet::WriteLibraryLinks(HttpServletResponse& response) {
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    std::vector<LibIdVersion> ids = registry->SyncGetLibIdVersionList();
    std::vector<LibraryDTOPtr> libs = registry->SyncGetLibsByIdVersion(ids);
    std::sort(libs.begin(), libs.end(), [](const LibraryDTOPtr& a, const LibraryDTOPtr& b) {
        return a->GetLibName() < b->GetLibName();
    });
    response.Write(u"<ul id=\"kpg_libraryList\">\n");
    for (const LibraryDTOPtr& lib : libs) {
        if (!lib) continue;
        StdString href(u"/newkpg.cgi?fe=0&lib=");
        href.Append(UrlEncode(lib->GetLibId()))
            .Append(u"&v=")
            .Append(UrlEncode(lib->GetLibVersion()))
            .Append(u"&homepage=")
            .Append(UrlEncode(Utf8ToWString(lib->GetHomePage())));
        StdString name = lib->GetLibName();
        if (name.IsEmpty()) name = lib->GetLibId();
        response.Write(u"<li><a href=\"")
            .Write(EscapeHtmlAttribute(href))
            .Write(u"\">")
            .Write(HtmlEscapeLtGtAmp(name))
            .Write(u" ")
            .Write(HtmlEscapeLtGtAmp(lib->GetLibVersion()))
            .Write(u"</a></li>\n");
    }
    response.Write(u"</ul>\n");
}
