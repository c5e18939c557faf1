// Keyword marks in a topic's visible text: never in tags, style sheets or
// scripts, never a one-character text, nothing past the collection limit,
// wildcards through the rewritten query, the text unchanged on failures;
// and the GBK and Latin-1 pages of a package.
#include "PagesTestSupport.h"
#include "servlet/TopicBrowseServlet.h"

namespace {

using namespace pages_test;

const char kMark[] = "<span class=\"keldo_vell_highlight_result\" style=\"background:#ffff66;color:black\">";

std::string Marked(const std::string& word) {
    return kMark + word + "</span>";
}

std::string Highlight(const std::string& page, const std::string& keyword) {
    StdString text(Utf8ToWString(page));
    TopicBrowseServlet servlet;
    servlet.GetHtmlHighlight(text, SysToWide(keyword));
    return WideToUtf8(text);
}

TEST_F(PagesTest, HighlightTable) {
    struct Case {
        std::string page;
        const char* keyword;
        std::string expected;
    };
    const std::string big(86000, 'x');
    const Case cases[] = {
        {"<p>the router here</p>", "router", "<p>the " + Marked("router") + " here</p>"},
        // Only in an attribute: unchanged.
        {"<a href=\"router.html\" title=\"router\">link</a>", "router",
         "<a href=\"router.html\" title=\"router\">link</a>"},
        // Style and script contents stay; the body's word is marked.
        {"<style>.router{}</style><script type=\"text/javascript\">var router;</script><b>router</b>", "router",
         "<style>.router{}</style><script type=\"text/javascript\">var router;</script><b>" + Marked("router") +
             "</b>"},
        {"<style type=\"text/css\">router</style><p>x router</p>", "router",
         "<style type=\"text/css\">router</style><p>x " + Marked("router") + "</p>"},
        // A one-character text is never marked.
        {"<p>r</p><p>r r</p>", "r", "<p>r</p><p>" + Marked("r") + " " + Marked("r") + "</p>"},
        // A wildcard marks the page's words it stands for.
        {"<p>configure the configuration</p>", "conf*",
         "<p>" + Marked("configure") + " the " + Marked("configuration") + "</p>"},
        // Without any ">" nothing is looked at.
        {"no tags router at all", "router", "no tags router at all"},
        // Past the limit of collected text: unchanged.
        {"<p>" + big + "</p><p>router</p>", "router", "<p>" + big + "</p><p>router</p>"},
        // A ">" inside a text is text: the piece is marked once, nothing repeats.
        {"<p>1 > 0 router</p>", "router", "<p>1 > 0 " + Marked("router") + "</p>"},
        // A keyword the analyzer reduces to nothing, or that does not parse.
        {"<p>the router</p>", "!!!", "<p>the router</p>"},
        {"<p>the router</p>", "router AND", "<p>the router</p>"},
    };
    for (const Case& c : cases) {
        const std::string page = c.page;
        EXPECT_EQ(Highlight(page, c.keyword), c.expected) << page.substr(0, 80) << " / " << c.keyword;
    }
}

TEST_F(PagesTest, UnparsableKeywordIsLoggedOnOneLine) {
    EXPECT_EQ(Highlight("<p>the router</p>", "(router\r\nAND"), "<p>the router</p>");
    const std::string log = LogText();
    const size_t at = log.find("parse query failed. message is '");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("keyword is '(routerAND'"), std::string::npos) << line;
}

TEST_F(PagesTest, TopicsOfEveryCharsetAreHighlighted) {
    // UTF-8: decoded, marked, sent as UTF-8.
    const Reply utf8 = Ask("/pages/L/V/L/V/resources/index.html?keyword=router");
    EXPECT_NE(utf8.body.find("<p>Configure the " + Marked("router") + " before use. r</p>"), std::string::npos)
        << utf8.body;
    EXPECT_NE(utf8.body.find("<p>Angle 1 > 0 and " + Marked("router") + " again.</p>"), std::string::npos);
    EXPECT_NE(utf8.body.find("var router = 1;"), std::string::npos);
    EXPECT_NE(utf8.body.find("title=\"router\""), std::string::npos);
    // GBK: marked and sent as GBK under the page's charset.
    const Reply gbk = Ask("/pages/L/V/L/V/resources/gbkmeta.html?keyword=router");
    EXPECT_TRUE(HasHeader(gbk, "Content-Type: text/html;charset=gbk"));
    EXPECT_NE(gbk.body.find("<p>\xC2\xB7\xD3\xC9\xC6\xF7 " + Marked("router") + "</p>"), std::string::npos)
        << gbk.body.substr(0, 300);
    // Latin-1 cannot be read as GBK: the page goes out as it is.
    const Reply latin = Ask("/pages/L/V/L/V/resources/latin.html?keyword=router");
    EXPECT_NE(latin.body.find("<p>caf\xE9 router</p>"), std::string::npos);
    // UTF-16: decoded, marked, sent as UTF-8.
    const Reply wide = Ask("/pages/L/V/L/V/resources/utf16.html?keyword=router");
    EXPECT_NE(wide.body.find("<p>wide " + Marked("router") + " page</p>"), std::string::npos) << wide.body;
}

}  // namespace
