// The list part of the command and alarm reference page: one list of one
// library as a table, a page of rows at a time, every name linking to the
// topic that documents it, the search words marked, the pager below.
//
// Request values reach the page's script calls escaped for a script string
// and then for the attribute; links are URL-escaped and attribute-escaped;
// every cell text is HTML-escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libraries/dto/LibraryRecords.h"
#include "utils/core/StdString.h"

class CommandAlarmDAO {
public:
    // The two values of a request's action: the command list or the alarm list.
    static constexpr const char16_t* kCommandAction = u"getCommandList";
    static constexpr const char16_t* kAlarmAction = u"getAlarmlist";

    // The list part for the request values (rows per page, page number,
    // action "getCommandList" or "getAlarmlist", library id and version,
    // keyword, search flag "true", "false" or other). Empty for a library
    // that is not installed when the flag is "false".
    static StdString GetCommandAlarmPageHtml(const StdString& rowPerPage, const StdString& pageNum,
                                             const StdString& action, const StdString& libId,
                                             const StdString& libVersion, const StdString& keyword,
                                             const StdString& isSearch);

    static StdString GetCommandTable(const std::vector<tagCommandDTO>& commands, const StdString& rowPerPage,
                                     const StdString& pageNum, bool mmlOnly, const StdString& libId,
                                     const StdString& libVersion, const StdString& keyword,
                                     const std::string& naviPath);
    static StdString GetAlarmTable(const std::vector<tagAlarmDTO>& alarms, const StdString& rowPerPage,
                                   const StdString& pageNum, const StdString& libId, const StdString& libVersion,
                                   const StdString& keyword, const std::string& naviPath);
    // Empty for no records.
    static StdString GetPagerHtml(const StdString& rowPerPage, const StdString& pageNum, const StdString& action,
                                  int recordCount, const StdString& libId, const StdString& libVersion,
                                  const StdString& keyword);
    // The browse URL of the topic whose navigation url is the location
    // (backslashes read as slashes); empty topic values when none has it.
    static StdString GetTopicLink(const StdString& location, const StdString& libId, const StdString& libVersion,
                                  const StdString& keyword, const std::string& naviPath);
    // Marks the keyword in the visible text of the rows, in place; the text
    // stays as it was on any failure.
    static void GetHtmlHighlight(StdString& text, const StdString& keyword);

    // Line breaks to blanks, then runs of blanks to one (the search words and
    // the remembered words are compared in this form).
    static StdString NormalizeWhitespace(const StdString& text);
    // True when there are commands and every one is an MML reference.
    static bool IsMmlOnly(const std::vector<tagCommandDTO>& commands);
    // Rows per page from the request: below 1 (or no number) counts as 10.
    static int GetRowsPerPage(const StdString& rowPerPage);
    // The rows [first, end) of the page, always within the list; a page
    // beyond the last shows the whole list.
    static void GetRowRange(const StdString& rowPerPage, const StdString& pageNum, size_t count, size_t& first,
                            size_t& end);

    static constexpr int kDefaultRowsPerPage = 10;
};
