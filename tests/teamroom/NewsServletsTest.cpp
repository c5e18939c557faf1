// The news page's two servlets in this process over the stores, with the
// online double as the service and `keldomsg listen` as the shell: every
// action of /TMNewsaction.cgi online and offline with its exact reply and
// separators, the letter actions while a letter refresh runs, the shell's
// login asked for only while offline; the page /tmnews.cgi online and
// offline, for Internet Explorer and without a text; hostile values in
// every request parameter and in the installation's texts.
#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "ServiceFixture.h"
#include "TeamRoom/dao/MsgDao.h"
#include "TeamRoom/dao/NewsDao.h"
#include "TeamRoom/servlet/TeamRoomDymcDataServlet.h"
#include "TeamRoom/servlet/TeamRoomNewsActionServlet.h"
#include "httpd/ReleaseTag.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "searchpages/ServletCall.h"
#include "support/HostileInputs.h"

using namespace teamroom_test;

namespace {

// The data the online double serves here: one forum post, one group whose totalupdate is 3, and
// two letters from m1 to alice. Both page sizes are larger than these lists, so no feed is cut
// short. The replies below depend on these dates and counts; for example, post 1 is dated
// 1700000100000, so a more request with that stamp finds nothing older.
const char* const kNewsServletsModel = R"({
  "pagesize": 5, "feedsize": 5, "updatetime": "1700000500000",
  "counts": {"bbs": "0", "topic": "0", "msg": "0"},
  "apps": [{"id": "g1", "title": "Router team", "home": "http://support.example/g1"}],
  "members": [{"id": "m1", "account": "ann"}, {"id": "m2", "account": "bob"}],
  "news": {"bbs": [{"id": "b1", "date": "1700000100000", "title": "post 1", "memberid": "m1", "appid": "g1",
                    "action": "share"}]},
  "groups": [{"id": "g1", "title": "Router team", "members": "2", "totalupdate": "3",
              "topics": [{"id": "t1", "title": "Topic", "date": "1700000001"}]}],
  "letters": [{"id": "l1", "content": "hello", "date": "1700000001000", "send": "m1", "receive": "alice"},
              {"id": "l2", "content": "again", "date": "1700000002000", "send": "m1", "receive": "alice"}]
})";

MsgDao* Letters() {
    return MsgDao::GetInstance();
}

// Runs the action servlet in this process and returns its whole reply. The query goes into the
// address as it is given, so a caller passing free text must encode it first, as the letter and
// hostile-value tests do with Encoded().
ServletReply Action(const std::string& query) {
    return CallServlet<TeamRoomNewsActionServlet>("/TMNewsaction.cgi?" + query);
}

std::string Body(const std::string& query) {
    return Action(query).body;
}

// The parts of a reply between its separators.
std::vector<std::string> Parts(const std::string& reply) {
    // Text without a separator comes back as a single part, and an empty reply as one empty part,
    // so index 0 can be read without a size check. A reply that ends in a separator yields a last
    // empty part, which is why the tests compare the number of parts exactly.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = reply.find(kSeparator); at != std::string::npos; at = reply.find(kSeparator, start)) {
        parts.push_back(reply.substr(start, at - start));
        start = at + kSeparator.size();
    }
    parts.push_back(reply.substr(start));
    return parts;
}

// Puts the servlets over stores that are filled and settled: files on disk first, then the online
// start, then one finished letter refresh. The tests can therefore compare a reply with what the
// stores render themselves and count requests from a known state.
class NewsServletsTest : public ServiceTest {
protected:
    NewsServletsTest() : ServiceTest(kNewsServletsModel) {}
    void SetUp() override {
        ServiceTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone, so without
        // this check the set-up would go on over a fixture that is half built.
        if (HasFatalFailure()) return;
        // The executor and the dialog are process-wide pointers to members of this fixture, so
        // they must be taken back before the fixture is destroyed; TearDown does that.
        plat::SetShellExecutor(&opener_);
        plat::SetDesktopDialog(&dialog_);
        // Of the two downloads recorded as complete below, this is the one whose file exists.
        // gone.pdf is not written, which gives opendowntopic one task that opens and one that
        // fails.
        WriteAll(downloads_ / "done.pdf", "the document");
        WriteNavi("alice", "<app id=\"g1\"/>");
        WriteGroups("<app id=\"g1\" title=\"Router team\" totalupdate=\"3\" updatecount=\"3\"><topic id=\"t1\"/>"
                    "<topic id=\"t2\"/></app>");
        WriteTopics("<topic id=\"t1\" title=\"Done\" downloadid=\"3\" downstatus=\"complete\" downpath=\"" +
                    (downloads_ / "done.pdf") +
                    "\"/><topic id=\"t2\" title=\"Gone\" downloadid=\"4\" downstatus=\"complete\" downpath=\"" +
                    (downloads_ / "gone.pdf") + "\"/>");
        StartOnline();
        DigitalRemindDao::GetInstance()->Init();
        // The letter store needs its database before a refresh can be started on it.
        ASSERT_TRUE(Letters()->InitDB());
        Letters()->StartRefresh();
        // Waits for the end of the refresh and for its success together. A test that began earlier
        // could see the first refresh still running, and its letter replies and request counts
        // would vary from run to run.
        ASSERT_TRUE(Eventually([] { return !Letters()->IsRefreshing() && Letters()->LastRefreshOk(); }));
    }
    void TearDown() override {
        // The base goes first, while the recording executor and the dialog are still installed;
        // after that the global pointers are cleared, before the members they point to go away.
        ServiceTest::TearDown();
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
    // The messages the shell's window gets within a short while.
    std::vector<std::string> ShellMessages() {
        std::vector<std::string> lines;
        // Reads on until a read comes back empty, so each call ends with one full wait without
        // output. Lines that do not begin with "post " are dropped, so other output of the
        // listener does not disturb the exact comparisons.
        for (std::string line = shell_.ReadLine(500); !line.empty(); line = shell_.ReadLine(500))
            if (line.rfind("post ", 0) == 0) lines.push_back(line);
        return lines;
    }

    // Keeps each open request with its target, so a test can check which document would have been
    // opened and how many times.
    plat::RecordingShellExecutor opener_;
    plat::ScriptedDesktopDialog dialog_;
};

TEST_F(NewsServletsTest, RepliesOfTheActionsOnline) {
    // A stamp of -2 asks for the list as it stands, without a fetch. No news refresh has run yet,
    // so the state before the separator is still refresh_failed although the request itself is
    // answered.
    const ServletReply list = Action("action=all&datatype=all&timestamp=-2");
    EXPECT_EQ(list.contentType, "text/plain;charset=utf-8");
    EXPECT_TRUE(Has(list.head, "X-Content-Type-Options: nosniff\r\n"));
    EXPECT_EQ(list.body, "refresh_failed" + kSeparator + U8(NewsDao::GetInstance()->GetAllHtml()));
    // "refresh" and the three tabs take the data type; the action only names the usage.
    const std::string refreshed = Body("action=refresh&datatype=all&timestamp=-1");
    // Exactly two parts, the state and the list: the page splits the reply at the separator, so
    // the list must not contain one itself.
    EXPECT_EQ(Parts(refreshed).size(), 2u);
    EXPECT_EQ(Parts(refreshed)[0], "refresh_succ");
    EXPECT_TRUE(Has(refreshed, "post&nbsp;1"));
    EXPECT_EQ(Body("action=bbs&datatype=bbs&timestamp=-2"), "refresh_succ" + kSeparator +
                                                                 U8(NewsDao::GetInstance()->GetClassHtml("BBSDto")));
    // The action says doc, but the data type msg decides, and the news list has no such tab, so
    // the reply is empty without even a state.
    EXPECT_EQ(Body("action=doc&datatype=msg&timestamp=-2"), "");
    EXPECT_TRUE(Has(Body("action=more_history&datatype=all&timestamp=1700000100000&clicktimes=1"),
                    "Read on the support site"));
    // A stamp of 0 has nothing before it, and a click count that is not a number does not spoil
    // the request: the reply is the support link and nothing else.
    EXPECT_EQ(Body("action=more_history&datatype=all&timestamp=0&clicktimes=x"),
              U8(NewsDao::GetSupportLinkHtml()));

    // Letters: the box, a conversation, the refresh result with all parts.
    const std::string box = U8(Letters()->GetLetterBoxText());
    // Makes sure the box holds the contact before it is used as the expected text; otherwise the
    // next comparison could pass with two empty boxes.
    EXPECT_TRUE(Has(box, "memberid=\"m1\"")) << box;
    EXPECT_EQ(Body("action=msg"), "true" + kSeparator + box);
    const std::string talk = Body("action=tolookletter&memberid=m1&clicktimes=0");
    ASSERT_EQ(Parts(talk).size(), 2u);
    // In this reply the first part tells whether a letter refresh is running, so "false" is the
    // settled case. The msg action differs: its "true" stands for a refresh that succeeded.
    EXPECT_EQ(Parts(talk)[0], "false");
    EXPECT_TRUE(Has(Parts(talk)[1], "id=\"letter_box\"") && Has(Parts(talk)[1], "again"));
    // The same conversation as tolookletter gives, without the flag and separator in front. Both
    // letters already fit, so one more click changes nothing.
    EXPECT_EQ(Body("action=more_msgletter&memberid=m1&clicktimes=1"), Parts(talk)[1]);
    const std::vector<std::string> all = Parts(Body("action=refreshmsgresult&memberid=m1&clicktimes=0"));
    // The order is fixed: state, letter box, open conversation, recent contacts. Each part is
    // compared with its own source below, so swapped parts would show up.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "true");
    EXPECT_EQ(all[1], U8(Letters()->GetLetterBoxText()));
    EXPECT_EQ(all[2], Parts(talk)[1]);
    EXPECT_EQ(all[3], U8(Letters()->GetRecentContactsHtml()));
    EXPECT_TRUE(Has(all[3], "msg_toletter('m1')"));

    // A letter sent: its block at once, the post at the double.
    const std::string sent = Body("action=sendletter&memberid=m1&sendcontent=" + Encoded("thanks <b>"));
    // The reply already holds the new letter on the sender's side, with the space as a
    // non-breaking one and the angle brackets escaped.
    EXPECT_TRUE(Has(sent, "letter_list_Right") && Has(sent, "thanks&nbsp;&lt;b&gt;")) << sent;
    // The post to the service is made apart from the reply, so it has to be waited for; exactly
    // one request shows that the letter was not sent twice.
    EXPECT_TRUE(Eventually([&] { return Requests("letter.do?to=m1") == 1; }));
    // A refresh already under way (the periodic one) takes the request in,
    // and its own query may have gone out before: asked again until a
    // refresh has queried the service since.
    const size_t refreshes = Requests("letters.do");
    EXPECT_EQ(Body("action=refreshmsg"), "");
    EXPECT_TRUE(Eventually([&] {
        // A higher request count alone would say that the query has reached the double, not that
        // its result is stored. Looking at the running flag first makes success mean both: queried
        // since, and finished.
        if (Letters()->IsRefreshing()) return false;
        if (Requests("letters.do") > refreshes) return true;
        Body("action=refreshmsg");
        return false;
    }));

    // Apps, the update state, the login state.
    EXPECT_EQ(Body("action=less_app"), U8(NewsDao::GetInstance()->GetGroupBriefsHtml()));
    // The 3 is the group's totalupdate from the fixture file, shown as it is because it is a small
    // positive number.
    EXPECT_TRUE(Has(Body("action=less_app"), "<span class=\"Tips\" id=\"tips_g1\">3</span>"));
    EXPECT_EQ(Body("action=more_app"), U8(NewsDao::GetInstance()->GetAllGroupBriefsHtml()));
    ASSERT_TRUE(FullRefresh());
    EXPECT_EQ(Body("action=queryAppRefresh"), "App_succ");
    // With the double answering 500 the group refresh still runs to its end, so FullRefresh holds,
    // and the failure shows in the state that queryAppRefresh reports.
    Control(R"({"status": 500})");
    ASSERT_TRUE(FullRefresh());
    EXPECT_EQ(Body("action=queryAppRefresh"), "App_failed");
    // Takes the status 500 back, so that the login state is asked for with a service that answers
    // normally.
    Control("{}", true);
    EXPECT_EQ(Body("action=isLogin"), "true");
    EXPECT_EQ(Body("action=login"), "login_ok");
    // Online, login answers login_ok and must not disturb the shell, so no message at all may have
    // been posted up to here.
    EXPECT_EQ(ShellMessages(), std::vector<std::string>{});

    // A downloaded document opens; one whose file is gone loses its task.
    EXPECT_EQ(Body("action=opendowntopic&topicId=t1"), "open_ok");
    ASSERT_EQ(opener_.Calls().size(), 1u);
    EXPECT_EQ(opener_.Calls()[0].target, downloads_ / "done.pdf");
    EXPECT_EQ(Body("action=opendowntopic&topicId=t2"), "open_failed");
    // The failed open also cleans the store's file: the topic's downloadid is gone, so the page
    // stops offering a document that no longer exists.
    EXPECT_EQ(AttrIn(root_ / "userdata/teamroomdata.xml", "topic#t2", "downloadid"), "(absent)");
    EXPECT_EQ(Body("action=opendowntopic&topicId=nope"), "open_failed");
    // Still the one call from t1: neither the missing file nor the unknown topic may reach the
    // executor.
    EXPECT_EQ(opener_.Calls().size(), 1u);

    // A group's Tips cleared: the count of the list and of the file.
    EXPECT_EQ(Body("action=clearTip&appId=g1"), "");
    EXPECT_FALSE(Has(Body("action=less_app"), "class=\"Tips\""));
    // The reply of clearTip is empty for a known and for an unknown group, so its effect has to be
    // read elsewhere: in the rendered list above and here in the stored count, which goes from 3
    // to 0.
    EXPECT_EQ(GroupAttr("app#g1", "totalupdate"), "0");
    EXPECT_EQ(Body("action=clearTip&appId=nope"), "");

    // Action names are matched exactly, including case. A wrong case, an empty name and a missing
    // action parameter all give an empty reply.
    for (const char* query : {"action=Msg", "action=ALL&datatype=all&timestamp=-2", "action=", "datatype=all"})
        EXPECT_EQ(Body(query), "") << query;
}

TEST_F(NewsServletsTest, LetterActionsWhileALetterRefreshRuns) {
    // Holds the double's answer to the letter query, which keeps a refresh running while the
    // actions are tried.
    Control(R"({"letters_stall": 60})", true);
    const size_t asked = Requests("letters.do");
    Letters()->StartRefresh();
    // The flag may be up before the query has gone out. Waiting for the request as well fixes the
    // count, so the check for asked + 1 at the end is exact.
    ASSERT_TRUE(Eventually([&] { return Letters()->IsRefreshing() && Requests("letters.do") > asked; }));
    EXPECT_EQ(Body("action=refreshmsgresult&memberid=m1&clicktimes=0"), "refreshing");
    const std::vector<std::string> talk = Parts(Body("action=tolookletter&memberid=m1&clicktimes=0"));
    ASSERT_EQ(talk.size(), 2u);
    // "true" here means that a refresh is running; the conversation is still delivered from the
    // stored letters instead of being held back.
    EXPECT_EQ(talk[0], "true");
    EXPECT_EQ(Parts(Body("action=msg"))[0], "refreshing");
    EXPECT_EQ(Body("action=refreshmsg"), "");
    // The refreshmsg just sent joined the running refresh and caused no second query.
    EXPECT_EQ(Requests("letters.do"), asked + 1);
    // The release stops the held refresh (its download is given up).
}

TEST_F(NewsServletsTest, OfflineTheNewsAsksForTheLogin) {
    Resource()->SetOffline();
    const size_t asked = Requests("bbs.do");
    const std::string notLogin = "not_login" + kSeparator + U8(NewsDao::GetInstance()->GetNotLoginHtml());
    // Online, a stamp of -1 would start a fetch. Offline each of these actions gives the same box,
    // and the unchanged bbs.do count afterwards shows that the service was not asked.
    for (const char* action : {"all", "bbs", "doc", "refresh", "msg"})
        EXPECT_EQ(Body(std::string("action=") + action + "&datatype=all&timestamp=-1"), notLogin) << action;
    EXPECT_EQ(Requests("bbs.do"), asked);
    EXPECT_EQ(Body("action=isLogin"), "false");
    EXPECT_EQ(Body("action=login"), "not_login");
    // One message in total after seven requests: the five news actions and isLogin report the
    // state quietly, and login is the one that turns to the shell.
    EXPECT_EQ(ShellMessages(), std::vector<std::string>{"post msg=4028 w=0 l=0"});
    // Older items need no login.
    EXPECT_TRUE(Has(Body("action=more_history&datatype=all&timestamp=1700000200000&clicktimes=0"), "post&nbsp;1"));
    // No shell window: nothing to ask.
    Resource()->SetLanguageAndWindow("en_us", 0);
    EXPECT_EQ(Body("action=login"), "not_login");
}

TEST_F(NewsServletsTest, ThePageOnlineAndOffline) {
    // The page draws its groups from the app list, so the list is built from the fixture files
    // before the page is asked for.
    Groups()->RebuildAppList();
    const ServletReply online = CallServlet<TeamRoomDymcDataServlet>("/tmnews.cgi");
    EXPECT_EQ(online.contentType, "text/html;charset=utf-8");
    // The scripts and style sheets carry the release tag as their time parameter, so the expected
    // addresses are built from the same constant and hold after a change of release.
    const std::string tag = U8(kReleaseTag);
    const std::vector<std::string> order = {
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\" />\n"
        "<meta http-equiv=\"pragma\" content=\"no-cache\" />\n<meta http-equiv=\"cache-control\" content=\"no-cache\" "
        "/>\n<meta http-equiv=\"expires\" content=\"0\" />\n<title>Group&nbsp;Space</title>\n",
        "<link rel=\"shortcut icon\" href=\"css/images/common/favicon.ico\" />",
        "href=\"teamroom/css/main.css?time=" + tag + "\"",
        "var g_letterReplay = \"Reply\";\nvar g_letterReplayEmpty = \"Please write a reply first.\";\n"
        "var g_letterLengthOver = \"A letter holds at most {0} characters.\";\nvar g_language = \"en_us\";\n",
        "src=\"js/jquery-1.4.2.js?time=" + tag + "\"",
        "src=\"js/StringUtil.js?time=" + tag + "\"",
        "var more_try = \"Loading failed. Click to try again.\";\n"
        "var strnofile = \"You have not downloaded any document yet.\";\n</script>\n</head>\n<body>\n"
        "<div id=\"kpg_main\">\n<div class=\"kpg_top\">",
        "onclick=\"toSupport('https://127.0.0.1:",
        "<div class=\"logoimg\"><img src=\"teamroom/css/images/TeamRoom_Logo.jpg\" /></div>",
        "<div class=\"kpg_content\">\n<div class=\"Leftbox\">\n<div class=\"nav\">\n<ul>\n"
        "<li class=\"com colorf14\"><a href=\"javascript:void(0);\" class=\"current\" "
        "onclick=\"NaviShow(this,'all');return false;\">All</a></li>\n"
        "<li class=\"word colorf14\"><a href=\"javascript:void(0);\" onclick=\"NaviShow(this,'doc');return false;\">"
        "Documents</a></li>\n<li id=\"navi_msg\" class=\"letter colorf14\"><a href=\"javascript:void(0);\" "
        "onclick=\"NaviShow(this,'msg');return false;\">Letters</a></li>\n<li class=\"card colorf14\"><a "
        "href=\"javascript:void(0);\" onclick=\"NaviShow(this,'bbs');return false;\">Forum</a></li>\n</ul>",
        "<p class=\"title\">Recent contacts</p>\n<div class=\"contacts_box\">\n<div class=\"contacts\">",
        "<div class=\"Middle\">\n<div id=\"all\" style=\"\">\n<div class=\"Alln\"><span class=\"shuaxin\" "
        "onclick=\"refresh()\"></span>All</div>\n<div class=\"history all_refresh\" style=\"display:none\">",
        "<div id=\"all_box\">\n</div>",
        "<div id=\"bbs\" style=\"display:none\">",
        "<div id=\"bbs_box\"></div>",
        "<div id=\"doc\" style=\"display:none\">",
        "<div id=\"doc_box\"></div>",
        "<span id=\"refresh_msg\" class=\"shuaxin\" style=\"display:block\" onclick=\"refreshMsg()\"></span>Letters"
        "<span class=\"to_support_letter\">",
        "<div id=\"msg_box\"></div>",
        "<div class=\"Right\">\n<div class=\"box\">\n<p class=\"title\">My space</p>",
        "onclick=\"refreshGroup();return false;\">Retry</a></div>\n<div class=\"grouplistbrd\">\n"
        "<div class=\"groupbrief\">",
        "<div class=\"download\">",
        "onclick=\"opendowntopic('t1');return false;\"",
        "<div class=\"kpg_footer\">\n<div class=\"foot\">Group Space</div>\n</div>\n</body>\n",
        "<script type=\"text/javascript\" src=\"teamroom/js/main.js?time=" + tag + "\"></script>\n</html>\n",
    };
    // Each part is searched for from the end of the one before, which checks the order as well as
    // the presence. A part that is missing leaves the position alone, so the later parts are still
    // judged by themselves and one gap does not report the rest as missing.
    size_t at = 0;
    for (const std::string& part : order) {
        const size_t found = online.body.find(part, at);
        EXPECT_NE(found, std::string::npos) << part;
        if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_EQ(Count(online.body, "X-UA-Compatible"), 1u);
    EXPECT_FALSE(Has(online.body, "kpg_notlogin"));
    // Internet Explorer gets a second compatibility meta.
    EXPECT_EQ(Count(CallServlet<TeamRoomDymcDataServlet>("/tmnews.cgi", "User-Agent: Mozilla/4.0 (compatible; MSIE "
                                                                         "8.0)\r\n")
                        .body,
                    "X-UA-Compatible"),
              2u);
    // Offline: the not-online box, no groups; contacts and downloads as before.
    Resource()->SetOffline();
    // The store is the same as for the online page; the login state alone changes what the news
    // box and the group list show.
    const std::string offline = CallServlet<TeamRoomDymcDataServlet>("/tmnews.cgi").body;
    EXPECT_TRUE(Has(offline, "<div id=\"all_box\">\n" + U8(NewsDao::GetInstance()->GetNotLoginHtml()) + "</div>"));
    EXPECT_TRUE(Has(offline, "<div class=\"grouplistbrd\">\n</div>"));
    EXPECT_TRUE(Has(offline, "<div class=\"contacts\">"));
    EXPECT_TRUE(Has(offline, "opendowntopic('t1')"));
}

TEST_F(NewsServletsTest, AMissingTextAndHostileTextsOfTheInstallation) {
    Release();
    InstallationTexts(
        "teamroom.news.footer=\n"
        "teamroom.letter.replay=</script><script>window.kpgXss=1</script>\n"
        "teamroom.news.all=<img src=x onerror=window.kpgXss=1>\n"
        "teamroom.logo.url=');window.kpgXss=1;//\n");
    // The missing key: the plug-in's own file without it.
    std::string texts = ReadAll(root_ / "plugins/teamroom/teamroom.properties");
    // Cuts the whole line, from the key up to and including its newline, so that the neighbouring
    // keys stay whole. If the key were not in the file, erase would throw for the position and the
    // test would fail instead of passing without a change.
    const size_t at = texts.find("teamroom.news.space.myself=");
    texts.erase(at, texts.find('\n', at) - at + 1);
    WriteAll(root_ / "plugins/teamroom/teamroom.properties", texts);
    StartOnline();
    const std::string page = CallServlet<TeamRoomDymcDataServlet>("/tmnews.cgi").body;
    EXPECT_TRUE(Has(page, "<div class=\"foot\"></div>"));
    EXPECT_TRUE(Has(page, "<p class=\"title\"></p>\n<div class=\"groups_loading\""));
    EXPECT_TRUE(Has(page, "var g_letterReplay = \"\\u003C/script\\u003E\\u003Cscript\\u003Ewindow.kpgXss=1"))
        << page.substr(0, 2000);
    // The same kind of value in an HTML place is escaped with entities, so the browser shows it as
    // text.
    EXPECT_TRUE(Has(page, "&lt;img src=x onerror=window.kpgXss=1&gt;"));
    for (const char* raw : {"<img src=x", "</script><script>window"}) EXPECT_FALSE(Has(page, raw)) << raw;
    // The logo's address, a script string of its handler.
    size_t calls = 0;
    for (const auto& [name, value] : Attributes(page)) {
        if (name != "onclick" || !Has(value, "kpgXss")) continue;
        bool ok = false;
        // Reads the string argument out of the handler as a script engine would. It must equal the
        // configured address exactly: the quote in it neither ends the string nor gets lost.
        EXPECT_EQ(ScriptArgument(value, "toSupport", ok), "');window.kpgXss=1;//") << value;
        EXPECT_TRUE(ok) << value;
        ++calls;
    }
    // Guards the loop above, which would also pass if no handler held the value.
    EXPECT_EQ(calls, 1u);
}

// Each hostile value in every parameter of every action: the replies hold
// it only escaped for its place.
TEST_F(NewsServletsTest, HostileValuesInEveryRequestParameter) {
    const std::vector<std::string> values = HostileValues();
    // The actions share one query below, so each of them also receives parameters it does not use.
    const char* const actions[] = {"all",       "bbs",         "doc",          "refresh",         "refreshmsgresult",
                                   "more_history", "tolookletter", "sendletter", "more_msgletter", "msg",
                                   "less_app",  "more_app",    "queryAppRefresh", "isLogin",      "clearTip"};
    for (const std::string& v : values) {
        const std::string e = Encoded(v);
        for (const char* action : actions) {
            // The stamp of a list stays a "more" request (nothing run twice).
            const std::string query = std::string("action=") + action + "&datatype=" + e + "&timestamp=" + e +
                                      "&clicktimes=" + e + "&memberid=" + e + "&sendcontent=" + e + "&appId=" + e +
                                      "&topicId=" + e;
            const ServletReply r = Action(query);
            EXPECT_EQ(r.contentType, "text/plain;charset=utf-8");
            for (const char* raw : {"<img src=x", "<svg", "<script>window"})
                EXPECT_FALSE(Has(r.body, raw)) << action << " " << v << ": " << raw;
            for (const auto& [name, value] : Attributes(r.body)) {
                // These attribute names occur in no proper reply here; finding one means that a
                // value has closed its quotes and gone on as markup.
                EXPECT_FALSE(name == "autofocus" || name == "y" || name == "onmouseover" || name == "onfocus")
                    << action << " " << v << ": " << name;
                if (name == "onclick" && Has(value, "kpgXss")) {
                    bool ok = false;
                    // The handler's function differs from action to action, so its name is taken
                    // from the text before the first bracket, and the argument is then checked to
                    // be the value itself.
                    const std::string call = value.substr(0, value.find('('));
                    EXPECT_EQ(ScriptArgument(value, call, ok), v) << value;
                    EXPECT_TRUE(ok) << value;
                }
            }
        }
        // The value as the action name matches no action, so nothing of it comes back.
        EXPECT_EQ(Action("action=" + e).body, "") << v;
    }
    // The hostile letters were sent as they are.
    EXPECT_TRUE(Eventually([&] { return Letters()->LettersInFlight() == 0; }));
}

}  // namespace
