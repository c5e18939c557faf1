// The command and alarm reference's three servlets over the installed
// fixture libraries: the page, the result lists and the search box's
// answers, byte for byte where the page's script depends on them.
#include <filesystem>
#include <string>
#include <vector>

#include "httpd/BundleText.h"
#include "httpd/ReleaseTag.h"
#include "navi/CommandAlarmTestSupport.h"
#include "navi/dao/CommandAlarmDAO.h"
#include "navi/dao/CommandAlarmSuggestDAO.h"
#include "servlet/CommandAlarmActionServlet.h"
#include "servlet/CommandAlarmPageServlet.h"
#include "servlet/CommandAlarmSuggestServlet.h"
#include "support/TextHas.h"

namespace cmdalarm_test {
namespace {

// Drives the servlets in process: a request is built from HTTP text, handed to a fresh servlet,
// and its body and header are kept for comparison. For result lists the expected text is mostly
// the DAO's own answer to the values the servlet should have extracted, so these tests cover
// parameters, defaults and the surrounding page, while the list markup is tested with the DAO. The
// search box is compared as literal text because the page's script relies on it. History lives in
// the library's record file and not in the servlet, so calls within one test build on each other.
struct Answer {
    // The response bytes as they are, so literals in UTF-8 compare without conversion.
    std::string body;
    std::string head;
};

// Runs one request through a new servlet of the given type. The target goes into the request line
// as it stands, so a blank in a value has to be written as %20; a raw one would split the line.
template <class Servlet>
Answer Ask(const std::string& target, const std::string& method = "GET") {
    // The request has an invalid socket and no connection behind it; the answer is read from the
    // response object afterwards.
    HttpServletRequest request(SysToWide(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    Servlet servlet;
    servlet.Service(request);
    return {servlet.GetResponse().GetByteBody(), U8(servlet.GetResponse().BuildHeader())};
}

// Takes the query without the question mark and drops the header. Calling it for its effect on the
// history alone is fine, as the search test does.
std::string Suggest(const std::string& query) {
    return Ask<CommandAlarmSuggestServlet>("/commandAlarmSuggest.cgi?" + query).body;
}

using CommandAlarmServletTest = CommandAlarmTest;

TEST_F(CommandAlarmServletTest, ReferencePageOfEachList) {
    // The style sheet and script urls carry the release tag as their time value, so the
    // expectation follows the tag of the build.
    const std::string tag = U8(StdString(kReleaseTag));
    struct Case {
        // Keys of bundle texts, not the texts: the expected wording is looked up, so changing a
        // text in the bundle does not break the test.
        std::string action, tip, hint;
    } cases[] = {
        {"getCommandList", "xhref.cmdAlmTool.command.searchTip", "xhref.cmdAlmTool.search.command.keywords"},
        {"getAlarmlist", "xhref.cmdAlmTool.alarm.searchTip", "xhref.cmdAlmTool.search.alarm.keywords"},
    };
    // The version %2556%2531 becomes %56%31 after one unescaping and V1 after the second. The
    // script calls expected below hold V1, which shows that both steps took place.
    for (const Case& c : cases) {
        // The navigation page sends the version escaped twice.
        const Answer page = Ask<CommandAlarmPageServlet>("/getCommandAlarmPageServlet.cgi?action=" + c.action +
                                                         "&strlibID=CA&strlibVer=%2556%2531&pageNum=1");
        const std::string& html = page.body;
        EXPECT_TRUE(Has(page.head, "Content-Type: text/html;charset=utf-8")) << page.head;
        // Position 0 pins the start of the document: nothing may come before the doctype.
        EXPECT_EQ(html.find("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
                            "<title>Commands and Alarms</title>\n"),
                  0u)
            << html;
        // Plain literals are wrapped in std::string because the elements of a braced list in a
        // range loop must all have one type, and the concatenated parts are strings already.
        for (const std::string& part : {
                 std::string("<style type=\"text/css\">body{ text-align:center;font-family:Arial,\"\xE5\xAE\x8B\xE4"
                             "\xBD\x93\",sans-serif;font-size:12px}</style>"),
                 "href=\"css/navi/commandalarm.css?time=" + tag + "\"",
                 "src=\"js/jquery-1.4.2.js?time=" + tag + "\"", "src=\"js/navi/commandalarm.js?time=" + tag + "\"",
                 std::string("var input_Keywords=\"Please type a keyword.\";"),
                 std::string("<body>\n<div id=\"cmdAlarm_main\">\n<div id=\"search_by_keywords\" class=\"searchCmdAlarm\" "
                             "style=\"position:relative;\">\n<div id=\"keywordstext\" class=\"searchCmdAlarm\">"),
                 "<input type=\"text\" id=\"search_keywords\" autocomplete=\"off\" value=\"" +
                     U8(GetBundleText(c.hint.c_str())) +
                     "\" onfocus=\"onFocuscmdAlarmSearch(&#39;CA&#39;,&#39;V1&#39;,&#39;" + c.action +
                     "&#39;);\" onkeyup=\"onInputKeyUp(event,&#39;CA&#39;,&#39;V1&#39;,&#39;" + c.action +
                     "&#39;);\" onblur=\"onBlurcmdAlarmSearch(&#39;CA&#39;,&#39;V1&#39;,&#39;" + c.action + "&#39;);\" />",
                 std::string("<ul id=\"search_history_list\" style=\"display:none\"></ul>"),
                 "onclick=\"cmdAlarmSearch(&#39;CA&#39;,&#39;V1&#39;,&#39;" + c.action + "&#39;);\">Search</button>",
             })
            EXPECT_TRUE(Has(html, part)) << part << "\n" << html;
        EXPECT_TRUE(Has(html, U8(GetBundleText(c.tip.c_str()))));
        // The first page of the whole list.
        const std::string list =
            U8(CommandAlarmDAO::GetCommandAlarmPageHtml(u"10", u"1", SysToWide(c.action), u"CA", u"V1", u"", u"false"));
        // The closing tags are joined to the list on purpose. A match proves that the list fills
        // its div and that nothing follows it but the end of the page.
        EXPECT_TRUE(Has(html, "<div id=\"cmdAlarm_list_display\">" + list + "</div>\n</div>\n</body>\n</html>\n"));
    }
    // Not installed: the list part without rows, no error.
    const std::string none = Ask<CommandAlarmPageServlet>(
                                 "/getCommandAlarmPageServlet.cgi?action=getCommandList&strlibID=NONE&strlibVer=V1")
                                 .body;
    EXPECT_TRUE(Has(none, "<div id=\"cmdAlarm_list_display\"></div>")) << none;
}

TEST_F(CommandAlarmServletTest, ResultListOfAKeywordAndPage) {
    struct Case {
        std::string query;
        // What the servlet must pass to the DAO for the query. A missing and an empty rowPerPage
        // both become "10", a missing pageNum stays empty, which the DAO shows as page 1, and %20
        // in the keyword arrives as a blank. The version escaped twice is accepted here too.
        std::u16string rows, page, keyword, flag;
    } cases[] = {
        // No rowPerPage: 10 rows.
        {"strlibID=R25&strlibVer=V1&action=getCommandList&pageNum=2&strIsSearchClicked=false", u"10", u"2", u"",
         u"false"},
        {"strlibID=R25&strlibVer=V1&action=getCommandList&rowPerPage=&pageNum=3&strIsSearchClicked=false", u"10",
         u"3", u"", u"false"},
        {"strlibID=R25&strlibVer=V1&action=getCommandList&rowPerPage=7&pageNum=2&strKeywords=SHW%20ITEM"
         "&strIsSearchClicked=true",
         u"7", u"2", u"SHW ITEM", u"true"},
        {"strlibID=CA&strlibVer=%2556%2531&action=getAlarmlist&strKeywords=user&strIsSearchClicked=true", u"10", u"",
         u"user", u"true"},
    };
    for (const Case& c : cases) {
        // A POST whose values still stand in the query of the target, with no body.
        const Answer answer = Ask<CommandAlarmActionServlet>("/commandAlarmAction.cgi?" + c.query, "POST");
        // Library and action are read off the query text so that the table need not repeat them. A
        // new case with another library needs a change here, since whatever lacks "R25" counts as
        // CA.
        const StdString lib = Has(c.query, "R25") ? u"R25" : u"CA";
        const StdString action = Has(c.query, "getAlarmlist") ? u"getAlarmlist" : u"getCommandList";
        EXPECT_EQ(answer.body,
                  U8(CommandAlarmDAO::GetCommandAlarmPageHtml(c.rows, c.page, action, lib, u"V1", c.keyword, c.flag)))
            << c.query;
        EXPECT_TRUE(Has(answer.head, "Content-Type: text/html;charset=utf-8"));
    }
    const std::string ten = Ask<CommandAlarmActionServlet>(
                                "/commandAlarmAction.cgi?strlibID=R25&strlibVer=V1&action=getCommandList&pageNum=1"
                                "&strIsSearchClicked=false")
                                .body;
    // The class prefix covers odd and even rows alike; R25 has more than ten commands, so the
    // default page size shows as exactly ten.
    EXPECT_EQ(Count(ten, "<tr class=\"cmdAlarm_"), 10u);
}

TEST_F(CommandAlarmServletTest, SearchBoxAnswers) {
    const std::string lib = "strlibID=CA&strlibVer=V1&action=getCommandList";
    // A submitted search: remembered first, then the first result page.
    const std::string result = Suggest(lib + "&queryType=searchSubmit&strSearchWord=user&strIsSearchClicked=true");
    // The submitted word is handled like a clicked search: ten rows, page 1 and the flag "true".
    EXPECT_EQ(result, U8(CommandAlarmDAO::GetCommandAlarmPageHtml(u"10", u"1", kCommands, u"CA", u"V1", u"user",
                                                                   u"true")));
    // Decodes to a<b &c'd, a word with the characters that need care in HTML and in script. The
    // result page is ignored; the call is made for the history entry it leaves.
    Suggest(lib + "&queryType=searchSubmit&strSearchWord=a%3Cb%20%26c%27d&strIsSearchClicked=true");
    // The newest word is first, so front() is the one just submitted, with the earlier "user"
    // behind it.
    EXPECT_EQ(U8(CommandAlarmSuggestDAO::GetHistoryRecords(u"CA", u"V1", kCommands).front()), "a<b &c'd");

    const std::string history = Suggest(lib + "&queryType=showHistoryRecord");
    EXPECT_EQ(history,
              "<li class=\"search_history\" onmouseout=\"onMouseOutItem(this)\"onmouseover=\"onMouseOverItem(this)\">"
              "<div class=\"searchCmdAlarmItem\"><span class=\"search_history_iterm\">a&lt;b&nbsp;&amp;c'd</span>"
              "<a href='javascript:void(0)' class='delete_words' onmouseout=\"onMouseOutHisDel()\" "
              "onmouseover=\"onMouseOverHisDel(event)\" onclick=\"deleteHisSearch(&#39;CA&#39;,&#39;V1&#39;,"
              "&#39;getCommandList&#39;,&#39;a\\u003Cb \\u0026c\\&#39;d&#39;);\">Delete</a></div></li>\n"
              "<li class=\"search_history\" onmouseout=\"onMouseOutItem(this)\"onmouseover=\"onMouseOverItem(this)\">"
              "<div class=\"searchCmdAlarmItem\"><span class=\"search_history_iterm\">user</span>"
              "<a href='javascript:void(0)' class='delete_words' onmouseout=\"onMouseOutHisDel()\" "
              "onmouseover=\"onMouseOverHisDel(event)\" onclick=\"deleteHisSearch(&#39;CA&#39;,&#39;V1&#39;,"
              "&#39;getCommandList&#39;,&#39;user&#39;);\">Delete</a></div></li>\n");

    // The word the delete call carries is the one remembered.
    EXPECT_EQ(Suggest(lib + "&queryType=deleteHistoryRecord&strSearchWord=a%3Cb%20%26c%27d"), "");
    // Only the deleted word is gone; the older one moves up to the front.
    EXPECT_EQ(U8(CommandAlarmSuggestDAO::GetHistoryRecords(u"CA", u"V1", kCommands).front()), "user");

    // The only command name in CA that contains MOD. The query types checked after this are
    // compared with their case: ShowHistoryRecord gives nothing although showHistoryRecord gives
    // the list.
    EXPECT_EQ(Suggest(lib + "&queryType=getInputSuggest&strSearchWord=MOD"),
              "<li class=\"suggest_result\" style=\"text-align:left;\" onmouseout=\"onMouseOutItem(this)\""
              "onmouseover=\"onMouseOverItem(this)\"><span class=\"suggest_span\">MOD&nbsp;USER</span></li>\n");
    // Another list kind, a library without the data, an unknown query type: nothing.
    for (const std::string& query :
         {std::string("strlibID=CA&strlibVer=V1&action=other&queryType=getInputSuggest&strSearchWord=USER"),
          std::string("strlibID=NOCMD&strlibVer=V1&action=getCommandList&queryType=showHistoryRecord"),
          lib + "&queryType=ShowHistoryRecord", lib + "&queryType=", lib + "&queryType=search&strSearchWord=x"})
        EXPECT_EQ(Suggest(query), "") << query;
}

TEST_F(CommandAlarmServletTest, AtMostTenEntriesInEachList) {
    // R120's names all share "SHW ITEM 0".
    const std::string suggest =
        Suggest("strlibID=R120&strlibVer=V1&action=getCommandList&queryType=getInputSuggest&strSearchWord=SHW%20ITEM%200");
    // R120 offers far more than ten matches, so the limit decides the count.
    EXPECT_EQ(Count(suggest, "<li class=\"suggest_result\""), 10u);
    std::vector<StdString> words;
    for (int i = 0; i < 12; ++i) words.push_back(SysToWide("w" + std::to_string(i)));
    // The list is passed in directly because the DAO itself keeps at most ten words; only this way
    // can the servlet's own limit be reached with twelve.
    const std::string history = U8(CommandAlarmSuggestServlet::GetHistoryListHtml(words, u"CA", u"V1", kCommands));
    EXPECT_EQ(Count(history, "<li class=\"search_history\""), 10u);
    EXPECT_TRUE(Has(history, ">w9</span>"));
    // The bracket and the closing tag around the word make the check exact: w0 to w9 are shown and
    // w10 is the first one cut.
    EXPECT_FALSE(Has(history, ">w10</span>"));
}

TEST_F(CommandAlarmServletTest, ScriptInAHistoryWordStaysText) {
    // Written to end a quoted script argument and its call, then run a statement and comment out
    // the rest.
    const std::string word = "');window.__x=1;//";
    // Stored through the DAO, so the test covers what happens to a remembered word on output and
    // not how a query is decoded.
    CommandAlarmSuggestDAO::AddHistoryRecord(u"CA", u"V1", kCommands, SysToWide(word));
    const std::string history =
        Suggest("strlibID=CA&strlibVer=V1&action=getCommandList&queryType=showHistoryRecord");
    EXPECT_TRUE(Has(history, "<span class=\"search_history_iterm\">');window.__x=1;//</span>")) << history;
    // The browser turns &#39; back into an apostrophe before the script is read. The backslash in
    // front then keeps that apostrophe inside the string, and the string ends only at the last
    // &#39; before the closing parenthesis.
    EXPECT_TRUE(Has(history, ",&#39;\\&#39;);window.__x=1;//&#39;);\">")) << history;
}

}  // namespace
}  // namespace cmdalarm_test
