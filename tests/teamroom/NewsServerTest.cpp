// The news page in the real KeldoHS with the online double as the
// group-space service (HTTPS, the test CA in KELDO_CA_FILE), "alice" in the
// account store and `keldomsg listen` as the shell: after the login the
// news fill from the merged feeds and the shell gets the unread total 0;
// older items; the letter tab with a reply that comes back once; hostile
// values of the service and of the requests escaped in the bytes; and every
// state-changing action refused from another site or a package page with
// nothing changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "PageMarkup.h"
#include "ShellRecords.h"
#include "TeamRoomFiles.h"
#include "download/DownloadFixture.h"
#include "online/OnlineDouble.h"
#include "platform/RegistryStore.h"
#include "support/HostileInputs.h"
#include "support/ScopedEnv.h"
#include "utils/HtmlEscape.h"

using namespace server_test;
using namespace teamroom_test;

namespace {

const char* const kNewsServerModel = R"({
  "pagesize": 2, "feedsize": 3, "updatetime": "1700000900000",
  "counts": {"bbs": "2", "topic": "1", "msg": "1"},
  "apps": [{"id": "g1", "title": "Router team", "home": "http://support.example/g1"}],
  "members": [{"id": "m1", "account": "ann"}, {"id": "m2", "account": "bob"}],
  "news": {
    "bbs": [{"id": "b1", "date": "1700000100000", "title": "post 1", "memberid": "m1", "appid": "g1", "action": "share"},
            {"id": "b2", "date": "1700000300000", "title": "post 2", "memberid": "m2", "appid": "g1", "action": "reply",
             "replycontent": "[quote]said[/quote]<img src=x onerror=window.kpgXss=1>yes"},
            {"id": "b3", "date": "1700000500000", "title": "post 3", "memberid": "m1", "appid": "g1", "action": "dig"},
            {"id": "b4", "date": "1700000700000", "title": "post 4", "memberid": "m2", "appid": "g1", "action": "share"}],
    "topic": [{"id": "t1", "date": "1700000200000", "title": "doc 1", "memberid": "m2", "appid": "g1",
               "action": "document_share"},
              {"id": "t2", "date": "1700000600000", "title": "doc 2", "memberid": "m1", "appid": "g1",
               "action": "document_upload"}],
    "msg": [{"id": "n1", "date": "1700000650000", "content": "news letter", "send": "m2", "receive": "alice"}]},
  "groups": [{"id": "g1", "title": "Router team", "members": "2",
              "topics": [{"id": "gt1", "title": "Topic", "date": "1700000001"}]}],
  "letters": [{"id": "l1", "content": "hello alice", "date": "1700000001000", "send": "m1", "receive": "alice"},
              {"id": "l2", "content": "are you there", "date": "1700000002000", "send": "m1", "receive": "alice"}]
})";

// The state-changing actions of the news page.
const char* const kChangingNewsActions[] = {
    "action=all&datatype=all&timestamp=-1",
    "action=refresh&datatype=all&timestamp=-1",
    "action=more_history&datatype=all&timestamp=1700000500000&clicktimes=1",
    "action=sendletter&memberid=m1&sendcontent=refused",
    "action=refreshmsg",
    "action=refreshmsgresult&memberid=m1&clicktimes=0",
    "action=tolookletter&memberid=m1&clicktimes=0",
    "action=clearTip&appId=g1",
    "action=login",
    "action=opendowntopic&topicId=gt1",
};

// The titles of the links of a fragment, in order.
std::vector<std::string> Titles(const std::string& html) {
    std::vector<std::string> titles;
    for (size_t at = html.find("class=\"colorBlue\" title=\""); at != std::string::npos;
         at = html.find("class=\"colorBlue\" title=\"", at + 1)) {
        const size_t start = at + 25;
        titles.push_back(html.substr(start, html.find('"', start) - start));
    }
    return titles;
}

class NewsServerTest : public ::testing::Test {
protected:
    explicit NewsServerTest(const char* model = kNewsServerModel)
        : double_(ModelArgs(modelDir_, model)),
          xdg_("XDG_CONFIG_HOME", config_.Path().c_str()),
          ca_("KELDO_CA_FILE", double_.CaFile().c_str()) {
        InstallPlugin(Root());
        download_test::PlaceLibrary(Root(), "libDownload.so");
        download_test::PlaceLibrary(Root(), "libAccountInfo.so");
        server_.PlaceBinary("KeldoIndexProcessor");
        plat::RegistryStore account(config_ / "keldo/accountinfo");
        account.SetString(plat::RegRoot::kCurrentUser, u"CurrentUser", u"name", u"alice");
        InstallTextsPointedAt(Root(), double_.Url("https", ""));
    }
    static std::vector<std::string> ModelArgs(const TempDir& dir, const char* model) {
        WriteAll(dir / "model.json", model);
        return {"--teamroom", dir / "model.json"};
    }
    const std::string& Root() const { return server_.Root(); }
    std::string DbPath() const { return Root() + "userdata/alice/teamroom.db"; }
    size_t Requests(const std::string& text) const { return double_.RequestsWith(text).size(); }

    void Start() {
        ASSERT_TRUE(double_.Ready());
        ASSERT_TRUE(server_.Start());
        port_ = server_.WaitListening(&messages_);
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(server_.WaitServing());
        ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom web files: 120 of 120 in place"); }, 30000));
    }
    // The shell's login, seen to the end of what it starts (the group space,
    // the counts, the letters).
    void Login() {
        std::string reply = Request(port_, "GET /refreshData.cgi?action=online HTTP/1.1\r\n\r\n", kLoginWaitMs);
        ASSERT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
        ASSERT_TRUE(Eventually([&] { return server_.LogHas("TeamRoom Online Finish"); }, kLoginWaitMs));
        ASSERT_TRUE(Eventually(
            [&] {
                return server_.LogHas("end download oursupport.xml from support") &&
                       News("action=queryAppRefresh") != "AppRefreshing" &&
                       News("action=refreshmsgresult&memberid=m1&clicktimes=0") != "refreshing";
            },
            kLoginWaitMs));
    }
    // A request as the news page's script sends it (the referer of our own
    // page), then the given head lines.
    std::string Send(const std::string& method, const std::string& query, const std::string& headers = "",
                     int timeoutMs = 30000) {
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        std::string head = "Host: " + host + "\r\n" + headers;
        if (headers.find("Referer:") == std::string::npos) head += "Referer: http://" + host + "/tmnews.cgi\r\n";
        if (method == "GET")
            return Request(port_, "GET /TMNewsaction.cgi?" + query + " HTTP/1.1\r\n" + head + "\r\n", timeoutMs);
        return Request(port_,
                       "POST /TMNewsaction.cgi HTTP/1.1\r\n" + head +
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(query.size()) + "\r\n\r\n" + query,
                       timeoutMs);
    }
    std::string News(const std::string& query, const std::string& method = "POST") {
        return BodyOf(Send(method, query));
    }
    // The next message record of type 900008 the shell got (the start's
    // messages first); empty when none comes in time.
    std::string NextRecord() { return NextShellRecord(server_, messages_); }
    // The messages the shell gets within a short while.
    std::vector<std::string> LaterMessages() {
        std::vector<std::string> all;
        for (std::string m = server_.NextMessage(500); !m.empty(); m = server_.NextMessage(500)) all.push_back(m);
        return all;
    }
    // One value of the letter database, read beside the server's connection.
    std::string One(const std::string& sql) const {
        sqlite3* db = nullptr;
        std::string value = "(none)";
        if (sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(st, 0);
                value = text ? reinterpret_cast<const char*>(text) : "(null)";
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }

    TempDir modelDir_, config_;
    OnlineDouble double_;
    ScopedEnv xdg_, ca_;
    ServerFixture server_;
    std::vector<std::string> messages_;
    int port_ = 0;
};

TEST_F(NewsServerTest, TheNewsAfterTheLoginOlderItemsAndALetterReply) {
    Start();
    Login();
    const std::string page = BodyOf(Get(port_, "/tmnews.cgi"));
    EXPECT_TRUE(Has(page, "<div id=\"all_box\">\n</div>")) << page.substr(0, 3000);
    EXPECT_TRUE(Has(page, "<div class=\"groupbrief\">"));
    EXPECT_TRUE(Has(page, "msg_toletter('m1')"));
    // The counts of the login, then what the news page's refresh brings.
    std::string record;
    for (record = NextRecord(); !record.empty() && record.find("Total-Number:4\r\n") != 0; record = NextRecord()) {
    }
    ASSERT_FALSE(record.empty());
    const std::string reply = Send("GET", "action=all&datatype=all&timestamp=-1");
    EXPECT_EQ(download_test::HeaderOf(reply, "Content-Type"), "text/plain;charset=utf-8");
    EXPECT_EQ(download_test::HeaderOf(reply, "X-Content-Type-Options"), "nosniff");
    const std::string all = BodyOf(reply);
    ASSERT_EQ(all.rfind("refresh_succ" + kSeparator, 0), 0u) << all.substr(0, 300);
    // The three newest of each feed, cut where the all-news feed's documents
    // and letters begin (doc 2's date): the older forum posts wait for "more".
    EXPECT_EQ(Titles(all), (std::vector<std::string>{"post 4", "doc 2"}));
    EXPECT_TRUE(Has(all, "news&nbsp;letter"));
    EXPECT_TRUE(Has(all, "onclick=\"ReadMore('1700000600000')\""));
    const std::string zero = "Total-Number:0\r\nMessage-Type:900008\r\nIsOpenTips:0\r\nIsSendToDesktop:1\r\n\r\n";
    for (record = NextRecord(); !record.empty() && record != zero; record = NextRecord()) {
    }
    EXPECT_EQ(record, zero);

    // Older items: those before the earliest shown; the list stays.
    const std::string more = News("action=more_history&datatype=all&timestamp=1700000600000&clicktimes=1");
    EXPECT_EQ(Titles(more), (std::vector<std::string>{"post 3", "post 2", "doc 1"}));
    EXPECT_TRUE(Has(more, "<div class=\"rela\"><blockquote>said</blockquote></div><img>yes"));
    EXPECT_EQ(News("action=all&datatype=all&timestamp=-2"), all);

    // The letter tab: the box, a conversation, a reply.
    const std::string box = News("action=msg");
    ASSERT_EQ(box.rfind("true" + kSeparator, 0), 0u) << box.substr(0, 300);
    EXPECT_TRUE(Has(box, "memberid=\"m1\""));
    std::string talk = News("action=tolookletter&memberid=m1&clicktimes=0");
    EXPECT_TRUE(Has(talk, "hello&nbsp;alice") && Has(talk, "are&nbsp;you&nbsp;there")) << talk;
    const std::string sent = News("action=sendletter&memberid=m1&sendcontent=" + Encoded("a reply & more"));
    EXPECT_TRUE(Has(sent, "a&nbsp;reply&nbsp;&amp;&nbsp;more"));
    ASSERT_TRUE(Eventually([&] { return Requests("/teamroom/letter.do?to=m1") == 1; }));
    ASSERT_TRUE(Eventually([&] {
        talk = News("action=more_msgletter&memberid=m1&clicktimes=0");
        return Count(talk, "a&nbsp;reply&nbsp;&amp;&nbsp;more") == 1 && !Has(talk, "send_fail");
    }));
    // The next letter refresh brings the service's copy: still once.
    // A refresh already under way (the periodic one) takes the request in,
    // and its own query may have gone out before the reply was sent: asked
    // again until a refresh has queried the service since and none runs.
    // The service's log is read first: a refresh that queried it has ended
    // when the result that follows is no longer "refreshing", and that
    // result is the one checked (the periodic refresh may start again).
    const size_t refreshes = Requests("/teamroom/letters.do");
    EXPECT_EQ(News("action=refreshmsg"), "");
    std::string result;
    ASSERT_TRUE(Eventually([&] {
        const bool queried = Requests("/teamroom/letters.do") > refreshes;
        result = News("action=refreshmsgresult&memberid=m1&clicktimes=0");
        if (result == "refreshing") return false;
        if (queried) return true;
        News("action=refreshmsg");
        return false;
    }));
    const std::vector<std::string> parts = [&] {
        std::vector<std::string> out;
        const std::string& r = result;
        size_t start = 0;
        for (size_t at = r.find(kSeparator); at != std::string::npos; at = r.find(kSeparator, start)) {
            out.push_back(r.substr(start, at - start));
            start = at + kSeparator.size();
        }
        out.push_back(r.substr(start));
        return out;
    }();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "true");
    EXPECT_EQ(Count(parts[2], "a&nbsp;reply&nbsp;&amp;&nbsp;more"), 1u) << parts[2];
    EXPECT_EQ(One("SELECT count(*) FROM msglist WHERE content='a reply & more'"), "1");

    // The usage events of the news page, in the server's usage log.
    const std::string usage = ReadAll(Root() + "log/feature_newtemp.log");
    for (const char* function : {"all", "more_history", "msg", "tolookletter", "sendletter", "more_msgletter",
                                 "refreshmsg"})
        EXPECT_TRUE(Has(usage, "99\tteamRoom\t" + std::string(function) + "\t")) << function << "\n" << usage;
}

TEST_F(NewsServerTest, StateChangingActionsRefusedFromOtherSitesAndPackagePages) {
    Start();
    Login();
    // The start-up and login work is over: what changes now is the requests'.
    ASSERT_TRUE(server_.WaitInitIndex());
    while (!server_.NextMessage(300).empty()) {
    }
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    const std::string refusals[] = {"Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n",
                                    "Referer: http://" + host + "/pages/L/V/index.html\r\n"};
    const std::string groups = ReadAll(Root() + "userdata/teamroomgroup.xml");
    const std::string letters = One("SELECT count(*) || '/' || max(id) FROM msglist");
    const size_t doubleRequests = double_.Requests().size();
    for (const char* query : kChangingNewsActions) {
        for (const char* method : {"GET", "POST"}) {
            for (const std::string& refusal : refusals) {
                const std::string reply = Send(method, query, refusal);
                EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << method << " " << query << "\n"
                                                              << refusal << reply.substr(0, 200);
            }
        }
    }
    EXPECT_EQ(double_.Requests().size(), doubleRequests);
    EXPECT_EQ(One("SELECT count(*) || '/' || max(id) FROM msglist"), letters);
    EXPECT_EQ(ReadAll(Root() + "userdata/teamroomgroup.xml"), groups);
    EXPECT_EQ(LaterMessages(), std::vector<std::string>{});
    // The page itself is served the same requests.
    EXPECT_EQ(News("action=refreshmsgresult&memberid=m1&clicktimes=0").rfind("true" + kSeparator, 0), 0u);
}

// The service's texts in every field: the news, the groups, the members and
// the letters hold each hostile value; the bytes of the page and of every
// reply hold them only escaped, and so do the request values.
const char* const kHostileModel = R"({"pagesize": 50, "updatetime": "1700000900000",
  "counts": {"bbs": "0", "topic": "0", "msg": "0"}})";

class NewsServerHostileTest : public NewsServerTest {
protected:
    NewsServerHostileTest() : NewsServerTest(kHostileModel) {}
    // Each value in every field of an item, a group, a member and a letter.
    std::string HostileModel() const {
        std::string bbs, topics, msgs, members, apps, groups, letters;
        const std::vector<std::u16string> values = HostileInputs();
        auto json = [](const std::u16string& v) { return "\"" + U8(EscapeJsonString(StdString(v))) + "\""; };
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string v = json(values[i]), n = std::to_string(i);
            const std::string date = "\"17000001" + n + "00000\"";
            const std::string id = json(u"h" + Utf8ToWString(n) + values[i]);
            const std::string sep = i ? "," : "";
            bbs += sep + "{\"id\": " + id + ", \"date\": " + date + ", \"title\": " + v + ", \"url\": " + v +
                   ", \"memberid\": " + id + ", \"appid\": " + id + ", \"action\": \"reply\", \"replycontent\": " + v +
                   "}";
            topics += sep + "{\"id\": " + id + ", \"date\": " + date + ", \"title\": " + v + ", \"url\": " + v +
                      ", \"memberid\": " + id + ", \"appid\": " + id + ", \"action\": \"document_share\"}";
            msgs += sep + "{\"id\": " + id + ", \"date\": " + date + ", \"content\": " + v + ", \"send\": " + id + "}";
            members += sep + "{\"id\": " + id + ", \"account\": " + v + ", \"name\": " + v + ", \"iconurl\": " + v + "}";
            apps += sep + "{\"id\": " + id + ", \"title\": " + v + ", \"home\": " + v + "}";
            groups += sep + "{\"id\": " + id + ", \"title\": " + v + ", \"members\": " + v + ", \"iconurl\": " + v +
                      ", \"topics\": [{\"id\": \"x" + n + "\", \"title\": " + v + "}]}";
            letters += sep + "{\"id\": \"l" + n + "\", \"content\": " + v + ", \"date\": " + date + ", \"send\": " +
                       id + ", \"receive\": \"alice\"}";
        }
        return "{\"model\": {\"pagesize\": 50, \"updatetime\": \"1700000900000\", \"counts\": {\"bbs\": \"0\", "
               "\"topic\": \"0\", \"msg\": \"0\"}, \"apps\": [" +
               apps + "], \"members\": [" + members + "], \"news\": {\"bbs\": [" + bbs + "], \"topic\": [" + topics +
               "], \"msg\": [" + msgs + "]}, \"groups\": [" + groups + "], \"letters\": [" + letters + "]}}";
    }
    void Control(const std::string& json) {
        const std::string reply = Request(double_.Port("http"),
                                          "POST /teamroom/control HTTP/1.1\r\nContent-Type: application/json\r\n"
                                          "Content-Length: " +
                                              std::to_string(json.size()) + "\r\n\r\n" + json);
        ASSERT_EQ(BodyOf(reply), "ok") << reply.substr(0, 300);
    }
};

TEST_F(NewsServerHostileTest, HostileValuesReachThePagesOnlyEscaped) {
    Control(HostileModel());
    Start();
    Login();
    std::vector<std::string> bodies = {BodyOf(Get(port_, "/tmnews.cgi")),
                                       News("action=all&datatype=all&timestamp=-1"),
                                       News("action=msg"),
                                       News("action=more_app"),
                                       News("action=refreshmsgresult&memberid=h0&clicktimes=0")};
    EXPECT_TRUE(Has(bodies[1], "refresh_succ" + kSeparator)) << bodies[1].substr(0, 300);
    EXPECT_GT(Count(bodies[1], "<div class=\"box\">"), 40u);
    // The groups come with the login's group refresh, which may still run.
    EXPECT_TRUE(Eventually([&] {
        bodies[3] = News("action=more_app");
        return Count(bodies[3], "<div class=\"groupbrief\">") > 15u;
    })) << bodies[3].substr(0, 300);
    for (const std::string& v : HostileValues()) {
        const std::string e = Encoded(v);
        for (const char* action : {"tolookletter", "more_msgletter", "sendletter", "more_history", "bbs", "clearTip"})
            bodies.push_back(News(std::string("action=") + action + "&datatype=" + e + "&timestamp=" + e +
                                  "&clicktimes=" + e + "&memberid=" + e + "&sendcontent=" + e + "&appId=" + e));
    }
    for (const std::string& body : bodies) {
        for (const char* raw : {"<img src=x", "<svg", "<script>window", "</title><script"})
            EXPECT_FALSE(Has(body, raw)) << raw << "\n" << body.substr(0, 300);
        for (const auto& [name, value] : Attributes(body)) {
            EXPECT_FALSE(name == "autofocus" || name == "y") << name << "=" << value;
            // A value may stand in a handler only as its string argument.
            if (name.rfind("on", 0) != 0 || !Has(value, "kpgXss")) continue;
            bool ok = false;
            ScriptArguments(value, ok);
            EXPECT_TRUE(ok) << name << "=" << value;
        }
    }
}

}  // namespace
