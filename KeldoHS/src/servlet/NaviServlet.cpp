/*
 * Answers a navigation tree request with XML. The headers are set first, then the library, version
 * and topic parameters choose one NaviService call, and its text becomes the body. A missing
 * library id or version is answered with an error element; an exception or an empty result gives
 * an empty item list, so the caller still receives XML in either case. DoPost takes the same path
 * as DoGet.
 */
#include "servlet/NaviServlet.h"

#include <exception>

#include "httpd/BundleText.h"
#include "httpd/ServletRegistry.h"
#include "navi/service/DomHandleXML.h"
#include "navi/service/NaviService.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NaviServlet)

void NaviServlet::SetGuardHeaders(HttpServletResponse& response) {
    response.AddHeader(u"X-Content-Type-Options", u"nosniff");
    response.AddHeader(u"Content-Security-Policy", u"sandbox");
}

void NaviServlet::SetXmlHeaders(HttpServletResponse& response, bool charsetHeader) {
    response.SetContentType(u"text/xml;charset=UTF-8");
    response.AddHeader(u"Cache-Control", u"private, max-age=3");
    if (charsetHeader) response.AddHeader(u"Charset", u"UTF-8");
    SetGuardHeaders(response);
}

void NaviServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

void NaviServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    SetXmlHeaders(response, true);
    const StdString libId = request.GetParameter(u"libId");
    const StdString libVersion = request.GetParameter(u"libVersion");
    if (libId.IsEmpty() || libVersion.IsEmpty()) {
        response.Write(u"<error><![CDATA[\n");
        response.Write(GetBundleText("msgph.navi.package.no"));
        response.Write(u"]]></error>\n");
        return;
    }
    StdString segment;
    try {
        // UnEscape stands inside the try, so an exception here ends like a failed service call: it
        // is logged and answered with the empty item list.
        const StdString topicId = UnEscape(request.GetParameter(u"topicId"));
        const bool parent = request.GetParameter(u"parent") == u"true";
        NaviService* service = NaviService::GetInstance();
        // This marker has to be tested first, because libId then names a virtual folder and not a
        // library. The folder calls get topicId even when it is empty, while a library has its own
        // first-level call for that case.
        if (libVersion == u"virtualFolder") {
            segment = parent ? service->GetFolderSiblingSegment(libId, topicId)
                             : service->GetFolderChildSegment(libId, topicId);
        } else if (topicId.IsEmpty()) {
            segment = service->GetFirstLevelSegment(libId, libVersion);
        } else if (parent) {
            segment = service->GetSiblingSegment(libId, libVersion, topicId, request.GetParameter(u"tocLib"),
                                                 request.GetParameter(u"tocV"));
        } else {
            segment = service->GetChildSegment(libId, libVersion, topicId, request.GetParameter(u"hib"));
        }
    } catch (const std::exception& e) {
        LOG_ERROR("NaviServlet: %s", e.what());
        segment.Clear();
    }
    if (segment.IsEmpty()) {
        response.Write(DomHandleXML::kXmlDeclaration);
        response.Write(u"<items></items>");
        return;
    }
    response.Write(segment);
    response.Write(u"\n");
}
