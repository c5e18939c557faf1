// The topic picker: the tree opened to a position, fetched sublists,
// icons and disabled leaves by operation, positions and titles that hold
// markup, the version decoding and the error page.
#include <gtest/gtest.h>

#include "httpd/BundleText.h"
#include "navi/service/CustomPrintTopics.h"
#include "pages/PagesTestSupport.h"
#include "servlet/CustomedPrintServlet.h"
#include "PrintTestSupport.h"

using print_test::PrintTest;

namespace {

// Checks the topic picker's HTML by cutting out one topic's row and searching it for class names,
// ids and handlers. The first three tests call CustomPrintTopics directly, and the last goes
// through CustomedPrintServlet with whole request addresses. The libraries and the captured log
// come from the PrintTest fixture, so the expected positions, such as 2.1 and 2.2, depend on the
// package built there.
class CustomPrintTopicsTest : public PrintTest {
protected:
    // The row of hib: the item's markup up to its own nested list.
    static std::string Row(const std::string& html, const std::string& hib) {
        // The closing quote belongs to the search text: looking for 1 must not stop at the row of
        // 1.1.
        const size_t at = html.find("<li hib=\"" + hib + "\"");
        // An empty result means the topic isn't in the markup, which the tests also use to prove
        // that a branch stayed closed.
        if (at == std::string::npos) return std::string();
        // The 4 skips the link's closing tag. The next tag after it is either the nested list or
        // the item's end, so a child's classes never count as the parent's.
        const size_t end = html.find("<", html.find("</a>", at) + 4);
        return html.substr(at, end - at);
    }
    static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
};

TEST_F(CustomPrintTopicsTest, TreeOpenedToAPosition) {
    const std::string html = U8(CustomPrintTopics::GetTreeHtmlToPosition(u"L", u"V", u"2.1", u""));
    // rfind with position 0 can match at the very start only, so this is a test for a prefix.
    ASSERT_EQ(html.rfind("<ul id=\"kpg_printRoot\" class=\"kpg_expanded\" >", 0), 0u) << html;
    struct Case {
        const char* hib;
        std::vector<std::string> has;
    } cases[] = {
        {"1", {"sub=\"1\">", "icon_plus", "check_none check_none\" ", "folder_closed"}},
        {"2", {"sub=\"1\">", "icon_minus", "check_none check_none\" ", "folder_open"}},
        {"2.1",
         {"sub=\"0\" class=\"kpg_li_no_sub\" >", "check_all check_all\" onclick=\"ptCheckLiOrNot(this);\" ",
          "id=\"kpg_pt_chk_2_1\"", "icon_document_html", "kpg_pint_font_bold kpg_pint-common",
          "ptRowCheckCall('kpg_pt_chk_2_1')"}},
        {"2.2", {"check_disabled check_disabled\"", "icon_document_pdf", "kpg_pint-disabled\""}},
        {"3", {"icon_plus", "check_none"}},
        {"5", {"check_none check_none\" onclick", "kpg_img_navi_icon_document\"", "kpg_pint-common"}},
    };
    // Opened to 2.1, topic 2 on the way shows a minus and an open folder but isn't ticked itself,
    // while 1 and 3 stay closed with a plus. Only 2.1 is ticked and bold. Its element id swaps
    // dots for underscores: 2.1 gives kpg_pt_chk_2_1. With no operation given, the PDF leaf 2.2 is
    // disabled.
    for (const Case& c : cases) {
        const std::string row = Row(html, c.hib);
        ASSERT_FALSE(row.empty()) << c.hib;
        for (const std::string& h : c.has) EXPECT_TRUE(Has(row, h)) << c.hib << ": " << h << "\n" << row;
    }
    // Only the way down is opened.
    EXPECT_TRUE(Row(html, "1.1").empty());
    // The plus icons checked above show that 1 and 3 can be opened; their children are left out of
    // the markup, not just hidden.
    EXPECT_TRUE(Row(html, "3.1").empty());
    // The current topic's subtree is selected, opened and collapsed below.
    const std::string one = U8(CustomPrintTopics::GetTreeHtmlToPosition(u"L", u"V", u"1", u""));
    EXPECT_TRUE(Has(Row(one, "1"), "icon_minus"));
    EXPECT_TRUE(Has(Row(one, "1"), "check_all"));
    EXPECT_TRUE(Has(Row(one, "1.1"), "check_all"));
    EXPECT_TRUE(Has(Row(one, "1.2"), "check_all"));
    // Ticking ends at the subtree: the sibling 2 isn't touched.
    EXPECT_TRUE(Has(Row(one, "2"), "check_none"));
}

TEST_F(CustomPrintTopicsTest, SublistsAndOperations) {
    // hib is the topic whose children are fetched, and row is the child looked at in the answer.
    // isChk carries the parent's tick down: 1 gives ticked children, 0 unticked ones. The
    // operation decides about the PDF leaf 2.2, which is disabled for save but can be ticked for
    // navisearch.
    struct Case {
        const char16_t* hib;
        const char16_t* isChk;
        const char16_t* operation;
        const char* row;
        std::vector<std::string> has;
    } cases[] = {
        {u"2", u"1", u"", "2.1", {"check_all check_all", "kpg_pint_font_bold"}},
        {u"2", u"0", u"", "2.1", {"check_none check_none"}},
        {u"2", u"1", u"save", "2.2", {"check_disabled", "icon_document_pdf"}},
        {u"2", u"1", u"navisearch", "2.2", {"check_all check_all\" onclick", "icon_document_pdf"}},
        {u"1", u"0", u"", "1.2", {"sub=\"0\"", "ptRowCheckCall('kpg_pt_chk_1_2')"}},
    };
    for (const Case& c : cases) {
        const std::string html = U8(CustomPrintTopics::GetTreeHtml(c.hib, u"L", u"V", c.operation, c.isChk));
        // A sublist goes inside a page that already has the root list, so it comes without the
        // kpg_printRoot id.
        EXPECT_EQ(html.rfind("<ul class=\"kpg_expanded\" >", 0), 0u) << html;
        const std::string row = Row(html, c.row);
        for (const std::string& h : c.has) EXPECT_TRUE(Has(row, h)) << c.row << ": " << h << "\n" << row;
    }
    // The first level, none selected; a position not there gives an empty list.
    const std::string first = U8(CustomPrintTopics::GetTreeHtml(u"", u"L", u"V", u"", u"1"));
    // isChk is 1 here, yet nothing is ticked: the first level has no parent to take a tick from.
    EXPECT_FALSE(Has(first, "check_all"));
    EXPECT_TRUE(Has(first, "<li hib=\"5\""));
    EXPECT_EQ(U8(CustomPrintTopics::GetTreeHtml(u"9", u"L", u"V", u"", u"1")), "<ul class=\"kpg_expanded\" ></ul>");
    EXPECT_TRUE(Has(LogText(), "GetChildNodesHtml, hib:[9] isn't find."));
    // An empty hib asks for the first level, so even for an unknown library the empty list carries
    // the root's id.
    EXPECT_EQ(U8(CustomPrintTopics::GetTreeHtml(u"", u"nolib", u"V", u"", u"0")),
              "<ul id=\"kpg_printRoot\" class=\"kpg_expanded\" ></ul>");
    EXPECT_TRUE(Has(LogText(), "GetRootElement, library:[nolib V] isn't exist."));
}

TEST_F(CustomPrintTopicsTest, PositionsAndTitlesNeverReachTheMarkup) {
    // A quote, a leading zero and a quote followed by a tag. The answers of both entry points are
    // joined, so each check covers the two of them.
    for (const char16_t* hib : {u"1\"x", u"01", u"1.1'><b>"}) {
        const std::string html = U8(CustomPrintTopics::GetTreeHtml(hib, u"L", u"V", u"", u"0")) +
                                 U8(CustomPrintTopics::GetTreeHtmlToPosition(u"L", u"V", hib, u""));
        EXPECT_FALSE(Has(html, "x\"")) << U8(hib);
        EXPECT_FALSE(Has(html, "<b>")) << U8(hib);
        EXPECT_FALSE(Has(html, "'>")) << U8(hib);
    }
    // 01 finds topic 1, but its child is written as 1.1 and not 01.1: the positions in the markup
    // come from the tree and not from the request.
    EXPECT_TRUE(Has(U8(CustomPrintTopics::GetTreeHtml(u"01", u"L", u"V", u"", u"0")), "<li hib=\"1.1\""));
    const std::string first = U8(CustomPrintTopics::GetTreeHtml(u"", u"L", u"V", u"", u"0"));
    // The title has to appear as escaped text too; the absence check alone would also pass if the
    // title were dropped.
    EXPECT_TRUE(Has(first, ">One &lt;img src=x onerror=alert(1)&gt;</a>"));
    EXPECT_FALSE(Has(first, "<img src=x"));
}

TEST_F(CustomPrintTopicsTest, Servlet) {
    // Two rounds of decoding: %2526 becomes %26 and then an ampersand, %2525 ends as a percent
    // sign and %2523 as a hash.
    EXPECT_EQ(U8(CustomedPrintServlet::DecodeLibVersion(u"1.0%2526x%2525%2523")), "1.0&x%#");
    // The version holds an ampersand, so the requests below find the library only if decoding is
    // right. They send %252526: reading the address leaves %2526, and DecodeLibVersion does the
    // other two rounds.
    lib = AddLib(u"M", u"1.0&x", u"0", package, kpg.Dir() / "navi.xml");
    // One sublist of a version sent encoded.
    pages_test::Reply sub = pages_test::Ask<CustomedPrintServlet>(
        "/customedPrint.cgi?ptFn=2&libId=M&libVer=1.0%252526x&curHib=2&isChk=1");
    EXPECT_TRUE(Has(sub.body, "<li hib=\"2.1\"")) << sub.body;
    // The page: scripts, variables escaped, the print buttons.
    pages_test::Reply page = pages_test::Ask<CustomedPrintServlet>(
        "/customedPrint.cgi?ptFn=1&libId=M&libVer=1.0%252526x&curHib=2.1");
    // The script variable keeps the version encoded twice, as 1.0%2526x, not in its decoded form.
    for (const char* h : {"js/customedPrint.js?time=", "js/StringUtil.js?time=", "js/navi/mydragifrm.js?time=",
                          "css/printTree.css?time=", "var libId=\"M\";", "var libVer=\"1.0%2526x\";",
                          "class=\"savePageOk\"", "sendCustomedPrintRequest();", "id=\"kpg_pt_chk_2_1\""})
        EXPECT_TRUE(Has(page.body, h)) << h;
    pages_test::Reply quoted =
        pages_test::Ask<CustomedPrintServlet>("/customedPrint.cgi?ptFn=1&libId=a%22%3C%2Fscript%3E&libVer=1&operation=navisearch");
    // Written raw, this id would end both the string and the script element. The form field must
    // show the same id with entities instead.
    EXPECT_FALSE(Has(quoted.body, "a\"</script>"));
    EXPECT_TRUE(Has(quoted.body, "name=\"lib\" value=\"a&quot;&lt;/script&gt;\""));
    EXPECT_TRUE(Has(quoted.body, "id=\"kpg_naviSrhForm\""));
    // Missing values or an unknown ptFn: the error page.
    const std::string error = U8(GetBundleText("msgph.note.param.error"));
    // In turn: no ptFn, no libId, and a ptFn outside the known values.
    for (const char* target : {"/customedPrint.cgi?libId=L&libVer=V", "/customedPrint.cgi?ptFn=1&libVer=V",
                               "/customedPrint.cgi?ptFn=3&libId=L&libVer=V"})
        EXPECT_TRUE(Has(pages_test::Ask<CustomedPrintServlet>(target).body, error)) << target;
}

}  // namespace
