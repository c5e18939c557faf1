// The browse entry, the navigation pages of both sets, the topic source and
// the desktop open, in process over a kpgbuild package.
#include <sys/stat.h>

#include "comparelibrary/service/CmpLibraryService.h"
#include "httpd/BundleText.h"
#include "libraries/dao/LibTreeProperty.h"
#include "pages/PagesTestSupport.h"
#include "platform/RecordingShellExecutor.h"
#include "servlet/BrowseControlServlet.h"
#include "servlet/GetTopicSrcServlet.h"
#include "servlet/NaviPageServlet.h"
#include "servlet/NewBrowseControlServlet.h"
#include "servlet/NewNaviPageServlet.h"
#include "servlet/ShellOpenFileServlet.h"
#include "support/ComparePlugin.h"
#include "support/TextHas.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

using namespace pages_test;

// Each header constant ends with its own line break, so they can be joined in any number; Serve
// adds the blank line that closes the request head.
const char kChrome[] = "User-Agent: Mozilla/5.0 Chrome/120.0 Safari/537.36\r\n";
const char kFirefox[] = "User-Agent: Mozilla/5.0 Firefox/120.0\r\n";
const char kIe[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0)\r\n";

// What one call left in the response. An empty location means that no redirect was set, and status
// is then the response's own.
struct Page {
    int status = 200;
    std::string location;
    std::string body;
};

// By default as Chrome opens an address it is given (the shell's page openers).
template <class Servlet>
Page Serve(const std::string& target,
           const std::string& headers = std::string("Host: 127.0.0.1:8080\r\nSec-Fetch-Site: none\r\n") + kChrome) {
    // The request is parsed from raw text with no socket behind it, so the target has to be
    // percent-encoded here just as a browser would send it.
    HttpServletRequest request(SysToWide("GET " + target + " HTTP/1.1\r\n" + headers + "\r\n"), nullptr, 0,
                               kInvalidSocket, StdString(u"127.0.0.1"), 0);
    // A new servlet for each call, so that no parameter or response text of an earlier request can
    // reach the next page.
    Servlet servlet;
    servlet.DoGet(request, servlet.GetResponse());
    Page page;
    page.location = WideToUtf8(servlet.GetResponse().GetRedirectLocation());
    // A redirect is recognised by its location alone and reported as 302, whatever status the
    // response itself holds. Tests that expect a page rather than a redirect can therefore compare
    // with 302.
    page.status = page.location.empty() ? servlet.GetResponse().GetStatus() : 302;
    page.body = WideToUtf8(servlet.GetResponse().GetTextBody());
    return page;
}

// Runs each test in classic mode with an empty virtual folder table. Both are process-wide, as is
// the comparison plug-in, so what one test switches on has to be undone here or the next test
// would see it.
class BrowseTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // EntryRedirectsRendersAndFallsBack turns the new-page mode on and leaves it on; this line
        // brings the classic entry back for the tests that follow.
        Config::GetInstance()->SetIsNewPage(false);
        SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
    }
    void TearDown() override {
        SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
        // PanesBySetModeBrowserAndLibrary lays the plug-in out under root, so it is unloaded
        // before the base class takes its own set-up down.
        CmpLibraryService::UnloadComparePlugin();
        PagesTest::TearDown();
    }
    void AddFolder(const std::string& id, const std::string& path) {
        VirtualFolderInfo folder;
        folder.tmId = id;
        folder.name = path;  // a full path shows as its last folder name
        folder.folderPath = path;
        GetVirtualFolderTable()->PutFolder(folder);
    }
    // Reads the file again at every call, so a test sees what the last request wrote. A library's
    // marks stand under a section head made of its id and version, such as [L V].
    std::string Marks() const { return ReadAll(root.Slash() + "appearance/LibTreePropertyNew.ini"); }
};

// The first five path segments are escaped twice and the rest is left as it is. In
// "a/b%c/d/e/f/g+h" the % of the second segment becomes %25 and then %2525, while the + of the
// sixth stays. A path with fewer segments is escaped throughout. The classic and the new function
// must agree on each case.
TEST(BrowseEscapes, UrlHeadsAndVersions) {
    struct Case {
        const char16_t* in;
        const char16_t* head;
    };
    const Case heads[] = {
        {u"a/b%c/d/e/f/g+h", u"a/b%2525c/d/e/f/g+h"},
        {u"a/b+c/d", u"a/b%252Bc/d"},
        {u"pages/L1/V%1/L1/V%1/a+b.html", u"pages/L1/V%25251/L1/V%25251/a+b.html"},
        {u"pages/L/1&2#3/L/1&2#3/x#y.html", u"pages/L/1%25262%25233/L/1%25262%25233/x#y.html"},
        {u"", u""},
    };
    for (const Case& c : heads) {
        EXPECT_EQ(U8(NaviPageServlet::EscapeUrlHead(c.in)), U8(c.head)) << U8(c.in);
        EXPECT_EQ(U8(NewNaviPageServlet::EscapeLibraryPath(c.in)), U8(c.head)) << U8(c.in);
    }
    // A version is escaped once here and twice in the next line: # gives %23, then %2523. The + is
    // kept in both, unlike in the path heads above, where it becomes %252B.
    EXPECT_EQ(U8(NaviPageServlet::EscapeVersion(u"1.0#2&3+%")), "1.0%232%263+%25");
    EXPECT_EQ(U8(NaviPageServlet::EscapeVersionTwice(u"1.0#2&3+")), "1.0%25232%25263+");
    // The slash at the end doesn't count, so the last real folder name is shown; the root has no
    // such name and stays "/".
    EXPECT_EQ(U8(NewBrowseControlServlet::GetFolderDisplayName(u"/home/u/Docs/")), "Docs");
    EXPECT_EQ(U8(NewBrowseControlServlet::GetFolderDisplayName(u"/")), "/");
}

// Arguments are the patch version, the library id and the base version. The answer is the patch
// just before the given one, or the base when there is none before it.
TEST_F(BrowseTest, PreviousLibraryOfAPatch) {
    LibraryDTOPtr base = Add(u"P", u"1", u"0");
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-a", u"P", u"1"), nullptr);  // no patches
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"x", u"P", u"9"), nullptr);    // no base
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    // The mixed case matters: compared by character code, 1-B would come before 1-a. The results
    // below hold only if the order ignores case, giving 1-a, 1-B, 1-c, although the patches are
    // inserted as B, a, c.
    LibraryDTOPtr b = Add(u"P", u"1-B", u"1"), a = Add(u"P", u"1-a", u"1"), c = Add(u"P", u"1-c", u"1");
    reg->SyncInsertPatchListlib(base, b);
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-B", u"P", u"1"), base);  // one patch
    reg->SyncInsertPatchListlib(base, a);
    reg->SyncInsertPatchListlib(base, c);
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-a", u"P", u"1"), base);
    // Asked with a small b, the patch 1-B is still found, and its predecessor is 1-a.
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-b", u"P", u"1"), a);
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-C", u"P", u"1"), b);
    // 1-z is not registered. It sorts behind all three patches, so the last of them, 1-c, is its
    // predecessor.
    EXPECT_EQ(NewNaviPageServlet::FindPreviousLibrary(u"1-z", u"P", u"1"), c);
}

TEST_F(BrowseTest, EntryRedirectsRendersAndFallsBack) {
    // Home page without a library; fe 1 takes the TOC library.
    EXPECT_TRUE(Has(Serve<BrowseControlServlet>("/kpg.cgi").body, "id=\"homeLibTable\""));
    // With fe=0 the tocLib and tocV values don't stand in for a missing lib, so the home page is
    // still shown.
    EXPECT_TRUE(Has(Serve<BrowseControlServlet>("/kpg.cgi?fe=0&tocLib=L&tocV=V").body, "id=\"homeLibTable\""));
    EXPECT_TRUE(Has(Serve<BrowseControlServlet>("/kpg.cgi?fe=1&tocLib=L&tocV=V").body, "id=\"kpg_rootUL\""));
    // ui 1: the topic alone.
    Page alone = Serve<BrowseControlServlet>("/kpg.cgi?fe=0&lib=L&v=V&ui=1");
    EXPECT_EQ(alone.status, 302);
    EXPECT_TRUE(Has(alone.location, "pages/L/V/L/V/resources/")) << alone.location;
    // A library that is not there, with and without zone 3B.
    Page missing = Serve<BrowseControlServlet>("/kpg.cgi?fe=0&lib=Q&v=1&zone=3B");
    // If the bundle has no text for this message, an empty search text would prove nothing, so the
    // id of the error element is looked for instead.
    EXPECT_TRUE(Has(missing.body, GetBundleText("Navi_LibraryIsNotExist").IsEmpty()
                                      ? "errorMsg"
                                      : U8(GetBundleText("Navi_LibraryIsNotExist"))));
    EXPECT_FALSE(Has(missing.body, "id=\"kpg_contenttop\""));
    // New-page mode sends old links on, with the query kept.
    Config::GetInstance()->SetIsNewPage(true);
    Page moved = Serve<BrowseControlServlet>("/kpg.cgi?fe=0&lib=L&v=V");
    EXPECT_EQ(moved.status, 302);
    // Only the start is compared, because a time value that differs from run to run follows
    // "&time=".
    EXPECT_EQ(moved.location.rfind("/newkpg.cgi?fe=0&lib=L&v=V&time=", 0), 0u) << moved.location;
    // The new set's home page, from both entries.
    EXPECT_TRUE(Has(Serve<BrowseControlServlet>("/kpg.cgi").body, "id=\"kpg_cus_behavior\""));
    EXPECT_TRUE(Has(Serve<NewBrowseControlServlet>("/newkpg.cgi?lib=").body, "id=\"kpg_cus_behavior\""));
    EXPECT_TRUE(Has(Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=L&v=V").body, "js/new/navi/navi-layout.js"));
}

// Calls ReadParameters alone, without DoGet, so the values are checked before any page or redirect
// is made from them.
TEST_F(BrowseTest, ParametersAreReadWithTheirEscapes) {
    struct Case {
        const char* query;
        const char* topicPath;
        int reget;
    };
    // The topic address is unescaped twice. The query decoding turns %25u4E2D%2520a.html into
    // %u4E2D%20a.html; the second pass reads %u4E2D as the character U+4E2D, three bytes in UTF-8,
    // and %20 as a blank. A reget that is not a number, such as x, counts as 0.
    const Case cases[] = {
        {"fe=0&lib=L&v=V&tocURL=%25u4E2D%2520a.html&reget=x", "\xE4\xB8\xAD a.html", 0},
        {"fe=0&lib=L&v=V&reget=1", "", 1},
    };
    for (const Case& c : cases) {
        HttpServletRequest request(SysToWide(std::string("GET /kpg.cgi?") + c.query + " HTTP/1.1\r\n\r\n"), nullptr,
                                   0, kInvalidSocket, StdString(u"127.0.0.1"), 0);
        BrowseControlServlet servlet;
        servlet.ReadParameters(request);
        EXPECT_EQ(servlet.GetTopicBrowseDTO().GetTopicPath(), c.topicPath) << c.query;
        EXPECT_EQ(servlet.GetTopicBrowseDTO().GetReget(), c.reget) << c.query;
    }
}

// The id and tocURL name two different topics. With reget=1 the page found by the id,
// guide/step.html, wins; with 0 and 2 the given index.html is kept. The id is passed on in the
// address in all three cases.
TEST_F(BrowseTest, RegetTakesTheTopicOfTheIdOverTheGivenPath) {
    struct Case {
        const char* reget;
        const char* location;
    };
    const Case cases[] = {
        {"1", "pages/L/V/L/V/resources/guide/step.html?ft=99&fe=0&id=t_guide_step_html"},
        {"0", "pages/L/V/L/V/resources/index.html?ft=99&fe=0&id=t_guide_step_html"},
        {"2", "pages/L/V/L/V/resources/index.html?ft=99&fe=0&id=t_guide_step_html"},
    };
    for (const Case& c : cases) {
        // ui=1 makes the entry redirect to the bare topic, so the location shows directly which of
        // the two was chosen.
        const Page page = Serve<BrowseControlServlet>(
            std::string("/kpg.cgi?fe=0&lib=L&v=V&ui=1&tocURL=resources/index.html&id=t_guide_step_html&reget=") +
            c.reget);
        EXPECT_EQ(page.location, c.location) << "reget " << c.reget;
    }
}

// Asks both page sets for a library that is not installed. The error text and the script call that
// closes zone 3B appear in all four cases; only the head bar depends on the zone, since with
// zone=3B the page is shown inside another one that has its own.
TEST_F(BrowseTest, ErrorPageInTheTopicZoneHasNoHeader) {
    struct Case {
        bool newSet;
        const char* zone;
        bool header;
    };
    const Case cases[] = {{false, "", true}, {false, "&zone=3B", false}, {true, "", true}, {true, "&zone=3B", false}};
    for (const Case& c : cases) {
        const std::string query = std::string("fe=0&lib=Q&v=1") + c.zone;
        const std::string body = c.newSet ? Serve<NewBrowseControlServlet>("/newkpg.cgi?" + query).body
                                          : Serve<BrowseControlServlet>("/kpg.cgi?" + query).body;
        EXPECT_TRUE(Has(body, "<span id=\"errorMsg\">")) << query;
        EXPECT_TRUE(Has(body, "parent.close3B();")) << query;
        EXPECT_EQ(Has(body, "id=\"kpg_contenttop\""), c.header) << (c.newSet ? "new " : "classic ") << query;
    }
}

// The classic and the new entry write to the same marks file. Writing [L V] must leave [Q 1]
// alone, and the second visit to Q must reuse its section instead of adding another.
TEST_F(BrowseTest, MarksOfTwoLibrariesKeptSideBySide) {
    Serve<BrowseControlServlet>("/kpg.cgi?fe=0&lib=Q&v=1");
    Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=L&v=V");
    Serve<BrowseControlServlet>("/kpg.cgi?fe=0&lib=Q&v=1");
    const std::string marks = Marks();
    EXPECT_TRUE(Has(marks, "[L V]")) << marks;
    const size_t first = marks.find("[Q 1]");
    ASSERT_NE(first, std::string::npos) << marks;
    // Searching from one past the first hit finds only a further section of the same name.
    EXPECT_EQ(marks.find("[Q 1]", first + 1), std::string::npos) << marks;
}

// The three requests differ in their headers alone. The refused ones come first, because all of
// them are checked against the same [Q 1] section and it would stay in the file once written.
TEST_F(BrowseTest, MarksClearedUnlessTheRequestIsForeign) {
    Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=Q&v=1",
                                 "Host: 127.0.0.1:8080\r\nReferer: http://other.example/\r\nSec-Fetch-Site: cross-site\r\n");
    EXPECT_FALSE(Has(Marks(), "[Q 1]"));
    EXPECT_TRUE(Has(LogText(), "library marks not written for a foreign request"));
    // Another site's picture in a browser without Fetch Metadata: Host alone.
    Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=Q&v=1", "Host: 127.0.0.1:8080\r\n");
    EXPECT_FALSE(Has(Marks(), "[Q 1]"));
    // The default headers carry "Sec-Fetch-Site: none", which browsers send when the user opens
    // the address directly. That is what separates this request from the one with Host alone.
    Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=Q&v=1");  // not installed: marks still written
    EXPECT_TRUE(Has(Marks(), "[Q 1]")) << Marks();
    Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=Q");  // no version: none
}

// For a virtual folder the v parameter is the fixed word virtualFolder and lib holds the folder's
// id. An id missing from the table gives the not-found text, a folder without files the
// no-valid-file text, and a folder with a document a page listing it.
TEST_F(BrowseTest, VirtualFolderErrors) {
    const std::string gone = dir / "gone", empty = dir / "empty", docs = dir / "docs";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(docs);
    WriteText(docs + "/a.pdf", "x");
    AddFolder("G", gone);
    AddFolder("E", empty);
    AddFolder("D", docs);
    const std::string notFound = U8(GetBundleText("virtualFolder.path.notfound"));
    const std::string noFile = U8(GetBundleText("virtualFolder.no_valid_file"));
    EXPECT_TRUE(Has(Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=none&v=virtualFolder").body,
                    "<span id=\"errorMsg\">" + notFound + "</span>"));
    EXPECT_TRUE(Has(Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=E&v=virtualFolder&zone=3B").body,
                    "<span id=\"errorMsg\">" + noFile + "</span>"));
    Page shown = Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=D&v=virtualFolder");
    EXPECT_TRUE(Has(shown.body, "a.pdf")) << shown.body.substr(0, 400);
    // Installed libraries get a pdfNavi.cgi link, as the first case of
    // PanesBySetModeBrowserAndLibrary expects; a virtual folder must not.
    EXPECT_FALSE(Has(shown.body, "pdfNavi.cgi"));
    EXPECT_TRUE(Has(shown.body, "<title>docs _virtualFolder</title>")) << shown.body.substr(0, 2000);
}

// Each case lists texts that must be in the page and texts that must not. The absent lists matter
// as much, since they show that a pane belongs to one mode, browser or page set only.
TEST_F(BrowseTest, PanesBySetModeBrowserAndLibrary) {
    struct Case {
        bool newSet;
        const char* query;
        std::string headers;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const std::string host = "Host: 127.0.0.1:8080\r\n";
    // The heights follow the ui parameter: the plain new page has 50 and 20, and with ui=2 both
    // are 0, as there is no top pane to make room for. The X-UA-Compatible values are expected for
    // the MSIE requests, with a different text in each page set.
    const Case cases[] = {
        {true, "fe=0&lib=L&v=V", host + kChrome,
         {"id=\"kpg_div_right_top\"", "id=\"kpg_fd_online\"", "topHeight: 50, rtopdiv_h: 20",
          "naviSearch('L','V');return false;", "pdfNavi.cgi?libId=L\\u0026libVersion=V"},
         {"id=\"kpg_page_outer\"", "X-UA-Compatible", "id=\"kpg_feedbackIframe\"", "compareChoose", "cmdAlmTool"}},
        {true, "fe=0&lib=L&v=V&ui=2", host + kFirefox,
         {"<div id=\"kpg_page_outer\">", "id=\"kpg_HeadSrhForm\"", "topHeight: 0, rtopdiv_h: 0",
          "src=\"feedbackTipMenu.cgi\""},
         {"id=\"kpg_div_right_top\"", "kpg_fd_online"}},
        {true, "fe=2&lib=L&v=V&ui=3", host + kIe,
         {"IE=EmulateIE7; IE=8", "oTopic._show3B = true;", "t.style.display = 'block'", "display:none;\">"},
         {"kpg_fd_online"}},
        {false, "fe=0&lib=L&v=V", host + kChrome,
         {"<div id=\"kpg_page_outer\">", "js/navi/navi-layout.js", "hideAllMap", "kpg_fd_online"},
         {"g_bIsNewPage", "js/new/navi"}},
        {false, "fe=0&lib=L&v=V&ui=2", host + kIe, {"IE=EmulateIE7;IE=7", "topHeight: 0"}, {"<div id=\"kpg_page_outer\">"}},
    };
    for (const Case& c : cases) {
        const std::string target = std::string(c.newSet ? "/newkpg.cgi?" : "/kpg.cgi?") + c.query;
        const std::string body = c.newSet ? Serve<NewBrowseControlServlet>(target, c.headers).body
                                          : Serve<BrowseControlServlet>(target, c.headers).body;
        for (const char* p : c.present) EXPECT_TRUE(Has(body, p)) << target << " lacks " << p;
        for (const char* p : c.absent) EXPECT_FALSE(Has(body, p)) << target << " has " << p;
    }
    // A patch with the comparison plug-in gets the compare item; commands
    // alone give the command item only.
    LibraryDTOPtr patch = AddLib(u"L", u"V2", u"1", package, lib->GetNaviPath(), u"V");
    tagCommandDTO command;
    patch->SetCommandList({command});
    // The flag covers commands and alarms together, but only a command was added. The page must
    // therefore offer getCommandList and leave getAlarmlist out.
    patch->SetCommandAndAlarmExist(true);
    // Must be laid out before the page is served, because the compare item is decided while the
    // page is rendered.
    LayOutComparePlugin(root.Slash());
    const std::string body = Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=L&v=V2").body;
    EXPECT_TRUE(Has(body, "id=\"compareChoose\""));
    EXPECT_TRUE(Has(body, "'getCommandList'"));
    EXPECT_FALSE(Has(body, "'getAlarmlist'"));
    EXPECT_TRUE(Has(body, "kpg_English_cmdAlarm"));
}

// The values are written into script strings, so a quote, a backslash or a closing script tag in
// them must not end the string or the script block.
TEST_F(BrowseTest, HostileValuesAreOnlyEscaped) {
    const Page page = Serve<NewBrowseControlServlet>(
        "/newkpg.cgi?fe=2&lib=L&v=V&id=%22%3C/script%3E%3Cimg%20onerror=alert(1)%3E%5C%27&noteId=%27);alert(2);//"
        "&keyword=x&homepage=%22%3E%3C/script%3E");
    EXPECT_FALSE(Has(page.body, "</script><img"));
    EXPECT_FALSE(Has(page.body, "noteId=');alert(2)"));
    EXPECT_TRUE(Has(page.body, "noteId=\\');alert(2);//\");"));
    const size_t at = page.body.find("var g_topicId = ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(page.body.substr(at, page.body.find('\n', at) - at),
              "var g_topicId = \"\\\"\\u003C/script\\u003E\\u003Cimg onerror=alert(1)\\u003E\\\\\\'\";");
    EXPECT_TRUE(Has(page.body, "var g_containKeyWords = true;"));
}

TEST_F(BrowseTest, RequestHomePagesStayOnOurPages) {
    // A full address inside the query is fine; only the way the address itself begins is judged.
    EXPECT_TRUE(NaviPageServlet::IsOwnRelativeUrl(u"pages/L/V/L/V/resources/a.html?x=http://y"));
    // Refused are a scheme, a leading // that names another host, and a slash with a backslash,
    // which browsers read like //.
    for (const char16_t* url : {u"javascript:alert(1)", u"//evil.example/x", u"http://evil.example/", u"/\\evil"})
        EXPECT_FALSE(NaviPageServlet::IsOwnRelativeUrl(url)) << U8(url);
    const Page page = Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=L&v=V&id=none&homepage=javascript:alert(1)");
    // The refused home page leaves the address part empty, so only the noteId query remains in the
    // frame's source.
    EXPECT_TRUE(Has(page.body, "attr('src', \"?noteId=\")")) << page.body.substr(0, 300);
    // ui=1 normally redirects to the topic, so a refused address has to end in a page of our own
    // and not in a 302.
    const Page moved = Serve<NewBrowseControlServlet>("/newkpg.cgi?fe=0&lib=L&v=V&ui=1&id=none&homepage=//evil.example/x");
    EXPECT_NE(moved.status, 302) << moved.location;
    EXPECT_TRUE(Has(LogText(), "topic address refused:[//evil.example/x]"));
}

// A missing path, a path without a file and an unknown library all answer with an empty body, so
// the caller can't tell them apart by it.
TEST_F(BrowseTest, TopicSourceAnswersTheEntryUnchanged) {
    EXPECT_EQ(Serve<GetTopicSrcServlet>("/getTopicSrc.cgi?libid=L&libversion=V").body, "");
    EXPECT_EQ(Serve<GetTopicSrcServlet>("/getTopicSrc.cgi?libid=L&libversion=V&path=resources/none.html").body, "");
    EXPECT_EQ(Serve<GetTopicSrcServlet>("/getTopicSrc.cgi?libid=Z&libversion=V&path=resources/index.html").body, "");
    const Reply reply = Ask<GetTopicSrcServlet>("/getTopicSrc.cgi?libid=L&libversion=V&path=resources/guide/step.html");
    EXPECT_TRUE(Has(reply.body, "<html><head><title>Step</title></head>")) << reply.body;
    // Ask is used here because Page keeps no headers. The two headers tell the browser not to
    // guess another content type and to run the topic without scripts if it is opened as a page of
    // its own.
    EXPECT_TRUE(HasHeader(reply, "X-Content-Type-Options: nosniff")) << reply.head;
    EXPECT_TRUE(HasHeader(reply, "Content-Security-Policy: sandbox")) << reply.head;
}

// A recorder takes the place of the desktop, so nothing is really opened and the calls can be
// counted. The same answer page comes back whether or not something was launched.
TEST_F(BrowseTest, DesktopOpenOfFoldersAndTheirEntries) {
    plat::RecordingShellExecutor shell;
    plat::SetShellExecutor(&shell);
    const std::string folder = dir / "vf";
    std::filesystem::create_directories(folder);
    WriteText(folder + "/doc.pdf", "%PDF");
    WriteText(folder + "/run.sh", "#!/bin/sh\n");
    chmod((folder + "/run.sh").c_str(), 0755);
    AddFolder("VF", folder);
    const std::string doc = VtlFldrXmlDao::GetFolderIdByPath(folder + "/doc.pdf");
    const std::string script = VtlFldrXmlDao::GetFolderIdByPath(folder + "/run.sh");
    // Four requests, two launches: the blanks around VF are trimmed and the folder opens, and the
    // PDF opens by its content id. The unknown folder XX and the executable run.sh launch nothing.
    // The elements must all be std::string, or the braced list would have no single type to loop
    // over.
    for (const std::string& q : {std::string("libId=%20VF%20"), "libId=VF&contentId=" + doc, std::string("libId=XX"),
                                 "libId=VF&contentId=" + script}) {
        EXPECT_TRUE(Has(Serve<ShellOpenFileServlet>("/shellOpenFile.cgi?" + q).body,
                        "<meta http-equiv=\"pragma\" content=\"no-cache\">\n"));
    }
    // Taken out before the checks: a failing ASSERT leaves the function at once, and the executor
    // pointer would then refer to a destroyed local object.
    plat::SetShellExecutor(nullptr);
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, folder);
    EXPECT_EQ(calls[1].target, folder + "/doc.pdf");
    EXPECT_TRUE(Has(LogText(), "ShellExecuteEx error:["));
}

}  // namespace
