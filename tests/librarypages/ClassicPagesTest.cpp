// The classic home page (/index.cgi) and the classic library management
// page (/manageLib.cgi) in process: the choice of page set and its usage
// event, the head's cache and browser lines, the index notice, the
// get-libraries link, the minimum answer time, and the management page's
// actions with keldomsg as the shell.
#include <gtest/gtest.h>

#include <chrono>

#include "LibraryTablesFixture.h"
#include "ameliorate/dao/AmeliorateManage.h"
#include "httpd/BundleText.h"
#include "searchpages/ServletCall.h"
#include "servlet/HomeServlet.h"
#include "servlet/ManageLibServlet.h"
#include "servlet/NewHomeServlet.h"
#include "support/HostileInputs.h"
#include "support/PipedChild.h"
#include "support/TextHas.h"
#include "upgrade/UpgradePageSupport.h"
#include "utils/DeskTime.h"
#include "utils/ShellWindow.h"

namespace {

// The expected texts come from the bundle in use at the moment of the call, so a test that puts in
// another bundle gets that bundle's texts here.
std::string T(const char* key) {
    return WideToUtf8(GetBundleText(key));
}

// One string for the three lines, so a match also proves that they stand together and in this
// order.
const char kNoCache[] =
    "<meta http-equiv=\"pragma\" content=\"no-cache\" />\n"
    "<meta http-equiv=\"cache-control\" content=\"no-cache\" />\n"
    "<meta http-equiv=\"expires\" content=\"0\" />\n";
const char kIeMeta[] = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\" />";
const char kIeAgent[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)\r\n";
const char kChromeAgent[] = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36\r\n";

class ClassicPagesTest : public LibraryTablesTest {
protected:
    // The base class sets up first because the lines after it change the shared Config. The index
    // counts as done, which keeps the index notice out of the pages, and the classic set is the
    // starting point of each test.
    void SetUp() override {
        LibraryTablesTest::SetUp();
        Config::GetInstance()->SetIsNewPage(false);
        Config::GetInstance()->SetIndexInitDone(true);
        AmeliorateManage::GetInstance()->ResetForTest();
    }
    // Config and AmeliorateManage are singletons that outlive the test, so the page set and the
    // usage state are put back before the base class takes its part down.
    void TearDown() override {
        Config::GetInstance()->SetIsNewPage(false);
        AmeliorateManage::GetInstance()->ResetForTest();
        LibraryTablesTest::TearDown();
    }
    size_t Events(const std::string& type) const { return UsageEventCount(dir.Path(), type); }
    // The listener prints its window number as its first line. With that number set as the parent
    // window, what the servlets post to the shell arrives at this child and can be read from its
    // output.
    void StartShell() {
        ASSERT_TRUE(m_shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
        const std::string hwnd = m_shell.ReadLine();
        // std::stoul throws on an empty text, so a listener that printed nothing has to stop here
        // with a plain failure.
        ASSERT_FALSE(hwnd.empty());
        Config::GetInstance()->SetParentHwnd(static_cast<uint32_t>(std::stoul(hwnd)));
    }
    // The posts the shell heard up to a marker sent after everything else.
    std::vector<std::string> PostsSoFar() {
        std::vector<std::string> posts;
        // The marker is an ordinary post with values the servlets under test do not send. Reading
        // up to it shows that nothing else came, without waiting for a fixed time.
        PostMessageToWindow(Config::GetInstance()->GetParentHwnd(), 2999, 7, 7);
        for (;;) {
            const std::string line = m_shell.ReadLine(30000);
            // An empty line also ends the loop, so a listener that falls silent gives a short list
            // instead of a hang.
            if (line.empty() || line == "post msg=2999 w=7 l=7") break;
            if (line.rfind("post ", 0) == 0) posts.push_back(line);
        }
        // The lines read are used up: a second call returns only the posts made since the first.
        return posts;
    }
    PipedChild m_shell;
};

TEST_F(ClassicPagesTest, TheChoiceOfPageSet) {
    // jumpto=old on a server set to the new set: classic now and later.
    Config::GetInstance()->SetIsNewPage(true);
    // The new page taken straight from its own servlet is the yardstick: the classic servlet has
    // to hand out exactly these bytes while the new set is chosen.
    const std::string newPage = CallServlet<NewHomeServlet>("/index.cgi").body;
    ServletReply plain = CallServlet<HomeServlet>("/index.cgi");
    EXPECT_EQ(plain.body, newPage);
    // Event 861 belongs to the classic page, so passing on the new page writes none.
    EXPECT_EQ(Events("861"), 0u);
    EXPECT_TRUE(Config::GetInstance()->IsNewPage());

    struct Case {
        const char* target;
        bool classic;
    };
    // The order matters because jumpto=old changes the setting for the rows after it. The first
    // two rows leave the new set in place, and the last two carry no jumpto and are classic only
    // because of the third.
    const Case cases[] = {
        {"/index.cgi?jumpto=OLD", false},  // compared exactly
        {"/index.cgi?jumpto=new", false},  // only /newindex.cgi sets the new set
        {"/index.cgi?jumpto=old", true},
        {"/index.cgi", true},
        {"/index.cgi?timestamp=5", true},
    };
    size_t classicPages = 0;
    for (const Case& c : cases) {
        ServletReply reply = CallServlet<HomeServlet>(c.target);
        EXPECT_EQ(Has(reply.body, "id=\"homeLibTable\""), c.classic) << c.target;
        // The body is compared in full in both directions, so a page that was neither the classic
        // nor the new one would not pass.
        EXPECT_EQ(reply.body == newPage, !c.classic) << c.target;
        if (c.classic) {
            EXPECT_EQ(reply.contentType, "text/html;charset=utf-8");
        }
        // The bool adds 0 or 1. The expected number of events after the five rows is therefore 0,
        // 0, 1, 2 and 3.
        classicPages += c.classic;
        EXPECT_EQ(Events("861"), classicPages) << c.target;
    }
    // jumpto=old changed the stored setting, not just the one answer.
    EXPECT_FALSE(Config::GetInstance()->IsNewPage());
}

TEST_F(ClassicPagesTest, TheHomePagesHead) {
    struct Case {
        std::string query, headers;
        bool noCache, ie;
    };
    // An empty timestamp counts as none and keeps the no-cache lines, while any other text drops
    // them, even "x", which is no number. The compatibility line depends on the browser alone, so
    // the two columns vary independently.
    const Case cases[] = {
        {"", kChromeAgent, true, false},
        {"?timestamp=", kChromeAgent, true, false},
        {"?timestamp=1700000000", kChromeAgent, false, false},
        {"?timestamp=x", kIeAgent, false, true},
        {"", kIeAgent, true, true},
        {"", "", true, false},
    };
    for (const Case& c : cases) {
        const std::string body = CallServlet<HomeServlet>("/index.cgi" + c.query, c.headers).body;
        EXPECT_EQ(Has(body, kNoCache), c.noCache) << c.query << c.headers;
        EXPECT_EQ(Has(body, kIeMeta), c.ie) << c.query << c.headers;
    }
    const std::string body = CallServlet<HomeServlet>("/index.cgi").body;
    EXPECT_TRUE(Has(body, "<title>" + T("wintitle.home") + "</title>"));
    EXPECT_TRUE(Has(body, "var gLan = \"en\";\n"));
    // The search box note stands inside a script string, so the expected text goes through the
    // script escape and not the HTML one.
    EXPECT_TRUE(Has(body, "var gLanNotation = \"" + WideToUtf8(EscapeScriptString(GetBundleText(
                                                            "msgph.seach.keyword.note"))) +
                              "\";\nvar curModule = \"Home\";\n"));
    // The match ends at "time=" because the value after it is not fixed by this test.
    EXPECT_TRUE(Has(body, "src=\"js/treetable/jquery.treeTable.js?time="));
    EXPECT_TRUE(Has(body, "<div id=\"image-pool\""));
    EXPECT_TRUE(Has(body, "<div id=\"support_ad\" style=\"display:none\"></div>"));
    // The search box, its handlers and the advanced-search link.
    for (const char* part : {"onclick=\"ClickSearchBtn()\"", "onblur=\"hidden_control('drop-down-options');\"",
                             "href=\"javascript:displayAdvanceSearchPage();\""})
        EXPECT_TRUE(Has(body, part)) << part;
}

TEST_F(ClassicPagesTest, TheIndexNoticeWhileTheInitialisationRuns) {
    // The two numbers in the text have to be those given to IndexStateScope below, 9 and 4. The
    // link leads back to the page that shows the notice.
    const std::string notice =
        "<div class=\"kpg_tips\">\n" + WideToUtf8(GetBundleText("load.library.tips1", u"9", u"4")) +
        "<a href=\"index.cgi\" class=\"tip_refresh\">" + T("load.library.tips2") + "</a>\n</div>\n";
    {
        // The inner block ends this scope before the finished state is set up, so the two states
        // do not overlap.
        IndexStateScope running(false, 9, 4);
        EXPECT_TRUE(Has(CallServlet<HomeServlet>("/index.cgi").body, notice));
        std::string manage = notice;
        // The management page shows the same notice with a link to itself. The 9 is the length of
        // "index.cgi".
        manage.replace(manage.find("index.cgi"), 9, "manageLib.cgi");
        EXPECT_TRUE(Has(CallServlet<ManageLibServlet>("/manageLib.cgi").body, manage));
    }
    IndexStateScope done(true, 9, 0);
    // Looks for the class name alone, so a notice with any other numbers would be found as well.
    EXPECT_FALSE(Has(CallServlet<HomeServlet>("/index.cgi").body, "kpg_tips"));
    EXPECT_FALSE(Has(CallServlet<ManageLibServlet>("/manageLib.cgi").body, "kpg_tips"));
}

TEST_F(ClassicPagesTest, TheGetLibrariesLinkOnlyWithNothingToOpen) {
    // Only the end of the link is compared: the text with its closing tags, not the address before
    // it.
    const std::string link = "\">" + T("xhref.get.lib") + "</a></td>";
    EXPECT_TRUE(Has(CallServlet<HomeServlet>("/index.cgi").body, link));
    EXPECT_TRUE(Has(CallServlet<HomeServlet>("/index.cgi").body, "href=\"kpg.cgi?lib="));

    // (One virtual folder alone: end to end.)
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    // A single installed library is enough to take the link away.
    EXPECT_FALSE(Has(CallServlet<HomeServlet>("/index.cgi").body, link));
}

TEST_F(ClassicPagesTest, TheMinimumAnswerTime) {
    using Clock = DeskTime::Clock;
    // The clock starts before the call, so the measured time includes the writing of the page.
    // There is no upper limit for the 700 ms case because a loaded machine may take longer.
    const Clock::time_point start = Clock::now();
    CallServlet<HomeServlet>("/index.cgi?desktime=700");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
    // Not a number: the page is answered when it is written; a huge value
    // is capped (ten seconds) rather than holding the connection for days.
    const Clock::time_point capped = Clock::now();
    // A thousand million milliseconds are more than eleven days. The wait has to reach the cap and
    // stay below an hour, which tells a capped wait from an uncapped one. This call makes the test
    // last as long as the cap.
    CallServlet<HomeServlet>("/index.cgi?desktime=1000000000");
    const auto waited = Clock::now() - capped;
    EXPECT_GE(waited, std::chrono::milliseconds(DeskTime::kMaxDeskTimeMs));
    EXPECT_LT(waited, std::chrono::hours(1));
    // Text that is no number reads as 0 ms, which means no wait.
    EXPECT_EQ(DeskTime::ReadMs(u"letters"), 0);
}

TEST_F(ClassicPagesTest, TheManagementPagesActions) {
    // The listener has to run before the first request, or the post of "setting" would have no
    // window to go to.
    StartShell();
    // "setting": an empty body, 4032 to the shell, no usage event.
    ServletReply setting = CallServlet<ManageLibServlet>("/manageLib.cgi?action=setting");
    EXPECT_EQ(setting.body, "");
    // The whole list is compared, so a second post or other parameters would fail as well.
    EXPECT_EQ(PostsSoFar(), std::vector<std::string>{"post msg=4032 w=0 l=0"});
    EXPECT_EQ(Events("81"), 0u);

    // "getLibNumsAndConents": the record text, a form feed, the rows.
    const std::string record = T("paramname.record.totalrecord");
    StdString rows;
    // The expected rows are made by the same tree function, called directly. The test thus pins
    // down how the reply is put together and leaves the row markup to the checks further down.
    LibTree::GetLibTreeHtml(rows, false);
    EXPECT_EQ(CallServlet<ManageLibServlet>("/manageLib.cgi?action=getLibNumsAndConents").body,
              record + "\f" + U8(rows));
    // An unreadable tree file: the record text and the form feed alone.
    WriteAll(LibTree::GetFilePath(), "not xml");
    EXPECT_EQ(CallServlet<ManageLibServlet>("/manageLib.cgi?action=getLibNumsAndConents").body, record + "\f");
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    Install(u"L2", u"V1", u"Beta", u"Router", u"R1");
    // The name is escaped once for the XML, so the folder is really called "Work <b>". In the rows
    // the blank becomes &nbsp; and the angle brackets are escaped again.
    WriteTree(
        "<folder name=\"Work &lt;b&gt;\" folderId=\"100\" status=\"collapsed\"><item libid=\"L1\" "
        "libversion=\"V1\"/><folder name=\"Inner\" folderId=\"101\" status=\"expanded\"/></folder>"
        "<item libid=\"L2\" libversion=\"V1\"/>");
    const std::string withFolders = CallServlet<ManageLibServlet>("/manageLib.cgi?action=getLibNumsAndConents").body;
    ASSERT_EQ(withFolders.rfind(record + "\f", 0), 0u);
    // The 1 skips the form feed, so the checks below see the rows alone.
    const std::string after = withFolders.substr(record.size() + 1);
    EXPECT_TRUE(Has(after, "Work&nbsp;&lt;b&gt;")) << after;
    EXPECT_FALSE(Has(after, "<b>"));
    EXPECT_TRUE(Has(after, "Inner"));
    // A row names its parent through this class. The closing quote is left out of the match, so
    // other classes may follow.
    EXPECT_TRUE(Has(after, "class='child-of-node--1-1"));
    EXPECT_TRUE(Has(after, "Alpha"));
    EXPECT_TRUE(Has(after, "Beta"));
    // Neither "setting" nor the rows request counts as a view of the page; event 81 is kept for
    // the full page below.
    EXPECT_EQ(Events("81"), 0u);

    // The page: "refreshlib" marks it, any other action does not.
    struct Case {
        const char* action;
        const char* mark;
    };
    // The action is compared exactly: "REFRESHLIB" in capitals is treated like an unknown action
    // and gives the plain page with an empty mark.
    const Case cases[] = {{"refreshlib", "refreshlib"}, {"", ""}, {"REFRESHLIB", ""}, {"del", ""}};
    size_t written = 0;
    for (const Case& c : cases) {
        ServletReply page = CallServlet<ManageLibServlet>(std::string("/manageLib.cgi?action=") + c.action);
        EXPECT_TRUE(Has(page.body, std::string("var refreshlib = \"") + c.mark + "\";\n")) << c.action;
        EXPECT_EQ(page.contentType, "text/html;charset=utf-8");
        // Each full page adds one event whatever its action, so the expected count rises 1, 2, 3,
        // 4 along the table.
        EXPECT_EQ(Events("81"), ++written) << c.action;
    }
    // PostsSoFar used up the post of "setting" earlier, so the empty list covers all requests
    // since then: neither rows nor pages post to the shell.
    EXPECT_EQ(PostsSoFar(), std::vector<std::string>{});
}

TEST_F(ClassicPagesTest, TheManagementPage) {
    const std::string page = CallServlet<ManageLibServlet>("/manageLib.cgi", kChromeAgent).body;
    // The page holds the add-folder entry twice, so one missing copy would be noticed here.
    EXPECT_EQ(CountOccurrences(page, "<span id=\"addFolderSpan\""), 2u);
    // These are the names under which the page's elements call its scripts. Spelling and case are
    // compared as they stand, "javaScript:" included.
    for (const char* handler : {"javaScript:refreshLib();", "javaScript:addFolder();", "javaScript:delMultiChoices();",
                                "javaScript:delAllOldDoc('delallold.cgi');", "toggleUploadEntry();",
                                "checkInitIndexToUploadKPG();", "uploadVirtualFolder();", "onSetting();return false;",
                                "clearUploadField();"})
        EXPECT_TRUE(Has(page, handler)) << handler;
    // The exact request the page sends for its settings entry, including the tab inside the empty
    // callback. It leads to the "setting" action, whose answer is checked in the test above.
    EXPECT_TRUE(Has(page, "$.post(\"/manageLib.cgi\",{action:\"setting\"},function(data){\t});"));
    EXPECT_FALSE(Has(page, kIeMeta));
    // The compatibility line follows the browser on this page too, as it does on the home page.
    EXPECT_TRUE(Has(CallServlet<ManageLibServlet>("/manageLib.cgi", kIeAgent).body, kIeMeta));
    EXPECT_TRUE(Has(page, "var g_lang = \"en\";\nvar cannotrefreshinlibloading = \""));
    EXPECT_TRUE(Has(page, "var sp_retry = \"sp_retry\";\n"));
    EXPECT_TRUE(Has(page, "var ff_alert_1 = '"));
    EXPECT_TRUE(Has(page, "<li><a id=\"cur\" href=\"/manageLib.cgi\">" + T("paramname.libMgmt") + "</a></li>"));
    EXPECT_TRUE(Has(page, "<tbody id=\"tbody\">"));
    // The upload script is loaded after the closing body tag, and the match covers that position
    // as well as the name.
    EXPECT_TRUE(Has(page, "</body>\n<script type=\"text/javascript\" src=\"js/upload/upload.js?time="));

    // The language prefix: two letters, or a shorter code whole.
    struct Lang {
        const char* code;
        const char* prefix;
    };
    // "en_us" gives "en" and "zh_cn" gives "zh", while the one-letter "z" shows that a code
    // shorter than two letters is taken whole and does not fail.
    for (const Lang& l : {Lang{"en_us", "en"}, Lang{"z", "z"}, Lang{"zh_cn", "zh"}}) {
        Config::GetInstance()->GetSysParam().SetLanguage(l.code);
        const std::string body = CallServlet<ManageLibServlet>("/manageLib.cgi").body;
        EXPECT_TRUE(Has(body, std::string("var g_lang = \"") + l.prefix + "\";\n")) << l.code;
    }
}

// Bundle texts go into the pages' script strings through the script
// escape: a text with quotes, a line break and a closing script tag stays
// one string of the page's script.
TEST_F(ClassicPagesTest, BundleTextsInScriptStringsAreEscaped) {
    const std::string resource = dir.Slash() + "resource";
    // Holds both kinds of quote mark, backslashes and a closing script tag. The four backslashes
    // of this literal are two in the file that is written.
    const std::string hostile = "a\"b'c\\\\d</script><img src=x onerror=alert(1)>";
    // Three keys get the same text because the pages put them into different places: "sure" and
    // the search note between double quotes, the same-name message between single quotes.
    WriteAll(resource + "_en_us.properties",
             "msgph.seach.keyword.note=" + hostile + "\nmsgph.sure=" + hostile + "\nmsgph.mgmt.lib.name.same=" +
                 hostile + "\n");
    // From here on the pages and T() read the texts of this bundle, so it has to be in place
    // before the first text or page is asked for.
    Config::GetInstance()->GetSysParam().SetResourceBundle(new MessageBundle(resource, Locale::FromName("en_us")));
    // The text is taken back from the bundle and not from the literal above, since reading a
    // properties file may change its backslashes.
    const std::string text = T("msgph.sure");
    // An empty text would make the comparisons below hold without showing anything.
    ASSERT_FALSE(text.empty());
    const std::string js = WideToUtf8(EscapeScriptString(Utf8ToWString(text)));
    const std::string home = CallServlet<HomeServlet>("/index.cgi").body;
    EXPECT_TRUE(Has(home, "var gLanNotation = \"" + js + "\";"));
    const std::string manage = CallServlet<ManageLibServlet>("/manageLib.cgi").body;
    EXPECT_TRUE(Has(manage, "var sure = \"" + js + "\";"));
    EXPECT_TRUE(Has(manage, "var sameNameFolder = '" + js + "';"));
    // This sequence would end the page's script element and begin a new one, wherever in the body
    // it stood.
    for (const std::string& body : {home, manage}) EXPECT_FALSE(Has(body, "</script><img")) << body.substr(0, 200);
}

// The hostile values as parameters change nothing of the pages' bytes but
// what the head writes escaped; as folder names they show as text.
TEST_F(ClassicPagesTest, HostileValues) {
    Install(u"L1", u"V1", u"Alpha", u"Gateway", u"R1");
    const std::vector<std::u16string> values = HostileInputs();
    std::string tree;
    int id = 300;
    for (const std::u16string& v : values) {
        // The length is counted in UTF-16 units here, and a value of exactly 200 is still used.
        // The folder ids advance only for values that are written.
        if (v.size() > 200) continue;
        tree += "<folder name=\"" + U8(EscapeHtmlAttribute(StdString(v))) + "\" folderId=\"" + std::to_string(id++) +
                "\" status=\"expanded\"><item libid=\"L1\" libversion=\"V1\"/></folder>";
    }
    WriteTree(tree);
    // Looks for the beginnings of the elements that would run, not for the whole value, so a value
    // that is only partly escaped is found too.
    const auto raw = [](const std::string& body) {
        return Has(body, "<img src=x onerror") || Has(body, "<script>window.kpgXss") ||
               Has(body, "<svg/onload");
    };
    for (const std::string& body : {CallServlet<HomeServlet>("/index.cgi").body,
                                    CallServlet<ManageLibServlet>("/manageLib.cgi?action=getLibNumsAndConents").body,
                                    CallServlet<ManageLibServlet>("/manageLib.cgi").body}) {
        EXPECT_FALSE(raw(body));
        // Without this check, pages that left the folder names out would pass the one before it.
        EXPECT_TRUE(Has(body, "&lt;img")) << "the names are written as text";
    }
    for (const std::string& value : HostileValues()) {
        const std::string q = WideToUtf8(UrlEncode(Utf8ToWString(value)));
        for (const std::string& target :
             {"/index.cgi?jumpto=" + q + "&timestamp=" + q + "&desktime=" + q + "&lib=" + q,
              "/manageLib.cgi?action=" + q + "&libId=" + q}) {
            // The second character tells the two targets apart: "i" of /index.cgi goes to the home
            // servlet, "m" of /manageLib.cgi to the management one.
            const std::string body = target[1] == 'i' ? CallServlet<HomeServlet>(target).body
                                                      : CallServlet<ManageLibServlet>(target).body;
            EXPECT_FALSE(raw(body)) << value.substr(0, 60);
            // The closing tag shows that the page was written to its end and not broken off at an
            // odd parameter.
            EXPECT_TRUE(Has(body, "</html>")) << value.substr(0, 60);
        }
    }
}

}  // namespace
