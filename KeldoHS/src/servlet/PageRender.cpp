#include "servlet/PageRender.h"

#include "httpd/HttpServletRequest.h"
#include "httpd/BundleText.h"
#include "httpd/HttpServletResponse.h"
#include "httpd/ReleaseTag.h"
#include "utils/HtmlEscape.h"

void PageRender::WriteCommonHeader(HttpServletRequest&, HttpServletResponse& response, const StdString&) {
    response.Write(u"<div id=\"kpg_contenttop\"></div>\n");
}

void PageRender::WriteLibHeader(HttpServletRequest& request, HttpServletResponse& response) {
    response.SetContentType(u"text/html;charset=utf-8");
    const StdString lib = request.GetParameter(u"lib");
    const StdString v = request.GetParameter(u"v");
    const StdString inputText = EscapeHtmlAttribute(GetBundleText("msgph.search.key.input"));
    // The document-type select is not written yet, so the suggestion list
    // always takes the form of a box without it.
    const bool noSelect = true;
    const bool narrowList = v == u"virtualFolder" || noSelect;
    response.Write(u"<script type=\"text/javascript\" src=\"js/new/search/search_common.js?time=")
        .Write(StdString(kReleaseTag))
        .Write(u"\"></script>\n<script type=\"text/javascript\">var inputKeywords = \"")
        .Write(EscapeScriptString(GetBundleText("msgph.search.key.input")))
        .Write(u"\";</script>\n");
    response.Write(
        u"<div id=\"kpg_page_outer_header\"><div id=\"kpg_contenttop\"><div id=\"kpg_cnt_top_left\">"
        u"<div id=\"kpg_cnt_search\">\n"
        u"<form id=\"kpg_HeadSrhForm\" name=\"kpg_HeadSrhForm\" method=\"post\" style=\"margin:0;\" "
        u"onsubmit=\"return typeof newCheckQuery == 'function' &amp;&amp; "
        u"newCheckQuery(this,document.getElementById('kpg_srh_cnt_input'));\">\n");
    response.Write(u"<input type=\"hidden\" name=\"lib\" value=\"").Write(EscapeHtmlAttribute(lib)).Write(u"\" />");
    response.Write(u"<input type=\"hidden\" name=\"v\" value=\"").Write(EscapeHtmlAttribute(v)).Write(u"\" />");
    response.Write(
        u"<input type=\"hidden\" name=\"iq\" value=\"\" /><input type=\"hidden\" name=\"bsType\" value=\"\" />"
        u"<input type=\"hidden\" name=\"userInput\" value=\"\" />\n"
        u"<div id=\"kpg_srh_cnt_box\" style=\"position:relative;\">"
        u"<input type=\"text\" id=\"kpg_srh_cnt_input\" class=\"kpg_srh_cnt_input\" name=\"kpg_srh_cnt_input\" "
        u"autocomplete=\"off\" style=\"float:left; padding-left:3px;\" "
        u"onfocus=\"if (typeof onfocus_Singlepack == 'function') onfocus_Singlepack();\" "
        u"onblur=\"if (typeof onblur_Singlepack == 'function') onblur_Singlepack('single-pack-search-words');\" "
        u"value=\"");
    response.Write(inputText).Write(u"\" title=\"").Write(inputText).Write(u"\" />");
    response.Write(u"<div id=\"single-pack-search-words\" class=\"")
        .Write(narrowList ? u"single-pack-search-words-vf" : u"single-pack-search-words")
        .Write(u"\" style=\"display:none\"></div></div>\n");
    response.Write(u"<input type=\"submit\" id=\"kpg_srh_cnt_sumbit\" class=\"kpg_cursor_hand\" value=\"")
        .Write(EscapeHtmlAttribute(GetBundleText("msgph.search.button")))
        .Write(u"\" />\n<div class=\"kpg_clrLeft\"></div>\n</form></div><div class=\"kpg_clrLeft\"></div></div>"
               u"<div class=\"kpg_clrBoth\"></div></div></div>\n");
}

void PageRender::WriteStrictHead(HttpServletResponse& response, const StdString& keywords,
                                 const StdString& description) {
    response.Write(
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title></title>\n"
        u"<meta http-equiv=\"pragma\" content=\"no-cache\" />\n"
        u"<meta http-equiv=\"cache-control\" content=\"no-cache\" />\n"
        u"<meta http-equiv=\"expires\" content=\"0\" />\n");
    response.Write(u"<meta http-equiv=\"keywords\" content=\"").Write(keywords).Write(u"\" />\n");
    response.Write(u"<meta http-equiv=\"description\" content=\"").Write(description).Write(u"\" />\n");
}
