// The plug-in manager, usage and refresh pages run directly on requests
// built in memory.
#include <gtest/gtest.h>

#include "ameliorate/dao/AmeliorateManage.h"
#include "upgrade/dto/DownloadState.h"
#include "ameliorate/UsageTestSupport.h"
#include "ameliorate/dao/FeatureData.h"
#include "extend/dao/OpenAdDao.h"
#include "upgrade/dao/DownloadFile.h"
#include "httpd/Config.h"
#include "httpd/PluginServletRegistry.h"
#include "httpd/ServletRegistry.h"
#include "plugins/PluginFixture.h"
#include "servlet/RefreshDataServlet.h"
#include "support/LogCapture.h"
#include "utils/core/StringConvert.h"

namespace {
// The user name that ends each usage record.
std::string UserLi() {
    return "li";
}

// Head and body are kept apart so that a test can compare the status line exactly.
struct Reply {
    std::string head;
    std::string body;
};

// Runs the built-in pages without a server. Clock and user name are fixed, so whole record lines
// can be compared.
class UsagePagesTest : public PluginHomeTest {
protected:
    // The base resets Config and sets zh_cn, so the language is changed after it. A plug-in
    // servlet's "language=en_us" then shows that the current setting was passed on.
    void SetUp() override {
        PluginHomeTest::SetUp();
        cfg->GetSysParam().SetLanguage("en_us");
        FeatureData::SetClockForTest(&FixedClock);
        FeatureData::SetUserNameForTest(&UserLi);
        RefreshDataServlet::SetSettleDelayForTest(0);
    }
    void TearDown() override {
        // A refresh's online work (the download worker, the advertisement
        // worker) reads the settings torn down below: it ends first.
        if (DownloadFile* worker = Singleton<DownloadFile>::Peek()) {
            // The wait has a limit, so a worker that hangs fails the test instead of stopping the
            // whole run.
            EXPECT_TRUE(worker->WaitForEnd(120000));
        }
        OpenAdDao::GetInstance()->StopRefreshThread();
        AmeliorateManage::GetInstance()->ResetForTest();
        // The clock and the user name are static hooks that would outlive this test.
        FeatureData::SetClockForTest(nullptr);
        FeatureData::SetUserNameForTest(nullptr);
        // Last, because it unloads the plug-ins and resets the settings the steps above still rely
        // on.
        PluginHomeTest::TearDown();
    }
    // Built-in servlets come from ServletRegistry, not from the plug-in registry, so no use count
    // is involved here. Head and body are copied out before Destroy.
    Reply Run(const char16_t* cls, const std::string& uri) {
        std::unique_ptr<HttpServlet> servlet = ServletRegistry::Create(cls);
        if (!servlet) return {"<none>", ""};
        MemoryRequest request(uri);
        servlet->Init();
        servlet->Service(*request);
        Reply r{WideToUtf8(servlet->GetResponse().BuildHeader()), servlet->GetResponse().GetByteBody()};
        servlet->Destroy();
        return r;
    }
    // The records after the log's date line.
    std::vector<std::string> Records() const {
        std::vector<std::string> out = CrLfLines(ReadAll(home / "log/feature_newtemp.log"));
        // The first line is the date, not a record. A missing or empty log gives an empty list.
        if (!out.empty()) out.erase(out.begin());
        return out;
    }
};

// The pages that set a status themselves send it without a reason text. A reply left untouched has
// "200 OK", which is how the tests tell the two apart.
const char* const kOkHead = "HTTP/1.1 200\r\n\r\n";
const char* const kErrorHead = "HTTP/1.1 400\r\n\r\n";

// Takes one plug-in through load, run and unload by way of the page's own parameters, with the
// calls in the order the state needs.
TEST_F(UsagePagesTest, PluginManagerLoadsAndUnloads) {
    InstallPlugin(home.Slash(), "team", PluginConfigXml("team", "true", "team", {{"hs.config", "demoteam.dll"}}),
                  {"libdemoteam.so"});
    // Before the shell reported the user online a load answers nothing.
    Reply r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=load&pluginname=team");
    EXPECT_EQ(r.body, "");
    EXPECT_NE(r.head.find("200 OK"), std::string::npos);
    // The answer was empty but the plug-in was loaded all the same. Only the reply depends on the
    // user being reported online.
    EXPECT_TRUE(cfg->IsPluginServletPath(u"/demo.cgi"));

    cfg->SetUserDataRefreshed();
    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=load&pluginname=team");
    EXPECT_EQ(r.head, kOkHead);
    EXPECT_EQ(r.body, "OK");
    // With a servlet to run, that servlet answers on the same reply.
    r = Run(u"PluginManagerServlet",
            "/pluginManager.cgi?action=load&pluginname=team&online=TeamRoomActionServlet&type=login");
    // rfind with position 0 looks only at the start of the text, so this tests how the body
    // begins.
    EXPECT_EQ(r.body.rfind("TeamRoomActionServlet ", 0), 0u) << r.body;
    // The page's type parameter reaches the servlet as its action.
    EXPECT_NE(r.body.find(" action=login "), std::string::npos);
    EXPECT_EQ(reg->GetUseCount(u"TeamRoomActionServlet"), 0);
    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=load&pluginname=team&online=Nope&type=login");
    EXPECT_TRUE(log.Contains("PluginManagerServlet, This servlet is not exist[Nope]"));

    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=load&pluginname=absent");
    EXPECT_EQ(r.head + r.body, std::string(kErrorHead) + "Error");
    // %2F is decoded to a slash, so the name asked for is "../team" and is refused like an absent
    // plug-in.
    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=load&pluginname=..%2Fteam");
    EXPECT_EQ(r.body, "Error");
    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=other&pluginname=team");
    EXPECT_EQ(r.body, "");

    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=unload&pluginname=team");
    EXPECT_EQ(r.head + r.body, std::string(kOkHead) + "OK");
    EXPECT_FALSE(cfg->IsPluginServletPath(u"/demo.cgi"));
    // The plug-in is no longer loaded, so a second unload is an error.
    r = Run(u"PluginManagerServlet", "/pluginManager.cgi?action=unload&pluginname=team");
    EXPECT_EQ(r.head + r.body, std::string(kErrorHead) + "Error");
}

// Each case sends one message and compares the one line it adds to the log, or checks that none
// was added.
TEST_F(UsagePagesTest, PostMessageRecords) {
    const std::string secs = FixedSeconds();
    // An @ in a record stands for the fixed time in seconds. The message name is compared without
    // regard to case, and the module is trimmed. An empty optional field is left out together with
    // its tab: with resourceid empty, p follows n directly. A missing and an empty nid give the
    // same record, starting with 99, while a filled one gives 100.
    const struct {
        const char* query;
        const char* record;  // null: nothing recorded
    } cases[] = {
        {"message=feature&module=pushad&from=HomePage", "pushad\tHomePage\t2013-03-05\tli"},
        {"message=FEATURE&module=%20m%20&from=", "m\t2013-03-05\tli"},
        {"message=feature&module=%20%20&from=HomePage", nullptr},
        {"message=feature&from=HomePage", nullptr},
        {"message=feature2&module=m&fun=f", "99\tm\tf\t@\tli"},
        {"message=feature2&module=m&fun=f&nid=", "99\tm\tf\t@\tli"},
        {"message=feature2&module=m&fun=f&nid=n&resourceid=&publishednodeid=p&version=v", "100\tm\tf\tn\tp\tv\t@\tli"},
        {"message=feature2&module=&fun=f", nullptr},
        // Fields cannot add columns or records of their own.
        {"message=feature&module=a%09b&from=x%0D%0A99%09forged", "ab\tx99forged\t2013-03-05\tli"},
        {"message=other&module=m", nullptr},
    };
    for (const auto& c : cases) {
        // The log keeps growing through the loop, so each case is measured against the number of
        // records before it.
        size_t before = Records().size();
        Reply r = Run(u"PostMessageServlet", std::string("/postMessage.cgi?") + c.query);
        EXPECT_EQ(r.body, "") << c.query;
        std::vector<std::string> records = Records();
        if (!c.record) {
            EXPECT_EQ(records.size(), before) << c.query;
            continue;
        }
        ASSERT_EQ(records.size(), before + 1) << c.query;
        std::string expected = c.record;
        size_t at = expected.find('@');
        // The seconds are known only at run time, so they are put into the expected text here.
        if (at != std::string::npos) expected.replace(at, 1, secs);
        EXPECT_EQ(records.back(), expected) << c.query;
    }
}

// The file name is decoded once with the query and twice more by the page: a%252520b.kpg becomes
// a%2520b.kpg, then a%20b.kpg, then "a b.kpg". The address needs only two rounds, and the third
// leaves it as it is.
TEST_F(UsagePagesTest, PostMessageDownloadRecordDecodesNamesThreeTimes) {
    ScopedTimeZone zone("UTC0");
    const std::string secs = FixedSeconds();
    Run(u"PostMessageServlet",
        "/postMessage.cgi?message=feature3&filename=a%252520b.kpg&url=http%253A%252F%252Fh%252Fx&downloadsize=10"
        "&downloadstarttime=1&downloadtime=2&downloadstatus=ok&from=%20wisp%20");
    // A blank from, and in the next call a blank file name, must leave no record. Only the first
    // of the three calls counts.
    Run(u"PostMessageServlet", "/postMessage.cgi?message=feature3&filename=a.kpg&from=%20");
    Run(u"PostMessageServlet", "/postMessage.cgi?message=feature3&filename=%20&from=wisp");
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "101\ta b.kpg\thttp://h/x\t10\t1\t2\tok\twisp\t" + secs + "\t28800\tli");
}

// Only "1", after trimming, switches updates on. "true" and a missing parameter both switch them
// off.
TEST_F(UsagePagesTest, PostMessageSwitchesAutomaticUpdates) {
    const struct {
        const char* query;
        bool on;
    } cases[] = {{"autoUpdateSoft=%201%20", true}, {"autoUpdateSoft=0", false}, {"autoUpdateSoft=1", true},
                 {"autoUpdateSoft=true", false},   {"autoUpdateSoft=1", true},  {"", false}};
    // The expected values alternate, so from the second case on each message has to change the
    // setting. One that was ignored would be noticed.
    for (const auto& c : cases) {
        Run(u"PostMessageServlet", std::string("/postMessage.cgi?message=0001refreshAutoUpdateSoft&") + c.query);
        EXPECT_EQ(DownloadState::GetInstance()->GetDownloadConfig().bAutoUpgrade, c.on) << c.query;
    }
}

// The log file is not even created, so nothing at all is written to the home folder's usage log.
TEST_F(UsagePagesTest, PostMessageInReadOnlyModeRecordsNothing) {
    cfg->GetSysParam().SetReadOnly(true);
    Run(u"PostMessageServlet", "/postMessage.cgi?message=feature&module=pushad&from=HomePage");
    EXPECT_FALSE(std::filesystem::exists(home / "log/feature_newtemp.log"));
}

TEST_F(UsagePagesTest, RefreshInReadOnlyModeOnlyLogs) {
    cfg->GetSysParam().SetReadOnly(true);
    Run(u"RefreshDataServlet", "/refreshData.cgi?action=online");
    EXPECT_TRUE(log.Contains("It's readonly, don't need to refresh data."));
    // The page returns before it marks the user as online, so a later load through the plug-in
    // manager page would still answer nothing.
    EXPECT_FALSE(cfg->IsUserDataRefreshed());
}

// Three refreshes in a row show which actions reach the plug-in servlets and which work is done
// once per process.
TEST_F(UsagePagesTest, RefreshTellsThePluginServletsAndStartsTheOnlineWorkOnce) {
    InstallPlugin(home.Slash(), "team", PluginConfigXml("team", "false", "team", {{"hs.config", "demoteam.dll"}}),
                  {"libdemoteam.so"});
    ASSERT_TRUE(cfg->LoadPluginByName("team"));
    // Counts how often a text stands in the captured log so far, which shows whether something was
    // logged again.
    auto count = [&](const std::string& s) {
        std::string text = log.Text();
        size_t n = 0;
        for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1)) ++n;
        return n;
    };

    Reply r = Run(u"RefreshDataServlet", "/refreshData.cgi?action=getinfo");
    EXPECT_EQ(r.body, "");
    // Even a refresh that only asks for information marks the user data as refreshed.
    EXPECT_TRUE(cfg->IsUserDataRefreshed());
    EXPECT_EQ(Events().find("request"), std::string::npos);  // no plug-in servlet runs
    // The online work starts with the first refresh of the process (this one,
    // unless the test runs again in the same process).
    const size_t started = count("upgrade service not available: no online check");
    // 1 if this refresh started the online work, 0 if an earlier test in the process already did.
    // Either value is the base for the comparison at the end.
    EXPECT_LE(started, 1u);

    Run(u"RefreshDataServlet", "/refreshData.cgi?action=ONLINE_ONLY");
    // The action arrives in the plug-in in the spelling of the request, capitals included, along
    // with the language set in SetUp.
    EXPECT_NE(Events().find("request TeamRoomActionServlet action=ONLINE_ONLY end: TeamRoomActionServlet "
                            "language=en_us"),
              std::string::npos)
        << Events();
    // The refresh gave none of these three values, so they reach the plug-in as empty texts.
    EXPECT_NE(Events().find(" ostype= browsetype= softwarever="), std::string::npos);

    Run(u"RefreshDataServlet", "/refreshData.cgi?action=online");
    EXPECT_NE(Events().find("request TeamRoomActionServlet action=online end"), std::string::npos);
    // The other plug-ins of the list are not installed: logged and skipped.
    EXPECT_TRUE(log.Contains("PluginManagerServlet, This servlet is not exist[KeldoMirvoActionServlet]"));
    EXPECT_TRUE(log.Contains("PluginManagerServlet, This servlet is not exist[KeldoDeskPlugActionServlet]"));
    EXPECT_TRUE(log.Contains("LoadLastTaskFromFile"));
    // The once-per-process work ran at the first refresh only.
    EXPECT_EQ(count("upgrade service not available: no online check"), started);
    // The counts taken for the plug-in servlet's runs were all given back, so the plug-in can be
    // unloaded in TearDown.
    EXPECT_EQ(reg->GetUseCount(u"TeamRoomActionServlet"), 0);
}

}  // namespace
