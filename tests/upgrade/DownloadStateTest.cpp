// The download configuration: the two files, the settings plug-in, the
// account fill and the check times sent to the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "httpd/Config.h"
#include "platform/RegistryStore.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/CopyDataBytes.h"
#include "support/KeyringSession.h"
#include "upgrade/dto/DownloadState.h"
#include "utils/HConnectServer.h"
#include "utils/WinInetConnect.h"

namespace fs = std::filesystem;

namespace {
// Both paths are relative and serve twice: joined to a test's home folder they name the file to
// load, and joined to the source tree's install folder they name the shipped one.
const char* const kSysFile = "appearance/DownloadSysConfigFile.xml";
const char* const kUserFile = "appearance/DownloadUserConfigFile.xml";

// The body is wrapped as it stands and is not checked, so a test can also pass a cut-off element
// to get a broken file.
std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body + "\n";
}

// Gives each test an empty home folder as root and program folder, and resets the process-wide
// objects on both sides of it. A test writes its files first, then calls State(), which creates
// the DownloadState that SetUp destroyed. What a test changes in these singletons would otherwise
// reach the next test in the same process.
class DownloadStateTest : public ::testing::Test {
protected:
    DownloadStateTest()
        : m_config("XDG_CONFIG_HOME", m_configHome.Path().c_str()),
          m_runtime("XDG_RUNTIME_DIR", m_runtimeDir.Path().c_str()) {}

    void SetUp() override {
        // The reset replaces the configuration object: the pointer is taken again.
        cfg->ResetForTest();
        cfg = Config::GetInstance();
        // The root belongs to the configuration object, so it has to be set on the new one, after
        // the reset.
        cfg->SetRootPath(home.Slash());
        cfg->SetParentHwnd(0);
        cfg->SetPluginLoaderDone();
        HConnectServer::SetProgramFolderForTest(home.Path());
        // The support settings outlive a single record, so they are dropped here; otherwise a host
        // read in an earlier test could still show up in the default addresses of this one.
        WinInetConnect::ClearSupportSettingsForTest();
        Singleton<DownloadState>::Destroy();
    }
    void TearDown() override {
        // Plug-ins are unloaded through the object that loaded them, so this comes before the
        // reset that replaces it.
        cfg->UnloadPlugins();
        cfg->SetParentHwnd(0);
        cfg->ResetForTest();
        cfg = Config::GetInstance();
        Singleton<DownloadState>::Destroy();
        HConnectServer::SetProgramFolderForTest("");
        WinInetConnect::ClearSupportSettingsForTest();
    }

    // Can be called repeatedly in one test: an existing folder is no error for create_directories,
    // and the case table rewrites both files for each row.
    void WriteFiles(const std::string& sys, const std::string& user) {
        fs::create_directories(home / "appearance");
        WriteAll(home / kSysFile, sys);
        WriteAll(home / kUserFile, user);
    }

    // A build of the settings plug-in installed under plugins/<folder>/
    // and loaded (a folder of its own for each build, so that an earlier
    // one still in the process is never taken for it).
    void LoadSettingsPlugin(const std::string& buildDir, const std::string& folder) {
        const std::string dir = home / ("plugins/" + folder + "/");
        fs::create_directories(dir);
        // The manifest names the library KeldoHSDll.dll, while the file copied beside it is
        // libKeldoHSDll.so; loading has to match the two names.
        WriteAll(dir + "PlugInConfig.xml",
                 Xml("<plugin id=\"hsdll\" manager=\"false\" name=\"" + folder +
                     "\"><extension point=\"hs.config\"><import plugin=\"KeldoHSDll.dll\"/></extension></plugin>"));
        // The build directory must end with a slash, because the names are simply joined.
        // copy_file fails when the target exists, so a folder name can be used only once within a
        // test.
        fs::copy_file(buildDir + "libKeldoHSDll.so", dir + "libKeldoHSDll.so");
        // A failed ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_TRUE(cfg->LoadPluginByName(folder));
    }
    // Counts the log lines that end in this test's root, slash included. A call made with another
    // root is not counted, so comparing the counts checks the argument as well as the number of
    // calls.
    size_t SettingsInitCalls() const {
        const std::string text = ReadAll(home / "hsdll_init.log");
        size_t n = 0;
        for (size_t p = text.find(home.Slash() + "\n"); p != std::string::npos; p = text.find(home.Slash() + "\n", p + 1))
            ++n;
        return n;
    }

    // Fetches the instance anew on each call. Tests destroy the singleton midway, and a pointer
    // kept from before would then dangle.
    DownloadState* State() { return DownloadState::GetInstance(); }

    // The folders are declared before the two ScopedEnv members because members are built in
    // declaration order and the constructor passes the folders' paths on. Moving the ScopedEnv
    // members up would read paths of objects not yet built.
    TempDir home;
    TempDir m_configHome;
    TempDir m_runtimeDir;
    ScopedEnv m_config;
    ScopedEnv m_runtime;
    LogCapture log;
    Config* cfg = Config::GetInstance();
};

// Gives a flag the same text form as the expected column of the case table.
std::string Flag(bool b) {
    return b ? "1" : "0";
}
}  // namespace

// Builds the records directly, without DownloadState or the two XML files, so what is checked
// comes from the record's own defaults and the support host setting.
TEST_F(DownloadStateTest, RecordDefaultsAndTheSupportSiteHost) {
    DownloadConfig c;
    EXPECT_TRUE(c.bflag);
    EXPECT_EQ(c.tmLastUpgradeTime, 1);
    EXPECT_EQ(c.nLoop, 168);
    EXPECT_EQ(c.nRepeatCon, 5);
    EXPECT_EQ(c.nRepeatDown, 99);
    EXPECT_EQ(c.lWaitingTime, 5000);
    EXPECT_EQ(c.strEdition, "P");
    EXPECT_FALSE(c.bConfFlag);
    EXPECT_TRUE(c.bSupport);
    EXPECT_TRUE(c.bAutoUpgrade);
    EXPECT_TRUE(c.bClearOverTimeDoc);
    const std::string kpgInfo = "https://support.invalid/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo";
    EXPECT_EQ(c.support.strURL, kpgInfo);
    EXPECT_EQ(c.support.nPort, 80);
    // The sum of two strings is empty only when both are, so one check covers name and password.
    EXPECT_EQ(c.support.strName + c.support.strPass, "");
    EXPECT_FALSE(c.support.bserver);
    for (const DownloadServerInfo* s : {&c.keldoServer, &c.server}) {
        EXPECT_EQ(s->strURL + s->strName + s->strPass, "");
        EXPECT_EQ(s->nPort, 80);
        EXPECT_FALSE(s->bserver);
    }
    EXPECT_EQ(c.strLang, "");
    EXPECT_EQ(c.strPush, "https://support.invalid/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo");
    EXPECT_EQ(c.tmLastPushTime, 1);
    EXPECT_EQ(c.nPushLoop, 2);
    EXPECT_EQ(c.strAnomaly, kpgInfo);

    // The three flags of a server library's download, by their own names.
    c.bSupport = false;
    // bSupport and support.bserver now hold opposite values, so an accessor reading the wrong one
    // of the two fails. The Keldo server's flag is still false here, which shows that its accessor
    // does not look at the support record.
    c.support.bserver = true;
    EXPECT_FALSE(c.UsesSupportServer());
    EXPECT_TRUE(c.IsSupportThroughProxy());
    EXPECT_FALSE(c.IsKeldoServerThroughProxy());
    c.keldoServer.bserver = true;
    EXPECT_TRUE(c.IsKeldoServerThroughProxy());

    // The host is a setting.
    fs::create_directories(home / "appearance");
    WriteAll(home / "appearance/support.ini", "supportSiteHost=docs.example\n");
    // A record was already built above with no support.ini present. Without this call the next one
    // could still use the host settled then instead of the file just written.
    WinInetConnect::ClearSupportSettingsForTest();
    DownloadConfig set;
    EXPECT_EQ(set.support.strURL, "https://docs.example/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo");
    EXPECT_EQ(set.strPush, "https://docs.example/keldoweb/keldo/upgradeAction.do?actionFlag=getPushInfo");
}

// Runs one table through a full load per row: the row's attribute goes into one element of one
// file, both files are loaded into a new DownloadState, and a single field is compared as text.
TEST_F(DownloadStateTest, EveryAttributeFollowsTheReadingRule) {
    using Field = std::function<std::string(const DownloadConfig&)>;
    // These readers turn numbers, flags and texts alike into strings, so that one table can hold
    // them all. A new attribute needs a reader here and its rows below.
    const Field nRepeatDown = [](const DownloadConfig& c) { return std::to_string(c.nRepeatDown); };
    const Field nRepeatCon = [](const DownloadConfig& c) { return std::to_string(c.nRepeatCon); };
    const Field nLoop = [](const DownloadConfig& c) { return std::to_string(c.nLoop); };
    const Field lWaitingTime = [](const DownloadConfig& c) { return std::to_string(c.lWaitingTime); };
    const Field strEdition = [](const DownloadConfig& c) { return c.strEdition; };
    const Field strPush = [](const DownloadConfig& c) { return c.strPush; };
    const Field strAnomaly = [](const DownloadConfig& c) { return c.strAnomaly; };
    const Field bflag = [](const DownloadConfig& c) { return Flag(c.bflag); };
    const Field bSupport = [](const DownloadConfig& c) { return Flag(c.bSupport); };
    const Field bAutoUpgrade = [](const DownloadConfig& c) { return Flag(c.bAutoUpgrade); };
    const Field bClearOverTimeDoc = [](const DownloadConfig& c) { return Flag(c.bClearOverTimeDoc); };
    const Field bConfFlag = [](const DownloadConfig& c) { return Flag(c.bConfFlag); };
    const Field strLang = [](const DownloadConfig& c) { return c.strLang; };
    const Field tmLastUpgradeTime = [](const DownloadConfig& c) { return std::to_string(c.tmLastUpgradeTime); };
    const Field tmLastPushTime = [](const DownloadConfig& c) { return std::to_string(c.tmLastPushTime); };
    const Field nPushLoop = [](const DownloadConfig& c) { return std::to_string(c.nPushLoop); };
    const Field nPort = [](const DownloadConfig& c) { return std::to_string(c.support.nPort); };
    const Field strURL = [](const DownloadConfig& c) { return c.support.strURL; };
    const std::string kpgInfo = "https://support.invalid/keldoweb/keldo/upgradeAction.do?actionFlag=getKpgInfo";

    // Names the element that receives the attribute: the root of the system file, the root of the
    // user file, or the support element inside the user file.
    enum Where { kSys, kUserRoot, kSupport };
    // Default and fallback are different things. nRepeatDown stays 99 when absent or empty but
    // becomes 10 for "0", "x" or "-3"; lWaitingTime stays 5000 when absent, becomes 1000 for "x",
    // and accepts "0". For nRepeatCon both values are 5, so its rows cannot tell them apart. The
    // value 3000000000 is above 2147483647, the largest signed 32-bit number, and would not
    // survive a narrower type.
    const struct {
        Where where;
        const char* attribute;
        const char* value;  // null: absent
        Field field;
        std::string expected;
    } cases[] = {
        // Counts: above 0, else the fallback; absent or empty: as they were.
        {kSys, "nRepeatDown", nullptr, nRepeatDown, "99"},
        {kSys, "nRepeatDown", "", nRepeatDown, "99"},
        {kSys, "nRepeatDown", "0", nRepeatDown, "10"},
        {kSys, "nRepeatDown", "x", nRepeatDown, "10"},
        {kSys, "nRepeatDown", "-3", nRepeatDown, "10"},
        {kSys, "nRepeatDown", "7", nRepeatDown, "7"},
        {kSys, "nRepeatCon", "0", nRepeatCon, "5"},
        {kSys, "nRepeatCon", "3", nRepeatCon, "3"},
        {kSys, "nLoop", "0", nLoop, "168"},
        {kSys, "nLoop", "24", nLoop, "24"},
        {kUserRoot, "nPushLoop", nullptr, nPushLoop, "2"},
        {kUserRoot, "nPushLoop", "x", nPushLoop, "2"},
        {kUserRoot, "nPushLoop", "-1", nPushLoop, "2"},
        {kUserRoot, "nPushLoop", "720", nPushLoop, "720"},
        {kSupport, "nPort", "0", nPort, "80"},
        {kSupport, "nPort", "8443", nPort, "8443"},
        // Times: not negative, else 1 (1000 for the wait); 64 bits.
        {kSys, "lWaitingTime", nullptr, lWaitingTime, "5000"},
        {kSys, "lWaitingTime", "", lWaitingTime, "5000"},
        {kSys, "lWaitingTime", "0", lWaitingTime, "0"},
        {kSys, "lWaitingTime", "x", lWaitingTime, "1000"},
        {kSys, "lWaitingTime", "-1", lWaitingTime, "1000"},
        {kSys, "lWaitingTime", "3000000000", lWaitingTime, "3000000000"},
        {kUserRoot, "tmLastUpgradeTime", nullptr, tmLastUpgradeTime, "1"},
        {kUserRoot, "tmLastUpgradeTime", "0", tmLastUpgradeTime, "0"},
        {kUserRoot, "tmLastUpgradeTime", "x", tmLastUpgradeTime, "1"},
        {kUserRoot, "tmLastUpgradeTime", "-5", tmLastUpgradeTime, "1"},
        {kUserRoot, "tmLastUpgradeTime", "1700000000", tmLastUpgradeTime, "1700000000"},
        {kUserRoot, "tmLastPushTime", "678", tmLastPushTime, "678"},
        // Flags: set by "1" only.
        {kUserRoot, "bflag", nullptr, bflag, "1"},
        {kUserRoot, "bflag", "", bflag, "1"},
        {kUserRoot, "bflag", "0", bflag, "0"},
        {kUserRoot, "bflag", "x", bflag, "0"},
        {kUserRoot, "bflag", "-1", bflag, "0"},
        {kUserRoot, "bSupport", "0", bSupport, "0"},
        {kUserRoot, "bAutoUpgrade", "true", bAutoUpgrade, "0"},
        {kUserRoot, "bClearOverTimeDoc", "0", bClearOverTimeDoc, "0"},
        {kUserRoot, "bConfFlag", nullptr, bConfFlag, "0"},
        {kUserRoot, "bConfFlag", "1", bConfFlag, "1"},
        // Texts as they are; an empty one keeps the default.
        {kSys, "strEdition", "", strEdition, "P"},
        {kSys, "strEdition", "E", strEdition, "E"},
        {kSys, "strPush", "http://push.example/p?a=1&b=2", strPush, "http://push.example/p?a=1&b=2"},
        {kSys, "strAnomaly", nullptr, strAnomaly, kpgInfo},
        {kUserRoot, "strLang", "\xe4\xb8\xad", strLang, "\xe4\xb8\xad"},
        {kSupport, "strURL", "", strURL, kpgInfo},
        {kSupport, "strURL", "https://s.example/q", strURL, "https://s.example/q"},
    };
    for (const auto& c : cases) {
        std::string attribute;
        if (c.value) {
            std::string escaped = c.value;
            // The search goes on 5 characters later, the length of "&amp;", or it would find the
            // ampersand just written and never end. In "a=1&b=2" the match is at 3, the text
            // becomes "a=1&amp;b=2", and the search resumes at 8, on the "b". Only ampersands are
            // escaped, so a row's value must not hold a quote or "<".
            for (size_t p = escaped.find('&'); p != std::string::npos; p = escaped.find('&', p + 5))
                escaped.replace(p, 1, "&amp;");
            attribute = std::string(" ") + c.attribute + "=\"" + escaped + "\"";
        }
        const std::string sys = Xml("<config" + (c.where == kSys ? attribute : "") + "/>");
        // The support element is written for every row, even when it carries no attribute, because
        // a user file without it makes the load report failure.
        const std::string user = Xml("<config" + (c.where == kUserRoot ? attribute : "") + "><support" +
                                     (c.where == kSupport ? attribute : "") + "/></config>");
        WriteFiles(sys, user);
        // An absent or empty attribute leaves its field as it was, so with the old instance a
        // value from an earlier row would remain and pass for the default.
        Singleton<DownloadState>::Destroy();
        EXPECT_TRUE(State()->LoadConfigFiles()) << c.attribute;
        EXPECT_EQ(c.field(State()->GetDownloadConfig()), c.expected)
            << c.attribute << "=" << (c.value ? c.value : "(absent)");
    }
    // One check after the loop covers all rows: a value that is replaced by its fallback, such as
    // "x" or "-3", is not logged as a load error.
    EXPECT_FALSE(log.Contains("LoadFrom"));
}

// Goes through three kinds of failure, each with a new DownloadState, and checks both the reported
// result and how much of the files was still taken over.
TEST_F(DownloadStateTest, FileFailuresAreLoggedAndReported) {
    // Neither file: both lines, the folder made, the defaults kept.
    EXPECT_FALSE(State()->LoadConfigFiles());
    EXPECT_TRUE(fs::is_directory(home / "appearance"));
    EXPECT_TRUE(log.Contains("LoadFromSysFile, Load file [" + home / kSysFile + "] error."));
    // This line appears although the system file has already failed: the first failure does not
    // keep the user file from being tried.
    EXPECT_TRUE(log.Contains("LoadFromUserFile, Load file [" + home / kUserFile + "] error."));
    EXPECT_EQ(State()->GetDownloadConfig().nRepeatDown, 99);

    // Another root element; a broken file.
    WriteFiles(Xml("<settings nLoop=\"5\"/>"), Xml("<config bflag=\"0\"><support"));
    Singleton<DownloadState>::Destroy();
    EXPECT_FALSE(State()->LoadConfigFiles());
    EXPECT_TRUE(log.Contains("LoadFromSysFile, Root element of XML file [" + home / kSysFile +
                             "] isn't the same with [config]."));
    // The file did say nLoop="5", but under the wrong root element, so nothing of it is used.
    EXPECT_EQ(State()->GetDownloadConfig().nLoop, 168);
    // bflag="0" stands before the place where the file breaks off, yet it is not applied: a file
    // that does not parse changes nothing.
    EXPECT_TRUE(State()->GetDownloadConfig().bflag);

    // A user file without support: its root values read, failure reported.
    WriteFiles(Xml("<config nLoop=\"24\"/>"), Xml("<config bflag=\"0\" nPushLoop=\"24\"><other/></config>"));
    Singleton<DownloadState>::Destroy();
    // The system file is good here; one failing file is enough for false. The checks below show
    // that false does not undo what was read: nLoop is 24 from the system file, and the user
    // file's root values hold too.
    EXPECT_FALSE(State()->LoadConfigFiles());
    EXPECT_TRUE(log.Contains("LoadFromUserFile, Third child element of [root] isn't the same with [support]."));
    DownloadConfig c = State()->GetDownloadConfig();
    EXPECT_EQ(c.nLoop, 24);
    EXPECT_FALSE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 24);
}

// Ties the shipped files to the defaults in code: a default changed in one place only fails here,
// unless the file leaves that attribute out.
TEST_F(DownloadStateTest, ShippedFilesLoadWithoutAnErrorAndHoldTheDefaults) {
    fs::create_directories(home / "appearance");
    fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/install/" + kSysFile, home / kSysFile);
    fs::copy_file(std::string(KELDO_SOURCE_DIR) + "/install/" + kUserFile, home / kUserFile);
    EXPECT_TRUE(State()->LoadConfigFiles());
    EXPECT_FALSE(log.Contains("LoadFrom"));
    // Both records are built with the same support host, as this test writes no support.ini, so
    // the addresses can be compared directly.
    const DownloadConfig loaded = State()->GetDownloadConfig(), defaults;
    EXPECT_EQ(loaded.bflag, defaults.bflag);
    EXPECT_EQ(loaded.tmLastUpgradeTime, defaults.tmLastUpgradeTime);
    EXPECT_EQ(loaded.nLoop, defaults.nLoop);
    EXPECT_EQ(loaded.nRepeatCon, defaults.nRepeatCon);
    EXPECT_EQ(loaded.nRepeatDown, defaults.nRepeatDown);
    EXPECT_EQ(loaded.lWaitingTime, defaults.lWaitingTime);
    EXPECT_EQ(loaded.strEdition, defaults.strEdition);
    EXPECT_EQ(loaded.bConfFlag, defaults.bConfFlag);
    EXPECT_EQ(loaded.bSupport, defaults.bSupport);
    EXPECT_EQ(loaded.bAutoUpgrade, defaults.bAutoUpgrade);
    EXPECT_EQ(loaded.bClearOverTimeDoc, defaults.bClearOverTimeDoc);
    EXPECT_EQ(loaded.support.strURL, defaults.support.strURL);
    EXPECT_EQ(loaded.support.nPort, defaults.support.nPort);
    EXPECT_EQ(loaded.strPush, defaults.strPush);
    EXPECT_EQ(loaded.tmLastPushTime, defaults.tmLastPushTime);
    EXPECT_EQ(loaded.nPushLoop, defaults.nPushLoop);
    EXPECT_EQ(loaded.strAnomaly, defaults.strAnomaly);
}

// The plug-in used here answers from files in the home folder: hsdll_infor.bin holds the text, and
// hsdll_infor.count, once written, the length it reports. The steps build on each other, because a
// value missing from one answer keeps what the record held before.
TEST_F(DownloadStateTest, SettingsPlugin) {
    const std::string user = Xml("<config bflag=\"1\" nPushLoop=\"5\"><support/></config>");
    WriteFiles(Xml("<config/>"), user);
    // Written before any plug-in is loaded, with values that contradict the user file, so the
    // first step shows that the text alone has no effect.
    WriteAll(home / "hsdll_infor.bin", "EnableLibraryUpgradeFlag=0\nLibraryPushFrequency=720\n");

    // Not loaded: the file values as they are.
    ASSERT_TRUE(State()->LoadConfigFiles());
    DownloadConfig c = State()->GetDownloadConfig();
    EXPECT_TRUE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 5);

    // Loaded without GetInfor: InitResource with the root before each
    // query, the record unchanged.
    LoadSettingsPlugin(KELDO_TEST_HSDLL_NOINFOR_DIR, "keldohsdll");
    // The count is taken after loading, so that calls made during the load do not matter; the
    // query that follows must add exactly one.
    const size_t atLoad = SettingsInitCalls();
    c = State()->GetDownloadConfig();
    EXPECT_TRUE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 5);
    EXPECT_EQ(SettingsInitCalls(), atLoad + 1);
    cfg->UnloadPlugins();

    // With GetInfor: its "0" clears the flag the file set, its period
    // replaces the file's, already while the user file loads.
    LoadSettingsPlugin(KELDO_TEST_HSDLL_DIR, "keldohsdll2");
    Singleton<DownloadState>::Destroy();
    ASSERT_TRUE(State()->LoadConfigFiles());
    c = State()->GetDownloadConfig();
    EXPECT_FALSE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 720);
    WriteAll(home / "hsdll_infor.bin", "EnableLibraryUpgradeFlag=1\n");
    // The new answer takes effect without loading the files again, since the plug-in is asked on
    // each query. It also shows that "1" sets the flag again after "0" cleared it.
    EXPECT_TRUE(State()->GetDownloadConfig().bflag);

    // All 4096 bytes filled, no zero among them: the text ends there. Lines
    // without "=" or with an empty key are skipped; the last line is cut
    // by the buffer's end.
    std::string text = "EnableLibraryUpgradeFlag=0\nLibraryPushFrequency\n=7\nLibraryPushFrequency=1\n";
    // The lines so far take 74 bytes and this one 22, so the filler is 4096 - 74 - 22 - 1 = 3999
    // characters plus a line feed, which makes exactly 4096. The filler line has no "=" and is
    // skipped like the other malformed ones.
    const std::string last = "LibraryPushFrequency=3";
    text += std::string(4096 - text.size() - last.size() - 1, 'x') + "\n" + last;
    ASSERT_EQ(text.size(), 4096u);
    // The file goes on with "33" behind the buffer's end, so a read past it would give 333.
    WriteAll(home / "hsdll_infor.bin", text + "33\n");
    c = State()->GetDownloadConfig();
    EXPECT_FALSE(c.bflag);
    // 3 is the cut last line. It also wins over the earlier LibraryPushFrequency=1, so of a
    // repeated key the later line counts, and the "=7" line has left no trace.
    EXPECT_EQ(c.nPushLoop, 3);

    // The text is as long as the answer says, whatever else the buffer
    // holds: 26 bytes are the first line alone; 0 is no text; an answer
    // past the buffer is the buffer.
    WriteAll(home / "hsdll_infor.bin", "EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=24");
    WriteAll(home / "hsdll_infor.count", "26");
    c = State()->GetDownloadConfig();
    EXPECT_TRUE(c.bflag);
    // The 24 lies behind the 26 bytes and is not seen; 3 is still the value of the step before.
    EXPECT_EQ(c.nPushLoop, 3);
    WriteAll(home / "hsdll_infor.bin", "EnableLibraryUpgradeFlag=0\nLibraryPushFrequency=24");
    WriteAll(home / "hsdll_infor.count", "0");
    c = State()->GetDownloadConfig();
    // The buffer says 0 this time, but with a length of 0 none of it is read, so the flag keeps
    // the 1 of the previous answer.
    EXPECT_TRUE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 3);
    WriteAll(home / "hsdll_infor.count", "100000");
    c = State()->GetDownloadConfig();
    EXPECT_FALSE(c.bflag);
    EXPECT_EQ(c.nPushLoop, 24);
}

// Plays the shell with a keldomsg process that prints what it receives, one line per message, so
// the order of the ReadLine calls must follow the order of the stores.
TEST_F(DownloadStateTest, StoresSendTheCheckTimesToTheShell) {
    PipedChild shell;
    ASSERT_TRUE(shell.Start({std::string(KELDO_BIN_DIR) + "/keldomsg", "listen"}));
    // The first line is the listener's window handle in decimal. It has to be read before any
    // store, both to know where to send and so that the next line is a message.
    const std::string hwnd = shell.ReadLine();
    ASSERT_FALSE(hwnd.empty());
    cfg->SetParentHwnd(static_cast<uint32_t>(std::stoul(hwnd)));

    DownloadConfig c = State()->GetDownloadConfig();
    EXPECT_FALSE(c.bConfFlag);
    // Above the signed 32-bit range, so a time cut to 32 bits on its way into the message would
    // show.
    c.tmLastUpgradeTime = 3000000000LL;
    c.tmLastPushTime = 42;
    c.nLoop = 24;
    State()->SetDownloadConfig(c);
    // Only the two times are sent; nLoop, changed in the same store, is not part of the text.
    EXPECT_EQ(CopyDataBytes(shell.ReadLine(), 6), "tmLastUpgradeTime=3000000000\ntmLastPushTime=42\n");
    c = State()->GetDownloadConfig();
    // The record handed in had this flag false, so the store itself sets it.
    EXPECT_TRUE(c.bConfFlag);
    EXPECT_EQ(c.nLoop, 24);

    State()->SetAutoUpgrade(false);
    // Changing one flag sends both times again, taken from the stored record, although neither has
    // changed.
    EXPECT_EQ(CopyDataBytes(shell.ReadLine(), 6), "tmLastUpgradeTime=3000000000\ntmLastPushTime=42\n");
    EXPECT_FALSE(State()->GetDownloadConfig().bAutoUpgrade);

    // No shell: the store still holds, the failed send is logged.
    cfg->SetParentHwnd(0);
    State()->SetAutoUpgrade(true);
    EXPECT_TRUE(State()->GetDownloadConfig().bAutoUpgrade);

    EXPECT_EQ(State()->GetJobState(), 30);
    State()->SetJobState(33);
    EXPECT_EQ(State()->GetJobState(), 33);
    // The check state is kept apart from the job state: it is still 30 after the job state went to
    // 33.
    EXPECT_EQ(State()->GetCheckState(), 30);
}

// Fills the account store first, then lets the real account library read it through
// RefreshAccountOnce, and compares the support and proxy records with what was stored.
TEST_F(DownloadStateTest, AccountAndProxyAreFilledOncePerProcess) {
    // The account library moves a password its file holds (as an earlier
    // version kept it) into the secret store when it opens: a keyring of
    // the test's own.
    ASSERT_NE(KeyringSession::Get(), nullptr) << KeyringSession::Failure();
    fs::copy_file(std::string(KELDO_BIN_DIR) + "/libAccountInfo.so", home / "libAccountInfo.so");
    // This folder lies under the one XDG_CONFIG_HOME names for this test, so the test and the
    // account library work on the same store.
    plat::RegistryStore store(m_configHome / "keldo/accountinfo");
    using plat::RegRoot;
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"CurrentUser", u"name", u"\u5f20\u4e09"));
    // The password is kept under a key that contains the user name, so the name stored as
    // CurrentUser must match this key exactly. Both hold non-ASCII characters, which makes the
    // conversion to UTF-8 visible in the checks.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Users\\\u5f20\u4e09", u"password", u"userSecret9\u5bc6"));
    ASSERT_TRUE(store.SetDword(RegRoot::kCurrentUser, u"Proxy", u"type", 2));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Proxy", u"url", u"proxy.example"));
    ASSERT_TRUE(store.SetDword(RegRoot::kCurrentUser, u"Proxy", u"port", 3128));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Proxy", u"username", u"pu"));
    // Both passwords contain "Secret9", so a single search of the log at the end covers the two of
    // them.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Proxy", u"password", u"proxySecret9"));

    EXPECT_FALSE(State()->IsAccountRefreshed());
    State()->RefreshAccountOnce();
    EXPECT_TRUE(State()->IsAccountRefreshed());
    DownloadConfig c = State()->GetDownloadConfig();
    // Kept as UTF-8, as the files keep their texts.
    EXPECT_EQ(c.support.strName, "\xe5\xbc\xa0\xe4\xb8\x89");
    EXPECT_EQ(c.support.strPass, "userSecret9\xe5\xaf\x86");
    // The one Proxy entry sets this flag on the support record as well as on the server record,
    // while the address and login go to the server record.
    EXPECT_TRUE(c.support.bserver);
    EXPECT_TRUE(c.server.bserver);
    EXPECT_EQ(c.server.strURL, "proxy.example");
    EXPECT_EQ(c.server.nPort, 3128);
    EXPECT_EQ(c.server.strName, "pu");
    EXPECT_EQ(c.server.strPass, "proxySecret9");
    // The Keldo server's record takes no name from the account.
    EXPECT_EQ(c.keldoServer.strName, "");

    // Later calls change nothing, whatever the store holds now.
    ASSERT_TRUE(store.SetDword(RegRoot::kCurrentUser, u"Proxy", u"type", 0));
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"CurrentUser", u"name", u"other"));
    State()->RefreshAccountOnce();
    c = State()->GetDownloadConfig();
    EXPECT_EQ(c.support.strName, "\xe5\xbc\xa0\xe4\xb8\x89");
    EXPECT_TRUE(c.server.bserver);
    // No line of the log holds a password.
    EXPECT_FALSE(log.Contains("Secret9")) << log.Text();
}
