/*
 * Builds the HTML of the command and alarm reference page: a result heading, one table and a
 * pager. GetCommandAlarmPageHtml is the way in; it takes the records from a search or from the
 * registry and lets the action choose between the command and the alarm table. Both tables share
 * one frame, opened by TableHead, filled by PageRows and closed by FinishTable. The rows shown
 * come from GetRowRange and the page links from Paging, and both take the page size from
 * GetRowsPerPage, so they must keep using it together. Record text is escaped as it enters a cell,
 * and the keyword is marked last, in the finished rows.
 */
#include "navi/dao/CommandAlarmDAO.h"

#include <initializer_list>

#include "httpd/BundleText.h"
#include "httpd/Config.h"
#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "navi/dao/CommandAlarmSuggestDAO.h"
#include "navi/service/DomHandleXML.h"
#include "servlet/TopicBrowseServlet.h"
#include "utils/HtmlEscape.h"
#include "utils/Paging.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kCommandAlarmDAOSource = "CommandAlarmDAO";

StdString Number(int64_t n) {
    return SysToWide(std::to_string(n));
}

StdString Bundle(const char* key) {
    return GetBundleText(key);
}

// The values as quoted script string arguments: 'a','b',...
StdString ScriptArgs(std::initializer_list<StdString> values) {
    StdString out;
    for (const StdString& v : values) {
        // An empty first value still leaves its two quotes in the result, so the comma is right:
        // an empty value and x give '','x'.
        if (!out.IsEmpty()) out.Append(u",");
        out.Append(u"'").Append(EscapeScriptString(v)).Append(u"'");
    }
    return out;
}

// A call of the reference page's script as an attribute value.
StdString ScriptCall(const char16_t* function, const StdString& args) {
    // Two layers of escaping are needed: ScriptArgs escapes each value for the script string, and
    // here the whole call is escaped for the attribute. The browser undoes them in the opposite
    // order.
    return EscapeHtmlAttribute(StdString(function) + StdString(u"(") + args + StdString(u");"));
}

// The text goes in as markup, not escaped, because the pager passes entities such as &lt; for its
// arrows. A caller must not hand it raw user text.
StdString PageLink(const char16_t* id, int page, const StdString& text, const StdString& libId,
                   const StdString& libVersion, const StdString& action, const StdString& keyword) {
    StdString link(u"<a id=\"");
    link.Append(id).Append(u"\" class=\"cmdAlarm_table_page\" href=\"javascript:void(0)\" onclick=\"");
    link.Append(ScriptCall(u"gotoPage", ScriptArgs({libId, libVersion, action, keyword, Number(page)})));
    link.Append(u"\">").Append(text).Append(u"</a>&nbsp;&nbsp;\n");
    return link;
}

// The frame of both tables up to the start of the body rows.
StdString TableHead(const StdString& headRowStyle, const StdString& bodyStyle,
                    std::initializer_list<std::pair<const char*, const char16_t*>> columns) {
    StdString html(u"<div id=\"cmd_alarm_table\" style=\"border:0;width:100%;height:90%;padding-top:60px;\">");
    html.Append(
        u"<table id=\"kpg_commandAlarm_list\" class=\"cmdAlarm_list_table\" cellpadding=\"1\" "
        u"cellspacing=\"0\">");
    // The style arguments are whole attributes with a leading space, put straight after the tag
    // name; an empty one leaves the plain tag.
    html.Append(u"<thead class=\"cmdAlarm_table_head\"><tr").Append(headRowStyle).Append(u">");
    // Each column is a bundle key for the heading and a width. The cells appended later must
    // follow the same order and number.
    for (const auto& column : columns)
        html.Append(u"<th width=\"").Append(column.second).Append(u"\">").Append(Bundle(column.first)).Append(u"</th>");
    html.Append(u"</tr></thead><tbody").Append(bodyStyle).Append(u">");
    return html;
}

StdString Cell(const StdString& text) {
    return StdString(u"<td>") + HtmlEscapeMultiline(text) + StdString(u"</td>");
}

// The link is escaped for the attribute, since its query is full of & signs, and the name is
// escaped as text.
StdString NameCell(const StdString& name, const StdString& link) {
    StdString cell(u"<td><a style=\"text-decoration:none;\" target=\"_blank\" href=\"");
    cell.Append(EscapeHtmlAttribute(link)).Append(u"\">").Append(HtmlEscapeMultiline(name)).Append(u"</a></td>");
    return cell;
}

StdString RowStart(size_t shown, const char16_t* style) {
    StdString row(u"<tr class=\"");
    // Rows count from 0 here, so the first row gets the odd class and the second the even one.
    row.Append(shown % 2 == 0 ? u"cmdAlarm_odd" : u"cmdAlarm_even").Append(u"\" style=\"").Append(style);
    row.Append(u"\">");
    return row;
}

// The rows of the page: each opened with its class and style, its cells
// appended by cells(row, record).
template <class Record, class Cells>
StdString PageRows(const std::vector<Record>& records, const StdString& rowPerPage, const StdString& pageNum,
                   const char16_t* style, Cells cells) {
    size_t first = 0, end = 0;
    // Only the records of the asked page are turned into HTML; an empty range gives no rows and
    // the table keeps just its head.
    CommandAlarmDAO::GetRowRange(rowPerPage, pageNum, records.size(), first, end);
    StdString rows;
    for (size_t i = first; i < end; ++i) {
        // Counting from the start of the page makes every page open with the odd class: with 10
        // rows a page, record 10 opens page 2 as row 0.
        rows.Append(RowStart(i - first, style));
        cells(rows, records[i]);
        rows.Append(u"</tr>");
    }
    return rows;
}

// Rows marked and the frame closed.
StdString FinishTable(StdString html, StdString rows, const StdString& keyword) {
    // Only the rows are marked, so a keyword that also occurs in a heading or in the frame leaves
    // those alone. The marking changes the text in place, which is why the rows are taken as a
    // copy.
    if (!keyword.IsEmpty()) CommandAlarmDAO::GetHtmlHighlight(rows, keyword);
    html.Append(rows).Append(u"</tbody></table></div>");
    return html;
}
}  // namespace

StdString CommandAlarmDAO::NormalizeWhitespace(const StdString& text) {
    StdString out(text);
    // The pair must go before the single line feed, or each Windows line break would leave its
    // carriage return behind.
    out.ReplaceAll(u"\r\n", u" ");
    out.ReplaceAll(u"\n", u" ");
    while (out.Find(u"  ") > 0) out.ReplaceAll(u"  ", u" ");
    return out;
}

// One command of another type makes this false, and so does an empty list, which therefore gets
// the full five-column table. Case and outer blanks do not count: " MMLRef " matches.
bool CommandAlarmDAO::IsMmlOnly(const std::vector<tagCommandDTO>& commands) {
    if (commands.empty()) return false;
    for (const tagCommandDTO& c : commands) {
        StdString type(c.cmdDtdtype);
        type.ToLower();
        type.Trim();
        if (type != u"mmlref") return false;
    }
    return true;
}

int CommandAlarmDAO::GetRowsPerPage(const StdString& rowPerPage) {
    // Anything that yields less than 1, such as 0 or -5, falls back to the default, so the callers
    // never divide or multiply by an unusable page size.
    const int rows = rowPerPage.ToInt(0);
    return rows < 1 ? kDefaultRowsPerPage : rows;
}

// The range is half open: first is shown, end is not. With 10 rows a page, page 3 and 25 records,
// from is 20 and to is 30, so first is 20 and end is cut to 25. With no records both are 0.
void CommandAlarmDAO::GetRowRange(const StdString& rowPerPage, const StdString& pageNum, size_t count, size_t& first,
                                  size_t& end) {
    // The sums use 64 bits because the page number comes from the request: the product of two
    // large int values would not fit an int.
    const int64_t rows = GetRowsPerPage(rowPerPage);
    int64_t page = pageNum.ToInt(0);
    // A page below 1 is taken as the first page.
    if (page < 1) page = 1;
    const int64_t total = static_cast<int64_t>(count);
    const int64_t from = rows * (page - 1);
    const int64_t to = rows * page;
    first = static_cast<size_t>(from < total ? from : 0);
    end = static_cast<size_t>(to < total ? to : total);
}

void CommandAlarmDAO::GetHtmlHighlight(StdString& text, const StdString& keyword) {
    TopicBrowseServlet::GetHtmlHighlight(text, keyword, kCommandAlarmDAOSource);
}

StdString CommandAlarmDAO::GetTopicLink(const StdString& location, const StdString& libId, const StdString& libVersion,
                                        const StdString& keyword, const std::string& naviPath) {
    StdString path(location);
    // The topic is looked up by its url with forward slashes, so a location such as a\b.html is
    // searched as a/b.html.
    path.ReplaceChar(u'\\', u'/');
    std::vector<std::string> topic = DomHandleXML::FindTopicAttrs(naviPath, {"url"}, {WideToUtf8(path)});
    StdString topicId, topicLib, topicVersion;
    // Without a full answer of three values the topic fields stay empty and the link is still
    // built, from the location alone.
    if (topic.size() == 3) {
        topicId = SysToWide(topic[0]);
        topicLib = SysToWide(topic[1]);
        topicVersion = SysToWide(topic[2]);
    }
    // In a virtual folder the topic's id takes the place of the library in this parameter.
    const StdString tocLib = libVersion == u"virtualFolder" ? topicId : topicLib;
    StdString url(Config::GetInstance()->IsNewPage() ? u"/newkpg.cgi?" : u"/kpg.cgi?");
    url.Append(u"fe=1&lib=").Append(Escape(libId));
    url.Append(u"&v=").Append(Escape(libVersion));
    url.Append(u"&tocLib=").Append(Escape(tocLib));
    url.Append(u"&tocV=").Append(Escape(topicVersion));
    url.Append(u"&id=").Append(Escape(topicId));
    // The path and, below, the keyword are escaped twice, so that one decoding still leaves an
    // escaped value for the next reader of the address.
    url.Append(u"&tocURL=").Append(Escape(Escape(StdString(u"resources/") + path)));
    url.Append(u"&p=t&ui=3&keyword=").Append(Escape(Escape(keyword)));
    return url;
}

StdString CommandAlarmDAO::GetCommandTable(const std::vector<tagCommandDTO>& commands, const StdString& rowPerPage,
                                           const StdString& pageNum, bool mmlOnly, const StdString& libId,
                                           const StdString& libVersion, const StdString& keyword,
                                           const std::string& naviPath) {
    // The columns must match the cells appended below: name and function for a pure MML list,
    // otherwise format, level and module as well. The widths of either set add up to 100%.
    StdString html =
        mmlOnly ? TableHead(StdString(), u" style=\"height:90%\"",
                            {{"xhref.cmdAlmTool.command.name", u"30%"}, {"xhref.cmdAlmTool.command.function", u"70%"}})
                : TableHead(StdString(), u" style=\"height:90%\"",
                            {{"xhref.cmdAlmTool.command.name", u"20%"},
                             {"xhref.cmdAlmTool.command.function", u"40%"},
                             {"xhref.cmdAlmTool.command.format", u"20%"},
                             {"xhref.cmdAlmTool.command.level", u"10%"},
                             {"xhref.cmdAlmTool.command.funcmodule", u"10%"}});
    // The cells are built inside this call, so capturing by reference is fine. GetTopicLink
    // searches the navigation file for each row, but only for the rows of the page, not for the
    // whole list.
    StdString rows = PageRows(commands, rowPerPage, pageNum, u"heith:9%;", [&](StdString& row, const tagCommandDTO& c) {
        row.Append(NameCell(c.cmdName, GetTopicLink(c.cmdLocation, libId, libVersion, keyword, naviPath)));
        row.Append(Cell(c.cmdFunction));
        if (!mmlOnly) row.Append(Cell(c.cmdFormat)).Append(Cell(c.cmdLevel)).Append(Cell(c.cmdFuncmodule));
    });
    return FinishTable(html, rows, keyword);
}

StdString CommandAlarmDAO::GetAlarmTable(const std::vector<tagAlarmDTO>& alarms, const StdString& rowPerPage,
                                         const StdString& pageNum, const StdString& libId, const StdString& libVersion,
                                         const StdString& keyword, const std::string& naviPath) {
    // The alarm table has one fixed set of three columns, and unlike the command table it styles
    // the head row rather than the body.
    StdString html = TableHead(u" style=\"heith:10%\"", StdString(),
                               {{"xhref.cmdAlmTool.alarm.name", u"25%"},
                                {"xhref.cmdAlmTool.alarm.description", u"50%"},
                                {"xhref.cmdAlmTool.alarm.severity", u"25%"}});
    StdString rows = PageRows(alarms, rowPerPage, pageNum, u"heith:9%", [&](StdString& row, const tagAlarmDTO& a) {
        row.Append(NameCell(a.alarmName, GetTopicLink(a.alarmLocation, libId, libVersion, keyword, naviPath)));
        row.Append(Cell(a.alarmDescription)).Append(Cell(a.alarmSeverity));
    });
    return FinishTable(html, rows, keyword);
}

StdString CommandAlarmDAO::GetPagerHtml(const StdString& rowPerPage, const StdString& pageNum, const StdString& action,
                                        int recordCount, const StdString& libId, const StdString& libVersion,
                                        const StdString& keyword) {
    // Without records there is no pager at all, not even the total.
    if (recordCount <= 0) return StdString();
    // Paging gets the cleaned page size that GetRowRange also uses; otherwise the links would not
    // fit the rows shown.
    Paging paging(GetRowsPerPage(rowPerPage), pageNum, recordCount);
    const std::vector<int>& window = paging.GetPageList();
    const int current = paging.GetCurrentPage();
    const int pages = paging.GetPageCount();
    StdString html;
    if (!window.empty()) {
        auto link = [&](const char16_t* id, int page, const StdString& text) {
            html.Append(PageLink(id, page, text, libId, libVersion, action, keyword));
        };
        // A previous page equal to the current one means there is none, so the arrow is left out;
        // the next arrow below works the same way.
        if (paging.GetPrevPage() != current) link(u"gotoPage_Prev", paging.GetPrevPage(), u"&lt;");
        // The dots stand for skipped pages. If the window is 4 to 8 of 12 pages and the current
        // page is 6, the pager reads <, 1.., 4, 5, 6, 7, 8, ..12, >. A window that starts at 2
        // gets a plain 1, as nothing is skipped.
        if (window.front() != 1) link(u"gotoPage_First", 1, window.front() == 2 ? u"1" : u"1..");
        for (int page : window) {
            if (page != current) {
                link(u"gotoPage_index", page, Number(page));
                continue;
            }
            // The current page is bold text rather than a link.
            html.Append(u"<b class=\"cmdAlarm_table_page\" style=\"background-color:#8A2727;color:#FCFCFC;\">");
            html.Append(Number(page)).Append(u"</b>&nbsp;&nbsp;\n");
        }
        // The mirror of the first-page link: of 12 pages, a window ending at 11 gets a plain 12,
        // and one ending earlier gets ..12.
        if (window.back() != pages)
            link(u"gotoPage_last", pages,
                 window.back() == pages - 1 ? Number(pages) : StdString(u"..") + Number(pages));
        if (paging.GetNextPage() != current) link(u"gotoPage_next", paging.GetNextPage(), u"&gt;");
        // These arguments carry no page number, since the user types it into the box; the two
        // calls below use them.
        const StdString args = ScriptArgs({libId, libVersion, action, keyword});
        html.Append(u"<input type=\"text\" id=\"cmdAlarm_table_goto\" value=\"\" style=\"width:20px;\" onkeyup=\"");
        // The event is passed as a bare script name, so it stays outside the quoted arguments.
        html.Append(ScriptCall(u"gotoPageOnkey", StdString(u"event,") + args)).Append(u"\"/>");
        html.Append(u"<a href=\"javascript:void(0)\" onclick=\"").Append(ScriptCall(u"gotoInputPage", args));
        html.Append(u"\">").Append(Bundle("xhref.goto")).Append(u"</a>&nbsp;&nbsp;\n");
    }
    // The total stands outside the window test, so it is shown even when there are no page links.
    html.Append(u"<span id=\"id_totalCmdAlarmNum\" class=\"table_page\" totalNum=\"").Append(Number(recordCount));
    html.Append(u"\">").Append(Bundle("xhref.cmdAlmTool.record.total")).Append(Number(recordCount));
    html.Append(u"</span>&nbsp;&nbsp;&nbsp;");
    return html;
}

StdString CommandAlarmDAO::GetCommandAlarmPageHtml(const StdString& rowPerPage, const StdString& pageNum,
                                                   const StdString& action, const StdString& libId,
                                                   const StdString& libVersion, const StdString& keyword,
                                                   const StdString& isSearch) {
    std::vector<tagCommandDTO> commands;
    std::vector<tagAlarmDTO> alarms;
    LibraryDataDTO* registry = LibraryDataDTO::GetInstance();
    // Only the exact texts true and false load records. With any other value both lists stay empty
    // and the page is built as one without results.
    if (isSearch == u"true") {
        CommandAlarmSuggestDAO::SearchCommandAlarm(libId, libVersion, action, keyword, commands, alarms);
    } else if (isSearch == u"false") {
        // If the registry cannot deliver the lists, the answer is an empty string, not a page
        // without rows.
        if (!registry->GetCommandAndAlarmLists(libId, libVersion, commands, alarms)) return StdString();
    }
    // The whole list decides, not the page shown, so the columns stay the same while the user
    // turns pages.
    const bool mmlOnly = IsMmlOnly(commands);
    LibraryDTOPtr lib = registry->GetLibrary(libId, libVersion);
    // An unregistered library gives an empty path, and the page is still built.
    const std::string naviPath = lib ? lib->GetNaviPath() : std::string();

    StdString html(
        u"<div id=\"search_result\" class=\"cmdAlarm_serach_result\" style=\"width:100%;height:20px;"
        u"float:left;margin-top:20px;border-top:1px solid #DDDDDD;\"><span id=\"search_result_text\">");
    html.Append(Bundle("xhref.cmdAlmTool.seach.result.text")).Append(u"&nbsp;&nbsp;</span>");
    const bool isCommands = action == kCommandAction;
    // An unknown action ends here with the heading alone; its div has to be closed first.
    if (!isCommands && action != kAlarmAction) return html.Append(u"</div>");

    const size_t count = isCommands ? commands.size() : alarms.size();
    // The hit count and the link back to the full list make sense only after a keyword was given.
    if (!keyword.IsEmpty()) {
        StdString total = Bundle("xhref.cmdAlmTool.seach.result.total");
        // The bundle text holds the place of the number: with 12 hits, {0} becomes 12.
        total.ReplaceAll(u"{0}", Number(static_cast<int64_t>(count)));
        html.Append(u"<span id=\"search_keyword_review\">").Append(total).Append(u"</span>");
        // The link names the action and the library but no keyword, and starts at page 1, so it
        // leads back to all records.
        StdString all(u"getCommandAlarmPageServlet.cgi?action=");
        all.Append(Escape(action)).Append(u"&strlibID=").Append(Escape(libId));
        all.Append(u"&strlibVer=").Append(Escape(libVersion)).Append(u"&pageNum=1");
        html.Append(u"<span id=\"return_total_record\"><a target=\"cFrame_110\" href=\"")
            .Append(EscapeHtmlAttribute(all));
        html.Append(u"\">").Append(
            Bundle(isCommands ? "xhref.cmdAlmTool.command.allRecord" : "xhref.cmdAlmTool.alarm.allRecord"));
        html.Append(u"</a></span>");
    }
    html.Append(u"</div>");
    html.Append(isCommands
                    ? GetCommandTable(commands, rowPerPage, pageNum, mmlOnly, libId, libVersion, keyword, naviPath)
                    : GetAlarmTable(alarms, rowPerPage, pageNum, libId, libVersion, keyword, naviPath));
    // The pager counts in int, so a larger count is cut to the greatest int instead of turning
    // negative.
    const int records = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
    html.Append(u"<div id=\"showPageNum\">")
        .Append(GetPagerHtml(rowPerPage, pageNum, action, records, libId, libVersion, keyword))
        .Append(u"</div>");
    // This note follows the table, which then has only its head, and an empty pager div.
    if (count == 0)
        html.Append(u"<div id=\"none_search_result\">")
            .Append(Bundle("xhref.cmdAlmTool.search.noneresult.tip"))
            .Append(u"</div>");
    return html;
}
