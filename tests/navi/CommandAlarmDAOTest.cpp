// The list part of the command and alarm reference over installed fixture
// libraries: tables, rows of a page, the pager, searches, empty results,
// topic links, escaping and highlighting.
#include <regex>

#include "navi/CommandAlarmTestSupport.h"
#include "navi/dao/CommandAlarmDAO.h"
#include "navi/dao/CommandAlarmSuggestDAO.h"
#include "utils/HtmlEscape.h"

namespace cmdalarm_test {
namespace {

// Asks the DAO for whole result pages as HTML text and checks them piece by piece with searches,
// counts and patterns. Most tests go through one helper that puts the arguments into the DAO's
// order with version V1; others pull the shown names or the pager's items out of the HTML, so a
// test can compare short lists instead of markup. Expected names and totals come from the
// library's own command list where the fixture is long, and are written out where it is small.
// Searches, the pager for an empty list and topic links are also called directly. The fixture
// supplies the installed libraries and the log that the last test reads.
std::string Page(const std::string& lib, const char16_t* action, const std::string& rows, const std::string& page,
                 const std::string& keyword = "", const char16_t* search = u"false") {
    return U8(CommandAlarmDAO::GetCommandAlarmPageHtml(SysToWide(rows), SysToWide(page), action, SysToWide(lib), u"V1",
                                                       SysToWide(keyword), search));
}

// The texts of the name links, in page order.
std::vector<std::string> ShownNames(const std::string& html) {
    // The pattern fits links whose href follows target="_blank" directly, so the "All commands"
    // link with its other target is not taken for a row. The name may hold no further tag: a name
    // with a highlight span inside does not match and would be missing from the result.
    static const std::regex kName("target=\"_blank\" href=\"[^\"]*\">([^<]*)</a>");
    std::vector<std::string> names;
    for (std::sregex_iterator it(html.begin(), html.end(), kName), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

// The escaped names of the library's commands [first, end).
std::vector<std::string> CommandNames(const std::string& id, size_t first, size_t end) {
    std::vector<std::string> names;
    const std::vector<tagCommandDTO> all = CommandAlarmTest::Lib(id)->GetCommandList();
    // The second bound cuts a range that runs past the list, so a caller may ask for a full page
    // at the end. The names are escaped here because ShownNames returns them as they stand in the
    // HTML.
    for (size_t i = first; i < end && i < all.size(); ++i) names.push_back(U8(HtmlEscapeMultiline(all[i].cmdName)));
    return names;
}

// Each page link of the pager as "id text page", the bold page as "bold N".
std::vector<std::string> PagerLinks(const std::string& html) {
    // Groups 1 to 3 belong to a link (id, target page, shown text) and group 4 to the bold page,
    // so just one side is set per match. The target is the last quoted argument of gotoPage. The
    // separators and line end after a link are part of the pattern: if they change, the link drops
    // out of the list and the comparison fails.
    static const std::regex kItem(
        "<a id=\"(gotoPage_\\w+)\" class=\"cmdAlarm_table_page\" href=\"javascript:void\\(0\\)\" "
        "onclick=\"gotoPage\\([^\"]*&#39;(\\d+)&#39;\\);\">([^<]*)</a>&nbsp;&nbsp;\n|"
        "<b class=\"cmdAlarm_table_page\" style=\"background-color:#8A2727;color:#FCFCFC;\">(\\d+)</b>");
    std::vector<std::string> items;
    for (std::sregex_iterator it(html.begin(), html.end(), kItem), end; it != end; ++it) {
        const std::smatch& m = *it;
        // The order becomes id, text, target, which differs from the group order. A back link on
        // page 3 reads "gotoPage_Prev &lt; 2": its text is the escaped arrow and its target is
        // page 2.
        items.push_back(m[4].matched ? "bold " + m[4].str() : m[1].str() + " " + m[3].str() + " " + m[2].str());
    }
    return items;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class CommandAlarmDAOTest : public CommandAlarmTest {};

TEST_F(CommandAlarmDAOTest, TablesOfBothListsAndTheirColumns) {
    struct Case {
        std::string lib;
        const char16_t* action;
        // The complete set of head cells: their number is compared too, so an additional column
        // fails the case as well as a missing one.
        std::vector<std::string> heads;
    } cases[] = {
        // Every dtdtype " MMLRef ": the two-column table.
        {"MML", kCommands, {"<th width=\"30%\">Command</th>", "<th width=\"70%\">Function</th>"}},
        // One MML reference among others: five columns.
        {"CA",
         kCommands,
         {"<th width=\"20%\">Command</th>", "<th width=\"40%\">Function</th>", "<th width=\"20%\">Format</th>",
          "<th width=\"10%\">Level</th>", "<th width=\"10%\">Function module</th>"}},
        {"CA",
         kAlarms,
         {"<th width=\"25%\">Alarm</th>", "<th width=\"50%\">Description</th>", "<th width=\"25%\">Severity</th>"}},
    };
    for (const Case& c : cases) {
        const std::string html = Page(c.lib, c.action, "10", "1");
        // The blank after "<th" matters, since without it the opening thead tag would be counted
        // as a column.
        EXPECT_EQ(Count(html, "<th "), c.heads.size()) << html;
        for (const std::string& head : c.heads) EXPECT_NE(html.find(head), std::string::npos) << head;
        // Position 0, not merely found: the result line must open the returned text.
        EXPECT_EQ(html.find("<div id=\"search_result\" class=\"cmdAlarm_serach_result\""), 0u);
        EXPECT_NE(html.find("<table id=\"kpg_commandAlarm_list\" class=\"cmdAlarm_list_table\""), std::string::npos);
        EXPECT_EQ(html.find("none_search_result"), std::string::npos);
    }
    // Rows: alternating classes from odd, every cell escaped, the alarm row's
    // own style.
    const std::string commands = Page("CA", kCommands, "10", "1");
    EXPECT_NE(commands.find("<tr class=\"cmdAlarm_odd\" style=\"heith:9%;\"><td><a style=\"text-decoration:none;\" "
                            "target=\"_blank\" href=\"/newkpg.cgi?fe=1&amp;lib=CA"),
              std::string::npos)
        << commands;
    // Rows start with odd, so two even rows mean that the library has four or five commands on
    // this page.
    EXPECT_EQ(Count(commands, "<tr class=\"cmdAlarm_even\""), 2u);
    EXPECT_NE(commands.find("<td>ADD&nbsp;USER:&nbsp;NAME=&lt;name&gt;;</td><td>3</td><td>Security</td>"),
              std::string::npos);
    const std::string alarms = Page("CA", kAlarms, "10", "1");
    EXPECT_NE(alarms.find("<thead class=\"cmdAlarm_table_head\"><tr style=\"heith:10%\">"), std::string::npos);
    EXPECT_NE(alarms.find("<tr class=\"cmdAlarm_odd\" style=\"heith:9%\">"), std::string::npos);
    // The expected order is that of the alarm list; a page without a search does not sort by where
    // a word stands in the name.
    EXPECT_EQ(ShownNames(alarms), (std::vector<std::string>{"DSP&nbsp;USER", "LINK&nbsp;DOWN", "USER&nbsp;INFO"}));
}

TEST_F(CommandAlarmDAOTest, ANameWithMarkupShowsAsText) {
    const std::string html = Page("CA", kCommands, "10", "1");
    // The fixture holds a command whose name is itself a tag with a script attribute. The raw tag
    // must be absent and, below, its escaped form must fill the link up to the closing tag. No
    // keyword is given, so no highlight span can split the text being looked for.
    EXPECT_EQ(html.find("<b onmouseover"), std::string::npos);
    EXPECT_NE(html.find(">RMV&nbsp;&lt;b&nbsp;onmouseover=&quot;window.__x=3&quot;&gt;USR&lt;/b&gt;</a>"),
              std::string::npos)
        << html;
}

TEST_F(CommandAlarmDAOTest, RowsOfAPageStayWithinTheList) {
    struct Case {
        std::string rows, page;
        // Indexes into the command list, with end excluded. Page 3 with 10 rows starts at (3 - 1)
        // * 10 = 20 and would end at 30, but the list has 25 entries. With 7 rows, page 4 starts
        // at 21 and is cut from 28 to 25.
        size_t first, end;
    } cases[] = {
        {"10", "1", 0, 10},
        {"10", "3", 20, 25},
        // Beyond the last page: the whole list.
        {"10", "4", 0, 25},
        {"10", "0", 0, 10},
        {"10", "", 0, 10},
        // Rows below 1 or no number count as 10.
        {"-5", "2", 10, 20},
        {"0", "2", 10, 20},
        {"abc", "abc", 0, 10},
        {"", "3", 20, 25},
        {"2147483647", "2147483647", 0, 25},
        {"1", "2147483647", 0, 25},
        {"2147483647", "2", 0, 25},
        {"-2147483648", "-2147483648", 0, 10},
        {"7", "4", 21, 25},
    };
    for (const Case& c : cases) {
        // The largest values test the arithmetic as much as the range: 2147483647 rows times page
        // 2147483647 does not fit 32 bits, and still the answer must be the whole list, as for any
        // page whose start lies past the end. The smallest value for both counts as 10 rows and
        // page 1.
        const std::string html = Page("R25", kCommands, c.rows, c.page);
        EXPECT_EQ(ShownNames(html), CommandNames("R25", c.first, c.end)) << c.rows << " / " << c.page;
    }
}

TEST_F(CommandAlarmDAOTest, PagerLinksWindowAndCurrentPage) {
    struct Case {
        std::string lib, page;
        // The window holds at most ten pages. On page 8 of 13 it runs from 3 to 12, on page 7 from
        // 2 to 11, and on page 12 of 12 it is moved back to 3 to 12 so that it stays full. Dots
        // mark skipped pages: "1.." when the window starts at 3, plain "1" when it starts at 2,
        // "..13" when page 12 is left out, plain "13" when it is not. The arrow back is missing on
        // the first page, the arrow forward on the last.
        std::vector<std::string> items;
    } cases[] = {
        {"R25", "3", {"gotoPage_Prev &lt; 2", "gotoPage_index 1 1", "gotoPage_index 2 2", "bold 3"}},
        {"R25", "1", {"bold 1", "gotoPage_index 2 2", "gotoPage_index 3 3", "gotoPage_next &gt; 2"}},
        {"R120",
         "12",
         {"gotoPage_Prev &lt; 11", "gotoPage_First 1.. 1", "gotoPage_index 3 3", "gotoPage_index 4 4",
          "gotoPage_index 5 5", "gotoPage_index 6 6", "gotoPage_index 7 7", "gotoPage_index 8 8", "gotoPage_index 9 9",
          "gotoPage_index 10 10", "gotoPage_index 11 11", "bold 12"}},
        {"R130",
         "8",
         {"gotoPage_Prev &lt; 7", "gotoPage_First 1.. 1", "gotoPage_index 3 3", "gotoPage_index 4 4",
          "gotoPage_index 5 5", "gotoPage_index 6 6", "gotoPage_index 7 7", "bold 8", "gotoPage_index 9 9",
          "gotoPage_index 10 10", "gotoPage_index 11 11", "gotoPage_index 12 12", "gotoPage_last 13 13",
          "gotoPage_next &gt; 9"}},
        {"R130",
         "7",
         {"gotoPage_Prev &lt; 6", "gotoPage_First 1 1", "gotoPage_index 2 2", "gotoPage_index 3 3",
          "gotoPage_index 4 4", "gotoPage_index 5 5", "gotoPage_index 6 6", "bold 7", "gotoPage_index 8 8",
          "gotoPage_index 9 9", "gotoPage_index 10 10", "gotoPage_index 11 11", "gotoPage_last ..13 13",
          "gotoPage_next &gt; 8"}},
        // One page: no links, only the total.
        {"CA", "1", {}},
    };
    for (const Case& c : cases) {
        const std::string html = Page(c.lib, kCommands, "10", c.page);
        const size_t pager = html.find("<div id=\"showPageNum\">");
        // This must stop the test, because substr with npos as its start throws.
        ASSERT_NE(pager, std::string::npos) << c.lib;
        // Only the text from the pager on is searched, so nothing in the table can add an item.
        EXPECT_EQ(PagerLinks(html.substr(pager)), c.items) << c.lib << " page " << c.page;
        // The total counts commands, not pages or rows shown, and appears both in the attribute
        // and in the visible text.
        const std::string count = std::to_string(Lib(c.lib)->GetCommandList().size());
        EXPECT_NE(html.find("<span id=\"id_totalCmdAlarmNum\" class=\"table_page\" totalNum=\"" + count +
                            "\">Total:&nbsp;" + count + "</span>&nbsp;&nbsp;&nbsp;"),
                  std::string::npos);
        // The box for typing a page number exists exactly when there are pages to choose from;
        // with one page both it and the bold number are left out.
        EXPECT_EQ(html.find("cmdAlarm_table_goto") != std::string::npos, !c.items.empty());
    }
    // The page calls carry the five values as quoted texts.
    const std::string html = Page("R25", kCommands, "10", "3", "kw");
    // The values are library, version, action, keyword and target page, here 2 as the page before
    // 3. Their quotes are written as &#39; inside the double-quoted attribute.
    EXPECT_NE(
        html.find("onclick=\"gotoPage(&#39;R25&#39;,&#39;V1&#39;,&#39;getCommandList&#39;,&#39;kw&#39;,&#39;2&#39;);"
                  "\">&lt;</a>&nbsp;&nbsp;\n"),
        std::string::npos)
        << html;
    // These two calls carry four values and no page number.
    EXPECT_NE(
        html.find("onkeyup=\"gotoPageOnkey(event,&#39;R25&#39;,&#39;V1&#39;,&#39;getCommandList&#39;,&#39;kw&#39;);"
                  "\"/><a href=\"javascript:void(0)\" onclick=\"gotoInputPage(&#39;R25&#39;,&#39;V1&#39;,"
                  "&#39;getCommandList&#39;,&#39;kw&#39;);\">Go</a>"),
        std::string::npos);
    // A total of zero gives no pager at all, not even the line with the total.
    EXPECT_EQ(CommandAlarmDAO::GetPagerHtml(u"10", u"1", kCommands, 0, u"R25", u"V1", u""), StdString());
}

TEST_F(CommandAlarmDAOTest, KeywordSearchOfBothLists) {
    // One call takes both result lists, and the action decides which one is filled. They are
    // reused for the second search, so the empty alarm list checked below is also the starting
    // point of that search.
    std::vector<tagCommandDTO> commands;
    std::vector<tagAlarmDTO> alarms;
    // Two blanks and another case: the format holding ADD USER matches too.
    CommandAlarmSuggestDAO::SearchCommandAlarm(u"CA", u"V1", kCommands, u"add  User", commands, alarms);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].cmdName, u"ADD USER");
    EXPECT_EQ(commands[1].cmdName, u"SET PASSWD");
    EXPECT_TRUE(alarms.empty());
    CommandAlarmSuggestDAO::SearchCommandAlarm(u"CA", u"V1", kAlarms, u"user", commands, alarms);
    ASSERT_EQ(alarms.size(), 2u);
    // Matches keep the order of the alarm list. GetInputSuggest puts USER INFO first for the same
    // word, because it orders by the position of the match.
    EXPECT_EQ(alarms[0].alarmName, u"DSP USER");
    EXPECT_EQ(alarms[1].alarmName, u"USER INFO");

    // The flag "true" turns the keyword into a filter. With the default "false" a keyword leaves
    // all rows in place and only marks them, as the highlighting test shows.
    const std::string html = Page("CA", kCommands, "10", "1", "add  user", u"true");
    EXPECT_NE(html.find("<span id=\"search_keyword_review\">2 records found</span>"), std::string::npos) << html;
    // The way back to the whole list is a link to the page servlet, with library, version and
    // action kept and the page set to 1.
    EXPECT_NE(html.find("<span id=\"return_total_record\"><a target=\"cFrame_110\" href=\"getCommandAlarmPageServlet."
                        "cgi?action=getCommandList&amp;strlibID=CA&amp;strlibVer=V1&amp;pageNum=1\">All commands</a>"),
              std::string::npos);
    // The rows of both, with the words marked.
    EXPECT_EQ(Count(html, "<tr class="), 2u);
    // Two rows with three marks: a match is marked in more than one cell or place, not once per
    // row.
    EXPECT_EQ(Count(html, "<span class=\"keldo_vell_highlight_result\""), 3u) << html;
}

TEST_F(CommandAlarmDAOTest, EmptyResults) {
    const std::string tip = "<div id=\"none_search_result\">No records match.</div>";
    struct Case {
        std::string lib;
        const char16_t* action;
        std::string keyword;
        const char16_t* search;
        // Two kinds of nothing: empty means that the DAO returns no text at all, tipShown that the
        // result area carries the message. In these cases only the plain list of GONE gives no
        // text; once a search is asked for, the same library gives the message. A search with an
        // empty keyword does not fall back to the whole list, and a flag other than "true" or
        // "false" with no keyword ends in the message as well.
        bool empty, tipShown;
    } cases[] = {
        {"CA", kCommands, "", u"true", false, true},     {"CA", kCommands, "no such command", u"true", false, true},
        {"CA", kCommands, "", u"other", false, true},    {"NOCMD", kCommands, "", u"false", false, true},
        {"GONE", kCommands, "", u"false", true, false},  {"GONE", kCommands, "", u"true", false, true},
        {"GONE", kAlarms, "user", u"true", false, true},
    };
    for (const Case& c : cases) {
        const std::string html = Page(c.lib, c.action, "10", "1", c.keyword, c.search);
        EXPECT_EQ(html.empty(), c.empty) << c.lib << " " << c.keyword;
        EXPECT_EQ(html.find(tip) != std::string::npos, c.tipShown) << html;
        if (c.tipShown) {
            // The message must stand alone, without rows of the unfiltered list next to it.
            EXPECT_TRUE(ShownNames(html).empty());
        }
    }
    // Another action closes the result line and shows nothing else.
    EXPECT_EQ(Page("CA", u"other", "10", "1"),
              "<div id=\"search_result\" class=\"cmdAlarm_serach_result\" style=\"width:100%;height:20px;float:left;"
              "margin-top:20px;border-top:1px solid #DDDDDD;\"><span id=\"search_result_text\">Search results&nbsp;"
              "&nbsp;</span></div>");
}

TEST_F(CommandAlarmDAOTest, TopicLinks) {
    // The lookup of the topic by its url works on this folder, which the caller has to supply; the
    // library id alone is only copied into the link.
    const std::string navi = Lib("CA")->GetNaviPath();
    struct Case {
        const char16_t* location;
        const char16_t* version;
        const char16_t* keyword;
        bool newPage;
        // The expected escaping has two depths. The topic id is escaped once, so "_" becomes %5f.
        // The topic url and the keyword are escaped twice: "/" becomes %2f and then %252f, a blank
        // becomes %20 and then %2520. Backslashes and slashes in the location lead to the same id
        // and the same url.
        std::string link;
    } cases[] = {
        {u"doc\\cmds\\add.html", u"V1", u"", true,
         "/newkpg.cgi?fe=1&lib=CA&v=V1&tocLib=CA&tocV=V1&id=t%5fdoc%5fcmds%5fadd%5fhtml&tocURL=resources%252fdoc%"
         "252fcmds%"
         "252fadd%252ehtml&p=t&ui=3&keyword="},
        {u"doc/cmds/add.html", u"V1", u"a b&c", false,
         "/kpg.cgi?fe=1&lib=CA&v=V1&tocLib=CA&tocV=V1&id=t%5fdoc%5fcmds%5fadd%5fhtml&tocURL=resources%252fdoc%252fcmds%"
         "252fadd%252ehtml&p=t&ui=3&keyword=a%2520b%2526c"},
        // A virtual folder's topics name their table of contents by their id.
        {u"doc\\cmds\\add.html", u"virtualFolder", u"", true,
         "/newkpg.cgi?fe=1&lib=CA&v=virtualFolder&tocLib=t%5fdoc%5fcmds%5fadd%5fhtml&tocV=V1&id=t%5fdoc%5fcmds%"
         "5fadd%5fhtml&tocURL=resources%252fdoc%252fcmds%252fadd%252ehtml&p=t&ui=3&keyword="},
        // No topic has the url: empty topic values.
        {u"doc\\cmds\\none.html", u"V1", u"", true,
         "/newkpg.cgi?fe=1&lib=CA&v=V1&tocLib=&tocV=&id=&tocURL=resources%252fdoc%252fcmds%252fnone%252ehtml&p=t&"
         "ui=3&keyword="},
    };
    for (const Case& c : cases) {
        // The flag chooses between /newkpg.cgi and /kpg.cgi. It lives in the one shared Config
        // object, so every case sets it before building its link, and the value stays set after
        // the loop.
        Config::GetInstance()->GetSysParam().SetIsNewPage(c.newPage);
        // The link comes back with plain "&"; the escaping to &amp; seen in the table rows is
        // added when the link is put into an attribute.
        EXPECT_EQ(U8(CommandAlarmDAO::GetTopicLink(c.location, u"CA", c.version, c.keyword, navi)), c.link);
    }
}

TEST_F(CommandAlarmDAOTest, HighlightingMarksRowsNotTheHead) {
    // Left open after the class, so the count does not depend on the attributes that follow it.
    const std::string mark = "<span class=\"keldo_vell_highlight_result\"";
    const std::string html = Page("CA", kCommands, "10", "1", "level");
    EXPECT_NE(html.find("<th width=\"10%\">Level</th>"), std::string::npos) << html;
    // The word also occurs in the column head "Level", so a count of one shows that the head was
    // left out of the marking.
    EXPECT_EQ(Count(html, mark), 1u) << html;
    EXPECT_NE(html.find("<td>Changes&nbsp;the&nbsp;user&nbsp;" + mark), std::string::npos) << html;
    // A keyword the query cannot parse leaves the rows as they were.
    const std::string plain = Page("CA", kCommands, "10", "1");
    // The parenthesis is never closed and AND has no right side, so the query parser rejects the
    // text.
    const std::string unparsable = Page("CA", kCommands, "10", "1", "(level AND");
    EXPECT_EQ(unparsable.find(mark), std::string::npos);
    // Cuts out the table body without its closing tag. Both tags must be present: a missing
    // opening tag would make substr throw.
    const auto body = [](const std::string& page) {
        return page.substr(page.find("<tbody"), page.find("</tbody>") - page.find("<tbody"));
    };
    // Only the keyword in the links differs.
    EXPECT_EQ(ShownNames(unparsable), ShownNames(plain));
    // Cells are counted instead of comparing the two bodies as text, because the links inside them
    // carry different keywords.
    EXPECT_EQ(Count(body(unparsable), "<td>"), Count(body(plain), "<td>"));
    // The page itself does not tell that parsing failed, so the log is the only trace: the line
    // names its source and carries the parser's message.
    EXPECT_TRUE(log.Contains("[CommandAlarmDAO]")) << log.Text();
    EXPECT_TRUE(log.Contains("parse query failed. message is '")) << log.Text();
}

}  // namespace
}  // namespace cmdalarm_test
