// The system configuration store over folders of the test's own: the
// switches file systemconfig_hs (its first content, the line rules, the
// advertisement switch to KeldoHS), the moves of an earlier version's
// files, DownloadUserConfigFile.xml and its keeping aside, and a switches
// file that is only ever replaced whole.
#include "KeldoVell/src/dao/ConfigHsDao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "vell/VellTestFolders.h"
#include "utils/core/StringConvert.h"

namespace {

namespace fs = std::filesystem;

class ConfigHsDaoTest : public ::testing::Test, protected VellTestFolders {
protected:
    ConfigHsDaoTest() { host.exeDir = Exe(); }
    std::string SwitchesFile() const { return UserData() + "systemconfig_hs"; }
    std::string UserConfig() const { return Exe() + "appearance/DownloadUserConfigFile.xml"; }
    void WriteSwitches(const std::string& text) const {
        fs::create_directories(UserData());
        WriteAll(SwitchesFile(), text);
    }
    // The texts of the files kept beside DownloadUserConfigFile.xml, in the
    // order of their names.
    std::vector<std::string> KeptAside() const {
        std::vector<std::string> names, texts;
        for (const auto& e : fs::directory_iterator(Exe() + "appearance"))
            if (e.path().filename().string().rfind("DownloadUserConfigFile.xml.unreadable-", 0) == 0)
                names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) texts.push_back(ReadAll(n));
        return texts;
    }
    static std::string OpenAd(const std::string& value) { return "GET /OpenAd.cgi?OpenAd=" + value + " HTTP/1.0\r\n\r\n"; }

    LogCapture log;
    RecordingHost host;
    ConfigHsDto record;
    ConfigHsDao dao{host, record};
};

}  // namespace

TEST_F(ConfigHsDaoTest, TheFirstStartWritesFiveLinesAllOnAndTheAdvertisementsStayOn) {
    dao.InitConfigData();
    EXPECT_EQ(ReadAll(SwitchesFile()), "autostartdestop=1\nopenmessagetip=1\nopenhomepage=1\ncreatelink=1\ncreatequicklunch=1");
    EXPECT_TRUE(dao.IsOpenMessageTip());
    EXPECT_TRUE(dao.IsOpenHomePage());
    EXPECT_TRUE(dao.IsCreateLink());
    EXPECT_TRUE(dao.IsCreateQuickLaunch());
    EXPECT_EQ(record.GetAutoStartDesktop(), u"1");
    // No pushAD line: the record's own "1".
    EXPECT_TRUE(dao.IsPushAD());
    EXPECT_EQ(dao.GetValues().count(u"pushAD"), 0u);
    // A missing DownloadUserConfigFile.xml is made from its template, which
    // holds no bAutoUpgrade: off.
    EXPECT_EQ(ReadAll(UserConfig()), ConfigHsDao::kUserConfigTemplate);
    EXPECT_FALSE(dao.IsAutoUpgrade());
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(ConfigHsDaoTest, LinesAreCutAtTheirFirstEqualsSignAndTheFirstLineOfAKeyCounts) {
    const struct {
        const char* text;
        const char16_t* key;
        const char16_t* value;  // null: no such key
    } cases[] = {
        {" openhomepage = 0 ", u"openhomepage", u"0"},
        {"createlink=0\ncreatelink=1", u"createlink", u"0"},
        {"openmessagetip=0\r\nopenhomepage=1\r\n", u"openmessagetip", u"0"},
        {"a=b=c", u"a", u"b=c"},
        {"no equals sign\n\n\t\nopenhomepage", u"openhomepage", nullptr},
        {"\xEF\xBC\xA1=\xE4\xB8\x80", u"\xFF21", u"\x4E00"},
        {"autostartdestop=", u"autostartdestop", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteSwitches(c.text);
        ASSERT_TRUE(dao.ReadSystemConfig_Desk());
        auto it = dao.GetValues().find(c.key);
        if (!c.value) {
            EXPECT_EQ(it, dao.GetValues().end());
            continue;
        }
        ASSERT_NE(it, dao.GetValues().end());
        EXPECT_EQ(it->second, StdString(c.value));
    }
    // The record follows the keys it knows; other keys change nothing.
    WriteSwitches("openhomepage=0\nopenmessagetip=yes\ncreatelink=1\ncreatequicklunch=0\nautostartdestop=0\nother=0");
    ASSERT_TRUE(dao.ReadSystemConfig_Desk());
    EXPECT_FALSE(dao.IsOpenHomePage());
    EXPECT_FALSE(dao.IsOpenMessageTip());
    EXPECT_TRUE(dao.IsCreateLink());
    EXPECT_FALSE(dao.IsCreateQuickLaunch());
    EXPECT_EQ(record.GetAutoStartDesktop(), u"0");
    EXPECT_TRUE(dao.IsPushAD());
}

TEST_F(ConfigHsDaoTest, TheAdvertisementSwitchGoesToTheServerOnlyWhileItRunsAndEncoded) {
    WriteSwitches("pushAD=0");
    ASSERT_TRUE(dao.ReadSystemConfig_Desk());
    EXPECT_FALSE(dao.IsPushAD());
    EXPECT_TRUE(host.sent.empty());

    host.running = true;
    ASSERT_TRUE(dao.ReadSystemConfig_Desk());
    EXPECT_EQ(host.sent, std::vector<std::string>{OpenAd("0")});
    host.sent.clear();
    // No value can end the request line or add a header line.
    const struct {
        const char16_t* value;
        const char* sent;
    } cases[] = {
        {u"1", "1"},
        {u"", ""},
        {u"1 HTTP/1.0\r\nHost: elsewhere\r\n\r\nGET /exit", "1%20HTTP%2F1.0%0D%0AHost%3A%20elsewhere%0D%0A%0D%0AGET%20%2Fexit"},
        {u"a-b.c_d~e&f=g%h", "a-b.c_d~e%26f%3Dg%25h"},
        {u"\x5F00", "%E5%BC%80"},
    };
    for (const auto& c : cases) {
        dao.SetPushAD(c.value);
        EXPECT_EQ(record.GetPushAD(), StdString(c.value));
        ASSERT_FALSE(host.sent.empty());
        EXPECT_EQ(host.sent.back(), OpenAd(c.sent));
    }
    // A failed send is logged and changes nothing else.
    host.sendFails = true;
    dao.SetPushAD(u"0");
    EXPECT_EQ(record.GetPushAD(), u"0");
    EXPECT_TRUE(log.Contains("PostAutoUpdateSoftMessageToHS: Send request to HS is failed")) << log.Text();
}

TEST_F(ConfigHsDaoTest, AnEarlierVersionsFilesMoveIntoTheUsersFolderOnce) {
    const std::string old = Exe() + "userdata/";
    fs::create_directories(old);
    WriteAll(old + "systemconfig_hs", "openhomepage=0");
    WriteAll(old + "guidefile.dat", "guide");
    WriteAll(old + "desktop.ini", "desk");
    // An existing new file is overwritten by the old one.
    WriteSwitches("openhomepage=1");

    // A target folder that cannot be written: the old files stay.
    {
        ReadOnlyFolder readOnly(UserData());
        if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        dao.InitConfigData();
    }
    for (const char* name : {"systemconfig_hs", "guidefile.dat", "desktop.ini"}) EXPECT_TRUE(fs::exists(old + name)) << name;
    EXPECT_FALSE(fs::exists(UserData() + "guidefile.dat"));
    const std::string text = log.Text();
    EXPECT_NE(text.find("Upgrade keldoGuideData Failed, copy file:[" + old + "systemconfig_hs] to file:[" + SwitchesFile() +
                        "] failed."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Upgrade keldoGuideData, copy file:[" + old + "guidefile.dat] to file:[" + UserData() +
                        "guidefile.dat] failed."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Upgrade keldoGuideData, copy file:[" + old + "desktop.ini] to file:[" + UserData() +
                        "keldodesk.txt] failed."),
              std::string::npos)
        << text;

    // The next start moves them.
    dao.InitConfigData();
    for (const char* name : {"systemconfig_hs", "guidefile.dat", "desktop.ini"}) EXPECT_FALSE(fs::exists(old + name)) << name;
    EXPECT_EQ(ReadAll(SwitchesFile()), "openhomepage=0");
    EXPECT_FALSE(dao.IsOpenHomePage());
    EXPECT_EQ(ReadAll(UserData() + "guidefile.dat"), "guide");
    EXPECT_EQ(ReadAll(UserData() + "keldodesk.txt"), "desk");
    const std::string after = log.Text();
    EXPECT_NE(after.find("[Error] [src/dao/ConfigHsDao.cpp]"), std::string::npos) << after;
    EXPECT_NE(after.find("Upgrade keldoGuideData Success, delete  file:[" + old + "systemconfig_hs] ,new path is [" +
                         SwitchesFile() + "]."),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("Upgrade keldoGuideData Success, delete  file:[" + old + "guidefile.dat] .,new path is [" +
                         UserData() + "guidefile.dat]"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("Upgrade keldoGuideData Success, delete  file:[" + old + "desktop.ini] .,new path is [" +
                         UserData() + "keldodesk.txt]"),
              std::string::npos)
        << after;
}

TEST_F(ConfigHsDaoTest, AnUpdateFileOfAnotherKindIsKeptAsideAndMadeAgainFromTheTemplate) {
    fs::create_directories(Exe() + "appearance");
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"<?xml version=\"1.0\"?><settings bAutoUpgrade=\"1\" bSupport=\"1\"/>", "another root"},
        {"<config bAutoUpgrade=\"1\"", "no document"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const auto& e : fs::directory_iterator(Exe() + "appearance")) fs::remove(e.path());
        WriteAll(UserConfig(), c.text);
        record.SetAutoUpgrade(u"1");
        EXPECT_TRUE(dao.ReadDownloadUserConfig());
        // Its other attributes are gone with it; the file is kept beside.
        EXPECT_EQ(ReadAll(UserConfig()), ConfigHsDao::kUserConfigTemplate);
        EXPECT_EQ(KeptAside(), std::vector<std::string>{c.text});
        EXPECT_FALSE(dao.IsAutoUpgrade());
    }
    // A second one goes beside the first, within the same second as well.
    WriteAll(UserConfig(), "<other/>");
    dao.ReadDownloadUserConfig();
    EXPECT_EQ(KeptAside(), (std::vector<std::string>{"", "<other/>"}));
}

TEST_F(ConfigHsDaoTest, AnUpdateFileThatCannotBeMadeOrLoadedIsAFailureAndSetsNothing) {
    // A folder in the file's place: no template can be written there.
    fs::create_directories(UserConfig());
    record.SetAutoUpgrade(u"1");
    EXPECT_FALSE(dao.ReadDownloadUserConfig());
    EXPECT_TRUE(dao.IsAutoUpgrade());
    EXPECT_TRUE(fs::is_directory(UserConfig()));
}

TEST_F(ConfigHsDaoTest, TheUpdateSwitchKeepsTheSettingsLibrarysAttributesAndTellsTheServer) {
    fs::create_directories(Exe() + "appearance");
    WriteAll(UserConfig(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config bflag=\"1\" bAutoUpgrade=\"1\" "
                           "nPushLoop=\"2\">\n    <support nPort=\"80\" strURL=\"\"/>\n</config>\n");
    ASSERT_TRUE(dao.ReadDownloadUserConfig());
    EXPECT_TRUE(dao.IsAutoUpgrade());
    dao.SaveAutoUpgrade(false);
    // Sent whether or not the server runs.
    EXPECT_EQ(host.sent, std::vector<std::string>{"GET /postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=0 "
                                                  "HTTP/1.0\r\n\r\n"});
    const std::string text = ReadAll(UserConfig());
    for (const char* kept : {"bflag=\"1\"", "nPushLoop=\"2\"", "<support nPort=\"80\" strURL=\"\" />", "bAutoUpgrade=\"0\""})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    EXPECT_TRUE(KeptAside().empty());
    // The callers set the record.
    EXPECT_TRUE(dao.IsAutoUpgrade());
    ASSERT_TRUE(dao.ReadDownloadUserConfig());
    EXPECT_FALSE(dao.IsAutoUpgrade());
}

TEST_F(ConfigHsDaoTest, TheSwitchesFileIsOnlyEverReplacedWhole) {
    WriteSwitches("openhomepage=0");
    ASSERT_TRUE(dao.SaveBaseSetInfoFromHs("openhomepage=1\ncreatelink=0"));
    EXPECT_EQ(ReadAll(SwitchesFile()), "openhomepage=1\ncreatelink=0");
    // The map and the record stay as they were.
    EXPECT_TRUE(dao.GetValues().empty());
    EXPECT_TRUE(dao.IsCreateLink());
    // A folder where the new file cannot be made: the old one stands whole.
    {
        ReadOnlyFolder readOnly(UserData());
        if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        EXPECT_FALSE(dao.SaveBaseSetInfoFromHs("createlink=1"));
    }
    EXPECT_EQ(ReadAll(SwitchesFile()), "openhomepage=1\ncreatelink=0");
    EXPECT_TRUE(log.Contains("SaveBaseSetInfoFromHs::open file:[" + SwitchesFile() + "] failed.")) << log.Text();
    EXPECT_EQ(std::distance(fs::directory_iterator(UserData()), fs::directory_iterator()), 1);
}
