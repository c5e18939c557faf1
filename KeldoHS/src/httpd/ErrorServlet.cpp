/*
 * Builds the whole error page as one string from request attributes and bundle texts, then writes
 * it to the response in a single call. The attribute closeBtn picks one of three scripts in the
 * head, and these adjust a body whose markup is nearly the same each time. The ids in the body and
 * in the scripts therefore have to be changed together. POST gives the same page as GET.
 */
#include "httpd/ErrorServlet.h"

#include "httpd/BundleText.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "utils/HtmlEscape.h"

REGISTER_SERVLET(ErrorServlet)

void ErrorServlet::DoGet(HttpServletRequest& request, HttpServletResponse& response) {
    StdString message = request.GetAttribute(u"errorMessage");
    const StdString backMenu = request.GetAttribute(u"gotoBackMenu");
    const StdString closeBtn = request.GetAttribute(u"closeBtn");
    if (message.IsEmpty())
        message = StdString(u"<font color=\"#9B0000\">") + GetBundleText("msgph.operate.error") + StdString(u"</font>");
    const StdString closeText = GetBundleText("uicontrol.close");
    // The release tag becomes part of the style sheet and script addresses, so a new tag makes
    // browsers fetch these files again instead of using cached ones.
    const StdString tag = StdString(u"?time=") + StdString(kReleaseTag);

    response.SetContentType(u"text/html;charset=utf-8");
    StdString page;
    page.Append(
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n");
    page.Append(u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>Error Page</title>\n");
    page.Append(u"<meta http-equiv=\"pragma\" content=\"no-cache\">\n");
    page.Append(u"<meta http-equiv=\"cache-control\" content=\"no-cache\">\n");
    page.Append(u"<meta http-equiv=\"expires\" content=\"0\">\n");
    // Internet Explorer honours this header only near the top of the head, before style sheets and
    // scripts, so it must stay above the links.
    if (request.GetBrowserType() == 0)
        page.Append(u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">\n");
    page.Append(u"<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />\n");
    page.Append(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"css/error.css").Append(tag).Append(u"\" />\n");
    page.Append(u"<script type=\"text/javascript\" src=\"js/jquery-1.4.2.js").Append(tag).Append(u"\"></script>\n");
    // These texts land inside quoted script strings, where a bare quote would end the literal,
    // hence the escaping. The variables are set before the page's own script is loaded, so that it
    // can read them.
    page.Append(u"<script type=\"text/javascript\">var error_return=\"")
        .Append(EscapeScriptString(GetBundleText("uicontrol.return")))
        .Append(u"\";var error_close=\"")
        .Append(EscapeScriptString(closeText))
        .Append(u"\";</script>\n");
    if (closeBtn.IsEmpty()) {
        page.Append(u"<script type=\"text/javascript\" src=\"js/errorservlet.js").Append(tag).Append(u"\"></script>\n");
    } else if (closeBtn == u"1") {
        // The dialog's frame is looked up two levels above this page and hidden, not removed; if
        // it is not there, the click does nothing.
        page.Append(
            u"<script type=\"text/javascript\">\n"
            u"$(document).ready(function(){\n"
            u"$(\"#error_tb\").height(80);\n"
            u"$(\"#error_tb\").removeClass(\"borderColor\").addClass(\"tableMarginTop\");\n"
            u"$(\"#btn_tr\").remove();\n"
            u"$(\"#btn_tr_close\").show();\n"
            u"});\n"
            u"function closeDialog(){\n"
            u"var frame=parent.parent.document.getElementById(\"kpg_topIframe\");\n"
            u"if(frame){frame.style.display=\"none\";}\n"
            u"}\n"
            u"</script>\n");
    } else {
        // A value such as "0" ends here: btn_tr is removed and btn_tr_close keeps its
        // display:none, so neither button shows.
        page.Append(
            u"<script type=\"text/javascript\">\n"
            u"$(document).ready(function(){\n"
            u"$(\"#error_tb\").height(60);\n"
            u"$(\"#btn_tr\").remove();\n"
            u"});\n"
            u"</script>\n");
    }
    page.Append(u"</head>\n<body class=\"err_body\">\n");
    page.Append(
        u"<table class=\"err_tb\" width=\"100%\" height=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
        u"<tr><td align=\"center\" valign=\"middle\">\n");
    page.Append(
        u"<table id=\"error_tb\" class=\"borderColor\" width=\"450\" align=\"center\" bgcolor=\"#FFFEFE\" "
        u"border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n");
    // The message goes in as markup, without escaping, so that callers can format it.
    page.Append(u"<tr height=\"30\"><td><div align=\"center\"><font color=\"#9B0000\">")
        .Append(message)
        .Append(u"</font></div></td></tr>\n");
    page.Append(u"<tr id=\"btn_tr\"><td align=\"center\">");
    // Only whether backMenu is empty counts; its value is not written to the page. The row itself
    // is written either way, since the scripts address it by id.
    if (!backMenu.IsEmpty()) page.Append(u"<button id=\"err_btn_name\"></button>");
    page.Append(u"</td></tr>\n");
    // This row starts hidden in every mode, and the script for closeBtn "1" is what shows it.
    page.Append(
            u"<tr id=\"btn_tr_close\" style=\"display:none\"><td align=\"center\">"
            u"<button id=\"btn_tr_closebtn\" onclick=\"closeDialog()\">")
        .Append(closeText)
        .Append(u"</button></td></tr>\n");
    page.Append(u"</table>\n</td></tr>\n</table>\n</body>\n</html>\n");
    response.Write(page);
}

void ErrorServlet::DoPost(HttpServletRequest& request, HttpServletResponse& response) {
    DoGet(request, response);
}
