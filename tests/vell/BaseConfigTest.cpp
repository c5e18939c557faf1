// The base configuration of cloud backups: the file written before a
// backup, and a restored one read back (missing attributes, a missing
// file, values with line breaks or blanks, a file that does not parse),
// with the switches file, the record, the start registration and the
// requests to KeldoHS that follow.
#include "KeldoVell/src/utils/BaseConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/ConfigHsDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/ScriptedDesktopDialog.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "utils/XmlLimits.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

// The root attributes of an XML file, by name.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> out;
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str()) || !doc.RootElement()) return out;
    for (const TiXmlAttribute* a = doc.RootElement()->FirstAttribute(); a; a = a->Next()) out[a->Name()] = a->Value();
    return out;
}

class BaseConfigTest : public ::testing::Test, protected VellTestFolders {
protected:
    void SetUp() override {
        plat::SetDesktopDialog(&dialog);
        host.exeDir = Exe();
        WriteAll(dir / "KeldoVell", "");
        WriteAll(dir / "tray_en_us.properties", "tray.about.version.value=V100R001C00\n");
        program = std::make_unique<GlobalFun>(Exe() + "KeldoVell", registry);
    }
    void TearDown() override { plat::SetDesktopDialog(nullptr); }
    std::string Switches() const { return ReadAll(UserData() + "systemconfig_hs"); }
    std::string Restored() const { return backup.Slash() + "baseconfig.xml"; }
    void Restore(const std::string& attributes) const {
        WriteAll(Restored(), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><config " + attributes +
                                 "></config>");
    }
    std::string AutoUpgradeAttribute() const {
        return Attributes(Exe() + "appearance/DownloadUserConfigFile.xml")["bAutoUpgrade"];
    }

    TempDir backup;  // the folder a recovery downloaded into
    LogCapture log;
    plat::ScriptedDesktopDialog dialog;
    RecordingHost host;
    ConfigHsDto record;
    ConfigHsDao store{host, record};
    std::unique_ptr<GlobalFun> program;
};

// The attributes of a restored file with every switch on, the named ones
// with the values given (as the file holds them).
std::string AllOnBut(const std::map<std::string, std::string>& values = {}) {
    std::string attributes;
    for (const char* name : {"bAutoStartUp", "bAutoOpenHomePage", "bAutoUpgrade", "bAutoMsgTips", "bAutoAD", "bAutoLink",
                             "bAutoQuicklunch"}) {
        auto it = values.find(name);
        attributes += std::string(name) + "=\"" + (it == values.end() ? "1" : it->second) + "\" ";
    }
    return attributes + "version=\"V100R001C00\"";
}

// Elements nested that many deep.
std::string Nested(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text = "<a>" + text + "</a>";
    return text;
}

}  // namespace

TEST_F(BaseConfigTest, TheBackupFileHoldsTheEightAttributes) {
    record.SetOpenHomePage(u"0");
    record.SetAutoUpgrade(u"1");
    record.SetOpenMessageTip(u"0");
    record.SetPushAD(u"");
    record.SetCreateLink(u"1");
    record.SetCreateQuickLaunch(u"0");
    std::string path;
    ASSERT_TRUE(WriteBaseConfig(&path, *program, store));
    EXPECT_EQ(path, Exe() + "userdata/baseconfig.xml");
    EXPECT_EQ(path, GetBaseConfigPath(*program));
    // The first start registered for the session (the program file exists).
    const std::map<std::string, std::string> expected{
        {"bAutoStartUp", "1"}, {"bAutoOpenHomePage", "0"}, {"bAutoUpgrade", "1"},     {"bAutoMsgTips", "0"},
        {"bAutoAD", ""},       {"bAutoLink", "1"},         {"bAutoQuicklunch", "0"}, {"version", "V100R001C00"},
    };
    EXPECT_EQ(Attributes(path), expected);
    EXPECT_TRUE(fs::exists(Autostart()));

    // Switched off: no Run value any more.
    ASSERT_TRUE(program->DisableAutoRun());
    ASSERT_TRUE(WriteBaseConfig(&path, *program, store));
    EXPECT_EQ(Attributes(path)["bAutoStartUp"], "0");
    EXPECT_FALSE(fs::exists(Autostart()));

    // A file that cannot be read is kept beside the new one.
    WriteAll(path, "<config");
    ASSERT_TRUE(WriteBaseConfig(&path, *program, store));
    EXPECT_EQ(Attributes(path).size(), 8u);
    EXPECT_EQ(ReadAll(path + ".broken"), "<config");
}

TEST_F(BaseConfigTest, ABackupFileThatCannotBeSavedIsAFailure) {
    record.SetOpenHomePage(u"1");
    std::string path;
    ASSERT_TRUE(WriteBaseConfig(&path, *program, store));
    const std::string file = path, earlier = ReadAll(file);
    record.SetOpenHomePage(u"0");
    {
        ReadOnlyFolder locked(Exe() + "userdata");
        if (!locked.Ok()) GTEST_SKIP() << "no read-only folder here";
        // The earlier backup's file is still there, with the old switches.
        EXPECT_FALSE(WriteBaseConfig(&path, *program, store));
        EXPECT_EQ(path, "");
    }
    EXPECT_EQ(ReadAll(file), earlier);
    EXPECT_EQ(Attributes(file)["bAutoOpenHomePage"], "1");
}

TEST_F(BaseConfigTest, ARestoredFileWithoutTheAdvertisementSwitchTurnsItOffAndTellsTheServer) {
    host.running = true;
    Restore("bAutoStartUp=\"1\" bAutoOpenHomePage=\"0\" bAutoUpgrade=\"0\" bAutoMsgTips=\"1\" bAutoLink=\"1\" "
            "bAutoQuicklunch=\"0\" version=\"V9\"");
    ASSERT_TRUE(ReadBaseConfig(backup.Slash(), *program, store));
    EXPECT_EQ(Switches(), "autostartdestop=1\nopenmessagetip=1\npushAD=\nopenhomepage=0\ncreatelink=1\ncreatequicklunch=0");
    EXPECT_FALSE(store.IsPushAD());
    EXPECT_FALSE(store.IsOpenHomePage());
    EXPECT_FALSE(store.IsCreateQuickLaunch());
    EXPECT_TRUE(store.IsCreateLink());
    EXPECT_EQ(record.GetAutoStartDesktop(), u"1");
    EXPECT_EQ(record.GetAutoUpgrade(), u"0");
    EXPECT_EQ(AutoUpgradeAttribute(), "0");
    EXPECT_EQ(host.sent, (std::vector<std::string>{
                             "GET /OpenAd.cgi?OpenAd= HTTP/1.0\r\n\r\n",
                             "GET /postMessage.cgi?message=0001refreshAutoUpdateSoft&autoUpdateSoft=0 HTTP/1.0\r\n\r\n"}));
    // The start registration followed bAutoStartUp.
    EXPECT_TRUE(fs::exists(Autostart()));
    // The switches file reads back as it was written.
    ConfigHsDto reread;
    ConfigHsDao again{host, reread};
    ASSERT_TRUE(again.ReadSystemConfig_Desk());
    EXPECT_EQ(reread.GetPushAD(), u"");
    EXPECT_EQ(reread.GetOpenHomePage(), u"0");
}

TEST_F(BaseConfigTest, ARestoredFolderWithoutTheFileChangesNothing) {
    ASSERT_TRUE(ReadBaseConfig(backup.Slash(), *program, store));
    EXPECT_FALSE(fs::exists(UserData() + "systemconfig_hs"));
    EXPECT_FALSE(fs::exists(Exe() + "appearance/DownloadUserConfigFile.xml"));
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(store.IsPushAD());
}

TEST_F(BaseConfigTest, RestoredValuesCannotAddLinesOrSplitTheRequest) {
    host.running = true;
    // A line break (as the file writes it, or as a reference) makes the
    // value empty: no line of its own for what follows it.
    Restore(AllOnBut({{"bAutoAD", "1&#10;openhomepage=0&#13;&#10;createlink=0"}, {"bAutoLink", "1\r\nx"}}));
    ASSERT_TRUE(ReadBaseConfig(backup.Slash(), *program, store));
    EXPECT_EQ(Switches(), "autostartdestop=1\nopenmessagetip=1\npushAD=\nopenhomepage=1\ncreatelink=\ncreatequicklunch=1");
    EXPECT_TRUE(store.IsOpenHomePage());
    EXPECT_FALSE(store.IsCreateLink());
    EXPECT_FALSE(store.IsPushAD());
    // A blank reaches the server encoded.
    host.sent.clear();
    Restore(AllOnBut({{"bAutoAD", "1 HTTP/1.1"}}));
    ASSERT_TRUE(ReadBaseConfig(backup.Slash(), *program, store));
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.front(), "GET /OpenAd.cgi?OpenAd=1%20HTTP%2F1.1 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(record.GetPushAD(), u"1 HTTP/1.1");
    EXPECT_FALSE(store.IsPushAD());
}

TEST_F(BaseConfigTest, ARestoredFileThatDoesNotParseChangesNothing) {
    fs::create_directories(UserData());
    WriteAll(UserData() + "systemconfig_hs", "openhomepage=0");
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"<config bAutoAD=\"0\"", "cut off"},
        {std::string(300, '<'), "no document"},
        {"<?xml version=\"1.0\"?>", "no root"},
        // Well-formed, but nested deeper than any document that is parsed.
        {"<config bAutoAD=\"0\">" + Nested(XmlLimits::kMaxDepth + 1) + "</config>", "too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteAll(Restored(), c.text);
        EXPECT_FALSE(ReadBaseConfig(backup.Slash(), *program, store));
        EXPECT_EQ(Switches(), "openhomepage=0");
        EXPECT_EQ(ReadAll(Restored()), c.text);
        EXPECT_FALSE(fs::exists(Exe() + "appearance/DownloadUserConfigFile.xml"));
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(store.IsPushAD());
    }
}

TEST_F(BaseConfigTest, TheUpdateSwitchIsWrittenEvenWhenTheSwitchesCannotBe) {
    fs::create_directories(UserData());
    WriteAll(UserData() + "systemconfig_hs", "openhomepage=1");
    Restore("bAutoStartUp=\"0\" bAutoOpenHomePage=\"0\" bAutoUpgrade=\"1\" bAutoAD=\"0\"");
    record.SetAutoUpgrade(u"0");
    {
        ReadOnlyFolder readOnly(UserData());
        if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        EXPECT_FALSE(ReadBaseConfig(backup.Slash(), *program, store));
    }
    EXPECT_EQ(Switches(), "openhomepage=1");
    EXPECT_TRUE(store.IsOpenHomePage());
    EXPECT_TRUE(store.IsPushAD());
    EXPECT_EQ(record.GetAutoUpgrade(), u"1");
    EXPECT_EQ(AutoUpgradeAttribute(), "1");
    EXPECT_FALSE(fs::exists(Autostart()));
}

TEST_F(BaseConfigTest, FromTheTemporaryFolderTheRestoreLeavesTheStartRegistrationAlone) {
    fs::create_directories(temp.Slash() + "unpacked");
    WriteAll(temp.Slash() + "unpacked/KeldoVell", "");
    GlobalFun unpacked(temp.Slash() + "unpacked/KeldoVell", registry);
    ASSERT_TRUE(unpacked.IsRunFromTempFolder());
    Restore(AllOnBut());
    ASSERT_TRUE(ReadBaseConfig(backup.Slash(), unpacked, store));
    EXPECT_EQ(record.GetAutoStartDesktop(), u"1");
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_FALSE(fs::exists(registry.Path()));
}
