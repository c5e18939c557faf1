// The package-list (kpgi) import against the online double, over a
// registry of packages made by kpgbuild: the newest patch of each base,
// the entry's document, the server language, the list's customer, what is
// installed or being downloaded, an empty list, the retries and a failing
// query.
#include "upgrade/ServiceClientFixture.h"

#include "libraries/LibDaoTestSupport.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "upgrade/dao/ManualImportKpgi.h"
#include "upgrade/dto/UpgradeTaskMap.h"

namespace client_test {
namespace {

// The installed libraries: two bases with patches to come, one library
// that the catalogue offers again. Built once for the program.
struct ImportPackages : PackageSet {
    // Each Build call gives the package name, library id, version and fields. All three are
    // version 01, the base version that the catalogue's patches name in "bv".
    ImportPackages() {
        Build("rtbase", "RTGUIDE", "01", {"productType=Router", "productVersion=V100R001C00", "language=en"});
        Build("swbase", "SWGUIDE", "01", {"productType=Switch", "productVersion=V200R001C00", "language=en"});
        Build("drbase", "DRGUIDE", "01", {"productType=Router", "productVersion=V100R001C00", "language=en"});
    }
};

// The packages are built on the first call, which comes from the first SetUp, and are shared by
// the later tests. The reference is const, so no test can change the set for the next one.
const PackageSet& ImportInstalled() {
    static ImportPackages packages;
    return packages;
}

// One lib element of the catalogue.
std::string ImportLib(const std::string& id, const std::string& version, const std::string& type, const std::string& product,
                const std::string& productVersion, const std::string& extra = "", const std::string& language = "en") {
    // "extra" lands inside the lib object right after the value of "lt", so a non-empty one must
    // begin with a comma, as in , "cn": "ACME". The arguments are pasted in unescaped; a quote in
    // one would break the JSON. The download address ends in id plus version: LISTED and 01 give
    // LISTED01.zip.
    return R"({"lib": {"lid": ")" + id + R"(", "lv": ")" + version + R"(", "ln": "Guide )" + id + R"(", "pn": ")" +
           product + R"(", "pv": ")" + productVersion + R"(", "ll": ")" + language + R"(", "lt": ")" + type + "\"" +
           extra + R"(}, "p": {"durl": "https://dl.example/)" + id + version +
           R"(.zip", "burl": "https://docs.example/", )" + R"("fn": ")" + id + R"(.zip", "fl": "10"}})";
}

class ImportTest : public ServiceClientTest {
protected:
    // The import works on singletons that outlive a test, so their lists, language, state and task
    // map are put to known values before the packages are installed and the catalogue is set.
    void SetUp() override {
        ServiceClientTest::SetUp();
        LoadTestSearchTypes();
        ClearLibraryLists();
        // One test switches to zh_cn, so the language is set again here for each test; under en_us
        // the CHINESE entry is refused.
        Config::GetInstance()->GetSysParam().SetLanguage("en_us");
        Config::GetInstance()->GetSysParam().SetReadOnly(false);
        // Import() takes a state of 30 or less as ended, so 30 stands for no import running.
        UpgradeTaskMap::GetInstance()->SetState(30);
        UpgradeTaskMap::GetInstance()->SetTaskMap({});
        ImportInstalled().InstallAll(m_log);
        // A fatal failure inside InstallAll only returns from that function. Without this check
        // SetUp would go on with packages missing.
        if (HasFatalFailure()) return;
        const std::string bv = R"(, "bv": "01")";
        // The order of the entries matters: RTGUIDE comes as 02 then 03 and SWGUIDE as 03 then 02,
        // so both ways of meeting the newest patch are covered. ORPHAN is a patch whose base 01 is
        // not installed. The "when" rules answer by product name: Busy with a 503, Mixed with a
        // fixed body in which only M3 matches both product and version, and Slow with a stall.
        SetCatalogue("[" + ImportLib("RTGUIDE", "02", "1", "Router", "V100R001C00", bv) + "," +
                     ImportLib("RTGUIDE", "03", "1", "Router", "V100R001C00", bv) + "," +
                     ImportLib("DRGUIDE", "03", "1", "Router", "V100R001C00", bv) + "," +
                     ImportLib("DRGUIDE", "Draft B", "1", "Router", "V100R001C00", bv) + "," +
                     ImportLib("RTGUIDE", "01", "0", "Router", "V100R001C00") + "," +
                     ImportLib("LISTED", "01", "0", "Router", "V100R001C00") + "," +
                     ImportLib("NEWLIB", "01", "0", "Router", "V100R001C00") + "," +
                     ImportLib("CHINESE", "01", "0", "Router", "V100R001C00", "", "ZH") + "," +
                     ImportLib("FORACME", "01", "0", "Router", "V100R001C00", R"(, "cn": "ACME")") + "," +
                     ImportLib("ORPHAN", "02", "1", "Router", "V100R001C00", bv) + "," +

                     ImportLib("SWGUIDE", "03", "1", "Switch", "V200R001C00", bv) + "," +
                     ImportLib("SWGUIDE", "02", "1", "Switch", "V200R001C00", bv) + "," +
                     R"({"when": {"prodName": "Busy"}, "status": 503},)" +
                     // A reply with libraries of another product or version.
                     R"({"when": {"prodName": "Mixed"}, "body": "<liblist>)" +
                     R"(<lib lid='M1' lv='01' pn='Mixed' pv='V2' ll='en' lt='0'>)" +
                     R"(<p durl='https://dl.example/m1' burl='b' fn='m1' fl='1'/></lib>)" +
                     R"(<lib lid='M2' lv='01' pn='Other' pv='V1' ll='en' lt='0'>)" +
                     R"(<p durl='https://dl.example/m2' burl='b' fn='m2' fl='1'/></lib>)" +
                     R"(<lib lid='M3' lv='01' pn='Mixed' pv='V1' ll='en' lt='0'>)" +
                     R"(<p durl='https://dl.example/m3' burl='b' fn='m3' fl='1'/></lib></liblist>"},)" +
                     R"({"when": {"prodName": "Slow"}, "stall": 120})" + "]");
        DownloadLibTask listed;
        listed.SetLibId(u"LISTED");
        listed.SetLibVersion(u"01");
        // This must be the same string that ImportLib builds for LISTED 01, so that the
        // catalogue's entry and the download task mean the same package.
        listed.zipKey = "https://dl.example/LISTED01.zip";
        listed.zipInfo.strUrl = listed.zipKey;
        DownloadLibDTO::GetInstance()->InsertForTest(listed);
    }
    // The singletons are emptied before the base fixture is torn down, so no task or state is
    // carried into the next test.
    void TearDown() override {
        ClearLibraryLists();
        UpgradeTaskMap::GetInstance()->SetState(30);
        UpgradeTaskMap::GetInstance()->SetTaskMap({});
        ServiceClientTest::TearDown();
    }

    std::string List(const std::string& name, const std::string& text) {
        const std::string path = Root() + "kpgies/" + name;
        fs::create_directories(Root() + "kpgies");
        WriteAll(path, text);
        return path;
    }
    // Starts the import and waits until its state says it ended; that state.
    uint8_t Import(const std::string& path) {
        // 42 is the answer for an import that was started. The wait below relies on the state
        // having left the range up to 30 by the time this call returns; otherwise it would take
        // the previous import's end for this one's. The checks are EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_EQ(UpgradeTaskMap::GetInstance()->StartImport(path), 42);
        // The next import may start as soon as the state says this one ended
        // (its thread may not have returned yet).
        EXPECT_TRUE(Eventually([] { return UpgradeTaskMap::GetInstance()->GetState() <= 30; }, 120000));
        return UpgradeTaskMap::GetInstance()->GetState();
    }
    // The keys come in the map's order and read "id version", so the expected lists in the tests
    // are sorted. The checks on module name and visibility run for each task as a side effect of
    // the call.
    static std::vector<std::string> Collected() {
        std::vector<std::string> keys;
        for (const auto& e : UpgradeTaskMap::GetInstance()->GetTaskMap()) {
            keys.push_back(WideToUtf8(e.first));
            EXPECT_EQ(e.second.moduleName, "UpgradeBootFile 2.0");
            EXPECT_TRUE(e.second.IsVisible());
        }
        return keys;
    }
};

TEST_F(ImportTest, CollectsTheNewestPatchesAndWhatIsNotThereYet) {
    const std::string list = List("products.kpgi",
                                  "Product=Router\nVersion=V100R001C00\nProduct=Switch\nVersion=V200R001C00\n"
                                  "Product=Mixed\nVersion=V1\n");
    EXPECT_EQ(Import(list), 30) << m_log.Text();
    // Of the catalogue's entries these five remain. Left out are the older patches 02, the draft,
    // RTGUIDE 01 (installed), LISTED (being downloaded), CHINESE, FORACME, ORPHAN, M1 and M2.
    EXPECT_EQ(Collected(), (std::vector<std::string>{"DRGUIDE 03", "M3 01", "NEWLIB 01", "RTGUIDE 03", "SWGUIDE 03"}));
    EXPECT_EQ(ManualImportKpgi::GetInstance()->GetImportingFile(), list);
    EXPECT_EQ(UpgradeTaskMap::GetInstance()->GetText(), u"paramname.upgrade.import.error.exist");

    // 02 then 03: 03 replaces 02. 03 then 02: 02 is dropped.
    EXPECT_FALSE(m_log.Contains("lib:[RTGUIDE 02] is small than"));
    EXPECT_TRUE(m_log.Contains("StartUpgrade4, lib:[SWGUIDE 02] is small than top lib:[SWGUIDE 03]."));
    // A draft is older than a numbered version (its text is greater).
    EXPECT_TRUE(m_log.Contains("StartUpgrade4, lib:[DRGUIDE Draft B] is small than top lib:[DRGUIDE 03]."));
    EXPECT_TRUE(m_log.Contains("IsAlreadyExist, Library:[RTGUIDE 01] already exists."));
    EXPECT_TRUE(m_log.Contains("IsAlreadyExist, Lib:[LISTED 01] already exists in downloadlib list."));
    EXPECT_TRUE(m_log.Contains("StartUpgrade4, Chinese libraries can't exists in english vell."));
    EXPECT_TRUE(m_log.Contains("StartUpgrade4, CustomerName:[ACME] isn't same with custom:[] in kpgi file."));
    // The version in this message is the base's 01 from "bv", not the patch's own 02.
    EXPECT_TRUE(m_log.Contains("IsAlreadyExist, Base lib:[ORPHAN 01] isn't exist."));
    EXPECT_TRUE(
        m_log.Contains("StartUpgrade4, lib:[pn=Mixed pv=V2] isn't same with lib:[pn=Mixed pv=V1] in kpgi file."));
    EXPECT_TRUE(
        m_log.Contains("StartUpgrade4, lib:[pn=Other pv=V1] isn't same with lib:[pn=Mixed pv=V1] in kpgi file."));
    EXPECT_TRUE(m_log.Contains("StartUpgrade1, Send message prodName:[Router] and prodVer:[V100R001C00]"));

    const std::vector<std::string> queries = NewRequestsWith("upgradeType=onlineQuery");
    // One query for each Product and Version pair of the list. This is an ASSERT because
    // queries[0] is read next.
    ASSERT_EQ(queries.size(), 3u);
    // The closing quote in the pattern shows that upgradeType is the last parameter and that no
    // language or document id is sent.
    EXPECT_NE(queries[0].find("\"target\":\"/keldo/docUpgrade.do?prodName=Router&prodVer=V100R001C00&"
                              "upgradeType=onlineQuery\""),
              std::string::npos)
        << queries[0];
    EXPECT_NE(queries[0].find("OnlineQuery 2.0"), std::string::npos);
    // Each of the three queries makes a login of its own.
    EXPECT_EQ(NewRequestsWith("/velgate/login.do").size(), 3u);
}

TEST_F(ImportTest, TheEntrysDocumentTheLanguageAndTheCustomer) {
    // The map is not cleared between the three imports, yet each result holds one library: a new
    // import replaces what the last one collected.
    EXPECT_EQ(Import(List("doc.kpgi", "Product=Router\nVersion=V100R001C00\nDocID=NEWLIB\n")), 30);
    EXPECT_EQ(Collected(), (std::vector<std::string>{"NEWLIB 01"}));
    // The entry names a document but no version, hence the blank after NEWLIB. The document is
    // compared after the reply has come, not sent as a filter.
    EXPECT_TRUE(m_log.Contains("StartUpgrade4, lib:[RTGUIDE 02] isn't same with lib:[NEWLIB ] in kpgi file."));

    // A Chinese server keeps the Chinese library.
    Config::GetInstance()->GetSysParam().SetLanguage("zh_cn");
    EXPECT_EQ(Import(List("zh.kpgi", "Product=Router\nVersion=V100R001C00\nDocID=CHINESE\n")), 30);
    EXPECT_EQ(Collected(), (std::vector<std::string>{"CHINESE 01"}));

    // The list's customer takes the customer's library only.
    EXPECT_EQ(Import(List("acme.kpgi", "Custom=ACME\nProduct=Router\nVersion=V100R001C00\n")), 30);
    // The customer must be equal in both directions: NEWLIB, which has no "cn", is dropped here,
    // just as FORACME is dropped for a list without Custom.
    EXPECT_EQ(Collected(), (std::vector<std::string>{"FORACME 01"}));
}

TEST_F(ImportTest, AnEmptyListAndAFailingQueryEndTheImport) {
    // A list without entries ends with 27 before anything is sent, not even a login.
    EXPECT_EQ(Import(List("empty.kpgi", "# nothing\n")), 27);
    EXPECT_TRUE(NewRequests().empty());

    // The 503 for the first entry ends the whole import with 11. The Router entry after it is
    // never asked, so a single query is seen and nothing is collected.
    EXPECT_EQ(Import(List("busy.kpgi", "Product=Busy\nVersion=V1\nProduct=Router\nVersion=V100R001C00\n")), 11);
    EXPECT_TRUE(Collected().empty());
    EXPECT_EQ(NewRequestsWith("upgradeType=onlineQuery").size(), 1u);
}

TEST_F(ImportTest, RetriesOnATimeOutOnlyWhenAsked) {
    // Long enough for a login on a loaded machine, short of the stall.
    WinInetConnect::SetTimeoutsForTest(20000, 5000);
    struct Case {
        int repeat;
        bool retry;
        uint8_t code;
        size_t queries;
    } cases[] = {
        {0, true, 6, 1},
        {2, true, 6, 3},
        {2, false, 6, 1},
        {-1, true, 30, 0},
    };
    for (const Case& c : cases) {
        DownloadConfig config = MakeConfig(false);
        config.nRepeatCon = c.repeat;
        config.lWaitingTime = 10;
        // The call below takes no config; it reads the repeat count and the wait from this shared
        // state, so they must be set first.
        DownloadState::GetInstance()->SetDownloadConfig(config);
        // The double's requests add up over the cases, so each case counts from where the last one
        // ended.
        const size_t before = NewRequestsWith("prodName=Slow").size();
        std::string reply;
        EXPECT_EQ(ManualImportKpgi::ConnectProdNameAndVerRetry(u"Slow", u"V1", reply, c.retry), c.code) << c.repeat;
        EXPECT_EQ(NewRequestsWith("prodName=Slow").size() - before, c.queries) << c.repeat << " " << c.retry;
    }
}

TEST_F(ImportTest, OneImportAtATime) {
    // The stall keeps the first import in its query.
    WinInetConnect::SetTimeoutsForTest(20000, 60000);
    const std::string slow = List("slow.kpgi", "Product=Slow\nVersion=V1\n");
    ASSERT_EQ(UpgradeTaskMap::GetInstance()->StartImport(slow), 42);
    // The second start must meet an import that is already at work; 43 is the state it shows then.
    ASSERT_TRUE(Eventually([] { return UpgradeTaskMap::GetInstance()->GetState() == 43; }));
    // The refused start returns the running import's state, 43, instead of 42.
    EXPECT_EQ(UpgradeTaskMap::GetInstance()->StartImport(List("other.kpgi", "Product=Router\nVersion=V1\n")), 43);
    // A stop ends the waiting query: the import ends with its code.
    StopDownloads();
    // Here the thread itself is awaited, not just the state. The stop has to come first, or the
    // wait would last as long as the stalled query.
    EXPECT_TRUE(ManualImportKpgi::GetInstance()->WaitForEnd(60000));
    EXPECT_EQ(UpgradeTaskMap::GetInstance()->GetState(), 4);
    // The refused list has not replaced the name of the running one.
    EXPECT_EQ(ManualImportKpgi::GetInstance()->GetImportingFile(), slow);
}

}  // namespace
}  // namespace client_test
