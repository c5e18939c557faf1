/*
 * Runs an advanced search and writes its result page. DoGet and DoPost both end in
 * ServeAdvancedSearch, which checks that the posted XML names at least one library, builds the
 * query into a SearchSortDTO, searches the paths behind the list and then writes the page or an
 * error page. One state value carries the outcome from step to step, and the classic flag only
 * selects which pages are written, not how the search is done.
 */
#include "servlet/new/NewAdvSearchResultServlet.h"

#include <vector>

#include "ameliorate/dao/AmeliorateManage.h"
#include "ameliorate/dao/SearchFeatureData.h"
#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "libraries/dto/LibraryDTO.h"
#include "search/dao/SearchDao.h"
#include "search/dao/SearchQueryText.h"
#include "servlet/AdvSearchResultServlet.h"
#include "servlet/new/NewResultWriters.h"
#include "servlet/new/NewTypeSearchResultServlet.h"
#include "utils/XmlParseExpat.h"
#include "utils/XmlRunnable.h"
#include "utils/core/StringConvert.h"

REGISTER_SERVLET(NewAdvSearchResultServlet)

namespace {

// Turns the word null, in any case, into an empty text. The home form declares lib and v as null,
// and a script null joined to a string becomes this word.
StdString WithoutNull(const StdString& s) {
    return s.EqualsIgnoreCase(StdString(u"null")) ? StdString() : s;
}

// Counts nesting depth to see whether the root has a child element: in a root holding one item the
// item is at depth 2, while a lone root stops at 1. The flag is never reset, so each parse needs a
// new finder.
class ChildOfRootFinder : public XmlRunnable {
public:
    void StartElement(const char* /*name*/, const char** /*attributes*/) override {
        if (++m_depth == 2) m_found = true;
    }
    void EndElement(const char* /*name*/) override { --m_depth; }
    bool Found() const { return m_found; }

private:
    int m_depth = 0;
    bool m_found = false;
};

}  // namespace

void NewAdvSearchResultServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}

StdString NewAdvSearchResultServlet::PackageXmlField(const StdString& packageXml) {
    // These replacements keep the list inside its attribute.
    StdString field = packageXml;
    field.ReplaceAll(StdString(u"<"), StdString(u"&lt;"));
    field.ReplaceAll(StdString(u">"), StdString(u"&gt;"));
    field.ReplaceAll(StdString(u"\""), StdString(u"&quot;"));
    field.ReplaceAll(StdString(u" "), StdString(u"&nbsp;"));
    return StdString(u"<input type='hidden' name='packageXml' value=\"") + field + u"\"/>";
}

// The parser must succeed and a child must be found, so a text that fails to parse is refused even
// if a child was seen before the error.
bool NewAdvSearchResultServlet::NamesLibraries(const StdString& packageXml) {
    ChildOfRootFinder finder;
    XmlParseExpat parser;
    return parser.ParseXmlText(WideToUtf8(packageXml), &finder) && finder.Found();
}

void NewAdvSearchResultServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    ServeAdvancedSearch(request, response, false);
}

void NewAdvSearchResultServlet::ServeAdvancedSearch(HttpServletRequest& request, HttpServletResponse& response,
                                                    bool classic) {
    typedef NewTypeSearchResultServlet Flow;
    // Gives both checks below one way to fail; the callers still have to return themselves.
    auto errorPage = [&](int state) {
        if (classic)
            AdvSearchResultServlet::WriteSearchErrorPage(request, response, state);
        else
            Flow::WriteErrorPage(request, response, state);
    };
    // Held until the method returns, so it spans the search and the writing of the page.
    SearchIndexReadGuard guard;
    response.SetContentType(u"text/html;charset=utf-8");
    const StdString language(Utf8ToWString(Config::GetInstance()->GetSysParam().GetLanguage()));
    const StdString q = request.GetParameter(u"q");
    StdString userInput = request.GetParameter(u"userInput");
    const StdString iq = request.GetParameter(u"iq");
    const StdString lib = WithoutNull(request.GetParameter(u"lib"));
    const StdString v = WithoutNull(request.GetParameter(u"v"));
    const StdString title = request.GetParameter(u"title");
    const StdString packageXml = request.GetParameter(u"packageXml");

    int state = NamesLibraries(packageXml) ? Flow::kStateReady : Flow::kStateNothingToSearch;
    // Recorded before the state is checked, so a request that names no library leaves an event
    // too, with the input just as it was sent.
    Flow::RecordSearchEvent(13, userInput);
    if (state != Flow::kStateReady) {
        errorPage(state);
        return;
    }

    SearchSortDTO dto;
    // An empty q skips the search but not the page: the input is recorded, the state stays ready
    // and the page is written from an otherwise unfilled dto.
    if (!q.IsEmpty()) {
        SearchDao::ReadSearchParameters(request, dto);
        dto.SetPackageXml(packageXml);
        // Set after the request parameters were read, so a title given here decides the search
        // field.
        if (!title.IsEmpty()) {
            dto.SetSearchFields({title});
            dto.SetSearchField(title);
        }
        StdString text = q;
        BuildSearchQueryText({}, text, dto, true);
        dto.SetLibId(lib);
        dto.SetLibVersion(v);
        // When no user input was sent, the query text is recorded in its place.
        if (userInput.IsEmpty()) userInput = text;
        Flow::RecordUserInput(dto, userInput, iq);
        SearchPathMap paths = SearchDao::AdvanceSearch(packageXml, false);
        ResolveBigTypes(language, dto);
        SearchDao::CheckSearchPaths(paths);
        // If no path is left after the check, the search is not run and the state remains ready,
        // so the result page follows, not an error page.
        if (!paths.empty()) state = Flow::SearchWithRetry(dto, paths, lib, v);
    } else {
        Flow::RecordUserInput(dto, userInput, iq);
    }
    if (state != Flow::kStateReady) {
        errorPage(state);
        return;
    }
    if (classic) {
        AdvSearchResultServlet::WritePage(request, response, dto);
        return;
    }

    // Leaves its script block open, so the two path variables go into that block before it is
    // closed.
    WriteNewResultPageHead(dto, request, response);
    WriteLine(response, u"var baseSearchPath = \"newadvsearch.cgi\";");
    WriteLine(response, u"var searchsortPath = \"advancesort.cgi\";");
    WriteLine(response, u"</script>");
    const StdString tag(kReleaseTag);
    for (const char16_t* script : {u"js/jquery-1.4.2.js", u"js/new/search/search_common.js"})
        WriteLine(response,
                  StdString(u"<script  type=\"text/javascript\" src=\"") + script + u"?time=" + tag + u"\"></script>");
    WriteLine(response, u"<script type=\"text/javascript\" src=\"js/new/massData.js\"></script>");
    Flow::WriteAdjustHeightScript(response, StdString(u"jQuery(document).ready(function(){adjustHeight();})"));
    WriteLine(response, u"</head>");
    WriteLine(response, u"<body>");
    WriteLine(response, u"<div id=\"kpg_page_outer\">");
    WriteNewResultFormHead(response, dto, StdString(u"<form method=\"post\" name=\"searchForm\" id=\"searchForm\""));
    // Keeps the library list in the form, so that submitting it sends the same list along again.
    WriteLine(response, PackageXmlField(dto.GetPackageXml()));
    WriteLine(response, u"<input  type='hidden' name='q' />");
    WriteLine(response, u"<input  type='hidden' name='bsType' />");
    WriteLine(response, u"<input  type='hidden' name='iq' />");
    WriteLine(response, u"<input  type='hidden' name='userInput'>");
    WriteLine(response, u"<input  type='hidden' name='title'>");
    WriteNewResultTable(response, dto, false);
}
