// The update of the outside upgrade program on the real KeldoHS of an
// installation of the test's own, the real download engine, and the online
// double over HTTPS (the test CA in KELDO_CA_FILE) serving seeds and
// packages the test makes and signs with a key pair of its own (the public
// half is the installation's appearance/pluginsign.pem). The installation's
// "Upgrade" is a stand-in script of the older version; a package holds the
// stand-in of the newer one under "upgrade/Upgrade".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <atomic>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/CAutoUpgradeDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "online/OnlineDouble.h"
#include "platform/MD5.h"
#include "platform/RegistryStore.h"
#include "platform/ZipFile.h"
#include "shell/ShellHarness.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SigningKey.h"
#include "support/ZipForge.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// The stand-in: prints its version and arguments; "hold" keeps it running.
std::string StandIn(const std::string& version) {
    // The echoed arguments let a test tell which version answered: "-c" gives "Upgrade 2.0 -c".
    // With exec the sleep takes over the script's own process, so no second process is left behind
    // when that one is ended.
    return "#!/bin/sh\necho \"Upgrade " + version + " $*\"\nif [ \"$1\" = hold ]; then exec sleep 600; fi\n";
}

// What one seed offers.
struct Seed {
    // The defaults describe a seed that is accepted for an installation of version 1.0. A test
    // changes just what it is about, and Serve fills the empty fields in from the package it has
    // written.
    std::string version = "2.0";
    std::string zipName;  // empty: the package's own name
    std::string url;      // empty: the package's https address
    std::string md5;      // empty: the package's digest
    long long length = -1;  // -1: the package's size
    bool desc = true;
    bool hasLength = true;
    bool upperMd5 = false;  // the package's digest in upper case
    enum { kSigned, kUnsigned, kOtherKey } signature = kSigned;
};

// What one package holds.
enum class Package { kNewProgram, kNoProgram, kLeavingEntry };

// Reports exactly the needed amount, and the run is still expected to refuse: the free space has
// to be more than kNeededSpace.
uint64_t NoRoom(const std::string&) {
    return CAutoUpgradeDao::kNeededSpace;
}

// A run takes Reset for the installation's side, Serve for the online side, then Run. Seed and
// package names contain m_round, so a test with several runs raises it before Reset and Serve.
// Otherwise the requests counted for one run would mix with those of an earlier one.
class UpgradeProgramTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_double.Ready());
        ASSERT_TRUE(m_key.Ok() && m_otherKey.Ok());
        Installation& in = session.Install();
        m_in = &in;
        in.Write("appearance/support.ini", "onlineServiceHosts=127.0.0.1\n" + in.Read("appearance/support.ini"));
        m_key.InstallInto(in.Root());
        Program& server = session.StartProgram({in.Path("KeldoHS"), in.Token(), "0", "localhost", "0"});
        ASSERT_TRUE(in.WaitForLog("start http server successfully")) << server.Output() << in.Log();
        // The port is asked for after the server has logged its start, and GlobalFun needs it
        // before the first run.
        ASSERT_GT(in.ServerPort(), 0);
        m_fun = std::make_unique<GlobalFun>(in.Path("KeldoVell"), m_registry);
        m_fun->SetHSPort(in.ServerPort());
        // Prepares round 0, so a test content with version 1.0 and a due reminder can go straight
        // to Serve.
        Reset("1.0");
    }
    // The probe is set on the class and not on an object of this fixture, so it would outlive the
    // test and carry NoRoom into the next one.
    void TearDown() override { HFile::SetFreeBytesProbe(nullptr); }

    // The installation before a run: the stand-in of the version, the
    // version and the seed's address in upgrade.xml, no old_version/.
    void Reset(const std::string& version, const std::string& seedUrl = "", const std::string& lastTime = "0",
               const std::string& loop = "0") {
        // Removes what an earlier run left, so that the checks for a version folder speak of the
        // coming run alone.
        fs::remove_all(m_in->Path("old_version"));
        WriteProgram(m_in->Path("Upgrade"), version);
        // Without an address given, the seed of the current round is named. The text is kept in
        // m_xml to prove later that a refused update left the file unchanged.
        m_xml = UpgradeXml(version, seedUrl.empty() ? SeedUrl() : seedUrl, lastTime, loop);
        m_in->Write("appearance/upgrade.xml", m_xml);
    }
    // upgrade.xml as the system prints it, so that a rewrite of the version
    // alone changes nothing else.
    static std::string UpgradeXml(const std::string& version, const std::string& url, const std::string& lastTime,
                                  const std::string& loop) {
        TiXmlDocument doc;
        doc.Parse(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><upgrade>"
                   "<software name=\"KeldoVell\" version=\"V100R001C00\"/>"
                   "<update status=\"0\" exepath=\"\" last_time=\"" +
                   lastTime + "\" loop=\"" + loop + "\"/><upgrade version=\"" + version + "\" url=\"" + url +
                   "\"/></upgrade>")
                      .c_str());
        std::string text;
        EXPECT_TRUE(Jquery::PrintDocument(&doc, text));
        return text;
    }
    static void WriteProgram(const std::string& path, const std::string& version) {
        WriteAll(path, StandIn(version));
        // The script must be executable to be started at all, and chmod sets the mode exactly,
        // whatever the umask is.
        chmod(path.c_str(), 0755);
    }
    std::string SeedUrl(const std::string& scheme = "https") const {
        return m_double.Url(scheme, "/files/seed-" + std::to_string(m_round) + ".xml");
    }
    std::string PackageName() const { return "pkg-" + std::to_string(m_round) + ".zip"; }
    std::string PackagePath() const { return m_double.FilesDir() + "/" + PackageName(); }

    // The package of this round and its seed, served by the double.
    void Serve(const Seed& seed, Package package = Package::kNewProgram) {
        // The readme is in the package in all cases, so the one without a program is still a
        // proper archive and is refused for the missing file, not for being empty.
        std::vector<std::pair<std::string, std::string>> entries = {{"upgrade/readme.txt", "new upgrade program\n"}};
        // The program carries the seed's version, so its own output proves whether it was
        // installed.
        if (package != Package::kNoProgram) entries.push_back({"upgrade/Upgrade", StandIn(seed.version)});
        if (package == Package::kLeavingEntry) entries.push_back({"../escaped.txt", "out\n"});
        ASSERT_TRUE(WriteRawArchive(PackagePath(), entries));
        std::string md5;
        // Digest and signature are taken from the finished archive. A wrong one in the seed is
        // therefore the change a case asked for and not a side effect of writing the package.
        ASSERT_TRUE(MD5::GetFileMD5(PackagePath(), md5));
        if (seed.upperMd5)
            for (char& c : md5) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // The other key makes a real signature over the right file. What is wrong with it is just
        // that its public half is not the installation's.
        const std::string signature = seed.signature == Seed::kSigned     ? m_key.Sign(PackagePath())
                                      : seed.signature == Seed::kOtherKey ? m_otherKey.Sign(PackagePath())
                                                                          : std::string();
        // A signing that failed would give an empty text and so an unsigned seed. The case of the
        // other key would then pass for the wrong reason, since both are refused with the same log
        // line.
        ASSERT_TRUE(seed.signature == Seed::kUnsigned || !signature.empty());
        std::string element = "<software name=\"upgrade\"";
        if (seed.desc) element += " desc=\"the upgrade program\"";
        element += " version=\"" + seed.version + "\" zip_name=\"" +
                   (seed.zipName.empty() ? PackageName() : seed.zipName) + "\" url=\"" +
                   (seed.url.empty() ? m_double.Url("https", "/files/" + PackageName()) : seed.url) + "\" md5=\"" +
                   (seed.md5.empty() ? md5 : seed.md5) + "\"";
        if (seed.hasLength)
            element += " length=\"" +
                       std::to_string(seed.length < 0 ? static_cast<long long>(fs::file_size(PackagePath()))
                                                      : seed.length) +
                       "\"";
        if (!signature.empty()) element += " signature=\"" + signature + "\"";
        element += "/>";
        // An entry for other software with version 99 comes first, so a reader that took the first
        // entry instead of the one named "upgrade" would be noticed.
        WriteAll(m_double.FilesDir() + "/seed-" + std::to_string(m_round) + ".xml",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><seeds><software name=\"other\" version=\"99\"/>" +
                     element + "</seeds>");
    }
    // The run's outcome for the check window.
    int Run(bool forced = false, Upgrade::Pause pause = nullptr) {
        // A fresh object for each run, so no outcome is carried over from the run before.
        CAutoUpgradeDao dao(forced, m_fun.get(), std::move(pause));
        dao.UpdateUpgradeProcess();
        return dao.GetCheckOutcome();
    }
    // What the installation's upgrade program says it is.
    std::string ProgramSays() const {
        std::string output;
        unsigned int code = 1;
        // A program that cannot be started or ends with an error gives a text no test expects,
        // rather than partial output that might be mistaken for an answer.
        if (!plat::RunForOutput({m_in->Path("Upgrade"), "-c"}, 60000, &output, &code) || code != 0) return "<none>";
        return output;
    }
    // The double's requests add up over the rounds of a test. The round in the name is what keeps
    // the counts apart.
    size_t Fetched(const std::string& name) const { return m_double.RequestsWith("/files/" + name).size(); }
    bool VersionFolderExists() const {
        std::error_code ec;
        // An existing but empty folder counts as none, and a missing one is not asked for its
        // contents.
        return fs::exists(m_in->Path("old_version/upgrade"), ec) && !fs::is_empty(m_in->Path("old_version/upgrade"), ec);
    }

    // The order of these members matters, as they are built from top to bottom: m_ca takes its
    // path from m_double and m_registry its place from session. m_fun, which is given m_registry,
    // comes after it and so is destroyed first.
    ShellSession session;
    OnlineDouble m_double;
    ScopedEnv m_ca{"KELDO_CA_FILE", m_double.CaFile().c_str()};
    SigningKey m_key, m_otherKey;
    plat::RegistryStore m_registry{session.ConfigHome() + "/keldo/upgradetest-registry"};
    std::unique_ptr<GlobalFun> m_fun;
    Installation* m_in = nullptr;
    std::string m_xml;
    int m_round = 0;
    LogCapture log;
};

TEST_F(UpgradeProgramTest, ANewerVersionReplacesTheProgramBesideARunningOne) {
    Program& running = session.StartProgram({m_in->Path("Upgrade"), "hold"});
    // Waits for the line printed by the old script, so the update surely meets a program that is
    // already running.
    ASSERT_TRUE(Eventually([&] { return running.Output().find("Upgrade 1.0 hold") != std::string::npos; }, kWaitMs));
    Serve(Seed{});
    Run();
    EXPECT_EQ(log.Count("Upgrade: upgrade successfully"), 1u) << log.Text();
    EXPECT_EQ(ProgramSays(), "Upgrade 2.0 -c\n");
    struct stat st {};
    ASSERT_EQ(stat(m_in->Path("Upgrade").c_str(), &st), 0);
    // The replacement has to end up with the mode of the program it replaces, executable for
    // everyone.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Only the version changed.
    std::string expected = m_xml;
    // 22 is the length of the text searched for, from "<upgrade" to the quote after 1.0. The root
    // element has the same name but no version behind it, so the search goes past it to the inner
    // one.
    expected.replace(expected.find("<upgrade version=\"1.0\""), 22, "<upgrade version=\"2.0\"");
    EXPECT_EQ(m_in->Read("appearance/upgrade.xml"), expected);
    // The backup: the old upgrade.xml and the old program.
    ZipFile backup;
    // The backup is named after the version being replaced, while the folder checked further down
    // carries the new one.
    ASSERT_TRUE(backup.Open(m_in->Path("old_version/backup/upgrade_1.0.zip")));
    std::string xml, program;
    EXPECT_TRUE(backup.UnzipToMemory("upgrade/upgrade.xml", xml));
    EXPECT_TRUE(backup.UnzipToMemory("upgrade/Upgrade", program));
    EXPECT_EQ(xml, m_xml);
    EXPECT_EQ(program, StandIn("1.0"));
    EXPECT_EQ(Fetched("seed-0.xml"), 1u);
    EXPECT_EQ(Fetched(PackageName()), 1u);
    EXPECT_TRUE(fs::exists(m_in->Path("old_version/upgrade/2.0/files/upgrade/Upgrade")));
    // The running program keeps its own file.
    EXPECT_TRUE(running.IsRunning());
}

// The two flags at the end tell how far the run got. A refusal on the seed itself leaves both
// false, one on the downloaded package has both true.
struct Case {
    const char* name;
    std::string local;
    Seed seed;
    Package package;
    bool updated;
    const char* line;   // in the log after the run
    bool folder;        // a version folder is made
    bool packageFetched;
};

TEST_F(UpgradeProgramTest, EachRefusalLeavesTheOldProgram) {
    // Makes a valid seed with one thing changed, so a refusal can be traced to that change.
    auto seed = [](std::function<void(Seed&)> change) {
        Seed s;
        change(s);
        return s;
    };
    // Versions are compared as text, with a beta below its release: "10.0" is not newer than "9.0"
    // because '1' sorts before '9', while "2.0" is newer than "2.0beta". The digest is compared
    // with regard to case. A missing description is logged but does not stop the update, a missing
    // length does.
    const Case cases[] = {
        {"the same version", "2.0", Seed{}, Package::kNewProgram, false, "Upgrade: No upgrade of version!", false, false},
        {"a beta of the same", "2.0", seed([](Seed& s) { s.version = "2.0beta"; }), Package::kNewProgram, false,
         "Upgrade: No upgrade of version!", false, false},
        {"the release of a beta", "2.0beta", Seed{}, Package::kNewProgram, true, "Upgrade: upgrade successfully", true,
         true},
        {"ordinal order", "9.0", seed([](Seed& s) { s.version = "10.0"; }), Package::kNewProgram, false,
         "Upgrade: No upgrade of version!", false, false},
        {"a wrong size", "1.0", seed([](Seed& s) { s.length = 3; }), Package::kNewProgram, false,
         "Upgrade: new version file size is error, expect is 3", true, true},
        {"a wrong digest", "1.0", seed([](Seed& s) { s.md5 = std::string(32, '0'); }), Package::kNewProgram, false,
         "Upgrade: new version file md5 is error", true, true},
        {"the digest in upper case", "1.0", seed([](Seed& s) { s.upperMd5 = true; }), Package::kNewProgram, false,
         "Upgrade: new version file md5 is error", true, true},
        {"no signature", "1.0", seed([](Seed& s) { s.signature = Seed::kUnsigned; }), Package::kNewProgram, false,
         "Upgrade: new version file signature is error", true, true},
        {"another key's signature", "1.0", seed([](Seed& s) { s.signature = Seed::kOtherKey; }), Package::kNewProgram,
         false, "Upgrade: new version file signature is error", true, true},
        {"no program in the package", "1.0", Seed{}, Package::kNoProgram, false, "files/upgrade/Upgrade' isn't exsits",
         true, true},
        {"an entry leaving the package", "1.0", Seed{}, Package::kLeavingEntry, false,
         "Upgrade: unzip new version file throw error", true, true},
        {"no description", "1.0", seed([](Seed& s) { s.desc = false; }), Package::kNewProgram, true,
         "UpGradeSeed: cannnot find attribute 'desc' in seed xml memory string", true, true},
        {"no length", "1.0", seed([](Seed& s) { s.hasLength = false; }), Package::kNewProgram, false,
         "UpGradeSeed: cannnot find attribute 'length' in seed xml memory string", false, false},
        {"a package over http", "1.0", seed([](Seed& s) { s.url = "http://127.0.0.1:1/files/x.zip"; }),
         Package::kNewProgram, false, "Upgrade: the package address is not https", false, false},
        {"a zip name leaving its folder", "1.0", seed([](Seed& s) { s.zipName = "../x.zip"; }), Package::kNewProgram,
         false, "Upgrade: the seed's zip_name is no plain file name", false, false},
        {"the version ..", "1.0", seed([](Seed& s) { s.version = ".."; }), Package::kNewProgram, false,
         "Upgrade: the seed's version is no folder name", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes first because the seed's address written by Reset and the files written by Serve
        // both contain the round.
        ++m_round;
        Reset(c.local);
        Serve(c.seed, c.package);
        // The log runs on over the cases and several of them share a line, so the increase is
        // checked and not the total.
        const size_t before = log.Count(c.line);
        const int outcome = Run();
        EXPECT_EQ(log.Count(c.line), before + 1) << log.Text();
        // A seed refused says so in the check window, one without a newer
        // version says no update is needed.
        const bool noNewer = std::string(c.line) == "Upgrade: No upgrade of version!";
        // Three groups: no newer version, refused before a folder or a download, and everything
        // beyond that point. The last stays at kCheckRunning whether the package was then
        // installed or refused; "a wrong size" and "the release of a beta" both end there.
        EXPECT_EQ(outcome, noNewer                                 ? CAutoUpgradeDao::kCheckNoUpdate
                           : !c.packageFetched && !c.folder ? CAutoUpgradeDao::kCheckSeedError
                                                                   : CAutoUpgradeDao::kCheckRunning);
        EXPECT_EQ(Fetched("seed-" + std::to_string(m_round) + ".xml"), 1u);
        EXPECT_EQ(Fetched(PackageName()), c.packageFetched ? 1u : 0u);
        EXPECT_EQ(VersionFolderExists(), c.folder);
        if (c.updated) {
            EXPECT_EQ(ProgramSays(), "Upgrade " + c.seed.version + " -c\n");
        } else {
            EXPECT_EQ(ProgramSays(), "Upgrade " + c.local + " -c\n");
            // A refusal must also leave the recorded version alone. Were it raised, the next check
            // would find nothing newer and the old program would stay.
            EXPECT_EQ(m_in->Read("appearance/upgrade.xml"), m_xml);
        }
    }
    EXPECT_FALSE(fs::exists(m_in->Path("old_version/upgrade/2.0/escaped.txt")));
    EXPECT_FALSE(fs::exists(m_in->Path("old_version/upgrade/escaped.txt")));
}

TEST_F(UpgradeProgramTest, AVersionWithASlashIsOneFolder) {
    Seed slash;
    // Newer than the installed 1.0, as it continues the same text. Taken literally as a path it
    // would make a folder "2" inside "1.0".
    slash.version = "1.0/2";
    Serve(slash);
    Run();
    EXPECT_EQ(log.Count("Upgrade: upgrade successfully"), 1u) << log.Text();
    // The slash is stored as "%2F", which keeps the version a single folder name, while the
    // program itself still reports it with the slash.
    EXPECT_TRUE(fs::exists(m_in->Path("old_version/upgrade/1.0%2F2/" + PackageName())));
    EXPECT_EQ(ProgramSays(), "Upgrade 1.0/2 -c\n");
    // The next backup's name holds it the same way.
    ++m_round;
    // Written directly instead of through Reset, which would remove old_version/ and put back
    // another program. The file has to name the new round's seed and, as the local version, the
    // one with the slash.
    WriteAll(m_in->Path("appearance/upgrade.xml"), UpgradeXml("1.0/2", SeedUrl(), "0", "0"));
    Seed next;
    // Newer than "1.0/2" in text order: the third character decides, '1' against '0'.
    next.version = "1.1";
    Serve(next);
    Run();
    EXPECT_TRUE(fs::exists(m_in->Path("old_version/backup/upgrade_1.0%2F2.zip"))) << log.Text();
}

TEST_F(UpgradeProgramTest, AnHttpSeedAddressFetchesNothing) {
    Reset("1.0", SeedUrl("http"));
    Serve(Seed{});
    // The run is forced, so the reminder period cannot be the reason that nothing is fetched.
    EXPECT_EQ(Run(true), CAutoUpgradeDao::kCheckSeedError);
    EXPECT_EQ(log.Count("Upgrade: the seed address is not https, nothing is fetched"), 1u) << log.Text();
    // Covers the seed as well as the package: the address is refused before any request is made.
    EXPECT_TRUE(m_double.Requests().empty());
    EXPECT_FALSE(fs::exists(m_in->Path("old_version")));
}

TEST_F(UpgradeProgramTest, WithoutRoomNothingIsDownloaded) {
    Serve(Seed{});
    HFile::SetFreeBytesProbe(&NoRoom);
    Run();
    EXPECT_EQ(log.Count("Upgrade: have not enough disk space to download"), 1u) << log.Text();
    EXPECT_EQ(Fetched(PackageName()), 0u);
    EXPECT_FALSE(VersionFolderExists());
    EXPECT_EQ(ProgramSays(), "Upgrade 1.0 -c\n");
}

TEST_F(UpgradeProgramTest, TheReminderPeriod) {
    const std::string now = std::to_string(std::time(nullptr));
    // Ten days ahead, more than the seven of the case that uses it. The difference to now is
    // negative and wraps to a huge unsigned number, so the reminder is due.
    const std::string future = std::to_string(std::time(nullptr) + 10 * 86400);
    const struct {
        const char* name;
        std::string lastTime, loop;
        bool forced;
        bool fetched;
    } cases[] = {
        {"loop 0", now, "0", false, true},
        {"a last time in the future", future, "7", false, true},
        {"not yet time", now, "1", false, false},
        {"not yet time, but forced", now, "1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++m_round;
        // The installation already has the version the seed offers, so a run ends after the seed
        // and its request alone shows whether the period let it through.
        Reset("2.0", SeedUrl(), c.lastTime, c.loop);
        Serve(Seed{});
        Run(c.forced);
        EXPECT_EQ(Fetched("seed-" + std::to_string(m_round) + ".xml"), c.fetched ? 1u : 0u);
    }
    // One case is held back by the period. The forced one has the same times but must not log this
    // line.
    EXPECT_EQ(log.Count("Upgrade: needn't to remind"), 1u);
}

TEST(UpgradeReminderTest, TheDifferenceIsUnsigned) {
    // The arguments are now, the last time and the period in days. With a period of 0 even a
    // difference of 0 is enough.
    EXPECT_TRUE(CAutoUpgradeDao::IsTimeToRemind(1000, 1000, 0));
    // 1000 - 2000 wraps around to a value far above one day.
    EXPECT_TRUE(CAutoUpgradeDao::IsTimeToRemind(1000, 2000, 1));
    // One day is 86400 seconds: a second less is too early, and exactly a day, on the next line,
    // is due.
    EXPECT_FALSE(CAutoUpgradeDao::IsTimeToRemind(1000 + 86399, 1000, 1));
    EXPECT_TRUE(CAutoUpgradeDao::IsTimeToRemind(1000 + 86400, 1000, 1));
    // The percent sign is encoded too, as "%25". Otherwise a version containing "%2F" would get
    // the same folder name as one with a real slash.
    EXPECT_EQ(CAutoUpgradeDao::GetVersionFolderName(u"a%\\/:*?\"<>|b"), "a%25%5C%2F%3A%2A%3F%22%3C%3E%7Cb");
}

TEST_F(UpgradeProgramTest, ATaskThatKeepsRunningEndsWithTheShell) {
    Seed slow;
    Serve(slow);
    // The address differs from the package's usual one just by its query. The run is expected to
    // find the task still unfinished at each of its looks.
    slow.url = m_double.Url("https", "/files/" + PackageName() + "?rate=1");
    Serve(slow);
    std::atomic<int> pauses{0};
    Run(false, [&](int ms) {
        EXPECT_EQ(ms, Upgrade::kPollMs);
        // The shell stops after a few looks.
        return ++pauses < 4;
    });
    EXPECT_EQ(pauses.load(), 4);
    EXPECT_EQ(log.Count("[Upgrade::DownloadFile]: the shell is stopping"), 1u) << log.Text();
    // The stop is passed on as a failed download, so the run ends before the installed program is
    // touched.
    EXPECT_EQ(log.Count("UpGrade:: Downloadfile failed"), 1u);
    EXPECT_EQ(ProgramSays(), "Upgrade 1.0 -c\n");
}

}  // namespace
