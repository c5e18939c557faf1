// The online search of KeldoWisp: the request URLs, the package search's
// fallback requests and the stored reply files against the online double's
// search module, the result model read from small reply files, the newest
// rule and StopAll with the double holding a fetch, and the usage reports
// against a recording socket.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "KeldoWisp/src/dao/WispDownloadSearchXmlDao.h"
#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "online/OnlineDouble.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ReplyDouble.h"
#include "support/TempDir.h"
#include "utils/DownloadUtils.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

namespace fs = std::filesystem;
using wisptest::TestRoot;

// The double with a search catalogue of the test's (read again per request).
struct SearchService {
    // The double gets the catalogue's path as an argument, so Catalogue() has built its TempDir
    // before the service is complete. Statics are destroyed in reverse order, so the folder
    // outlives the double that reads from it.
    SearchService() : online({"--search-catalogue", Catalogue()}) {}
    static std::string Catalogue() {
        static TempDir dir;
        return dir.Slash() + "search.json";
    }
    OnlineDouble online;
};

// One double serves the whole program, so its record of requests grows from test to test. That is
// why the tests compare a count taken before a step with one taken after it.
SearchService& Service() {
    // Ended with the test program.
    static SearchService service;
    return service;
}

// Replaces the whole catalogue, rules included, so a test has to pass everything it needs in one
// text and do so before it starts the search.
void SetCatalogue(const std::string& json) {
    WriteAll(SearchService::Catalogue(), json);
}

// The argument may be any distinctive piece of the address: some tests pass the script name,
// others a query part such as "docName=stopped".
size_t CountRequests(const std::string& path) {
    return Service().online.RequestsWith(path).size();
}

std::vector<std::string> SearchFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code passed, a folder that does not exist gives an empty list instead of an
    // exception. SetUp removes the folder, so this is a normal case.
    for (const auto& entry : fs::directory_iterator(WispDownloadSearchXmlDao::GetSearchTempDir(), ec))
        files.push_back(entry.path().string());
    return files;
}

class WispSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestRoot::Get();
        // The double must be up before its Url() goes into the resource texts below. A failed
        // assertion here leaves the rest of the set-up undone.
        ASSERT_TRUE(Service().online.Ready());
        ASSERT_TRUE(DownloadUtils::InitLibFromDLL(TestRoot::Get().Root()));
        GlobalResource* res = GlobalResource::GetInstance();
        // Both base addresses already hold a "?" and one parameter, so the URL builders can append
        // every further parameter with "&".
        res->SetTextForTest(u"keldowisp.tab.search.search.kpg_url",
                     SysToWide(Service().online.Url("http", "/keldo/search/kpgSearch.do?upgradeType=onlineQuery")));
        res->SetTextForTest(u"keldowisp.tab.search.search.nonkpg_url",
                     SysToWide(Service().online.Url("http", "/keldo/search/docSearch.do?queryType=doc")));
        // The list mixes letter cases on purpose: " manual " in the package test has to match
        // "Manual" here in spite of its blanks and its small m.
        res->SetTextForTest(u"keldowisp.nosearchword", u"the,Manual,guide");
    }
    void SetUp() override {
        // An empty catalogue drops the rules of the test before, and removing the folder below
        // lets the file checks start from nothing.
        SetCatalogue("{}");
        std::error_code ec;
        fs::remove_all(WispDownloadSearchXmlDao::GetSearchTempDir(), ec);
    }
    void TearDown() override {
        // Stop first, then join: a worker still waiting for a held reply would otherwise block the
        // join. Without the join it could go on changing the shared search object during the next
        // test.
        WispSearchDao::GetInstance()->StopAll();
        WispSearchDao::GetInstance()->JoinWorkers();
    }
    // Lets the double answer a fetch held under this name, which has to equal the "hold" value of
    // the rule. The release is itself a request to the double, and its reply is of no interest.
    static void Release(const std::string& hold) {
        char* buffer = nullptr;
        int length = 0;
        DownloadUtils::UrlDirectDownload(Service().online.Url("http", "/library/release?name=" + hold), &buffer,
                                         &length);
        // The buffer was allocated by DownloadUtils and has to be given back through it.
        if (buffer) DownloadUtils::DeleteBuff(&buffer);
    }
};

// Escaping twice turns the blank of "a b" into %20 and then %2520, and the percent sign of "5%"
// into %25 and then %2525. A character beyond Latin takes the %uXXXX form first, so U+4E2D ends as
// %25u4e2d. The package URL sends "all" in either letter case as an empty language, while the
// document URL passes the language on as given.
TEST_F(WispSearchTest, RequestUrlsCarryTheKeywordEscapedTwice) {
    const std::string kpgBase = Service().online.Url("http", "/keldo/search/kpgSearch.do?upgradeType=onlineQuery");
    const std::string docBase = Service().online.Url("http", "/keldo/search/docSearch.do?queryType=doc");
    struct Case {
        const char16_t* keyword;
        const char16_t* language;
        std::string kpg;
        std::string doc;
    } cases[] = {
        {u"ab", u"all", kpgBase + "&pName=ab&lang=", docBase + "&docName=ab&lang=all&page=0&psize=200"},
        {u"ab", u"ALL", kpgBase + "&pName=ab&lang=", docBase + "&docName=ab&lang=ALL&page=0&psize=200"},
        {u"a b", u"zh", kpgBase + "&pName=a%2520b&lang=zh", docBase + "&docName=a%2520b&lang=zh&page=0&psize=200"},
        {u"5%", u"en", kpgBase + "&pName=5%2525&lang=en", docBase + "&docName=5%2525&lang=en&page=0&psize=200"},
        {u"\u4e2d", u"", kpgBase + "&pName=%25u4e2d&lang=", docBase + "&docName=%25u4e2d&lang=&page=0&psize=200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SysText(c.keyword));
        EXPECT_EQ(SysText(WispDownloadSearchXmlDao::BuildKpgSearchUrl(c.keyword, c.language, u"", u"")), c.kpg);
        EXPECT_EQ(SysText(WispDownloadSearchXmlDao::BuildNonKpgSearchUrl(c.keyword, c.language)), c.doc);
    }
    // The version and the library name appear only here, as the calls above pass them empty. The
    // library name arrives already escaped and is inserted unchanged, otherwise x%2520y would gain
    // another level.
    EXPECT_EQ(SysText(WispDownloadSearchXmlDao::BuildKpgSearchUrl(u"", u"en", u"3.0", u"x%2520y")),
              kpgBase + "&pName=&lang=en&prodVer=3.0&libName=x%2520y");
}

TEST_F(WispSearchTest, AnAddressOfTwoThousandBytesIsNotSent) {
    const size_t before = CountRequests("docSearch.do");
    std::string path;
    const std::string base = Service().online.Url("http", "/keldo/search/docSearch.do?queryType=doc");
    // The length of everything but the keyword. The letter k needs no escaping and costs one byte,
    // so filling up with 2000 - fixed of them gives exactly the first length that is refused.
    const size_t fixed = base.size() + std::string("&docName=&lang=en&page=0&psize=200").size();
    const StdString keyword = SysToWide(std::string(2000 - fixed, 'k'));
    ASSERT_EQ(SysText(WispDownloadSearchXmlDao::BuildNonKpgSearchUrl(keyword, u"en")).size(), 2000u);
    EXPECT_FALSE(WispDownloadSearchXmlDao::SearchNonKpg(keyword, u"en", path));
    EXPECT_TRUE(path.empty());
    // An unchanged count shows that the address was refused before anything went out, not that a
    // request failed.
    EXPECT_EQ(CountRequests("docSearch.do"), before);
}

// A search may send up to three package requests: the keyword as pName, then fallbacks with it as
// libName and as an already escaped pName. The request count of each case shows where the search
// stopped, and the result shows which reply it kept.
TEST_F(WispSearchTest, PackageSearchSendsItsFallbacksOnlyWhenTheyCanHelp) {
    SetCatalogue(R"({"packages": [{"lid": "1", "fn": "Router Setup.kpg", "durl": "http://d/1", "ln": "router"}],
      "rules": [
        {"when": {"search": "kpg", "pName": "failfirst"}, "status": 404},
        {"when": {"search": "kpg", "pName": "keep first"}, "body": "<result><nolib/></result>"},
        {"when": {"search": "kpg", "libName": "keep first"}, "status": 404},
        {"when": {"search": "kpg", "pName": "keep%2520first"}, "status": 404},
        {"when": {"search": "kpg", "pName": "notxml"}, "body": "<result><lib lid='1'></result"},
        {"when": {"search": "kpg", "pName": "deep"}, "body": ")" +
                 std::string(300 * 3, ' ') + R"("}]})");
    // The deep reply: 300 nested elements, beyond what the parser is given.
    std::string deep;
    // Each opening tag is three characters long, so 300 of them fit the 900 blanks left as a
    // placeholder in the catalogue above. The closing tags add another 1200 characters, which the
    // replace below allows for.
    for (int i = 0; i < 300; ++i) deep += "<e>";
    for (int i = 0; i < 300; ++i) deep += "</e>";
    std::string catalogue = ReadAll(SearchService::Catalogue());
    catalogue.replace(catalogue.find(std::string(900, ' ')), 900, deep);
    SetCatalogue(catalogue);
    struct Case {
        const char16_t* keyword;
        size_t requests;
        bool found;
    } cases[] = {
        {u"router", 1, true},       // a reply with lib
        {u" manual ", 1, true},     // no lib, a stop word: the empty reply is kept
        {u"   ", 1, true},          // blank keyword
        {u"failfirst", 1, false},   // the first request fails: nothing more
        {u"keep first", 3, true},   // second and third fail: the first reply stays
        {u"unknownword", 3, true},  // all three answered without lib
        {u"notxml", 3, false},      // the stored reply does not parse
        {u"deep", 3, false},        // too deep counts as not XML
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SysText(c.keyword));
        // Taken anew for each case because the double keeps counting across them.
        const size_t before = CountRequests("kpgSearch.do");
        std::string path;
        EXPECT_EQ(WispDownloadSearchXmlDao::SearchKpg(c.keyword, u"all", path), c.found);
        EXPECT_EQ(CountRequests("kpgSearch.do") - before, c.requests);
        // The path is an output that stays empty on failure, so a caller never holds the name of a
        // reply that was given up.
        EXPECT_EQ(path.empty(), !c.found);
        if (c.found) {
            EXPECT_TRUE(fs::is_regular_file(path));
            // Searching backwards from position 0 can match only at the start, so this checks the
            // folder and the prefix of the name together.
            EXPECT_EQ(path.rfind(WispDownloadSearchXmlDao::GetSearchTempDir() + "wispsearch_", 0), 0u);
            if (std::u16string(c.keyword) == u"keep first") {
                // Only the rule for the first request answers with this element, so finding it
                // shows that the failed fallbacks did not replace the first reply.
                EXPECT_NE(ReadAll(path).find("<nolib/>"), std::string::npos);
            }
            // The caller owns the kept file. Once it is gone, any file still in the folder is a
            // superseded or unusable reply that the search should have deleted itself.
            fs::remove(path);
        }
        EXPECT_TRUE(SearchFiles().empty());
    }
}

TEST_F(WispSearchTest, ResultFileNamesAreFreshForEveryRequest) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) names.insert(WispDownloadSearchXmlDao::MakeResultFileName());
    // At least 41 of the 50 names have to differ. A few repeats are tolerated, so this does not
    // show that a name is unique.
    EXPECT_GT(names.size(), 40u);
}

// ---- the result model, read from small reply files ----

std::string WriteReply(const std::string& name, const std::string& xml) {
    // The name is fixed per kind of reply, so each parse overwrites the file of the one before.
    const std::string path = TestRoot::Get().Root() + "temp/" + name;
    WriteAll(path, xml);
    return path;
}

// Runs the reader on given texts without a worker or a request. The result list belongs to a
// singleton and is emptied under its lock first, so that records of an earlier parse are not
// counted. An empty text is passed on as an empty path, meaning that this half has no reply.
std::vector<SearchResultItem> Parse(const std::string& kpgXml, const std::string& docXml, bool* ok = nullptr) {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    dao->EnterLock();
    dao->Results().clear();
    dao->LeaveLock();
    const bool parsed = dao->ParseResultFiles(kpgXml.empty() ? "" : WriteReply("kpg.xml", kpgXml),
                                              docXml.empty() ? "" : WriteReply("doc.xml", docXml));
    if (ok) *ok = parsed;
    return dao->CopyResults();
}

TEST_F(WispSearchTest, PackageRepliesGiveAtMostTwoHundredRecordsOfAcceptedTypes) {
    std::string many = "<r>";
    // The first is dropped by its type and still counts.
    many += "<lib lid='0' fn='f0' durl='u' lt='1'/>";
    // These are records 1 to 249. The limit of 200 covers records 0 to 199, and number 0 was
    // dropped, which leaves 199. The wrapping element shows that a lib is found below the first
    // level too.
    for (int i = 1; i < 250; ++i) many += "<g><lib lid='" + std::to_string(i) + "' fn='f' durl='u'/></g>";
    many += "</r>";
    EXPECT_EQ(Parse(many, "").size(), 199u);

    struct Case {
        const char* lt;
        bool shown;
    } cases[] = {{" lt='1'", false}, {" lt='3'", false},  {" lt='0'", true}, {" lt='2'", true},
                 {" lt=''", true},   {" lt='NAN'", true}, {"", true}};
    // Only types 1 and 3 are turned away. A missing, empty or NAN type counts as accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lt);
        EXPECT_EQ(Parse(std::string("<r><lib lid='1' fn='f' durl='u'") + c.lt + "/></r>", "").size(),
                  c.shown ? 1u : 0u);
    }

    // Just the first record is complete: 8 has no download address, the next has NAN for its id,
    // and 9 has no file name. NAN is treated as no value, so the first record's type falls back to
    // FT-kpg.
    std::vector<SearchResultItem> items = Parse(
        "<r><lib lid='7' fn='A.kpg' ln='desc' d='2012-01-02' ud='2012%2D02' burl='http://v' "
        "durl='http://d?a=1&amp;b=2' p='x/y' ll='en' pv='3.0' ftype='NAN'/>"
        "<lib lid='8' fn='B.kpg'/><lib lid='NAN' fn='C' durl='u'/><lib lid='9' durl='u'/></r>",
        "");
    ASSERT_EQ(items.size(), 1u);
    const SearchResultItem& a = items[0];
    EXPECT_TRUE(a.package);
    EXPECT_EQ(a.id, u"7");
    EXPECT_EQ(a.name, u"A.kpg");
    EXPECT_EQ(a.description, u"desc");
    EXPECT_EQ(a.fileType, u"FT-kpg");
    EXPECT_EQ(a.date, u"2012-01-02");
    // Values come through as they stand in the file: neither the percent escape here nor the &amp;
    // in the download address below is resolved.
    EXPECT_EQ(a.updateDate, u"2012%2D02");
    EXPECT_EQ(a.viewUrl, u"http://v");
    EXPECT_EQ(a.downloadUrl, u"http://d?a=1&amp;b=2");
    EXPECT_EQ(a.pathInArchive, u"x/y");
    EXPECT_EQ(a.language, u"en");
    EXPECT_EQ(a.productVersion, u"3.0");
}

// The lists come out as liblist, kblist, swlist although the file starts with swlist. Only the
// first liblist is read, nested entries included, and N is dropped for want of a download address.
// L and M both have a package type in some letter case, but only L, which also names a path, is
// marked as a package.
TEST_F(WispSearchTest, DocumentRepliesReadTheirThreeListsInOrder) {
    std::vector<SearchResultItem> items = Parse(
        "",
        "<d><swlist><doc nid='3' docName='S' durl='u3'/></swlist>"
        "<liblist><x><doc nid='1' docName='L' durl='u1' ftype='ft-KPG' p='a/b' issueTm='2013-04-05 10:11:12'/></x>"
        "<doc nid='2' docName='M' durl='u2' ftype='FT-kpg' issueTm='1:2'/><doc nid='9' docName='N'/></liblist>"
        "<kblist><doc nid='4' docName='K' durl='u4' ftype='FT-word' luts='2014' vurl='http://v'/></kblist>"
        "<liblist><doc nid='5' docName='second list' durl='u5'/></liblist></d>");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, u"L");
    EXPECT_TRUE(items[0].package);
    EXPECT_EQ(items[0].pathInArchive, u"a/b");
    // The time of day is cut off at the blank. The "1:2" of the next item has no such part and
    // stays whole.
    EXPECT_EQ(items[0].date, u"2013-04-05");
    EXPECT_EQ(items[1].name, u"M");
    EXPECT_FALSE(items[1].package);
    EXPECT_EQ(items[1].date, u"1:2");
    EXPECT_EQ(items[2].name, u"K");
    EXPECT_EQ(items[2].fileType, u"FT-word");
    EXPECT_EQ(items[2].updateDate, u"2014");
    EXPECT_EQ(items[2].viewUrl, u"http://v");
    EXPECT_EQ(items[3].name, u"S");

    std::string many = "<d><kblist>";
    for (int i = 0; i < 230; ++i) many += "<doc nid='" + std::to_string(i) + "' docName='n' durl='u'/>";
    many += "</kblist></d>";
    // The document half has the same limit of 200, here with every record acceptable.
    EXPECT_EQ(Parse("", many).size(), 200u);
}

// A root element named errors, in any letter case, fails the parse when no package was read. With
// a package present the parse succeeds and even reads the document inside the errors element,
// hence two records. A valid reply without entries is a success with none.
TEST_F(WispSearchTest, AnErrorsReplyFailsTheDocumentHalfOnlyWithoutPackages) {
    const std::string kpg = "<r><lib lid='1' fn='f' durl='u'/></r>";
    struct Case {
        std::string kpg;
        std::string doc;
        bool ok;
        size_t count;
    } cases[] = {
        {"", "<errors><kblist><doc nid='1' docName='n' durl='u'/></kblist></errors>", false, 0},
        {"", "<ERRORS/>", false, 0},
        {kpg, "<Errors><kblist><doc nid='2' docName='n' durl='u'/></kblist></Errors>", true, 2},
        {"", "<d/>", true, 0},
        {"not xml", "<d", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        bool ok = false;
        EXPECT_EQ(Parse(c.kpg, c.doc, &ok).size(), c.count);
        EXPECT_EQ(ok, c.ok);
    }
}

// ---- the worker ----

bool SearchEnded() {
    // Stays false after StopAll, because a stopped search never reports its end. Use it only for
    // searches that are left to finish.
    return !WispSearchDao::GetInstance()->IsSearching();
}

TEST_F(WispSearchTest, ASearchFillsTheModelAndBothFailingLeavesItEmpty) {
    SetCatalogue(R"({"packages": [{"lid": "1", "fn": "Switch A.kpg", "durl": "http://d/1"}],
      "documents": {"kblist": [{"nid": "5", "docName": "Switch manual", "durl": "http://d/5"}]},
      "rules": [{"when": {"pName": "broken"}, "status": 500}, {"when": {"docName": "broken"}, "status": 500}]})");
    WispSearchDao* dao = WispSearchDao::GetInstance();
    dao->SummitKeyword(u"switch", u"all");
    ASSERT_TRUE(Eventually(SearchEnded));
    EXPECT_TRUE(dao->IsSucceeded());
    // Packages come before documents in the model, whatever the order in which the replies
    // arrived.
    std::vector<SearchResultItem> items = dao->CopyResults();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, u"Switch A.kpg");
    EXPECT_EQ(items[1].name, u"Switch manual");
    // The worker reports the end before it has deleted its reply files, so the empty folder has to
    // be waited for.
    EXPECT_TRUE(Eventually([] { return SearchFiles().empty(); }));

    dao->SummitKeyword(u"broken", u"all");
    ASSERT_TRUE(Eventually(SearchEnded));
    EXPECT_FALSE(dao->IsSucceeded());
    // The two records of the search before must be gone as well, not just hidden behind the
    // failure flag.
    EXPECT_EQ(dao->GetResultCount(), 0);
}

TEST_F(WispSearchTest, OnlyTheNewestSearchReports) {
    LogCapture log;
    SetCatalogue(R"({"packages": [{"lid": "1", "fn": "older.kpg", "durl": "http://d/1"},
                                   {"lid": "2", "fn": "newer.kpg", "durl": "http://d/2", "ll": "en"}],
      "rules": [{"when": {"search": "kpg", "pName": "older"}, "hold": "newest-older"}]})");
    WispSearchDao* dao = WispSearchDao::GetInstance();
    const size_t before = CountRequests("pName=older");
    dao->SummitKeyword(u"older", u"all");
    // The older fetch must have reached the double, and be held there, before the newer search
    // starts. Otherwise the two would not overlap and the rule would go untested.
    ASSERT_TRUE(Eventually([&] { return CountRequests("pName=older") > before; }));
    dao->SummitKeyword(u"newer", u"en");
    ASSERT_TRUE(Eventually(SearchEnded));
    // The newer search has finished by now, so the older reply arrives late and would overwrite
    // the model if the worker did not check that its request is still the newest.
    Release("newest-older");
    ASSERT_TRUE(Eventually([&] { return log.Contains("The search request is not the newest: keyword: older"); }));
    // After the join no worker is left, so the model and the folder can be checked directly,
    // without waiting.
    dao->JoinWorkers();
    EXPECT_EQ(dao->GetCurrentKeyword(), u"newer");
    EXPECT_EQ(dao->GetCurrentLanguage(), u"en");
    std::vector<SearchResultItem> items = dao->CopyResults();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, u"newer.kpg");
    EXPECT_FALSE(log.Contains("Delete SearchRequestDTO failed"));
    EXPECT_TRUE(SearchFiles().empty());
}

TEST_F(WispSearchTest, AStoppedSearchEndsWithoutATrace) {
    LogCapture log;
    SetCatalogue(R"({"packages": [{"lid": "1", "fn": "stopped.kpg", "durl": "http://d/1"}],
      "rules": [{"when": {"search": "doc", "docName": "stopped"}, "hold": "stop-held"}]})");
    WispSearchDao* dao = WispSearchDao::GetInstance();
    const size_t before = CountRequests("docName=stopped");
    dao->SummitKeyword(u"stopped", u"all");
    // The package reply is stored; the document fetch is held.
    ASSERT_TRUE(Eventually([&] { return CountRequests("docName=stopped") > before; }));
    ASSERT_EQ(SearchFiles().size(), 1u);
    dao->StopAll();
    std::atomic<bool> joined{false};
    // JoinWorkers blocks, so it runs on a thread of its own. If StopAll failed to break off the
    // held fetch, the wait below would time out instead of hanging the test.
    std::thread joiner([&] {
        dao->JoinWorkers();
        joined = true;
    });
    // Ends while the double still holds the fetch.
    const bool endedWhileHeld = Eventually([&] { return joined.load(); });
    Release("stop-held");
    joiner.join();
    EXPECT_TRUE(endedWhileHeld);
    // The stopped worker reports nothing, so the state remains as the submit left it: still
    // searching, with the keyword set and no results.
    EXPECT_TRUE(dao->IsSearching());
    EXPECT_EQ(dao->GetCurrentKeyword(), u"stopped");
    EXPECT_EQ(dao->GetResultCount(), 0);
    EXPECT_TRUE(SearchFiles().empty());
    EXPECT_FALSE(log.Contains("Delete SearchRequestDTO failed"));
}

// ---- usage reports ----

TEST(WispUsageTest, ReportsReachKeldoHsEscapedTwice) {
    ReplyDouble hs;
    // Starts without host and port. The two calls before Set still return true, so callers cannot
    // tell from the result whether a report went out.
    HsServerAddress address;
    // Before the shell named the server nothing is sent.
    EXPECT_TRUE(SendFeatureStatistic("keldowisp_close", "KeldoWisp", address));
    EXPECT_TRUE(SendDownloadStatistic("a.kpg", "http://x/a", "1", "2", "1", "4", "KeldoWisp", address));
    address.Set("127.0.0.1", hs.Port());
    EXPECT_TRUE(SendFeatureStatistic("KeldoWisp_KPGOnlineQuery", "KeldoWisp", address));
    EXPECT_TRUE(
        SendDownloadStatistic("a b\u4e2d.kpg", "http://x/a b", "12", "1500000000", "1", "4", "KeldoWisp", address));
    ASSERT_TRUE(Eventually([&] { return hs.Requests().size() >= 2; }));
    const std::vector<std::string> requests = hs.Requests();
    // Exactly two, so the reports made before the address was known were dropped and not queued
    // for later.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0].rfind("GET /postMessage.cgi?message=feature&module=KeldoWisp_KPGOnlineQuery&from=KeldoWisp ", 0),
        0u);
    // The dot, colon and slash are escaped as well, each twice: "." becomes %2e and then %252e.
    // The blank at the end of the expected text marks the end of the address, so no further
    // parameter can follow.
    EXPECT_EQ(requests[1].rfind("GET /postMessage.cgi?message=feature3&filename=a%2520b%25u4e2d%252ekpg"
                                "&url=http%253a%252f%252fx%252fa%2520b&downloadsize=12&downloadstarttime=1500000000"
                                "&downloadtime=1&downloadstatus=4&from=KeldoWisp ",
                                0),
              0u);
}

TEST(WispUsageTest, DownloadTimeIsWholeSecondsAtLeastOne) {
    struct Case {
        uint64_t ms;
        const char* text;
    } cases[] = {{0, "1"}, {400, "1"}, {1999, "1"}, {2000, "2"}, {61500, "61"}};
    // Whole seconds are cut, not rounded, so 1999 ms gives 1 and 61500 ms gives 61. Anything below
    // one second is raised to 1.
    for (const Case& c : cases) EXPECT_EQ(DownloadSecondsText(c.ms), c.text) << c.ms;
}

}  // namespace
