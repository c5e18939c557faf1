// "massData.cgi": the server's side of the hot words and guessed libraries
// of the new result page. "queryHotWord" hands the search text to the
// message manager's window (copy-data 6131), whose plug-in delivers the
// answer back with "hotworddownload"; the page polls "queryResult".
// "GuessLibs" reads the user's json_lib.xml; "sanAd" records a usage event.
#pragma once

#include <cstdint>
#include <string>

#include "httpd/HttpServlet.h"
#include "utils/core/StdString.h"

class MassDataServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    static constexpr uint64_t kHotWordsCopyData = 6131;

    // {"state":"200"} once the window took the record, else {"state":"0"}.
    static StdString QueryHotWord(HttpServletRequest& request);
    static void HotWordDownload(HttpServletRequest& request);
    static StdString QueryResult(HttpServletRequest& request);
    static StdString GuessLibs();
    static void RecordAdClick();

    // lib||||v||||pro||||proVer||||key in GBK.
    static std::string BuildHotWordRecord(const StdString& lib, const StdString& v, const StdString& pro,
                                          const StdString& proVer, const StdString& key);
    // userdata/<user>/json_lib.xml under the program folder; empty when the
    // user name would lead out of userdata/.
    static std::string GetJsonLibPath(const std::string& userName);
    // The time the copy-data send waits for the window; tests shorten it.
    static void SetSendTimeoutForTest(int timeoutMs);
};
