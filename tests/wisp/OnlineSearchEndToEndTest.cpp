// KeldoWisp's online search as a person uses it, with the real KeldoHS (its
// address by code 1127), the shell double and the online double's search
// module over a catalogue of the test's (the installation's base URLs point
// at it): the login first, a keyword typed into the large bar, the result
// pages, a result's page in the recording browser, a document and a
// package downloaded from their result buttons, the package handed over to
// KeldoHS, and KeldoHS's usage log holding the search's events and the
// download report; pushed resources of code 1360, of which only web
// addresses are downloaded or reach the browser.
#include <gtest/gtest.h>

#include <filesystem>

#include "online/OnlineDouble.h"
#include "server/ServerFixture.h"
#include "support/GuiHarness.h"
#include "support/KpgFixture.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispHarness.h"

namespace {

using namespace shelltest;
using namespace wisptest;
namespace fs = std::filesystem;

// The double with a search catalogue (read again per request).
struct SearchService {
    SearchService() : online({"--search-catalogue", Catalogue()}) {}
    static std::string Catalogue() {
        static TempDir dir;
        return dir.Slash() + "search.json";
    }
    OnlineDouble online;
};

OnlineDouble& Service() {
    static SearchService service;
    return service.online;
}

class WispOnlineSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Service().Ready()); }

    void StartAll() {
        // The installed base URLs, at the double.
        std::string properties = wisp.Install().Read("keldowisp.properties");
        const std::string invalid = "http://search.keldo.invalid";
        for (size_t at = properties.find(invalid); at != std::string::npos; at = properties.find(invalid, at))
            properties.replace(at, invalid.size(), Service().Url("http", ""));
        WriteAll(wisp.Install().Path("keldowisp.properties"), properties);
        wisp.StartShell();
        const plat::WindowHandle shell = WaitForWindow(kVellClass);
        Installation& in = wisp.Install();
        wisp.Session().StartProgram({in.Path("KeldoHS"), in.Token(), std::to_string(shell), "localhost", "0"});
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2025 w=0 l=0")) << in.Log();
        port = in.ServerPort();
        ASSERT_GT(port, 0);
        wisp.StartWispHidden();
        window = wisp.WaitForMainWindow();
        ASSERT_TRUE(wisp.WaitForShellEvent("post msg=2228 w=0 l=0"));
        ASSERT_TRUE(SendCopyData(window, static_cast<uint64_t>(port), 1127, "localhost"));
        ASSERT_TRUE(Post(window, 2326));
        xwin = XWindowOf(window);
        ASSERT_TRUE(WaitUntilShown(xwin));
    }
    // Types the keyword into the large bar (emptied first).
    bool TypeKeyword(const std::string& keyword) {
        if (!wisp.ClickControl(window, "class=searchtext ")) return false;
        if (!guitest::Xdotool({"key", "End", "shift+Home", "BackSpace"})) return false;
        return guitest::Xdotool({"type", "--delay", "5", keyword});
    }
    void LogIn() { ASSERT_TRUE(SendCopyData(window, 1131, 0, std::string("alice"))); }
    std::string FeatureLog() { return wisp.Install().Read("log/feature_newtemp.log"); }
    bool WaitForFeature(const std::string& part) {
        return WaitUntil([&] { return Has(FeatureLog(), part); }, kLongWaitMs);
    }

    WispSession wisp;
    plat::WindowHandle window = 0;
    unsigned long xwin = 0;
    int port = 0;
};

TEST_F(WispOnlineSearch, ASearchWaitsForTheLoginThenPagesAndKeldoHSRecordsItsEvents) {
    std::string documents;
    for (int i = 1; i <= 12; ++i)
        documents += std::string(i > 1 ? "," : "") + R"({"nid": ")" + std::to_string(i) +
                     R"(", "docName": "Router note )" + std::to_string(100 + i) +
                     R"(", "ftype": "FT-pdf", "issueTm": "2021-03-)" + std::to_string(10 + i) +
                     R"(:08:00:00", "durl": "http://files.example/)" + std::to_string(i) +
                     R"(.pdf", "vurl": "http://view.example/)" + std::to_string(i) + R"("})";
    WriteAll(SearchService::Catalogue(),
             R"({"packages": [{"lid": "9", "fn": "Router Alpha.kpg", "durl": "http://files.example/a.kpg",
                 "d": "2021-01-01"}], "documents": {"liblist": [)" + documents + "]}}");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(wisp.ClickControl(window, "class=resourcetabbtn "));
    ASSERT_TRUE(wisp.WaitForScene(window, "class=searchbtn "));
    ASSERT_TRUE(TypeKeyword("router"));
    // Nobody logged in: the shell opens its login, nothing is asked.
    ASSERT_TRUE(wisp.ClickControl(window, "class=searchbtn "));
    ASSERT_TRUE(wisp.WaitForShellEvent("post msg=4028 w=0 l=0")) << wisp.ShellRecord();
    EXPECT_TRUE(Service().RequestsWith("/keldo/search/").empty());
    Screenshot("wisp-online-search-resource", xwin);

    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(TypeKeyword("router"));
    ASSERT_TRUE(guitest::Xdotool({"key", "Return"}));
    ASSERT_TRUE(wisp.WaitForScene(window, "class=itemdownloadbtn ")) << wisp.Scene(window);
    EXPECT_EQ(Service().RequestsWith("kpgSearch.do").size(), 1u);
    ASSERT_EQ(Service().RequestsWith("docSearch.do").size(), 1u);
    EXPECT_TRUE(Has(Service().RequestsWith("docSearch.do").front(), "docName=router&lang=all&page=0&psize=200"));
    const std::string scene = wisp.Scene(window);
    // Thirteen results, newest first, on two pages.
    EXPECT_TRUE(Has(scene, "Router note 112")) << scene;
    EXPECT_FALSE(Has(scene, "Router Alpha")) << scene;
    EXPECT_TRUE(Has(scene, "class=pagenumber ")) << scene;
    Screenshot("wisp-online-search-results", xwin);

    ASSERT_TRUE(wisp.ClickControl(window, "class=nextpage "));
    ASSERT_TRUE(wisp.WaitForScene(window, "class=moresearchresulttext ")) << wisp.Scene(window);
    EXPECT_TRUE(Has(wisp.Scene(window), "Router Alpha")) << wisp.Scene(window);
    Screenshot("wisp-online-search-page2", xwin);

    // A result's name opens its page through KeldoHS's automatic login.
    ASSERT_TRUE(wisp.ClickControl(window, "class=itemname "));
    ASSERT_TRUE(wisp.Session().WaitForBrowserUrl());
    const std::string opened = wisp.Session().BrowserUrls().front();
    EXPECT_EQ(opened.rfind("http://localhost:" + std::to_string(port) + "/loginSupport.cgi?action=AutoLogin&url=", 0),
              0u)
        << opened;

    for (const char* event : {"KeldoWisp_KPGOnlineQuery", "KeldoWisp_NoneKpgDocQuery",
                              "KeldoWisp_Show_SearchResultTab", "KeldoWisp_Switch_PagingNext"})
        EXPECT_TRUE(WaitForFeature(std::string(event) + "\tKeldoWisp")) << event << "\n" << FeatureLog();
}

TEST_F(WispOnlineSearch, AResultsButtonDownloadsItAndAPackageGoesOnToKeldoHS) {
    KpgFixture kpg;
    ASSERT_EQ(kpg.BuildIndexed(Service().FilesDir() + "/search-omega.kpg", "OMEGA", "2.0"), 0);
    WriteAll(Service().FilesDir() + "/search-report.pdf", "%PDF-1.4 the search's report");
    const std::string packageUrl = Service().Url("http", "/files/search-omega.kpg");
    const std::string documentUrl = Service().Url("http", "/files/search-report.pdf");
    WriteAll(SearchService::Catalogue(),
             R"({"packages": [{"lid": "7", "fn": "Omega Handbook.kpg", "durl": ")" + packageUrl +
                 R"(", "d": "2021-05-05", "ll": "en", "pv": "2.0"}],
                 "documents": {"kblist": [{"nid": "8", "docName": "Omega report", "ftype": "FT-pdf",
                 "issueTm": "2021-04-04:10:00:00", "durl": ")" +
                 documentUrl + R"("}]}})");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(wisp.ClickControl(window, "class=resourcetabbtn "));
    ASSERT_TRUE(TypeKeyword("omega"));
    ASSERT_TRUE(wisp.ClickControl(window, "class=searchbtn "));
    ASSERT_TRUE(wisp.WaitForScene(window, "class=itemdownloadbtn ")) << wisp.Scene(window);

    // The newest first: the package, then the document.
    ASSERT_TRUE(wisp.ClickControl(window, "class=itemdownloadbtn "));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), packageUrl); }, kLongWaitMs)) << wisp.Install().Log();
    ASSERT_TRUE(wisp.WaitForScene(window, "class=addtasktips ")) << wisp.Scene(window);
    Screenshot("wisp-online-search-added", xwin);
    // The document's button: the second one of the page.
    const std::string scene = wisp.Scene(window);
    const size_t first = scene.find("class=itemdownloadbtn ");
    const size_t second = scene.find("class=itemdownloadbtn ", first + 1);
    ASSERT_NE(second, std::string::npos) << scene;
    const gui::Rect box = WispSession::BoxOf(scene.substr(scene.rfind('\n', second) + 1), "class=itemdownloadbtn ");
    ASSERT_TRUE(ClickAt(xwin, (box.left + box.right) / 2, (box.top + box.bottom) / 2));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), documentUrl); }, kLongWaitMs)) << wisp.Install().Log();

    // The package goes back to KeldoHS and is registered; the document is
    // finished in the download folder under the result's name.
    ASSERT_TRUE(wisp.Install().WaitForLog("to KeldoHS: /upgradeLib.cgi?method=KELDOWISP_TASK_DL"))
        << wisp.Install().Log();
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), "filename=\"Omega report.pdf\""); }, kLongWaitMs))
        << wisp.TaskList();
    EXPECT_TRUE(Has(wisp.TaskList(), "frompage=\"NON_KPG_QUERY_DOWNLOAD\"")) << wisp.TaskList();
    EXPECT_TRUE(WaitForFeature("Omega report.pdf")) << FeatureLog();
    EXPECT_TRUE(WaitForFeature("KeldoWisp_KPGOnlineQuery\tKeldoWisp")) << FeatureLog();
    Screenshot("wisp-online-search-downloaded", xwin);
}

TEST_F(WispOnlineSearch, PushedResourcesDownloadAndOpenOnlyWebAddresses) {
    WriteAll(Service().FilesDir() + "/pushed-guide.pdf", "%PDF-1.4 pushed");
    const std::string pushed = Service().Url("http", "/files/pushed-guide.pdf");
    const std::string markup = "<div class=\"pushdatatext\" onlineurl=\"file:///etc/passwd\">A local file</div>"
                               "<div class=\"pushdataitemdownloadbtn\" downloadurl=\"ftp://push.example/x.pdf\"></div>"
                               "<div class=\"pushdatatext\" onlineurl=\"http://push.example/guide\">A web page</div>"
                               "<div class=\"pushdataitemdownloadbtn\" downloadurl=\"" +
                               WideToUtf8(UrlEncode(Utf8ToStdString(pushed))) + "\"></div>";
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(SendCopyData(window, 1360, 0, WideToUtf8(UrlEncode(Utf8ToStdString(markup)))));
    ASSERT_TRUE(wisp.ClickControl(window, "class=resourcetabbtn "));
    ASSERT_TRUE(wisp.WaitForScene(window, "class=pushdataitemdownloadbtn ")) << wisp.Scene(window);
    Screenshot("wisp-online-search-pushed", xwin);
    // The scene lines of the two links and the two buttons, in order.
    auto nth = [&](const std::string& part, int n) {
        const std::string scene = wisp.Scene(window);
        size_t at = scene.find(part);
        for (int i = 0; i < n && at != std::string::npos; ++i) at = scene.find(part, at + 1);
        return at == std::string::npos ? std::string() : scene.substr(scene.rfind('\n', at) + 1);
    };
    auto click = [&](const std::string& part, int n) {
        const gui::Rect box = WispSession::BoxOf(nth(part, n), part);
        return !box.IsEmpty() && ClickAt(xwin, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    };
    ASSERT_TRUE(click("class=pushdatatext ", 0));
    ASSERT_TRUE(click("class=pushdataitemdownloadbtn ", 0));
    ASSERT_TRUE(click("class=pushdatatext ", 1));
    ASSERT_TRUE(wisp.Session().WaitForBrowserUrl());
    ASSERT_TRUE(click("class=pushdataitemdownloadbtn ", 1));
    ASSERT_TRUE(WaitUntil([&] { return Has(wisp.TaskList(), pushed); }, kLongWaitMs)) << wisp.Install().Log();
    // Only the web page reached the browser, only the web address a task.
    EXPECT_EQ(wisp.Session().BrowserUrls(), std::vector<std::string>{"http://push.example/guide"});
    EXPECT_FALSE(Has(wisp.TaskList(), "ftp://")) << wisp.TaskList();
    EXPECT_TRUE(wisp.WaitForScene(window, "已下载")) << wisp.Scene(window);
    Screenshot("wisp-online-search-pushed-added", xwin);
}

}  // namespace
