// The head bar of the new set's library pages: its search form carries the
// library of the request, every value escaped for its place.
#include <gtest/gtest.h>

#include <memory>

#include "httpd/HttpServlet.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "servlet/PageRender.h"
#include "utils/core/StringConvert.h"

namespace {

// Calls the renderer directly, without a servlet, so the query is all that the head bar can take
// its values from.
std::string HeaderOf(const std::string& query) {
    HttpServletRequest request(SysToWide("GET /newkpg.cgi?" + query + " HTTP/1.1\r\n\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    HttpServletResponse response;
    PageRender::WriteLibHeader(request, response);
    return WideToUtf8(response.GetTextBody());
}

}  // namespace

// Checks the form's fixed parts and, for lib and v, the exact hidden fields.
TEST(LibHeaderTest, SearchFormCarriesTheLibraryEscaped) {
    // Decoded, lib is L"><script>x and v is 1' onclick='y, chosen to close a double-quoted or a
    // single-quoted attribute.
    const std::string page = HeaderOf("lib=L%22%3E%3Cscript%3Ex&v=1%27%20onclick%3D%27y");
    for (const char* part : {"<div id=\"kpg_contenttop\">", "<form id=\"kpg_HeadSrhForm\"",
                             "newCheckQuery(this,document.getElementById('kpg_srh_cnt_input'))",
                             "<input type=\"hidden\" name=\"lib\" value=\"L&quot;&gt;&lt;script&gt;x\" />",
                             "<input type=\"hidden\" name=\"v\" value=\"1&#39; onclick=&#39;y\" />",
                             "name=\"iq\" value=\"\"", "name=\"bsType\" value=\"\"", "name=\"userInput\" value=\"\"",
                             "id=\"kpg_srh_cnt_input\"", "id=\"kpg_srh_cnt_sumbit\"",
                             "src=\"js/new/search/search_common.js?time="})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    // The list above proves the escaped form in one place; these two lines prove that the raw form
    // occurs nowhere else. The escaped v doesn't match here, as a semicolon stands before its "
    // onclick".
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_EQ(page.find("' onclick"), std::string::npos);
}
