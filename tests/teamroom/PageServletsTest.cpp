// The group page and the downloads pages through their servlets in this
// process, over the stores and fixture files: the page's forms, its head,
// page numbers, the app refresh it starts, "desktime", the reply heads; and
// hostile request values in every parameter.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "PageTestSupport.h"
#include "TeamRoom/dao/AppUpdateDao.h"
#include "TeamRoom/servlet/TeamRoomActionServlet.h"
#include "TeamRoom/servlet/TeamRoomDownActionServlet.h"
#include "TeamRoom/servlet/TeamRoomDownloadServlet.h"
#include "TeamRoom/servlet/TeamRoomServlet.h"
#include "httpd/ReleaseTag.h"
#include "searchpages/ServletCall.h"
#include "support/HostileInputs.h"
#include "utils/DeskTime.h"

using namespace teamroom_test;

namespace {

// The cast drops any part of a millisecond, so 2999.9 ms counts as 2999. A check for at least 3000
// therefore passes only once the full time has gone by.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class PageServletsTest : public PageTest {
protected:
    // Group G of alice with topics t1 ... t20 (t1 the newest) under category
    // c1 (t1 ... t4); group H, not alice's, with topic h1.
    void WriteGroups() {
        // The group tree holds only topic ids, nested under their category where they have one.
        // Titles and dates go into the separate topics list, so a topic needs an entry in both
        // files under the same id.
        Node g{"app", {{"id", "G"}, {"title", "Group G"}, {"home", "http://support.example/g"}}, {}};
        Node c1{"category", {{"id", "c1"}, {"title", "First"}}, {}};
        std::vector<Node> topics;
        // Dates fall as i grows, from 1699999999 for t1 to 1699999980 for t20, so the time_dec
        // order is simply t1, t2 ... t20. The page tests rely on this when they expect Topic 17 on
        // the last page.
        for (int i = 1; i <= 20; ++i) {
            const std::string id = "t" + std::to_string(i);
            (i <= 4 ? c1.children : g.children).push_back({"topic", {{"id", id}}, {}});
            topics.push_back(
                {"topic",
                 {{"id", id}, {"title", "Topic " + std::to_string(i)}, {"date", std::to_string(1700000000 - i)}},
                 {}});
        }
        // push_back copies the node, so c1 may join the group only after the loop has filled it;
        // added earlier it would be stored without its four topics.
        g.children.push_back(c1);
        Node h{"app", {{"id", "H"}, {"title", "Group H"}}, {{"topic", {{"id", "h1"}}, {}}}};
        topics.push_back({"topic", {{"id", "h1"}, {"title", "Other"}}, {}});
        WriteStoreFile(root_ / "userdata/teamroomgroup.xml", {g, h});
        WriteStoreFile(root_ / "userdata/teamroomdata.xml", topics);
        // Membership comes from these per-user entries: H is a real group with a real topic, yet
        // alice's entry names only G. That lets the tests tell "exists but not yours" apart from
        // "does not exist".
        WriteNavi("alice", "<app id=\"G\"/>");
        WriteNavi("bob", "<app id=\"H\"/>");
    }
    // The query goes into the URL exactly as given, so a caller with special characters in a value
    // must encode it first.
    static ServletReply Page(const std::string& query) {
        return CallServlet<TeamRoomServlet>("/TeamRoom.cgi?" + query);
    }
    // Cuts out the value of the page's first requestParam attribute; 14 is the length of
    // requestParam=" with its opening quote. A page without the attribute gives "(none)", so a
    // comparison fails with a readable text instead of an exception from substr.
    static std::string RequestText(const std::string& page) {
        size_t at = page.find("requestParam=\"");
        return at == std::string::npos ? "(none)" : page.substr(at + 14, page.find('"', at + 14) - at - 14);
    }
};

TEST_F(PageServletsTest, GroupPageHeadAndBody) {
    WriteGroups();
    Start();
    const ServletReply r = Page("groupId=G");
    EXPECT_EQ(r.contentType, "text/html;charset=utf-8");
    EXPECT_TRUE(Has(r.head, "P3P: CP=CAO PSA OUR\r\n")) << r.head;
    const std::string tag = U8(kReleaseTag);
    // The shared files in their order, then the plug-in's own.
    std::vector<std::string> order = {
        "js/jquery-1.4.2.js?time=" + tag,
        "js/StringUtil.js?time=" + tag,
        "css/ui/jquery.ui.all.css?time=" + tag,
        "css/smodel/model.css?time=" + tag,
        "<!--[if lt IE 7]>",
        "css/smodel/model_ie.css?time=" + tag,
        "/skin.cgi?module=TeamRoom&amp;action=getcss&amp;time=",
        "js/ui/jquery.bgiframe-2.1.2.js?time=" + tag,
        "js/ui/jquery.ui.dialog.js?time=" + tag,
        "js/ui/jquery.effects.core.min.js?time=" + tag,
        "js/common/iehack.js?time=" + tag,
        "js/modalPlugin.js?time=" + tag,
        "src=\"/teamroom/js/index.js\"",
        "src=\"/teamroom/js/dynamic.js\"",
        "/teamroom/css/index.css?time=" + tag,
        ".kpg_ts_cleft { background: url(/skin.cgi?action=getimg&module=TeamRoom&time=",
        "msgph_del_group = \"This group space cannot be shown now.\";",
        "msgph_error_message = \"You are not a member of this group.\";",
        "msgph_dwonload_select_zero = \"Please choose the documents to download first.\";",
        "</head>\n\n<body>\n<div class=\"kpg_body\">\n<div id=\"kpg_ts_cnt\">\n",
        "<div class=\"kpg_ts_title\">Group&nbsp;G</div>",
        "onclick=\"OpenSupportUrl('http://support.example/g');return false;\"",
        "onclick=\"Refresh('G');return false;\"",
        "<div id=\"basicModalContent\" style=\"display:none\">",
        "<div id=\"kpg_mtm_navi\" class=\"kpg_ts_navbox\">",
        "<ul id=\"navi_level_l\">",
        "<div class=\"kpg_ts_cleft\">\n<div class=\"kpg_ts_content\">\n",
        "<div id='ourSupportBanner'",
        "requestParam=\"G__1_time_dec\"",
        "<div id=\"errorRefreshDiv\" style=\"display:none\">",
        "</div><!-- #kpg_spt_bulltin_left -->\n<div class=\"kpg_ts_cright\">\n",
        "g_strGroupId = \"G\";\ng_strCategoryId = \"\";\ng_isUpdating = \"false\";\n"
        "queryAppRunning();\n</script>\n</div><!--kpg_ts_content-->\n"
        "</div><!--kpg_ts_cnt-->\n</div>\n</body>\n</html>\n"};
    // Each search starts where the previous match ended, so the parts must appear in exactly this
    // order, though other text may stand between them. ASSERT stops at the first missing part,
    // because every later search would start from a meaningless position.
    size_t at = 0;
    for (const std::string& part : order) {
        size_t found = r.body.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << r.body;
        at = found + part.size();
    }
    // Counts every stamped link, including those the list above does not name, so adding or
    // dropping a stamped file changes this number. The skin.cgi links carry their time after an
    // ampersand and are not counted.
    EXPECT_EQ(Count(r.body, "?time=" + tag), 18u);
    // Eight of the 20 topics make a full page. The searched text leaves the class attribute open,
    // so rows that carry further class names are counted too.
    EXPECT_EQ(Count(r.body, "<div class=\"ts_list_unit"), 8u);
    // Internet Explorer gets the second compatibility line.
    EXPECT_EQ(Count(r.body, "IE=EmulateIE7"), 1u);
    // The same page is asked for again with a browser header; the request above sent none and got
    // the line once.
    const ServletReply ie =
        CallServlet<TeamRoomServlet>("/TeamRoom.cgi?groupId=G", "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0)\r\n");
    EXPECT_EQ(Count(ie.body, "IE=EmulateIE7"), 2u);
}

TEST_F(PageServletsTest, ErrorBlocksAndTheIncrementalForm) {
    WriteGroups();
    Start();
    // Four ways to have no usable group: empty, absent, a group alice is not in, and an unknown
    // one. The last also names a real topic of G, which must not open anything by itself.
    for (const std::string& query :
         {std::string("groupId="), std::string(""), std::string("groupId=H"), std::string("groupId=nope&topicId=t1")}) {
        const std::string body = Page(query).body;
        EXPECT_TRUE(Has(body, "<div id=\"errorRefreshDiv\">\n")) << query;
        EXPECT_TRUE(Has(body,
                        "<div id=\"errormessage_hint\">You&nbsp;are&nbsp;not&nbsp;a&nbsp;member&nbsp;of&nbsp;this"
                        "&nbsp;group.</div>"))
            << query;
        // The text runs unbroken from the end of the content to the closing html tag, so the error
        // form's script may set g_isUpdating and nothing else: no group id and no queryAppRunning
        // call as on the group form.
        EXPECT_TRUE(Has(body,
                        "</div><!--kpg_ts_content-->\n<script type=\"text/javascript\">\ng_isUpdating = "
                        "\"false\";\n</script>\n</div>\n</body>\n</html>\n"))
            << query;
        EXPECT_FALSE(Has(body, "kpg_ts_crtoolbar")) << query;
    }
    // A topic of another group is ignored: the group form.
    const std::string other = Page("groupId=G&topicId=h1").body;
    EXPECT_TRUE(Has(other, "requestParam=\"G__1_time_dec\"")) << other;
    // A topic of the group: followed incrementally only when asked.
    const std::string incremental = Page("groupId=G&topicId=t3&isAutoRefresh=true").body;
    // The script must carry both ids and the increment flag, and the error box must be present but
    // hidden, unlike the error form above, where it has no display:none.
    EXPECT_TRUE(Has(incremental,
                    "g_strGroupId = \"G\";\ng_strTopicId = \"t3\";\ng_isUpdating = \"true\";\n"
                    "g_bIsIncrementRefresh = true;\n</script>\n<div id=\"errorRefreshDiv\" "
                    "style=\"display:none\">"))
        << incremental;
    EXPECT_TRUE(Has(incremental, "id=\"backButton\""));
    EXPECT_TRUE(Has(incremental, "The&nbsp;group&nbsp;could&nbsp;not&nbsp;be&nbsp;refreshed."));
    // Only the exact lower-case "true" selects the incremental form. Absent, "false" and "TRUE"
    // all end in the message that there is no new data, without the toolbar of the group form.
    for (const char* refresh : {"", "&isAutoRefresh=false", "&isAutoRefresh=TRUE"}) {
        const std::string body = Page(std::string("groupId=G&topicId=t3") + refresh).body;
        EXPECT_TRUE(Has(body, "This&nbsp;group&nbsp;has&nbsp;no&nbsp;new&nbsp;data.")) << refresh;
        EXPECT_FALSE(Has(body, "kpg_ts_crtoolbar")) << refresh;
    }
}

TEST_F(PageServletsTest, PageNumbersOrdersAndCategories) {
    WriteGroups();
    Start();
    // The expected text is group, category, page and order joined by underscores; an empty
    // category leaves two in a row, as in G__1. With 20 topics at eight a page there are three
    // pages, so 9 becomes 3, while c1 has four topics and one page, so 4 becomes 1. Zero, negative
    // and non-numeric pages become 1, and "2x" is read by its leading digit as 2.
    const std::pair<const char*, const char*> cases[] = {
        {"", "G__1_time_dec"},
        {"&pageNum=0", "G__1_time_dec"},
        {"&pageNum=-3", "G__1_time_dec"},
        {"&pageNum=x", "G__1_time_dec"},
        {"&pageNum=2", "G__2_time_dec"},
        {"&pageNum=3", "G__3_time_dec"},
        {"&pageNum=9", "G__3_time_dec"},
        {"&pageNum=2x", "G__2_time_dec"},
        {"&orderBy=size_asc", "G__1_size_asc"},
        {"&categoryId=c1&pageNum=4", "G_c1_1_time_dec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestText(Page(std::string("groupId=G") + c.first).body), c.second) << c.first;
    // Past the end: the last page's rows.
    const std::string last = Page("groupId=G&pageNum=9").body;
    // Pages one and two take t1 to t16, which leaves t17 to t20 here. Showing the rows as well as
    // the number proves that the corrected page is used for the list, not just printed in the
    // toolbar.
    EXPECT_EQ(Count(last, "<div class=\"ts_list_unit"), 4u);
    EXPECT_TRUE(Has(last, "title=\"Topic 17\""));
    EXPECT_EQ(Count(Page("groupId=G&categoryId=c1").body, "<div class=\"ts_list_unit"), 4u);
}

TEST_F(PageServletsTest, OnlyAReloadAfterARefreshStartsNoAppRefresh) {
    WriteGroups();
    Start();
    // The refresh worker is not started here: a refresh asked for waits.
    AppUpdateDao* apps = AppUpdateDao::GetInstance();
    const std::string none = "success_nonewdata", queued = "refreshing";
    // This call has to come first: once the plain request below has queued G, the state stays
    // "refreshing" and could no longer show that isAutoRefresh=false queues nothing.
    Page("groupId=G&isAutoRefresh=false");
    EXPECT_EQ(U8(apps->GetState(u"G")), none);
    Page("groupId=G");
    EXPECT_EQ(U8(apps->GetState(u"G")), queued);
    // Queuing does not depend on membership or on the group being in the store: H is not alice's
    // and K is in no file, yet both become "refreshing". K also shows that "False" with a capital
    // does not count as "false".
    Page("groupId=H&isAutoRefresh=true");
    EXPECT_EQ(U8(apps->GetState(u"H")), queued);
    Page("groupId=K&isAutoRefresh=False");
    EXPECT_EQ(U8(apps->GetState(u"K")), queued);
    EXPECT_FALSE(apps->Delete(u"G"));
}

TEST_F(PageServletsTest, DeskTimeWaitsAtMostTenSeconds) {
    struct Case {
        const char16_t* text;
        int64_t startedMsAgo;
        int64_t least, most;  // milliseconds slept (the clock rounds up: one more at most)
    };
    // The wait is measured from the start of the request, not from the call: 300 ms asked for 400
    // ms ago is already over. Larger values are cut to 10000 ms, so with 9950 ms gone about 50
    // remain, and rounding up allows 51. The lower bounds are loose because some time passes
    // between computing the start point and the clock reading inside Wait. Empty, non-numeric,
    // negative and zero texts do not sleep.
    const Case cases[] = {
        {u"", 0, 0, 0},
        {u"x", 0, 0, 0},
        {u"-5", 0, 0, 0},
        {u"0", 0, 0, 0},
        {u"300", 0, 250, 301},
        {u"300", 400, 0, 0},
        {u"99999999", 9950, 1, 51},
        {u"10001", 9950, 1, 51},
        {u"99999999", 10000, 0, 1},
    };
    for (const Case& c : cases) {
        const int64_t slept = DeskTime::Wait(DeskTime::Clock::now() - std::chrono::milliseconds(c.startedMsAgo), c.text);
        EXPECT_GE(slept, c.least) << U8(c.text) << " " << c.startedMsAgo;
        EXPECT_LE(slept, c.most) << U8(c.text) << " " << c.startedMsAgo;
    }
    WriteGroups();
    Start();
    // The clock is read before the servlet is entered, so the measured time covers the whole
    // request and cannot come out shorter than the wait inside it. Both values used here lie below
    // the ten-second limit.
    auto start = std::chrono::steady_clock::now();
    Page("groupId=G&desktime=3000");
    EXPECT_GE(MsSince(start), 3000);
    start = std::chrono::steady_clock::now();
    CallServlet<TeamRoomDownloadServlet>("/TeamRoomdown.cgi?desktime=1500");
    EXPECT_GE(MsSince(start), 1500);
}

TEST_F(PageServletsTest, DownloadsPageAndItsActions) {
    WriteGroups();
    Start();
    const ServletReply page = CallServlet<TeamRoomDownloadServlet>("/TeamRoomdown.cgi?pageNum=-3&orderBy=");
    EXPECT_EQ(page.contentType, "text/html;charset=utf-8");
    EXPECT_TRUE(Has(page.head, "P3P: CP=CAO PSA OUR\r\n"));
    EXPECT_TRUE(Has(page.body, "<title>Download</title>"));
    EXPECT_TRUE(Has(page.body,
                    "<script type=\"text/javascript\">var msgph_del_file=\"Delete the downloaded "
                    "document?\";</script>\n"));
    EXPECT_TRUE(Has(page.body, "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/smodel/model.css?time=" +
                                   U8(kReleaseTag) + "\" media=\"screen\" />"));
    EXPECT_TRUE(Has(page.body, "<div class=\"kpg_ts_title\">Group&nbsp;Space_Download</div>"));
    // There is no group in this text, only page and order. The negative page became 1 and the
    // empty order became time_dec.
    EXPECT_TRUE(Has(page.body, "requestParam=\"1_time_dec\""));
    EXPECT_TRUE(Has(page.body,
                    "</div><!-- kpg_ts_cright -->\n</div><!--kpg_ts_content-->\n</div><!--kpg_ts_cnt-->\n"
                    "</body>\n<script>\nvar g_isUpdating=\"false\";\n</script>\n<script src=\"/teamroom/"
                    "js/index.js\"></script>\n</html>\n"));
    // The whole bodies are compared, so an absent order must act like an empty one, a non-numeric
    // page like a negative one, and nothing in the page may vary from one request to the next.
    EXPECT_EQ(CallServlet<TeamRoomDownloadServlet>("/TeamRoomdown.cgi?pageNum=x").body, page.body);

    const ServletReply seven =
        CallServlet<TeamRoomDownActionServlet>("/TeamRoomdownaction.cgi?action=showdata&timestamp=7");
    // The reply is the sent timestamp, the separator and then the list. With no page or order in
    // the query it must equal the store's own list for page 1 in time_dec order.
    EXPECT_EQ(seven.body, "7" + kSeparator + U8(Groups()->GetMyDownloadsHtml(1, u"time_dec")));
    EXPECT_EQ(seven.contentType, "text/plain;charset=utf-8");
    EXPECT_TRUE(Has(seven.head, "X-Content-Type-Options: nosniff\r\n"));
    // An unknown action gets an entirely empty body, without even the timestamp and separator.
    // Action names are case-sensitive, so "SHOWDATA" counts as unknown.
    for (const char* action : {"", "other", "SHOWDATA"})
        EXPECT_EQ(
            CallServlet<TeamRoomDownActionServlet>(std::string("/TeamRoomdownaction.cgi?timestamp=1&action=") + action)
                .body,
            "")
            << action;
}

TEST_F(PageServletsTest, HostileRequestValuesStayInTheirPlaces) {
    WriteGroups();
    Start();
    const std::vector<std::string> values = HostileValues();
    for (const std::string& v : values) {
        const std::string e = Encoded(v);
        // The first page keeps a valid group, so the other parameters get as far as the full group
        // form; the second puts the value in the group id itself, which leads to a different form.
        const std::vector<std::string> pages = {
            Page("groupId=G&orderBy=" + e + "&categoryId=" + e + "&pageNum=" + e + "&topicId=" + e +
                 "&isAutoRefresh=" + e + "&desktime=" + e)
                .body,
            Page("groupId=" + e + "&topicId=" + e).body,
            CallServlet<TeamRoomDownloadServlet>("/TeamRoomdown.cgi?orderBy=" + e + "&pageNum=" + e + "&desktime=" + e)
                .body,
            CallServlet<TeamRoomDownActionServlet>("/TeamRoomdownaction.cgi?action=showdata&orderBy=" + e +
                                                   "&timestamp=1&pageNum=" + e)
                .body};
        for (const std::string& page : pages) {
            for (const char* raw : {"<img src=x", "<svg", "<script>window", "</title><script"})
                EXPECT_FALSE(Has(page, raw)) << v << ": " << raw;
            // Searching for raw tags misses a value that closes its quotes and adds attributes
            // inside an existing tag. Such a break would show up here as an attribute with one of
            // these names.
            for (const auto& [name, value] : Attributes(page)) {
                EXPECT_FALSE(name == "autofocus" || name == "y" || name == "onmouseover" || name == "onfocus")
                    << v << ": " << name;
                if (name == "requestParam") {
                    // Wherever the attribute appears, it must still contain the value whole: being
                    // cut off at a quote would fail this just as being dropped would.
                    EXPECT_TRUE(Has(value, v)) << value;
                }
            }
        }
        // The order text reaches the page's toolbar attribute only.
        EXPECT_TRUE(Has(pages[0], "requestParam=\"G_")) << v;
    }
    // The action's stamp comes back as it was sent, in a reply that is plain text.
    for (const std::string& v : values) {
        const ServletReply r =
            CallServlet<TeamRoomDownActionServlet>("/TeamRoomdownaction.cgi?action=showdata&timestamp=" + Encoded(v));
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        // The stamp comes back unescaped, which is why the content type checked next matters.
        EXPECT_EQ(r.body.rfind(v + kSeparator, 0), 0u) << v;
        EXPECT_EQ(r.contentType, "text/plain;charset=utf-8");
        // The group page's actions: every list parameter hostile.
        const std::string e = Encoded(v);
        for (const std::string& query :
             {"action=showdata&groupId=G&timestamp=" + e + "&categoryId=" + e + "&orderBy=" + e + "&pageNum=" + e,
              "action=startdl&groupId=" + e + "&topicId=" + e + "&timestamp=" + e,
              "action=queryRefreshApp&groupId=" + e, "action=isGroupDelete&groupId=" + e, "action=" + e}) {
            const ServletReply a = CallServlet<TeamRoomActionServlet>("/TeamRoomaction.cgi?" + query);
            EXPECT_EQ(a.contentType, "text/plain;charset=utf-8") << query;
            EXPECT_TRUE(Has(a.head, "X-Content-Type-Options: nosniff\r\n"));
            // The leading v.size() characters are skipped because the stamp is echoed there as
            // sent and would trip the search itself. The min keeps substr from throwing when a
            // reply, such as an empty one, is shorter than the value.
            for (const char* raw : {"<img src=x", "<svg", "<script>window"})
                EXPECT_FALSE(Has(a.body.substr(std::min(a.body.size(), v.size())), raw)) << v << ": " << raw;
            for (const auto& [name, value] : Attributes(a.body.substr(std::min(a.body.size(), v.size()))))
                EXPECT_FALSE(name == "autofocus" || name == "y" || name == "onmouseover" || name == "onfocus")
                    << v << ": " << name;
        }
    }
}

}  // namespace
