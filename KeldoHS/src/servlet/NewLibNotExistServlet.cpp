/*
 * Writes a complete HTML page around one error message, for GET and POST alike. The message is
 * fetched from the request first, then the markup goes out strictly in order, since each write
 * leaves tags open for a later one to close. The page's own script adjusts a surrounding frame, so
 * the same output works alone or embedded.
 */
#include "servlet/NewLibNotExistServlet.h"

#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "servlet/LibNotExistServlet.h"
#include "servlet/PageRender.h"
#include "utils/HtmlEscape.h"

REGISTER_SERVLET(NewLibNotExistServlet)

void NewLibNotExistServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void NewLibNotExistServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    const StdString message = LibNotExistServlet::TakeErrorMessage(request);
    response.SetContentType(u"text/html;charset=utf-8");
    // Stays empty when the system is not read-only, so the script variable below is always
    // defined.
    const StdString readOnly =
        Config::GetInstance()->GetSysParam().IsReadOnly() ? GetBundleText("msgph.servlet.readonly") : StdString();
    const StdString tag(kReleaseTag);
    const bool ie = request.GetBrowserType() == 0;

    PageRender::WriteStrictHead(response, u"The library is not exist.", u"The library is not exist.");
    if (ie) {
        response.Write(u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=8\" />\n");
        response.Write(u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\" />\n");
    }
    // The release tag in the query changes the URL with each release, so browsers do not reuse a
    // cached older copy.
    response.Write(u"<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js?time=").Write(tag).Write(
        u"\"></script>\n");
    for (const char16_t* sheet : {u"css/style.css", u"css/libnotexit.css"})
        response.Write(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"")
            .Write(sheet)
            .Write(u"?time=")
            .Write(tag)
            .Write(u"\" />\n");
    // The text lands inside a double-quoted script literal, hence the script escaping. Resizing
    // waits for the ready event because the body does not exist yet; a scroll height of 300 sets
    // the parent's element to 305, and jQuery does nothing if no element matches.
    response.Write(u"<script type=\"text/javascript\">\nvar msg_msgph_servlet_readonly = \"")
        .Write(EscapeScriptString(readOnly))
        .Write(u"\";\nvar g_bIsNewPage=true;\n"
               u"if((window.parent.close3B != null) && (window.parent.close3B != undefined)){parent.close3B();}\n"
               u"$(document).ready(function(){adjustHeight();});\n"
               u"function adjustHeight(){\n"
               u"\t$(\"#kpg_SearchContent\",parent.document).attr(\"height\",document.body.scrollHeight + 5);\n"
               u"}\n</script>\n</head>\n<body>\n<div id=\"kpg_page_outer\">\n");
    if (request.GetAttribute(u"zone") != u"3B") PageRender::WriteLibHeader(request, response);
    response.Write(
        u"<div id=\"container\" align=\"center\">\n"
        u"<table width=\"300\" bgcolor=\"#FFFEFE\" cellpadding=\"5\" class=\"boarder\">\n"
        u"<tr><td align=\"center\" height=\"80px\"><span id=\"errorMsg\">");
    // HTML by contract: the callers give bundle texts or escaped text.
    response.Write(message);
    // The two closing divs end container and kpg_page_outer, which was opened before the optional
    // head.
    response.Write(u"</span></td></tr>\n</table>\n</div>\n</div>\n</body>\n</html>\n");
}
