// Queries of the upgrade service over HTTPS against the online double: the
// login before each with its cookies, the regular queries by product and
// by library id on both address bases, and how replies are read (ErrStr,
// with and without a length, a stall, a reply too long, a redirect).
#include "upgrade/ServiceClientFixture.h"

#include "upgrade/dao/ConnectServerDAO.h"
#include "upgrade/utils/UpgradeRequestUrl.h"

namespace client_test {
namespace {

const char* const kCatalogue = R"([
  {"lib": {"lid": "GUIDE", "lv": "03", "ln": "Router Guide", "pn": "Router", "pv": "V100R001C00", "ll": "en",
           "lt": "0"},
   "p": {"durl": "https://dl.example/guide.zip", "burl": "https://docs.example/guide", "fn": "guide.zip", "fl": "10"}},
  {"lib": {"lid": "GUIDE", "lv": "03", "ln": "Router Guide", "pn": "Router", "pv": "V100R001C00", "ll": "zh",
           "lt": "0"},
   "p": {"durl": "https://dl.example/guide-zh.zip", "burl": "https://docs.example/", "fn": "g.zip", "fl": "10"}},
  {"lib": {"lid": "MINE", "lv": "01", "ln": "Mine", "pn": "My Router", "pv": "V100R001C00", "ll": "en", "lt": "0"},
   "push": true, "irregular": "OLDGUIDE 02",
   "p": {"durl": "https://dl.example/mine.zip", "burl": "https://docs.example/", "fn": "mine.zip", "fl": "10"}},
  {"lib": {"lid": "LUYOU", "lv": "01", "ln": "\u8def\u7531", "pn": "\u8def\u7531\u5668", "pv": "V100R001C00",
           "ll": "zh", "lt": "0"},
   "p": {"durl": "https://dl.example/luyou.zip", "burl": "https://docs.example/", "fn": "luyou.zip", "fl": "10"}},
  {"when": {"prodName": "Locked"}, "headers": [["ErrStr", "account locked"]], "body": "not for reading"},
  {"when": {"prodName": "Open"}, "body": "<liblist>no length</liblist>", "nolength": true},
  {"when": {"prodName": "Short"}, "body": "0123456789", "length": 4},
  {"when": {"prodName": "Slow"}, "stall": 120},
  {"when": {"prodName": "Huge"}, "size": 68157440},
  {"when": {"prodName": "Moved"}, "status": 302, "headers": [["Location", "https://elsewhere.example/"]]},
  {"when": {"prodName": "Busy"}, "status": 503}
])";

// The client port a request line of the double's log names.
std::string Peer(const std::string& line) {
    // Yields an empty string when the line has no such field, so a caller comparing two results
    // must also check that they are not empty.
    const size_t at = line.find("\"via\":");
    if (at == std::string::npos) return "";
    const size_t from = at + 6;
    // The run of digits ends at the first other character. If the line ends first, npos - from is
    // still a huge count and substr cuts it at the end of the line.
    return line.substr(from, line.find_first_not_of("0123456789 ", from) - from);
}

// Tests here start with the same catalogue; one that needs other packages or rules has to add them
// there without changing the results the other tests count.
class QueryTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        SetCatalogue(kCatalogue);
    }
};

// Runs three queries through the public calls, then checks the double's log for what was really
// sent. A return of 30 means success here and in the tests below.
TEST_F(QueryTest, RegularQueriesLogInFirstAndSendTheExactRequests) {
    std::string body;
    ASSERT_EQ(ConnectServerDAO::ConnectExProdNameEx(u"Router", u"en", body), 30) << m_log.Text();
    EXPECT_NE(body.find("lid=\"GUIDE\""), std::string::npos) << body;
    EXPECT_NE(body.find("guide.zip"), std::string::npos) << body;
    // English was asked for, so the Chinese package of the same library id must be filtered out.
    // "guide.zip" is not part of "guide-zh.zip", so the two checks can't satisfy each other.
    EXPECT_EQ(body.find("guide-zh.zip"), std::string::npos) << body;

    ASSERT_EQ(ConnectServerDAO::ConnectExLibId(u"GUIDE", u"zh", body), 30);
    EXPECT_NE(body.find("guide-zh.zip"), std::string::npos) << body;

    // The support site as the upgrade server: its address with "&".
    DownloadState::GetInstance()->SetDownloadConfig(MakeConfig(true));
    ASSERT_EQ(ConnectServerDAO::ConnectExLibId(u"GUIDE", u"en", body), 30);
    EXPECT_NE(body.find("guide.zip"), std::string::npos) << body;

    const std::vector<std::string> seen = NewRequests();
    // Three queries with a login before each give six lines: logins at the even indexes 0, 2, 4
    // and their queries at 1, 3, 5.
    ASSERT_EQ(seen.size(), 6u);
    // The patterns include the closing quote, so an additional parameter at the end fails the
    // test. The third base already has a "?" with actionFlag, which is why its first added
    // parameter is joined by "&".
    const char* targets[] = {
        "\"target\":\"/keldo/docUpgrade.do?prodName=Router&lang=en&upgradeType=regular\"",
        "\"target\":\"/keldo/docUpgrade.do?libID=GUIDE&lang=zh&upgradeType=regular\"",
        "\"target\":\"/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo&libID=GUIDE&lang=en&upgradeType=regular\"",
    };
    for (size_t i = 0; i < 3; ++i) {
        // Each query comes right after its own login, with the login's cookie.
        EXPECT_NE(seen[2 * i].find("\"target\":\"/velgate/login.do\""), std::string::npos) << seen[2 * i];
        EXPECT_NE(seen[2 * i].find("\"method\":\"POST\""), std::string::npos);
        const std::string& query = seen[2 * i + 1];
        EXPECT_NE(query.find(targets[i]), std::string::npos) << query;
        EXPECT_NE(query.find("\"tls\":true"), std::string::npos);
        EXPECT_NE(query.find("SESSION=sess-4711"), std::string::npos) << query;
        EXPECT_NE(query.find("Accept: text/html, application/xhtml+xml, application/xml"), std::string::npos);
        EXPECT_NE(query.find("UpgradeLibraries 2.0"), std::string::npos) << query;
        // On the login's connection: one TLS handshake for the two.
        EXPECT_EQ(Peer(query), Peer(seen[2 * i])) << query;
        // Two lines without a port would compare equal above, so the port must also be present.
        EXPECT_NE(Peer(query), "") << query;
    }
    // The query's account is the support site's when it is the server.
    EXPECT_NE(seen[4].find("uid=alice"), std::string::npos);
    // What the client logs must hold neither of these strings; the second is the session cookie's
    // value, which the queries above did carry.
    EXPECT_EQ(m_log.Text().find("s3cret"), std::string::npos);
    EXPECT_EQ(m_log.Text().find("sess-4711"), std::string::npos);
}

// A blank becomes %20 and its percent sign is escaped again, giving %2520. U+8DEF becomes %u8def
// and then %25u8def. Finding the packages shows that the double undoes both layers, and the counts
// below pin the form on the wire.
TEST_F(QueryTest, ValuesTravelEscapedTwice) {
    std::string body;
    ASSERT_EQ(ConnectServerDAO::ConnectExProdNameEx(u"My Router", u"en", body), 30);
    EXPECT_NE(body.find("mine.zip"), std::string::npos) << body;
    ASSERT_EQ(ConnectServerDAO::ConnectExProdNameEx(StdString(u"\u8DEF\u7531\u5668"), u"zh", body), 30);
    EXPECT_NE(body.find("luyou.zip"), std::string::npos) << body;
    EXPECT_EQ(NewRequestsWith("prodName=My%2520Router&lang=en&upgradeType=regular").size(), 1u);
    EXPECT_EQ(NewRequestsWith("prodName=%25u8def%25u7531%25u5668&lang=zh&upgradeType=regular").size(), 1u);
}

// Every request form the upgrade code sends, on both bases.
TEST_F(QueryTest, TheDoubleAnswersEveryRequestForm) {
    // The address base differs between the two rounds, but the expected packages are the same.
    for (bool support : {false, true}) {
        DownloadConfig config = MakeConfig(support);
        config.strPush = Double().Url("https", "/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo");
        config.strAnomaly = Double().Url("https", "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo");
        const std::string base = UpgradeRequestUrl::QueryBase(config);
        // The url is complete as built, and found lists the files of exactly those packages the
        // reply must hold; an empty list means a successful reply without packages. For example,
        // the name part "rout" also finds "My Router", while the name start "R" does not. The
        // irregular case joins libID and libVer to the catalogue's key "OLDGUIDE 02".
        struct Case {
            std::string url;
            std::vector<std::string> found;
        } cases[] = {
            {UpgradeRequestUrl(base)
                 .Add("pName", u"Router")
                 .AddIfAny("lang", u"en")
                 .AddPlain("upgradeType", "onlineQuery")
                 .Text(),
             {"guide.zip"}},
            {UpgradeRequestUrl(base)
                 .Add("pName", u"")
                 .AddIfAny("libName", u"Mine")
                 .AddIfAny("prodVer", u"V100R001C00")
                 .AddPlain("upgradeType", "onlineQuery")
                 .Text(),
             {"mine.zip"}},
            {UpgradeRequestUrl(base)
                 .Add("prodName", u"Router")
                 .Add("prodVer", u"V100R001C00")
                 .AddPlain("upgradeType", "onlineQuery")
                 .Text(),
             {"guide.zip", "guide-zh.zip"}},
            {UpgradeRequestUrl(base).Add("pName", u"rout").AddPlain("upgradeType", "pNmMaxMathchQuery").Text(),
             {"guide.zip", "guide-zh.zip", "mine.zip"}},
            {UpgradeRequestUrl(UpgradeRequestUrl::IrregularBase(config))
                 .Add("libID", u"OLDGUIDE")
                 .Add("libVer", u"02")
                 .Add("lang", u"en")
                 .AddPlain("upgradeType", "irregular")
                 .Text(),
             {"mine.zip"}},
            {UpgradeRequestUrl(UpgradeRequestUrl::PushBase(config)).AddPlainIfAny("lang", "en").Text(), {"mine.zip"}},
            {UpgradeRequestUrl(UpgradeRequestUrl::PushBase(config)).AddPlainIfAny("lang", "zh").Text(), {}},
            {UpgradeRequestUrl(base).Add("pNameStart", u"R").AddPlain("upgradeType", "autoComplete").Text(),
             {"guide.zip", "guide-zh.zip"}},
            {UpgradeRequestUrl(base)
                 .Add("prodName", u"My Router")
                 .Add("prodVerStart", u"V1")
                 .AddPlain("upgradeType", "autoComplete")
                 .Text(),
             {"mine.zip"}},
        };
        for (const Case& c : cases) {
            std::string body;
            // The config is passed in directly, so these requests don't depend on the one stored
            // in DownloadState.
            ASSERT_EQ(ConnectServerDAO::QueryService(config, c.url, "OnlineQuery 2.0", "Form", body), 30) << c.url;
            size_t libs = 0;
            // The blank after "<lib" keeps the enclosing "<liblist>" from being counted.
            for (size_t at = body.find("<lib "); at != std::string::npos; at = body.find("<lib ", at + 1)) ++libs;
            // The count rules out additional packages and the names below rule out missing ones;
            // only together do they fix the result.
            EXPECT_EQ(libs, c.found.size()) << c.url << "\n" << body;
            for (const std::string& file : c.found)
                EXPECT_NE(body.find("/" + file + "\""), std::string::npos) << c.url << " " << file;
        }
    }
}

TEST_F(QueryTest, HowRepliesAreRead) {
    // code is the expected return value, body the exact text left in the caller's string, and
    // logged a message that must appear, or nullptr when none is checked. "Short" declares 4 of
    // its 10 bytes, so "0123" is read. "Nothing" matches no catalogue entry, and an empty list
    // still counts as success.
    struct Case {
        const char16_t* product;
        uint8_t code;
        std::string body;
        const char* logged;
    } cases[] = {
        {u"Locked", 9, "", "ConnectSocketToStrEx, User name or password error:szReturn=[account locked]"},
        // Without a length: read until the service closes the connection.
        {u"Open", 30, "<liblist>no length</liblist>", nullptr},
        // With one: reading stops there.
        {u"Short", 30, "0123", nullptr},
        {u"Huge", 4, "", "ConnectSocketToStrEx, reply longer than [67108864] bytes refused."},
        {u"Moved", 25, "", "ConnectSocketToStrEx, Check Head Fail!"},
        {u"Busy", 11, "", "ConnectSocketToStrEx, Check Head Fail!"},
        {u"Nothing", 30, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<liblist></liblist>", nullptr},
    };
    for (const Case& c : cases) {
        // The old text shows that a failed query empties the caller's string instead of leaving an
        // earlier reply in it.
        std::string body = "left over";
        EXPECT_EQ(ConnectServerDAO::ConnectExProdNameEx(c.product, u"en", body), c.code) << WideToUtf8(c.product);
        EXPECT_EQ(body, c.body) << WideToUtf8(c.product);
        if (c.logged) {
            EXPECT_TRUE(m_log.Contains(c.logged)) << c.logged;
        }
    }
}

TEST_F(QueryTest, AStallIsATimeOut) {
    // Long enough for the login on a loaded machine, short of the stall.
    WinInetConnect::SetTimeoutsForTest(20000, 10000);
    std::string body;
    // A time-out has a code of its own, 6, distinct from the 4 of a failed login, so callers can
    // tell the two apart.
    EXPECT_EQ(ConnectServerDAO::ConnectExProdNameEx(u"Slow", u"en", body), 6);
    EXPECT_TRUE(body.empty());
}

TEST_F(QueryTest, NoQueryWithoutALoginAndNoneAnsweredWithoutItsCookie) {
    // A wrong password: the login fails and no query goes out.
    DownloadConfig config = MakeConfig(false);
    // Only the password differs from the normal settings, so the failure comes from the login
    // itself.
    config.support.strPass = "wrong";
    DownloadState::GetInstance()->SetDownloadConfig(config);
    std::string body;
    EXPECT_EQ(ConnectServerDAO::ConnectExProdNameEx(u"Router", u"en", body), 4);
    EXPECT_TRUE(m_log.Contains("Login: Login Velgate Fail!"));
    EXPECT_TRUE(m_log.Contains("ConnectExProdNameEx: Login failed!"));
    // The double's log confirms that the call gave up before sending the query, not merely that it
    // returned an error.
    EXPECT_TRUE(NewRequestsWith("docUpgrade.do").empty());

    // Without the login's cookie the service answers with ErrStr.
    const std::string url = Double().Url("https", "/keldo/docUpgrade.do?prodName=Router&lang=en&upgradeType=regular");
    // Driving the connection by hand skips the login that the ConnectEx calls make first. The
    // order matters: cookies are expired before the request is set and sent, or a stored session
    // could go along with it.
    WinInetConnect connect;
    connect.ExpireAllCookies(url);
    connect.SetRequest(url, ConnectServerDAO::kRegularTag, u"GET", "");
    ASSERT_EQ(connect.Connect(), 30);
    ASSERT_EQ(connect.SendRequest(), 30);
    std::string head;
    // The exchange itself succeeds, and the refusal shows only when the reply is read: the ErrStr
    // header gives 9, as for the "Locked" product, and the body stays empty.
    EXPECT_EQ(ConnectServerDAO::ConnectSocketToStrEx(connect, head, body), 9);
    EXPECT_NE(head.find("ErrStr: user not logged in"), std::string::npos) << head;
    EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace client_test
