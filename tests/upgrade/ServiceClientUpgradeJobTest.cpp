// The upgrade job against the online double over HTTPS: one job at a time,
// the check periods of an automatic job, the steps a manual one runs and
// the check times it stamps, the repeats of queries that time out, the
// "(GPI)" mark left out of the query, and the reminder an automatic job
// sends to a listening shell only when it ended well and found something;
// and the automatic job of a real KeldoHS after going online.
#include "upgrade/ServiceClientFixture.h"

#include <algorithm>
#include <ctime>

#include "libraries/dao/LibTreeProperty.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "platform/RegistryStore.h"
#include "platform/WindowMessage.h"
#include "server/ServerFixture.h"
#include "support/KpgFixture.h"
#include "support/ScopedEnv.h"
#include "upgrade/dao/DownloadDAO.h"
#include "upgrade/dto/PushResultMap.h"

namespace client_test {
namespace {

const char* const kKpgInfo = "/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo";
const char* const kPushInfo = "/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo";

// Installed: GUIDE 01 of Router, and GPI 01 of the same product marked
// "(GPI)" (a group of its own).
struct JobPackages : PackageSet {
    JobPackages() {
        Build("guide", "GUIDE", "01", Fields("Router Guide"));
        Build("gpi", "GPI", "01", Fields("Router Guide (GPI)"));
    }
    static std::vector<std::string> Fields(const std::string& name) {
        return {"productType=Router", "productVersion=V100R001C00", "language=en", "customerName=ACME",
                "libName=" + name,    "libType=0"};
    }
};

const PackageSet& JobInstalled() {
    static JobPackages packages;
    return packages;
}

// A base of Router for ACME; pushed packages also answer the push query.
std::string JobLib(const std::string& id, const std::string& version, bool push) {
    return R"({"lib": {"lid": ")" + id + R"(", "lv": ")" + version +
           R"(", "ln": "Router Guide", "pn": "Router", "pv": "V100R001C00", "ll": "en", "cn": "ACME", "lt": "0"},)" +
           (push ? R"( "push": true,)" : "") + R"( "p": {"durl": "https://dl.example/)" + id + version +
           R"(.zip", "burl": "https://docs.example/", "fn": ")" + id + version + R"(.zip", "fl": "10"}})";
}

// What the service offers: a newer GUIDE for the regular query, another
// for the push query; then the rules given.
std::string Catalogue(const std::string& rules = "") {
    return "[" + rules + (rules.empty() ? "" : ",") + JobLib("GUIDE", "02", false) + "," + JobLib("GUIDE", "03", true) +
           "]";
}

class UpgradeJobTest : public InstalledLibrariesTest {
protected:
    void SetUp() override {
        InstalledLibrariesTest::SetUp();
        Install(JobInstalled());
        SetCatalogue(Catalogue());
        PushResultMap::GetInstance()->SetResultMap(DownloadLibTaskMap());
        DownloadState::GetInstance()->SetUpgradePatchMap(DownloadLibTaskMap());
        DownloadState::GetInstance()->SetJobState(30);
    }
    void TearDown() override {
        EXPECT_TRUE(DownloadDAO::GetInstance()->WaitForEnd(120000));
        DownloadState::GetInstance()->SetJobState(30);
        DownloadState::GetInstance()->SetUpgradePatchMap(DownloadLibTaskMap());
        PushResultMap::GetInstance()->SetResultMap(DownloadLibTaskMap());
        Config* config = Config::GetInstance();
        config->GetSysParam().SetResourceBundle(nullptr);
        config->SetParentHwnd(0);
        InstalledLibrariesTest::TearDown();
    }
    // Queries of the documentation server with the push and irregular
    // addresses at the double; checked an hour ago unless told otherwise.
    static DownloadConfig JobConfig(int repeats, int64_t lastPush = -1, int64_t lastUpgrade = -1) {
        DownloadConfig c = MakeConfig(false);
        c.strPush = Double().Url("https", kPushInfo);
        c.strAnomaly = Double().Url("https", kKpgInfo);
        c.nRepeatCon = repeats;
        c.strEdition = "V";
        const int64_t hourAgo = static_cast<int64_t>(time(nullptr)) - 3600;
        c.tmLastPushTime = lastPush < 0 ? hourAgo : lastPush;
        c.tmLastUpgradeTime = lastUpgrade < 0 ? hourAgo : lastUpgrade;
        return c;
    }
    // Runs one job to its end; its final state.
    static uint8_t Run(bool automatic) {
        EXPECT_EQ(DownloadDAO::GetInstance()->StartUpgradeThread(automatic), 31);
        EXPECT_TRUE(DownloadDAO::GetInstance()->WaitForEnd(120000));
        return DownloadState::GetInstance()->GetJobState();
    }
    // How many push, irregular and regular queries the double saw since
    // the mark.
    struct Sent {
        size_t push, irregular, regular;
    };
    Sent SentSince(const Sent& mark) const {
        return {NewRequestsWith("getPushInfo").size() - mark.push,
                NewRequestsWith("upgradeType=irregular").size() - mark.irregular,
                NewRequestsWith("upgradeType=regular").size() - mark.regular};
    }
    Sent Mark() const { return SentSince({0, 0, 0}); }
};

TEST_F(UpgradeJobTest, StartingWhileAJobRunsAnswersItsState) {
    SetCatalogue(Catalogue(R"({"when": {"actionFlag": "getPushInfo"}, "hold": "job-start"})"));
    DownloadState::GetInstance()->SetDownloadConfig(JobConfig(1));
    ASSERT_EQ(DownloadDAO::GetInstance()->StartUpgradeThread(false), 31);
    ASSERT_TRUE(Eventually([&] { return NewRequestsWith("getPushInfo").size() == 1; }, 120000)) << m_log.Text();
    const uint8_t answer = DownloadDAO::GetInstance()->StartUpgradeThread(true);
    EXPECT_GT(answer, 30);
    EXPECT_LE(answer, 45);
    EXPECT_FALSE(DownloadDAO::GetInstance()->IsAutomatic());
    ReleaseHold("job-start");
    EXPECT_TRUE(DownloadDAO::GetInstance()->WaitForEnd(120000));
    EXPECT_EQ(DownloadState::GetInstance()->GetJobState(), 30) << m_log.Text();
    // One job: one push query.
    EXPECT_EQ(NewRequestsWith("getPushInfo").size(), 1u);
}

// The server's stop gives the job's transfer up: the job ends with a
// failure, stamps nothing and starts no later step.
TEST_F(UpgradeJobTest, AStopEndsARunningJob) {
    WinInetConnect::SetTimeoutsForTest(20000, 300000);
    SetCatalogue(Catalogue(R"({"when": {"actionFlag": "getPushInfo"}, "hold": "job-stop"})"));
    const DownloadConfig config = JobConfig(5, 1, 1);
    DownloadState::GetInstance()->SetDownloadConfig(config);
    const Sent mark = Mark();
    ASSERT_EQ(DownloadDAO::GetInstance()->StartUpgradeThread(false), 31);
    ASSERT_TRUE(Eventually([&] { return SentSince(mark).push == 1; }, 120000)) << m_log.Text();
    StopDownloads();
    EXPECT_TRUE(DownloadDAO::GetInstance()->WaitForEnd(60000));
    ReleaseHold("job-stop");
    EXPECT_LT(DownloadState::GetInstance()->GetJobState(), 30) << m_log.Text();
    const Sent sent = SentSince(mark);
    EXPECT_EQ(sent.push, 1u);
    EXPECT_EQ(sent.irregular + sent.regular, 0u);
    EXPECT_EQ(DownloadState::GetInstance()->GetDownloadConfig().tmLastPushTime, 1);
}

TEST_F(UpgradeJobTest, StepsPeriodsAndStamps) {
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const int64_t hourAgo = now - 3600, longAgo = now - 400 * 3600;
    struct Case {
        const char* what;
        bool automatic;
        bool installed;
        int64_t lastPush, lastUpgrade;
        size_t push, irregular, regular;
        bool pushStamped, upgradeStamped;
        bool marksCleared;
    } cases[] = {
        {"manual: every step, both stamps", false, true, hourAgo, hourAgo, 1, 2, 2, true, true, true},
        {"manual without libraries: no groups, no upgrade stamp", false, false, hourAgo, hourAgo, 1, 0, 0, true, false,
         true},
        {"automatic, both periods over: every step, no stamps", true, true, longAgo, longAgo, 1, 2, 2, false, false,
         true},
        {"automatic within the push period: no push", true, true, hourAgo, longAgo, 0, 2, 2, false, false, true},
        {"automatic within the upgrade period: the push only", true, true, longAgo, hourAgo, 1, 0, 0, false, false,
         false},
    };
    for (const Case& c : cases) {
        ClearLibraryLists();
        if (c.installed) Install(JobInstalled());
        // A patch mark of an installed library that no package replaces.
        LibTreeProperty marked(u"GPI", u"01");
        marked.SetIsUpgradePatch(u"1");
        ASSERT_TRUE(LibTreeProperty::GetInstance()->WriteToFile({marked}));
        DownloadState::GetInstance()->SetDownloadConfig(JobConfig(1, c.lastPush, c.lastUpgrade));
        const Sent mark = Mark();
        const int64_t before = static_cast<int64_t>(time(nullptr));
        EXPECT_EQ(Run(c.automatic), 30) << c.what << "\n" << m_log.Text();
        const Sent sent = SentSince(mark);
        EXPECT_EQ(sent.push, c.push) << c.what;
        EXPECT_EQ(sent.irregular, c.irregular) << c.what;
        EXPECT_EQ(sent.regular, c.regular) << c.what;
        const DownloadConfig after = DownloadState::GetInstance()->GetDownloadConfig();
        if (c.pushStamped) {
            EXPECT_GE(after.tmLastPushTime, before) << c.what;
        } else {
            EXPECT_EQ(after.tmLastPushTime, c.lastPush) << c.what;
        }
        if (c.upgradeStamped) {
            EXPECT_GE(after.tmLastUpgradeTime, before) << c.what;
        } else {
            EXPECT_EQ(after.tmLastUpgradeTime, c.lastUpgrade) << c.what;
        }
        std::vector<LibTreeProperty> records;
        ASSERT_TRUE(LibTreeProperty::GetInstance()->LoadFromFile(records));
        std::string gpiMark;
        for (const LibTreeProperty& r : records)
            if (r.GetLibId() == u"GPI") gpiMark = WideToUtf8(r.GetIsUpgradePatch());
        EXPECT_EQ(gpiMark, c.marksCleared ? "0" : "1") << c.what;
        if (c.regular) {
            // The newer base of GUIDE, naming the installed one, and the
            // replaced library marked.
            const DownloadLibTaskMap map = DownloadState::GetInstance()->GetUpgradePatchMap();
            ASSERT_EQ(map.count(u"GUIDE 03"), 1u) << c.what << "\n" << m_log.Text();
            EXPECT_EQ(map.at(u"GUIDE 03").oldLibId, u"GUIDE");
            std::string guideMark;
            for (const LibTreeProperty& r : records)
                if (r.GetLibId() == u"GUIDE") guideMark = WideToUtf8(r.GetIsUpgradePatch());
            EXPECT_EQ(guideMark, "1") << c.what;
        }
    }
    // A group marked "(GPI)" is asked for by the name without the mark.
    for (const std::string& line : NewRequestsWith("upgradeType=regular")) {
        EXPECT_NE(line.find("prodName=Router&"), std::string::npos) << line;
        EXPECT_EQ(line.find("GPI"), std::string::npos) << line;
    }
}

// Queries that keep timing out: an automatic job sends the push query
// nRepeatCon times and a group's query once more than that, a manual job
// each once; the job ends with the time-out's code, and an automatic job
// that failed tells the shell nothing though its push check found a
// package. One that ended well does tell it.
TEST_F(UpgradeJobTest, RepeatsOfStallingQueriesAndTheReminder) {
    // Long enough for a login on a loaded machine, short of the stalls.
    WinInetConnect::SetTimeoutsForTest(20000, 2000);
    PipedChild shell;
    const uint32_t hwnd = StartShell(shell);
    ASSERT_NE(hwnd, 0u);
    Config* config = Config::GetInstance();
    // The settings are stored without the shell (which would get the check
    // times); the job runs with it.
    auto configure = [&](const DownloadConfig& c) {
        config->SetParentHwnd(0);
        DownloadState::GetInstance()->SetDownloadConfig(c);
        config->SetParentHwnd(hwnd);
    };
    // The next line the shell prints is the marker's: nothing came before
    // (else, with skip, what came is passed over).
    int markers = 0;
    auto expectNothingSent = [&](const char* what, bool skip) {
        const std::string marker = "post msg=9999 w=" + std::to_string(++markers) + " l=2";
        plat::PostMessage(hwnd, 9999, static_cast<uint64_t>(markers), 2);
        std::string line = shell.ReadLine(30000);
        while (skip && !line.empty() && line != marker) line = shell.ReadLine(30000);
        EXPECT_EQ(line, marker) << what;
    };

    const std::string stallPush = R"({"when": {"actionFlag": "getPushInfo"}, "stall": 30})";
    const std::string stallGroup = R"({"when": {"upgradeType": "regular", "prodName": "Router"}, "stall": 30})";
    struct Case {
        const char* what;
        bool automatic;
        std::string rule;
        size_t push, regular;
    } cases[] = {
        {"automatic, the push stalls", true, stallPush, 5, 0},
        {"manual, the push stalls", false, stallPush, 1, 0},
        {"automatic, a group's query stalls", true, stallGroup, 1, 6},
        {"manual, a group's query stalls", false, stallGroup, 1, 1},
    };
    for (const Case& c : cases) {
        SetCatalogue(Catalogue(c.rule));
        configure(JobConfig(5, 1, 1));
        const Sent mark = Mark();
        EXPECT_EQ(Run(c.automatic), 6) << c.what << "\n" << m_log.Text();
        const Sent sent = SentSince(mark);
        EXPECT_EQ(sent.push, c.push) << c.what;
        EXPECT_EQ(sent.regular, c.regular) << c.what;
        expectNothingSent(c.what, !c.automatic);
    }
    EXPECT_FALSE(m_log.Contains("MyThread, it has libraries to be upgrade."));

    // Ending well with packages found: the patch list's reminder.
    WinInetConnect::SetTimeoutsForTest(20000, 20000);
    SetCatalogue(Catalogue());
    configure(JobConfig(5, 1, 1));
    EXPECT_EQ(Run(true), 30) << m_log.Text();
    const std::string line = shell.ReadLine(30000);
    EXPECT_NE(CopyDataText(line, 1, 2).find("Label-URL:/upgradeList.cgi?action=patchPush\r\n"), std::string::npos) << line;
    EXPECT_TRUE(m_log.Contains("MyThread, it has libraries to be upgrade."));
}


// The whole road through the real KeldoHS with keldomsg as the shell: the
// refresh after the start-up indexing runs one automatic job, which asks
// the double in the order of its steps, finds a newer base, a patch, an
// irregular replacement, a library for every customer and a package of a
// list in kpgies/, marks what they replace, and reminds the shell. A
// restart within the upgrade period runs the push check only.
class UpgradeJobServerTest : public ServiceClientTest {
protected:
    // A package of the product for ACME; more: attributes of its lib
    // element; offer: keys of the package (push, irregular).
    static std::string Package(const std::string& id, const std::string& version, const std::string& product,
                               const std::string& more, const std::string& offer = "") {
        return R"({"lib": {"lid": ")" + id + R"(", "lv": ")" + version + R"(", "ln": ")" + product +
               R"( Guide", "pn": ")" + product +
               R"(", "pv": "V100R001C00", "ll": "en", "cn": "ACME", "lt": "0")" + more + "}," + offer +
               R"( "p": {"durl": "https://dl.example/)" + id + version +
               R"(.zip", "burl": "https://docs.example/", "fn": ")" + id + version + R"(.zip", "fl": "10"}})";
    }
    void WriteUserConfig(server_test::ServerFixture& f, int64_t lastUpgrade) {
        WriteAll(f.Root() + "appearance/DownloadUserConfigFile.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config bflag=\"1\" bSupport=\"1\" bAutoUpgrade=\"1\" "
                 "bClearOverTimeDoc=\"1\" tmLastUpgradeTime=\"" +
                     std::to_string(lastUpgrade) +
                     "\" bConfFlag=\"0\" strLang=\"en\" tmLastPushTime=\"1\" nPushLoop=\"2\">\n<support nPort=\"443\" "
                     "strURL=\"" +
                     Double().Url("https", kKpgInfo) + "\"/>\n</config>\n");
    }
    // The kinds of the queries the double saw since mark, one a run of
    // the same kind.
    std::vector<std::string> QueryKinds(size_t mark) const {
        std::vector<std::string> kinds;
        const std::vector<std::string> all = NewRequests();
        for (size_t i = mark; i < all.size(); ++i) {
            const std::string& line = all[i];
            std::string kind;
            if (line.find("getPushInfo") != std::string::npos)
                kind = "push";
            else if (line.find("upgradeType=irregular") != std::string::npos)
                kind = "irregular";
            else if (line.find("prodName=Shared&") != std::string::npos)
                kind = "not-distinct";
            else if (line.find("upgradeType=regular") != std::string::npos)
                kind = "regular";
            else if (line.find("prodName=Kpgi&") != std::string::npos)
                kind = "import";
            if (!kind.empty() && (kinds.empty() || kinds.back() != kind)) kinds.push_back(kind);
        }
        return kinds;
    }
};

TEST_F(UpgradeJobServerTest, TheRefreshRunsOneAutomaticJob) {
    AccountHome account;
    server_test::ServerFixture f;
    account.Place(f.Root());
    WriteAll(f.Root() + "appearance/DownloadSysConfigFile.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config nRepeatCon=\"1\" lWaitingTime=\"10\" strPush=\"" +
                 Double().Url("https", kPushInfo) + "\" strAnomaly=\"" + Double().Url("https", kKpgInfo) + "\"/>\n");
    WriteUserConfig(f, 1);
    // Installed: GUIDE 01; PB 01 with its patch PB 02; SHARED 01 for every
    // customer.
    KpgFixture kpg;
    auto build = [&](const std::string& id, const std::string& version, const std::string& product,
                     std::vector<std::string> more) {
        std::vector<std::string> args;
        for (const std::string& field :
             {"productType=" + product, std::string("productVersion=V100R001C00"), std::string("language=en"),
              std::string("customerName=ACME"), "libName=" + product + " Guide"})
            args.insert(args.end(), {"--field", field});
        for (const std::string& field : more) args.insert(args.end(), {"--field", field});
        EXPECT_EQ(kpg.BuildIndexed(f.Root() + "libraries/" + id + version + ".kpg", id, version, args), 0) << id;
    };
    build("GUIDE", "01", "Router", {"libType=0"});
    build("PB", "01", "Router", {"libType=0"});
    build("PB", "02", "Router", {"libType=1", "baseLibVersion=01"});
    build("SHARED", "01", "Shared", {"libType=0", "autoUpdateFromMe=ALL"});
    fs::create_directories(f.Root() + "kpgies");
    WriteAll(f.Root() + "kpgies/list.kpgi", "Custom=ACME\nProduct=Kpgi\nVersion=V100R001C00\n");
    SetCatalogue("[" + Package("GUIDE", "02", "Router", "", R"( "push": true,)") + "," +
                 Package("PB", "03", "Router", R"(, "lt": "1", "bv": "01")") + "," +
                 Package("IRR", "01", "Irregular", "", R"( "irregular": "PB 02",)") + "," +
                 Package("SHARED", "02", "Shared", R"(, "aut": "ALL")") + "," + Package("KP", "01", "Kpgi", "") + "]");

    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    const size_t mark = NewRequests().size();
    // The shell's login, the request line alone as the shell sends it.
    server_test::GoOnline(port);
    std::string text;
    EXPECT_TRUE(Eventually(
        [&] {
            text = CopyDataText(f.NextMessage(1000), 1, 2);
            return text.find("Label-URL:/upgradeList.cgi?action=patchPush\r\n") != std::string::npos;
        },
        120000))
        << f.Log();
    ASSERT_TRUE(Eventually([&] { return f.LogHas("MyThread, the automatic upgrade job ended with state [30]."); },
                           60000))
        << f.Log();
    EXPECT_EQ(QueryKinds(mark), (std::vector<std::string>{"push", "irregular", "regular", "not-distinct", "import"}));
    // One job.
    const std::string ended = "MyThread, the automatic upgrade job ended";
    const std::string firstLog = f.Log();
    EXPECT_EQ(firstLog.find(ended), firstLog.rfind(ended));

    // The replaced libraries are marked: a patch's base and its patches too.
    Config::GetInstance()->SetRootPath(f.Root());
    std::vector<LibTreeProperty> records;
    ASSERT_TRUE(LibTreeProperty::GetInstance()->LoadFromFile(records));
    Config::GetInstance()->SetRootPath(Root());
    std::vector<std::string> marked;
    for (const LibTreeProperty& r : records)
        if (r.GetIsUpgradePatch() == u"1") marked.push_back(WideToUtf8(r.GetKey()));
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::string>{"GUIDE 01", "PB 01", "PB 02", "SHARED 01"}));

    // Checked an hour ago: after a restart only the push query is sent.
    f.Console("exit\n");
    ASSERT_EQ(f.WaitExit(), 0);
    WriteUserConfig(f, static_cast<int64_t>(time(nullptr)) - 3600);
    const std::string log = f.Log();
    const int restarted = f.RestartServing();
    ASSERT_GT(restarted, 0);
    ASSERT_TRUE(f.WaitInitIndex());
    const size_t again = NewRequests().size();
    server_test::GoOnline(restarted);
    ASSERT_TRUE(Eventually(
        [&] {
            return f.Log().find("MyThread, the automatic upgrade job ended with state [30].", log.size()) !=
                   std::string::npos;
        },
        120000))
        << f.Log();
    EXPECT_EQ(QueryKinds(again), (std::vector<std::string>{"push"}));
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
}  // namespace client_test
