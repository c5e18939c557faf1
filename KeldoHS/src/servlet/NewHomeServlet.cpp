#include "servlet/NewHomeServlet.h"

#include <algorithm>

#include "httpd/BundleText.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "utils/HtmlEscape.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NewHomeServlet)

void NewHomeServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void NewHomeServlet::DoGet(HttpServletRequest&, HttpServletResponse& response) {
    response.SetContentType(u"text/html;charset=utf-8");
    StdString title = HtmlEscapeLtGtAmp(GetBundleText("home.start.title"));
    response.Write(u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>")
        .Write(title)
        .Write(u"</title></head>\n<body><div class=\"keldo_start\"><h1>")
        .Write(title)
        .Write(u"</h1>\n");
    WriteSearchForm(response);
    WriteLibraryLinks(response);
    response.Write(u"</div></body></html>\n");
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

void NewHomeServlet::WriteSearchForm(HttpServletResponse& response) {
    response.Write(u"<script type=\"text/javascript\" src=\"/js/new/search/search_common.js?time=")
        .Write(kReleaseTag)
        .Write(u"\"></script>\n")
        .Write(
            u"<form name=\"homeSearchForm\" id=\"homeSearchForm\" method=\"get\" action=\"/newhomeSearch.cgi\" "
            u"onsubmit=\"return newCheckQuery(this, document.getElementById('kpg_query_home'), "
            u"'/newhomeSearch.cgi');\">\n")
        .Write(u"<input type=\"hidden\" name=\"iq\" /><input type=\"hidden\" name=\"userInput\" />\n")
        .Write(u"<input type=\"text\" id=\"kpg_query_home\" name=\"q\" maxlength=\"1024\" />\n")
        .Write(u"<input type=\"submit\" id=\"kpg_home_search\" value=\"")
        .Write(EscapeHtmlAttribute(GetBundleText("msgph.search.button")))
        .Write(u"\" />\n</form>\n");
}
