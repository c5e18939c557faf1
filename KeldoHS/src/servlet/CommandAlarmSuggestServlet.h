// /commandAlarmSuggest.cgi: the command and alarm reference's search box
// asks here for its recent words, for name suggestions while the user
// types, and submits a search (remembered, then the first result page).
//
// Every list entry is HTML-escaped; the words the page's script gets back
// as call arguments are escaped for a script string, then for the
// attribute that holds the call.
#pragma once

#include <initializer_list>
#include <vector>

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class CommandAlarmSuggestServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // The library id, version and list kind of the request; the version
    // comes escaped twice.
    static void ReadLibrary(const HttpServletRequest& request, StdString& libId, StdString& libVersion,
                            StdString& action);
    // The usage event of a search (type 200) of the library, with its
    // properties when it is installed.
    static void RecordSearchEvent(const StdString& text, const StdString& libId, const StdString& libVersion);

    // 'a','b',... as an attribute value: each value escaped for a script
    // string, the whole for the attribute holding the call.
    static StdString HandlerArgs(std::initializer_list<StdString> values);

    static StdString GetSuggestListHtml(const std::vector<StdString>& words);
    static StdString GetHistoryListHtml(const std::vector<StdString>& words, const StdString& libId,
                                        const StdString& libVersion, const StdString& action);

    static constexpr size_t kMaxListEntries = 10;
};
