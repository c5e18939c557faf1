/*
 * Runs the error and read-only servlets in memory and searches the HTML they produce for
 * fragments. Page builds a request from a literal head and an empty reader, copies the given
 * attributes into it, runs Service and returns the response's bytes, so no socket takes part. The
 * attributes closeBtn, errorMessage and gotoBackMenu choose the variant of the page, and the tests
 * compare which scripts, rows and buttons each variant has. Expected bundle texts and the time=
 * suffix are looked up, not spelled out, so a new wording or release does not break the tests.
 */
#include <gtest/gtest.h>

#include "httpd/BundleText.h"
#include "httpd/ErrorServlet.h"
#include "httpd/ReadOnlyServlet.h"
#include "httpd/ReleaseTag.h"
#include "httpd/ServletRegistry.h"
#include "support/MemoryReader.h"
#include "support/TextHas.h"
#include "utils/core/StringConvert.h"

namespace {
// The page ErrorServlet writes for the given attributes and browser.
std::string Page(const std::vector<std::pair<const char16_t*, StdString>>& attributes,
                 const std::string& agent = "Mozilla/5.0 Firefox/115.0", HttpServlet* servlet = nullptr) {
    // Empty because the head below is the whole request. It is declared before the request that
    // takes it, so it is destroyed after it.
    MemoryReader reader("");
    HttpServletRequest request(SysToWide("GET /error.cgi HTTP/1.1\r\nUser-Agent: " + agent + "\r\n\r\n"), nullptr, 0,
                               reader, StdString(u"127.0.0.1"), 1);
    for (const auto& [name, value] : attributes) request.SetAttribute(name, value);
    ErrorServlet error;
    // The response belongs to the servlet that ran, so the body is returned by value: the local
    // servlet is gone when Page ends.
    HttpServlet& s = servlet ? *servlet : error;
    s.Service(request);
    EXPECT_EQ("text/html;charset=utf-8", WideToUtf8(s.GetResponse().GetContentType()));
    return s.GetResponse().GetByteBody();
}

const std::string kTag = WideToUtf8(StdString(kReleaseTag));
// Tests append the message and the closing tags to this, so a match also proves that nothing
// stands between the cell's opening and the text.
const std::string kMessageCell = "<div align=\"center\"><font color=\"#9B0000\">";
}  // namespace

TEST(ErrorServlet, NoAttributesGiveTheDefaultMessageInNormalMode) {
    std::string page = Page({});
    const std::string defaultText = WideToUtf8(GetBundleText("msgph.operate.error"));
    // With an empty text the next search would match an empty cell, so the test stops here if the
    // bundle has no entry.
    ASSERT_FALSE(defaultText.empty());
    EXPECT_TRUE(Has(page, kMessageCell + "<font color=\"#9B0000\">" + defaultText + "</font></font></div>"));
    // Position zero: nothing may be written ahead of the doctype.
    EXPECT_EQ(0u, page.find("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\""));
    for (const char* part :
         {"<html xmlns=\"http://www.w3.org/1999/xhtml\">", "<head>", "<title>Error Page</title>",
          "<meta http-equiv=\"pragma\" content=\"no-cache\">",
          "<meta http-equiv=\"cache-control\" content=\"no-cache\">", "<meta http-equiv=\"expires\" content=\"0\">",
          "<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" type=\"image/x-icon\" />",
          "<body class=\"err_body\">", "class=\"err_tb\"", "id=\"error_tb\"", "width=\"450\"", "bgcolor=\"#FFFEFE\"",
          "class=\"borderColor\"", "<tr id=\"btn_tr\">", "<tr id=\"btn_tr_close\" style=\"display:none\">",
          "id=\"btn_tr_closebtn\" onclick=\"closeDialog()\">Close</button>"})
        EXPECT_TRUE(Has(page, part)) << part;
    EXPECT_TRUE(Has(page, "href=\"css/error.css?time=" + kTag + "\""));
    EXPECT_TRUE(Has(page, "src=\"js/jquery-1.4.2.js?time=" + kTag + "\""));
    EXPECT_TRUE(Has(page, "var error_return=\"Return\";var error_close=\"Close\";"));
    EXPECT_TRUE(Has(page, "src=\"js/errorservlet.js?time=" + kTag + "\""));
    EXPECT_FALSE(Has(page, "$(document).ready"));
    EXPECT_FALSE(Has(page, "err_btn_name"));
    // The compatibility tag depends on the User-Agent. Page's default Firefox agent must not get
    // it, the MSIE 8.0 agent below must.
    EXPECT_FALSE(Has(page, "X-UA-Compatible"));
    EXPECT_TRUE(Has(Page({}, "Mozilla/4.0 (compatible; MSIE 8.0)"),
                    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\">"));
}

TEST(ErrorServlet, CloseButtonModes) {
    // "1": dialog mode, the close row shown, the back row removed.
    std::string dialog = Page({{u"closeBtn", StdString(u"1")}, {u"errorMessage", StdString(u"<b>bad</b>")}});
    EXPECT_TRUE(Has(dialog, kMessageCell + "<b>bad</b></font></div>"));
    EXPECT_FALSE(Has(dialog, "js/errorservlet.js"));
    for (const char* part :
         {"$(\"#error_tb\").height(80);", "removeClass(\"borderColor\").addClass(\"tableMarginTop\")",
          "$(\"#btn_tr\").remove();", "$(\"#btn_tr_close\").show();", "function closeDialog()",
          "parent.parent.document.getElementById(\"kpg_topIframe\")"})
        EXPECT_TRUE(Has(dialog, part)) << part;

    // Any other value: the box without its buttons.
    std::string bare = Page({{u"closeBtn", StdString(u"x")}});
    // The height is 60 here, not the dialog's 80. The back row is removed as in dialog mode, but
    // the close row stays hidden and closeDialog is not written.
    EXPECT_TRUE(Has(bare, "$(\"#error_tb\").height(60);"));
    EXPECT_TRUE(Has(bare, "$(\"#btn_tr\").remove();"));
    EXPECT_FALSE(Has(bare, "btn_tr_close\").show()"));
    EXPECT_FALSE(Has(bare, "function closeDialog()"));
    EXPECT_FALSE(Has(bare, "js/errorservlet.js"));

    // Back button only when asked for.
    EXPECT_TRUE(Has(Page({{u"gotoBackMenu", StdString(u"y")}}),
                    "<tr id=\"btn_tr\"><td align=\"center\">"
                    "<button id=\"err_btn_name\"></button></td></tr>"));
}

TEST(ErrorServlet, ReadOnlyPageShowsItsMessageWithABackButton) {
    auto servlet = ServletRegistry::Create(u"ReadOnlyServlet");
    // With a null pointer Page would fall back to ErrorServlet and the checks would look at the
    // wrong page.
    ASSERT_TRUE(servlet);
    std::string page = Page({}, "Mozilla/5.0 Firefox/115.0", servlet.get());
    EXPECT_TRUE(Has(page, kMessageCell + WideToUtf8(GetBundleText("msgph.servlet.readonly")) + "</font></div>"));
    // The button is there although the test set no gotoBackMenu attribute.
    EXPECT_TRUE(Has(page, "<button id=\"err_btn_name\"></button>"));
    EXPECT_TRUE(Has(page, "js/errorservlet.js"));

    // POST shows the same page.
    MemoryReader reader("");
    HttpServletRequest post(StdString(u"POST /x.cgi HTTP/1.1\r\n\r\n"), nullptr, 0, reader, StdString(u"127.0.0.1"), 1);
    // A fresh servlet, because the first one's response already holds the page of the GET.
    ReadOnlyServlet readOnly;
    readOnly.Service(post);
    EXPECT_TRUE(Has(readOnly.GetResponse().GetByteBody(), WideToUtf8(GetBundleText("msgph.servlet.readonly"))));
}
