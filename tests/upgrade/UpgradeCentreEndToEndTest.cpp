// The upgrade centre's requests through the real KeldoHS, every one a real
// /upgradeLib.cgi request as the centre's page sends it (its texts escaped
// with the script-style escape, then form-encoded; same-origin headers),
// with keldomsg as the shell, the online double as the library service
// and the KeldoWisp double fetching what the server hands over: searches
// and their slots, the download of an upgrade into the tree and back as a
// library, the patch upgrade, the package-list import, the type-ahead
// lists, the settings and the smaller methods, hostile catalogue entries,
// and requests of another site.
#include "upgrade/ServiceClientFixture.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <tinyxml.h>

#include "libraries/dao/LibTreeProperty.h"
#include "server/ServerFixture.h"
#include "support/HostileInputs.h"
#include "support/HtmlTags.h"
#include "support/KeldoWispDouble.h"
#include "upgrade/UpgradeAnswers.h"
#include "upgrade/dao/UpgradeSearchDAO.h"
#include "upgrade/service/UpgradeService.h"

namespace client_test {
namespace {

using namespace upgrade_answers;
using server_test::BodyOf;
using server_test::Request;
using server_test::ServerFixture;

const char* const kKpgInfo = "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo";
const char* const kPushInfo = "/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo";

// A text as the page sends it: escaped times times, then form-encoded.
std::string Page(const std::string& text, int times = 2) {
    StdString value = SysToWide(text);
    for (int i = 0; i < times; ++i) value = Escape(value);
    return WideToUtf8(UrlEncode(value));
}

std::string Json(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// A package of the catalogue.
std::string Package(const std::string& id, const std::string& version, const std::string& product,
                    const std::string& productVersion, const std::string& name, const std::string& url,
                    const std::string& browse, const std::string& file, const std::string& size,
                    const std::string& more = "") {
    return "{\"lib\": {\"lid\": \"" + Json(id) + "\", \"lv\": \"" + Json(version) + "\", \"ln\": \"" + Json(name) +
           "\", \"pn\": \"" + Json(product) + "\", \"pv\": \"" + Json(productVersion) +
           "\", \"ll\": \"en\", \"cn\": \"ACME\", \"lt\": \"0\", \"d\": \"2022-01-01\"" + more +
           "}, \"p\": {\"durl\": \"" + Json(url) + "\", \"burl\": \"" + Json(browse) + "\", \"fn\": \"" + Json(file) +
           "\", \"fl\": \"" + size + "\"}}";
}

class UpgradeCentreRoad : public ::testing::Test {
protected:
    UpgradeCentreRoad() : m_mark(Double().Requests().size()) { chmod(m_run.Path().c_str(), 0700); }
    static void SetUpTestSuite() { ASSERT_TRUE(Double().Ready()); }
    void TearDown() override {
        if (port) {
            f.Console("exit\n");
            EXPECT_EQ(f.WaitExit(), 0);
        }
    }

    static void SetCatalogue(const std::string& json) { WriteAll(CatalogueFile(), json); }
    // The requests the double saw since the test began that hold the text.
    std::vector<std::string> NewRequestsSince(const std::string& text) const {
        std::vector<std::string> found;
        const std::vector<std::string> all = Double().Requests();
        for (size_t i = m_mark; i < all.size(); ++i)
            if (all[i].find(text) != std::string::npos) found.push_back(all[i]);
        return found;
    }
    static void Release(const std::string& hold) {
        const std::string reply = server_test::Get(Double().Port("http"), "/library/release?name=" + hold);
        EXPECT_NE(reply.find(" 200 "), std::string::npos) << reply;
    }

    // The installed library GUIDE 01 (Router V100R001C00, ACME) in the
    // folder "Work" of the tree, and the server started on it; online
    // unless asked otherwise, so that the account library's user logs in
    // at the double (its proxy settings replace the desktop's); automatic
    // upgrades off.
    void Start(bool online = true) {
        account.Place(f.Root());
        WriteAll(f.Root() + "appearance/DownloadSysConfigFile.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config nRepeatCon=\"0\" lWaitingTime=\"10\" strPush=\"" +
                     Double().Url("https", kPushInfo) + "\" strAnomaly=\"" + Double().Url("https", kKpgInfo) +
                     "\"/>\n");
        WriteAll(f.Root() + "appearance/DownloadUserConfigFile.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config bflag=\"0\" bSupport=\"1\" bAutoUpgrade=\"1\" "
                 "tmLastUpgradeTime=\"1\" bConfFlag=\"0\" strLang=\"en\" tmLastPushTime=\"1\" nPushLoop=\"24\">\n"
                 "<support nPort=\"443\" strURL=\"" +
                     Double().Url("https", kKpgInfo) + "\"/>\n</config>\n");
        Build(f.Root() + "libraries/guide01.kpg", "GUIDE", "01", "V100R001C00");
        WriteAll(f.Root() + "appearance/LibTree.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><folder name=\"root\"><folder name=\"Work\" "
                 "folderId=\"100\" status=\"expanded\"><item libid=\"GUIDE\" libversion=\"01\"/></folder></folder>");
        {
            // The desktop's proxy, for the server only.
            ScopedEnv https("https_proxy", m_proxy.empty() ? nullptr : m_proxy.c_str());
            ScopedEnv http("http_proxy", nullptr);
            port = f.StartServing();
        }
        ASSERT_GT(port, 0) << f.Log();
        ASSERT_TRUE(f.WaitInitIndex()) << f.Stdout();
        host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        if (online) {
            // The shell's login, as the shell sends it: no header lines.
            const std::string reply = server_test::GoOnline(port);
            ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        }
    }
    void Build(const std::string& path, const std::string& id, const std::string& version,
               const std::string& productVersion) {
        std::vector<std::string> args;
        for (const std::string& field : {std::string("productType=Router"), "productVersion=" + productVersion,
                                         std::string("language=en"), std::string("customerName=ACME"),
                                         std::string("libName=Router Guide"), std::string("issueDate=2021-01-01")})
            args.insert(args.end(), {"--field", field});
        ASSERT_EQ(kpg.BuildIndexed(path, id, version, args), 0) << id;
    }
    void StartWisp() {
        wisp = std::make_unique<KeldoWispDouble>(port);
        ASSERT_TRUE(wisp->Ready());
    }

    // The request of the upgrade centre's page, its whole reply.
    std::string AskReply(const std::string& query, const std::string& headers = "") {
        return Request(port,
                       "GET /upgradeLib.cgi?" + query + " HTTP/1.1\r\n" + host +
                           (headers.empty() ? "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" +
                                                  std::to_string(port) + "/upgradeList.cgi\r\n"
                                            : headers) +
                           "\r\n",
                       60000);
    }
    std::string Ask(const std::string& query) {
        const std::string reply = AskReply(query);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << query << "\n" << reply;
        EXPECT_NE(reply.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << reply;
        return BodyOf(reply);
    }
    // A JSON answer parsed.
    Tree AskJson(const std::string& query) {
        const std::string body = Ask(query);
        Tree tree;
        EXPECT_TRUE(ParseJson(body, tree)) << query << "\n" << body;
        return tree;
    }
    // Polls the search until it ended; its last state.
    std::string SearchEnded(const std::string& key) {
        std::string state;
        EXPECT_TRUE(Eventually(
            [&] {
                state = AskJson("method=getSearch&searchKey=" + Page(key)).get<std::string>("state", "");
                return state == "30" || (state.size() < 2 || state < "30");
            },
            120000))
            << f.Log();
        return state;
    }
    std::string Search(const std::string& product, const std::string& version) {
        return Ask("method=search&pt=" + Page(product) + "&pv=" + Page(version) + "&dn=&st=&et=&l=" + Page("en") +
                   "&chk=0");
    }
    size_t UsageEvents(const std::string& type) const {
        const std::string log = "\n" + ReadAll(f.Root() + "log/feature_newtemp.log");
        return CountOccurrences(log, "\n" + type + "\t");
    }
    std::string TreeShape() const {
        TiXmlDocument doc;
        if (!doc.LoadFile((f.Root() + "appearance/LibTree.xml").c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement())
            return "<unreadable>";
        std::function<std::string(const TiXmlElement*)> shape = [&](const TiXmlElement* el) {
            std::string out;
            for (const TiXmlElement* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
                if (!out.empty()) out += ",";
                if (c->ValueStr() == "folder")
                    out += std::string(c->Attribute("name")) + "{" + shape(c) + "}";
                else if (c->Attribute("libid"))
                    out += std::string(c->Attribute("libid")) + "/" + c->Attribute("libversion");
            }
            return out;
        };
        return shape(doc.RootElement());
    }
    // The marks of a library of the server's tree properties.
    LibTreeProperty Marks(const StdString& id, const StdString& version) {
        const std::string old = Config::GetInstance()->GetRootPath();
        Config::GetInstance()->SetRootPath(f.Root());
        LibTreeProperty record(id, version);
        LibTreeProperty::GetInstance()->ReadProperty(record);
        Config::GetInstance()->SetRootPath(old);
        return record;
    }
    void SetMarks(const StdString& id, const StdString& version) {
        const std::string old = Config::GetInstance()->GetRootPath();
        Config::GetInstance()->SetRootPath(f.Root());
        LibTreeProperty record(id, version);
        record.SetIsUpgradePush(u"1");
        record.SetIsUpgradePatch(u"1");
        LibTreeProperty::GetInstance()->WriteUpgradePushFlag(record);
        LibTreeProperty::GetInstance()->WriteUpgradePatchFlag(record);
        Config::GetInstance()->SetRootPath(old);
    }
    bool Registered(const std::string& id, const std::string& version) {
        return !BodyOf(Request(port,
                               "GET /getTopicNum.cgi?libId=" + id + "&libVersion=" + version +
                                   "&topicId=t_index_html HTTP/1.1\r\n\r\n",
                               60000))
                    .empty();
    }
    std::vector<std::string> TaskFiles() const {
        std::vector<std::string> files;
        const std::string folder = m_data.Slash() + "Tavrel/keldovell/temp/";
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        return files;
    }

    TempDir m_data, m_run;
    ScopedEnv m_dataEnv{"XDG_DATA_HOME", m_data.Path().c_str()};
    ScopedEnv m_runEnv{"XDG_RUNTIME_DIR", m_run.Path().c_str()};
    ScopedEnv m_ca{"KELDO_CA_FILE", Double().CaFile().c_str()};
    std::string m_proxy;
    size_t m_mark;
    AccountHome account;
    ServerFixture f;
    KpgFixture kpg;
    std::unique_ptr<KeldoWispDouble> wisp;
    int port = 0;
    std::string host;
};

TEST_F(UpgradeCentreRoad, AnUpgradeFoundDownloadedAndImported) {
    const std::string file = Double().FilesDir() + "/guide02.kpg";
    Build(file, "GUIDE", "02", "V100R002C00");
    const std::string size = std::to_string(fs::file_size(file));
    const std::string url = Double().Url("http", "/files/guide02.kpg");
    SetCatalogue("[" +
                 Package("GUIDE", "02", "Router", "V100R002C00", "Router Guide", url, "https://docs.example/guide",
                         "guide02.kpg", size) +
                 "]");
    ASSERT_NO_FATAL_FAILURE(Start());
    SetMarks(u"GUIDE", u"01");
    const size_t searches = UsageEvents("41");

    // The search, polled to its end; its results once.
    Tree started = AskJson("method=search&pt=" + Page("Router") + "&pv=" + Page("V100R002C00") +
                           "&dn=&st=&et=&l=" + Page("en") + "&chk=0");
    const std::string key = started.get<std::string>("key", "");
    ASSERT_EQ(key.rfind("Search", 0), 0u) << f.Log();
    EXPECT_EQ(UsageEvents("41"), searches + 1);
    ASSERT_EQ(SearchEnded(key), "30") << f.Log();
    Tree grid = AskJson("method=getQueryResult&searchKey=" + Page(key));
    EXPECT_EQ(grid.get<std::string>("module"), "onlineQuery");
    EXPECT_EQ(grid.get<std::string>("listNum"), "0");
    ASSERT_EQ(grid.get<std::string>("resultTotal"), "1") << f.Log();
    EXPECT_EQ(AskJson("method=getSearch&searchKey=" + Page(key)).get<std::string>("state"), "35");
    const Tree row = grid.get_child("rows").begin()->second;
    const std::vector<std::string> cells = RowValues(row, "cell");
    const std::vector<std::string> others = RowValues(row, "others");
    ASSERT_EQ(cells.size(), 5u);
    ASSERT_EQ(others.size(), 17u);
    EXPECT_EQ(cells[2], "V100R001C00");
    EXPECT_EQ(cells[3], "V100R002C00");
    EXPECT_EQ(others[0], "01");
    EXPECT_EQ(others[5], "GUIDE");
    EXPECT_EQ(others[6], url);
    EXPECT_EQ(others[13], "OnlineQuery 2.0");
    const std::vector<HtmlTag> link = HtmlTags(cells[1]);
    ASSERT_EQ(link.size(), 2u) << cells[1];
    EXPECT_EQ(link[0].attrs.at(0).second.rfind("/loginSupport.cgi?action=AutoLogin&amp;url=https%253A", 0), 0u);

    // The download as the page starts it: the new item beside the old one.
    StartWisp();
    const std::string download =
        "method=download&currNum=" + Page("1") + "&totalNum=" + Page("1") + "&v=" + Page("1") + "&li=" +
        Page(others[11]) + "&lv=" + Page(others[12]) + "&ln=" + Page(" Router Guide") + "&pv=" + Page(cells[3]) +
        "&lid=" + Page(others[15]) + "&fl=" + Page(others[1]) + "&u=" + Page(others[6], 3) + "&zn=" +
        Page(others[7]) + "&bp=" + Page(others[8]) + "&bs=" + Page(others[9]) + "&p=" + Page(others[10]) +
        "&md=" + Page(others[13]) + "&burl=" + Page("https://docs.example/guide") + "&dlgtype=upgrade&opv=" +
        Page(cells[2]) + "&olv=" + Page(others[0]) + "&oli=" + Page(others[5]) + "&olid=" + Page(others[14]);
    EXPECT_EQ(Ask(download), "");
    EXPECT_EQ(TreeShape(), "Work{GUIDE/01,GUIDE/02}");
    const LibTreeProperty marks = Marks(u"GUIDE", u"01");
    EXPECT_EQ(WideToUtf8(marks.GetIsUpgradePush()), "0");
    EXPECT_EQ(WideToUtf8(marks.GetIsUpgradePatch()), "0");

    // KeldoWisp fetches and reports; the new version is a library, the old
    // one stays.
    ASSERT_TRUE(Eventually([&] { return wisp->Objects("reports").size() == 1; }, 120000))
        << wisp->RecordText() << f.Log();
    const std::vector<KeldoWispDouble::Object> tasks = wisp->Objects("tasks");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].at("url"), url);
    EXPECT_EQ(tasks[0].at("browseurl"), "https://docs.example/guide");
    EXPECT_TRUE(Eventually([&] { return Registered("GUIDE", "02"); }, 120000)) << f.Log();
    EXPECT_TRUE(Registered("GUIDE", "01"));
    // A repeated download of the same upgrade adds no second item; the
    // upgrade of a library the tree does not name goes to the root's end.
    EXPECT_EQ(Ask(download), "");
    ASSERT_TRUE(Eventually([&] { return wisp->Replies(1135).size() == 2; }, 120000)) << wisp->RecordText();
    EXPECT_EQ(Ask("method=download&currNum=1&totalNum=1&li=OTHER&lv=01&u=" +
                  Page(Double().Url("http", "/files/missing.kpg"), 3) + "&zn=" + Page("missing.kpg") +
                  "&dlgtype=upgrade&oli=" + Page("NOTHERE") + "&olv=" + Page("01")),
              "");
    EXPECT_EQ(TreeShape(), "Work{GUIDE/01,GUIDE/02},OTHER/01");
}

TEST_F(UpgradeCentreRoad, FiveSearchSlotsAndAnEmptyProduct) {
    // The queries wait at the double: no search ends, well or in error,
    // before the sixth is asked for; then each finds the package with its
    // first query.
    SetCatalogue("[" +
                 Package("GUIDE", "02", "Router", "V100R002C00", "Router Guide", "http://dl.example/g",
                         "https://docs.example/guide", "g.kpg", "10") +
                 ",{\"when\": {\"upgradeType\": \"onlineQuery\"}, \"hold\": \"slots\"}]");
    ASSERT_NO_FATAL_FAILURE(Start());
    // The slot rule counts from each search's start: a sixth one within 19
    // seconds finds none free (on a very slow machine the first may be
    // older by then).
    const auto begin = std::chrono::steady_clock::now();
    std::set<std::string> keys;
    for (size_t i = 0; i < 5; ++i) {
        Tree answer;
        ASSERT_TRUE(ParseJson(Search("Router", ""), answer));
        keys.insert(answer.get<std::string>("key", ""));
        // One search after the other has sent its query: a login clears the
        // session cookies the process shares, so one beside another's query
        // would leave that query without them.
        ASSERT_TRUE(Eventually([&] { return NewRequestsSince("upgradeType=onlineQuery").size() == i + 1; }, 60000))
            << f.Log();
    }
    EXPECT_EQ(keys, (std::set<std::string>{"Search0", "Search1", "Search2", "Search3", "Search4"})) << f.Log();
    const std::string sixth = Search("Router", "");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::string states;
    for (const std::string& key : keys)
        states += key + "=" + AskJson("method=getSearch&searchKey=" + Page(key)).get<std::string>("state", "") + " ";
    if (seconds < UpgradeSearchDAO::kSlotReuseSeconds - 1)
        EXPECT_EQ(sixth, "{\"state\":\"11\"}") << states << f.Log();
    else
        std::printf("six searches took %.1f s: the sixth could take the first slot\n", seconds);
    EXPECT_EQ(Search("", "V1"), "{}");
    Release("slots");
    for (const std::string& key : keys) EXPECT_EQ(SearchEnded(key), "30") << key << f.Log();
}

TEST_F(UpgradeCentreRoad, PatchUpgradeStartedOncePolledAndListed) {
    const std::string url = Double().Url("http", "/files/guide02.kpg");
    // The job waits in its first query (the push query) until the test
    // lets it go.
    SetCatalogue("[" +
                 Package("GUIDE", "02", "Router", "V100R001C00", "Router Guide", url, "https://docs.example/guide",
                         "guide02.kpg", "10") +
                 ",{\"when\": {\"actionFlag\": \"getPushInfo\"}, \"hold\": \"patch-push\"}]");
    ASSERT_NO_FATAL_FAILURE(Start());
    const size_t events = UsageEvents("42");
    const std::string first = Ask("method=upPatch");
    EXPECT_EQ(UsageEvents("42"), events + 1);
    ASSERT_EQ(first.size(), 4u) << first;
    EXPECT_GE(first.substr(0, 2), "31");
    EXPECT_EQ(first.substr(2), " 5");
    ASSERT_TRUE(Eventually([&] { return !NewRequestsSince("getPushInfo").empty(); }, 60000)) << f.Log();
    // Running: a second start answers the running state and starts nothing.
    const std::string second = Ask("method=upPatch");
    EXPECT_EQ(second.substr(2), " 5");
    EXPECT_GT(second.substr(0, 2), "30");
    const std::string polled = Ask("method=getupPatchState&procVar=3");
    EXPECT_GT(polled.substr(0, 2), "30");
    EXPECT_EQ(polled.substr(2), " 15");
    EXPECT_EQ(Ask("method=getupPatchState&procVar=25").substr(2), " 95");
    Release("patch-push");
    std::string state;
    ASSERT_TRUE(Eventually(
        [&] {
            state = Ask("method=getupPatchState&procVar=4");
            return state.substr(0, 2) <= "30";
        },
        120000))
        << f.Log();
    EXPECT_EQ(state, "30 100") << f.Log();
    // One job: its end is logged just after its state reads 30.
    ASSERT_TRUE(Eventually([&] { return f.LogHas("MyThread, the manual upgrade job ended with state [30]."); }, 60000))
        << f.Log();
    EXPECT_EQ(CountOccurrences(f.Log(), "MyThread, the manual upgrade job ended"), 1u) << f.Log();
    Tree grid = AskJson("method=getupPatchResult");
    EXPECT_EQ(grid.get<std::string>("module"), "LibUpgrade");
    ASSERT_EQ(grid.get<std::string>("resultTotal"), "1") << f.Log();
    const std::vector<std::string> others = RowValues(grid.get_child("rows").begin()->second, "others");
    EXPECT_EQ(others.at(11) + " " + others.at(12), "GUIDE 02");
    EXPECT_EQ(others.at(5) + " " + others.at(0), "GUIDE 01");
}

TEST_F(UpgradeCentreRoad, PackageListImportedOnce) {
    SetCatalogue("[" +
                 Package("KP", "01", "Kpgi", "V100R001C00", "Kpgi Guide", Double().Url("http", "/files/kp.kpg"),
                         "https://docs.example/kp", "kp.kpg", "10") +
                 ",{\"when\": {\"prodName\": \"Kpgi\"}, \"hold\": \"import\"}]");
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string list = f.Root() + "lists/\xE5\x88\x97\xE8\xA1\xA8 a.kpgi";
    const std::string other = f.Root() + "lists/b.kpgi";
    fs::create_directories(f.Root() + "lists");
    WriteAll(list, "Custom=ACME\nProduct=Kpgi\nVersion=V100R001C00\n");
    WriteAll(other, "Custom=ACME\nProduct=Kpgi\nVersion=V100R001C00\n");
    EXPECT_EQ(Ask("method=import&p=" + Page(list)), "{\"state\":\"42\"}");
    // Another import while this one runs: its state, nothing started.
    const Tree running = AskJson("method=import&p=" + Page(other));
    EXPECT_GE(running.get<std::string>("state"), "42");
    EXPECT_EQ(AskJson("method=getImport&p=" + Page(other)).get<std::string>("state"), "50");
    EXPECT_GE(AskJson("method=getImport&p=" + Page(list)).get<std::string>("state"), "42");
    ASSERT_TRUE(Eventually([&] { return !NewRequestsSince("prodName=Kpgi").empty(); }, 60000)) << f.Log();
    EXPECT_EQ(AskJson("method=getImport&p=" + Page(list)).get<std::string>("state"), "43");
    Release("import");
    ASSERT_TRUE(Eventually(
        [&] { return AskJson("method=getImport&p=" + Page(list)).get<std::string>("state") == "30"; }, 120000))
        << f.Log();
    EXPECT_EQ(NewRequestsSince("prodName=Kpgi").size(), 1u);
    const std::string num = Ask("method=importNum");
    EXPECT_EQ(num.substr(0, 2), "1\n");
    EXPECT_GT(num.size(), 2u);
    Tree grid = AskJson("method=importResult");
    EXPECT_EQ(grid.get<std::string>("module"), "");
    ASSERT_EQ(grid.get<std::string>("resultTotal"), "1");
    EXPECT_EQ(RowValues(grid.get_child("rows").begin()->second, "others").at(11), "KP");
}

TEST_F(UpgradeCentreRoad, TypeAheadListsWithTheirLookups) {
    SetCatalogue("[" +
                 Package("ZX", "01", "Zqx Router", "V100R001C00", "Zqx Guide", "http://dl.example/zx",
                         "https://docs.example/zx", "zx.kpg", "10") +
                 "," +
                 Package("ZX", "02", "Zqx Router", "V200R001C00", "Zqx Guide", "http://dl.example/zx2",
                         "https://docs.example/zx", "zx.kpg", "10") +
                 "," +
                 Package("ZY", "01", "Zqy Switch", "V100R001C00", "Zqy Guide", "http://dl.example/zy",
                         "https://docs.example/zy", "zy.kpg", "10") +
                 ",{\"when\": {\"upgradeType\": \"autoComplete\", \"pNameStart\": \"Z\"}, \"hold\": \"names\"}"
                 ",{\"when\": {\"upgradeType\": \"autoComplete\", \"prodName\": \"Zqx Router\"}, \"hold\": "
                 "\"versions\"}]");
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto items = [](const Tree& answer) {
        std::vector<std::string> titles;
        for (const HtmlTag& tag : HtmlTags(answer.get<std::string>("value", "")))
            if (tag.name == "li")
                for (const auto& a : tag.attrs)
                    if (a.first == "title") titles.push_back(a.second);
        return titles;
    };

    // Names: nothing known starts a look-up, which is polled by its key.
    EXPECT_EQ(Ask("method=getprodNameV&pt=&valueKey="), "");
    const std::string key = AskJson("method=getprodNameV&pt=" + Page("Zq") + "&valueKey=").get<std::string>("key", "");
    ASSERT_FALSE(key.empty()) << f.Log();
    EXPECT_EQ(Ask("method=getprodNameV&pt=" + Page("Zq") + "&valueKey=" + Page(key)), "{}");
    Release("names");
    std::string answer;
    ASSERT_TRUE(Eventually(
        [&] {
            answer = Ask("method=getprodNameV&pt=" + Page("Zq") + "&valueKey=" + Page(key));
            return answer != "{}";
        },
        120000))
        << f.Log();
    Tree tree;
    ASSERT_TRUE(ParseJson(answer, tree)) << answer;
    EXPECT_EQ(items(tree), (std::vector<std::string>{"Zqx Router", "Zqy Switch"}));
    EXPECT_EQ(Ask("method=getprodNameV&pt=" + Page("Zqz") + "&valueKey=" + Page(key)), "{\"value\":\"\"}");
    // A longer text of the finished look-up names its key again.
    EXPECT_EQ(AskJson("method=getprodNameV&pt=" + Page("Zqx") + "&valueKey=").get<std::string>("key", ""), key);

    // Versions alike.
    EXPECT_EQ(Ask("method=getprodVerV&pt=" + Page("Zqx Router") + "&pv=&valueKey="), "");
    const std::string versionKey =
        AskJson("method=getprodVerV&pt=" + Page("Zqx Router") + "&pv=" + Page("V1") + "&valueKey=")
            .get<std::string>("key", "");
    ASSERT_FALSE(versionKey.empty());
    EXPECT_NE(versionKey, key);
    EXPECT_EQ(Ask("method=getprodVerV&pt=" + Page("Zqx Router") + "&pv=" + Page("V1") + "&valueKey=" + Page(versionKey)),
              "{}");
    Release("versions");
    ASSERT_TRUE(Eventually(
        [&] {
            answer = Ask("method=getprodVerV&pt=" + Page("Zqx Router") + "&pv=" + Page("V1") + "&valueKey=" +
                         Page(versionKey));
            return answer != "{}";
        },
        120000))
        << f.Log();
    ASSERT_TRUE(ParseJson(answer, tree)) << answer;
    EXPECT_EQ(items(tree), (std::vector<std::string>{"V100R001C00"}));
    EXPECT_NE(tree.get<std::string>("value").find("onclick=\"fill2(this);\""), std::string::npos);
    EXPECT_EQ(Ask("method=getprodVerV&pt=" + Page("Zqx Router") + "&pv=" + Page("V3") + "&valueKey=" +
                  Page(versionKey)),
              "{\"value\":\"\"}");
}

TEST_F(UpgradeCentreRoad, SettingsAndTheSmallerMethods) {
    m_proxy = "http://proxy-user:proxy-secret@proxy.example:3128/";
    SetCatalogue("[]");
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The desktop's proxy, without its credentials.
    std::vector<Member> members;
    std::string config = Ask("method=getAllConf");
    ASSERT_TRUE(ParseOuterForm(config, members)) << config;
    ASSERT_EQ(members.size(), 4u);
    const auto text = [](const Member& m, const char* key) {
        return WideToUtf8(UnEscape(UnEscape(SysToWide(m.tree.get<std::string>(key)))));
    };
    EXPECT_EQ(text(members[1], "strURL"), "proxy.example");
    EXPECT_EQ(members[1].tree.get<std::string>("nPort"), "3128");
    EXPECT_EQ(members[1].tree.get<std::string>("strPass"), "");
    EXPECT_EQ(members[0].tree.get<std::string>("nPushLoop"), "1");
    EXPECT_FALSE(f.LogHas("proxy-secret"));
    EXPECT_FALSE(f.LogHas("proxy-user"));

    // The settings saved: Chinese user names, the proxy, a new push choice.
    const std::string user = "\xE5\xBC\xA0\xE4\xB8\x89 o'neil";
    const std::string proxyUser = "\xE4\xBB\xA3\xE7\x90\x86";
    const std::string settings = "&flag=1&softflag=0&bp=1&npl=3&nm=" + Page(user) + "&ps=" + Page("s3cret") +
                                 "&sip=" + Page(" proxy2.example ") + "&spt=" + Page(" 8080 ") + "&snm=" +
                                 Page(proxyUser) + "&sps=" + Page("proxy-pass") + "&hip=&hpt=&hnm=&hps=";
    EXPECT_EQ(Ask("method=saveSupport" + settings), "");
    std::string pushed;
    EXPECT_TRUE(Eventually(
        [&] {
            const std::string line = f.NextMessage(1000);
            if (line.rfind("post msg=2028 ", 0) == 0) pushed = line;
            return !pushed.empty();
        },
        60000));
    EXPECT_EQ(pushed, "post msg=2028 w=720 l=0");
    config = Ask("method=getAllConf");
    ASSERT_TRUE(ParseOuterForm(config, members)) << config;
    EXPECT_EQ(members[0].tree.get<std::string>("bflag"), "1");
    EXPECT_EQ(members[0].tree.get<std::string>("bSoftUse"), "0");
    EXPECT_EQ(members[0].tree.get<std::string>("nPushLoop"), "3");
    EXPECT_EQ(text(members[2], "strName"), user);
    EXPECT_EQ(members[2].tree.get<std::string>("bserver"), "1");
    EXPECT_EQ(text(members[1], "strURL"), "proxy2.example");
    EXPECT_EQ(members[1].tree.get<std::string>("nPort"), "8080");
    EXPECT_EQ(text(members[1], "strName"), proxyUser);
    // Passwords stay in the server.
    EXPECT_EQ(config.find("s3cret"), std::string::npos);
    EXPECT_EQ(config.find("proxy-pass"), std::string::npos);
    EXPECT_EQ(text(members[2], "strPass"), UpgradeService::kStoredPassword);
    EXPECT_EQ(text(members[1], "strPass"), UpgradeService::kStoredPassword);
    EXPECT_FALSE(f.LogHas("s3cret"));
    EXPECT_FALSE(f.LogHas("proxy-pass"));
    // Checking changes nothing.
    EXPECT_EQ(Ask("method=checkSupport&flag=0&softflag=1&bp=0&npl=1&nm=" + Page("x") + "&ps=" + Page("y")), "");
    EXPECT_EQ(Ask("method=checkMyServer&flag=0&hip=" + Page("h.example") + "&hpt=1"), "");
    EXPECT_EQ(Ask("method=getAllConf"), config);
    EXPECT_EQ(Ask("method=getCheck"), "30");

    // The download list of a running server is empty: the controls change
    // nothing and answer the empty object, two keys on one line feed too.
    for (const char* control : {"libStart", "libStop", "libDelete"})
        EXPECT_EQ(Ask(std::string("method=") + control + "&libKey=" + Page("GUIDE 01\nGUIDE 02", 1)), "{}");
    EXPECT_EQ(Ask("method=getAllLib"), "{}");
    EXPECT_EQ(Ask("method=getDownloadingLibNum"), "0");

    // No reminders for a library; the push and single-library grids.
    EXPECT_EQ(Ask("method=noRemind&li=" + Page(" GUIDE ") + "&lv=" + Page("01")), "");
    const std::string silenced = ReadAll(f.Root() + "appearance/UpgradeNoRemind.ini");
    EXPECT_EQ(silenced.rfind("GUIDE\t01\t", 0), 0u) << silenced;
    EXPECT_EQ(Ask("method=getAtPushResult"), "{\"listNum\":\"0\",\"resultTotal\":\"0\",\"module\":\"\",\"rows\":[]}");
    EXPECT_EQ(Ask("method=getSingleLibResult&li=" + Page("GUIDE") + "&lv=" + Page("01")),
              "{\"listNum\":\"0\",\"resultTotal\":\"0\",\"module\":\"SingleLibUpgrade\",\"rows\":[]}");
    EXPECT_EQ(Ask("method=nosuchmethod"), "");
}

TEST_F(UpgradeCentreRoad, HostileCatalogueEntriesAndRequestsOfAnotherSite) {
    const std::vector<std::string> hostile = HostileValues();
    std::string catalogue = "[";
    for (size_t i = 0; i < hostile.size(); ++i) {
        const std::string& v = hostile[i];
        // With backslashes and line breaks of their own as well.
        const std::string value = i % 2 ? v : v + "\\\n\\";
        catalogue += Package("H" + std::to_string(i), value, "Router", "V100R002C00", value, value, value, value, "10") +
                     "," +
                     Package("N" + std::to_string(i), "01", "Hx" + value, "V100R001C00", "n", "http://dl.example/n",
                             "https://docs.example/n", "n.kpg", "10") +
                     ",";
    }
    catalogue.back() = ']';
    SetCatalogue(catalogue);
    ASSERT_NO_FATAL_FAILURE(Start());

    // The search's grid parses and gives every value back as it was.
    const std::string key = AskJson("method=search&pt=" + Page("Router") + "&pv=" + Page("V100R002C00") +
                                    "&dn=&st=&et=&l=" + Page("en") + "&chk=0")
                                .get<std::string>("key", "");
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(SearchEnded(key), "30") << f.Log();
    const std::string text = Ask("method=getQueryResult&searchKey=" + Page(key));
    Tree grid;
    ASSERT_TRUE(ParseJson(text, grid)) << text.substr(0, 3000);
    for (const char* raw : {"<", ">", "'", "\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(text.find(raw), std::string::npos) << raw;
    std::set<std::string> versions, urls;
    size_t rows = 0;
    for (const auto& r : grid.get_child("rows")) {
        ++rows;
        const std::vector<std::string> cells = RowValues(r.second, "cell");
        const std::vector<std::string> others = RowValues(r.second, "others");
        versions.insert(others.at(12));
        urls.insert(others.at(6));
        // The name cell is one link to the automatic login, the name its text.
        const std::vector<HtmlTag> tags = HtmlTags(cells.at(1));
        ASSERT_EQ(tags.size(), 2u) << cells.at(1);
        EXPECT_EQ(tags[0].name, "a");
        ASSERT_EQ(tags[0].attrs.size(), 3u) << cells.at(1);
        EXPECT_EQ(tags[0].attrs[0].second.rfind("/loginSupport.cgi?action=AutoLogin&amp;url=", 0), 0u);
        EXPECT_EQ(tags[1].name, "a");
    }
    EXPECT_EQ(rows, hostile.size()) << f.Log();
    for (size_t i = 0; i < hostile.size(); ++i) {
        const std::string value = i % 2 ? hostile[i] : hostile[i] + "\\\n\\";
        EXPECT_TRUE(versions.count(value)) << value;
        EXPECT_TRUE(urls.count(value)) << value;
    }

    // The names of the type-ahead list: only the list's own tags.
    const std::string nameKey = AskJson("method=getprodNameV&pt=" + Page("Hx") + "&valueKey=").get<std::string>("key", "");
    ASSERT_FALSE(nameKey.empty());
    std::string answer;
    ASSERT_TRUE(Eventually(
        [&] {
            answer = Ask("method=getprodNameV&pt=" + Page("Hx") + "&valueKey=" + Page(nameKey));
            return answer != "{}";
        },
        120000));
    Tree names;
    ASSERT_TRUE(ParseJson(answer, names)) << answer.substr(0, 2000);
    for (const char* raw : {"<", ">", "'", "\n"}) EXPECT_EQ(answer.find(raw), std::string::npos) << raw;
    std::set<std::string> titles;
    for (const HtmlTag& tag : HtmlTags(names.get<std::string>("value"))) {
        EXPECT_TRUE(tag.name == "ul" || tag.name == "li" || tag.name == "a") << tag.name;
        if (tag.name == "li" && !tag.attrs.empty()) {
            ASSERT_EQ(tag.attrs.size(), 4u);
            EXPECT_EQ(tag.attrs[3].first, "title");
            titles.insert(tag.attrs[3].second);
        }
    }
    // Every name; in English only those without characters above U+0080.
    size_t latin = 0;
    for (const std::u16string& value : HostileInputs())
        latin += std::all_of(value.begin(), value.end(), [](char16_t c) { return c <= 128; });
    EXPECT_EQ(titles.size(), latin);

    // Requests of another site change nothing: a download, a setting.
    const std::string tree = ReadAll(f.Root() + "appearance/LibTree.xml");
    const std::string config = Ask("method=getAllConf");
    for (const std::string& headers :
         {std::string("Origin: http://evil.example\r\n"), std::string("Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n"),
          "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + std::to_string(port) + "/pages/x.html\r\n"}) {
        for (const std::string& query :
             {"method=download&currNum=1&totalNum=1&li=EVIL&lv=01&u=" + Page("http://evil.example/x", 3) +
                  "&dlgtype=upgrade&oli=GUIDE&olv=01",
              "method=saveSupport&flag=1&npl=4&nm=" + Page("evil") + "&ps=" + Page("evil"),
              std::string("method=upPatch")}) {
            const std::string reply = AskReply(query, headers);
            EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << headers << query << "\n" << reply;
        }
    }
    EXPECT_EQ(ReadAll(f.Root() + "appearance/LibTree.xml"), tree);
    EXPECT_TRUE(TaskFiles().empty());
    EXPECT_EQ(Ask("method=getAllConf"), config);
    EXPECT_EQ(Ask("method=getupPatchState&procVar=1"), "30 100");
}

}  // namespace
}  // namespace client_test
