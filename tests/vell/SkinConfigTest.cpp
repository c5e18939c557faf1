// The shell's skin configuration against an installation folder of the
// test's own: userdata/skin_config read back and reset, the skin list and
// its lookups, the skin's colour, the commit and revert of a chosen skin,
// and the messages of a skin change: to the desktop and the shell's main
// window (windows of the test) and to the real KeldoHS, which takes the
// folder (blanks and all) and then names that skin's colour in its pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dto/SkinDto.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "server/ServerFixture.h"
#include "support/DesktopDouble.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RawRequestDouble.h"
#include "support/RecordingWindow.h"
#include "support/TextHas.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

// config is given a plain pointer to global, so it is declared after it: members are destroyed in
// reverse order, and config goes first.
class SkinConfigTest : public ::testing::Test {
protected:
    server_test::ServerFixture server;
    VellTestFolders folders;
    std::unique_ptr<GlobalFun> global;
    std::unique_ptr<SkinConfigDao> config;

    void SetUp() override { Open(); }
    // Builds a fresh pair of objects, for SetUp and again whenever a test has changed the files or
    // the language. The old config is dropped first, because assigning global destroys the
    // GlobalFun that config was given.
    void Open() {
        config.reset();
        global = std::make_unique<GlobalFun>(server.Root() + "KeldoVell", folders.registry);
        config = std::make_unique<SkinConfigDao>(global.get());
    }
    std::string Root() const { return server.Root(); }
    std::string ConfigFile() const { return Root() + "userdata/skin_config"; }
    void Folder(const std::string& relative) { fs::create_directories(Root() + relative); }
    // Replaces a file under the installation folder. The parent folders are made first, so a test
    // can name a skin folder that does not exist yet.
    void Put(const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(Root() + relative).parent_path());
        WriteAll(Root() + relative, text);
    }
    std::string Current() const { return WideToUtf8(config->GetCurSkinPath()); }
};

TEST_F(SkinConfigTest, TheConfigurationReadsBackItsFolderOrFallsBackToTheDefaultSkin) {
    // Only these two folders are made here. The row with skins/gone/ depends on its folder being
    // absent, since a well-formed line still falls back when its folder is missing.
    Folder("skins/blue skin");
    Folder("skins/蓝色");
    // Where the default skin is chosen, the file is rewritten as one line without a line end.
    // Where the folder is found, the file stays byte for byte as it was: the last row keeps its
    // blanks and line end, although the path read from it is trimmed.
    const struct {
        const char* what;
        const char* content;  // null: no file
        std::string current;
        std::string file;  // what the file holds afterwards
    } rows[] = {
        {"no file", nullptr, "skins/default/", "currentSkinPath=skins/default/"},
        {"a missing folder", "currentSkinPath=skins/gone/", "skins/default/", "currentSkinPath=skins/default/"},
        {"only empty lines", "\n\r\n\n", "skins/default/", "currentSkinPath=skins/default/"},
        {"lines without =", "skins/blue skin/\nnothing\n", "skins/default/", "currentSkinPath=skins/default/"},
        {"an empty value", "currentSkinPath=  \n", "skins/default/", "currentSkinPath=skins/default/"},
        {"a folder with a blank", "currentSkinPath=skins/blue skin/", "skins/blue skin/",
         "currentSkinPath=skins/blue skin/"},
        {"a folder not in ASCII, blanks around", "currentSkinPath= skins/蓝色/ \r\n", "skins/蓝色/",
         "currentSkinPath= skins/蓝色/ \r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The file that the row before left behind would otherwise be read by the row that wants
        // none.
        fs::remove(ConfigFile());
        if (r.content) Put("userdata/skin_config", r.content);
        Open();
        ASSERT_TRUE(config->ReadSkinConfigSet());
        EXPECT_EQ(Current(), r.current);
        EXPECT_EQ(ReadAll(ConfigFile()), r.file);
        // The saved line is made from the path in use, not copied from the file: in the last row
        // it has no blanks although the file does.
        EXPECT_EQ(WideToUtf8(config->GetSavedSkinLine()), "currentSkinPath=" + r.current);
        EXPECT_EQ(config->GetCurSkinFolder(), Root() + r.current);
    }
}

TEST_F(SkinConfigTest, TheSkinsColourHasRedInItsLowByte) {
    Folder("skins/c");
    Put("userdata/skin_config", "currentSkinPath=skins/c/");
    ASSERT_TRUE(config->ReadSkinConfigSet());
    SkinXmlDao skin(config.get());
    // In "#0A141E" red is 0A, green 14 and blue 1E; with red in the low byte that makes 0x1E140A.
    // Text that is not a full colour gives the value 0, yet GetColorText still returns it, and
    // blanks around a colour are dropped from both results.
    const struct {
        const char* color;  // null: no attribute
        uint32_t value;
        const char* text;
    } rows[] = {
        {"#0A141E", 0x1E140A, "#0A141E"},
        {" #ff0000 ", 0x0000FF, "#ff0000"},
        {"#0000ff", 0xFF0000, "#0000ff"},
        {"", 0, ""},
        {"#12345", 0, "#12345"},
        {"#zz0000", 0, "#zz0000"},
        {nullptr, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.color ? r.color : "(none)");
        const std::string attr = r.color ? std::string(" color=\"") + r.color + "\"" : std::string();
        // The file changes in each row while the skin object stays the same, so a colour kept from
        // an earlier row would fail the next one.
        Put("skins/c/skin.xml", "<skin><window><KeldoVell" + attr + "/></window><aboutBkg name=\"bk.png\"/></skin>");
        EXPECT_EQ(skin.GetColor(), r.value);
        EXPECT_EQ(skin.GetColorText(), r.text);
    }
    // The name attribute is given relative to the skin, and the result is the full path inside the
    // current skin's folder. An element that the file lacks, such as Login, gives an empty string.
    EXPECT_EQ(WideToUtf8(skin.GetItemName("aboutBkg")), Root() + "skins/c/bk.png");
    EXPECT_TRUE(skin.GetItemName("Login").IsEmpty());
}

TEST_F(SkinConfigTest, TheListTakesTheShellsLanguageAndALookUpTheNextElementOfAnotherOne) {
    // The two ids list their languages in opposite order. For 1000 the English element comes first
    // and the lookup has to go on to the next one; for 2000 the first element already fits.
    Put("skins/skins.xml",
        "<skins>"
        "<skin id=\"1000\" language=\"en_us\" title=\"Blue\" path=\"skins/blue/\" zip_name=\"blue.zip\" "
        "miniature=\"blue.png\" skinurl=\"https://s.example/blue.zip\" sha256=\"ab\"/>"
        "<skin id=\"1000\" language=\"ZH_CN\" title=\"蓝色\" path=\"skins/blue/\" zip_name=\"blue.zip\" "
        "miniature=\"blue.png\" skinurl=\"https://s.example/blue.zip\" sha256=\"ab\"/>"
        "<skin id=\"2000\" language=\"zh_cn\" title=\"绿色\" path=\"skins/green/\" zip_name=\"green.zip\"/>"
        "<skin id=\"2000\" language=\"en_us\" title=\"Green\" path=\"skins/green/\" zip_name=\"green.zip\"/>"
        "</skins>");
    // The language is set before Open, so that the new GlobalFun starts with it.
    server.SetConfigValue("language", "zh_cn");
    Open();
    std::vector<SkinDto> skins;
    ASSERT_TRUE(config->LoadSkinList(global->GetLanguage(), skins));
    // Four elements in two languages leave two records for zh_cn, in the order of the file.
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].m_nId, 1000);
    EXPECT_EQ(WideToUtf8(skins[0].m_strTitle), "蓝色") << "a language in capitals counts";
    EXPECT_EQ(WideToUtf8(skins[0].m_strSkinUrl), "https://s.example/blue.zip");
    EXPECT_EQ(WideToUtf8(skins[0].m_strMiniature), "blue.png");
    EXPECT_EQ(WideToUtf8(skins[0].m_strSha256), "ab");
    EXPECT_EQ(WideToUtf8(skins[1].m_strTitle), "绿色");
    EXPECT_EQ(WideToUtf8(config->FindSkinTitle(1000)), "蓝色") << "the element after the English one";
    EXPECT_EQ(WideToUtf8(config->FindSkinTitle(2000)), "绿色");
    EXPECT_EQ(config->FindSkinElement(3000), nullptr);

    fs::remove(Root() + "skins/skins.xml");
    std::vector<SkinDto> none;
    // Without the list file the load reports failure and adds no record to the caller's vector.
    EXPECT_FALSE(config->LoadSkinList("zh_cn", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(SkinConfigTest, CommitKeepsTheChosenLineAndRevertPutsTheOneBefore) {
    Folder("skins/blue");
    // This read creates the file with the default skin and makes that the saved line, which is the
    // state a revert goes back to.
    ASSERT_TRUE(config->ReadSkinConfigSet());
    const std::string before = ReadAll(ConfigFile());
    // What the skin page does on a choice.
    config->SetPendingSkinLine(u"currentSkinPath=skins/blue/");
    // Saving writes the file at once, before any commit; the saved line stays on the old skin, and
    // that is what lets the revert below restore both the file and the current path.
    ASSERT_TRUE(config->SaveSkinSetInfo("currentSkinPath=skins/blue/"));
    config->RevertSkin(true);
    EXPECT_EQ(ReadAll(ConfigFile()), before);
    EXPECT_EQ(Current(), "skins/default/");

    // The revert undid the file, so the choice is saved again. The pending line is not set a
    // second time, yet the commit with true must still arrive at the blue skin.
    ASSERT_TRUE(config->SaveSkinSetInfo("currentSkinPath=skins/blue/"));
    config->CommitSkin(false);
    EXPECT_EQ(WideToUtf8(config->GetSavedSkinLine()), "currentSkinPath=skins/default/") << "no change, no commit";
    config->CommitSkin(true);
    EXPECT_EQ(WideToUtf8(config->GetSavedSkinLine()), "currentSkinPath=skins/blue/");
    config->RevertSkin(false);
    EXPECT_EQ(ReadAll(ConfigFile()), "currentSkinPath=skins/blue/") << "nothing to revert";

    LogCapture log;
    EXPECT_FALSE(config->SaveSkinSetInfo(""));
    EXPECT_TRUE(log.Contains("SaveSkinSetInfo::The path Of skin for save is empty."));
}

TEST_F(SkinConfigTest, ASkinChangeReachesTheDesktopTheMainWindowAndTheRealServer) {
    const std::string folder = "skins/blue skin/";
    // The two skins differ in the TeamRoom colour, so the colour in the served style tells which
    // folder the server is using.
    Put(folder + "skin.xml", "<skin><TeamRoom color=\"#123456\"/><TeamRoomBkg name=\"bg.png\"/></skin>");
    Put("skins/default/skin.xml", "<skin><TeamRoom color=\"#ffffff\"/></skin>");
    const int port = server.StartServing();
    ASSERT_GT(port, 0) << server.Log();
    // Stands between the shell and the server: the shell is pointed at its port, it records each
    // request and passes it on, as the colour change below shows. The style helper asks the
    // server's own port, so its requests are not counted here.
    RawRequestDouble double_(port);
    ASSERT_NE(double_.Port(), 0);
    global->SetServerHost(u"127.0.0.1");
    global->SetHSPort(double_.Port());
    // The server names the default skin's colour first.
    auto style = [&] { return server_test::Get(port, "/skin.cgi?action=getcss&module=TeamRoom"); };
    // Without this check the later wait for #123456 would not prove that anything had changed.
    ASSERT_TRUE(Has(style(), "#ffffff")) << style();

    DesktopDouble desktop;
    RecordingWindow main(u"KELDO_VELL_CLASS_NAME", u"");
    // The desktop's handle is kept in an object shared by the whole process. It is reset right
    // after the call, before a failing ASSERT can leave the test early and hand later tests a
    // window that is gone.
    DesktopWindowInfo::GetInstance()->SetDesktop(desktop.Handle());
    global->SetMainWindow(main.Handle());
    config->ApplySkin(SysToWide(folder));
    DesktopWindowInfo::GetInstance()->Reset();

    // The window messages are counted straight away because they have arrived when ApplySkin
    // returns, while the request to the server has to be waited for.
    EXPECT_EQ(desktop.Count("copydata 22222 0 " + folder), 1u);
    EXPECT_EQ(main.Count("copydata 1 2042 " + folder), 1u);
    ASSERT_TRUE(Eventually([&] { return double_.Requests().size() == 1; }, 60000));
    // The path is sent as one query value, so each slash becomes %2F and the blank %20.
    EXPECT_EQ(double_.Requests()[0], "GET /skin.cgi?action=changeSkin&path=skins%2Fblue%20skin%2F HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(Eventually([&] { return Has(style(), "#123456"); }, 60000)) << style();

    // Without a desktop or a main window: nothing sent there, no word of it.
    LogCapture log;
    global->SetMainWindow(0);
    config->ApplySkin(u"skins/default/");
    // The counts run over the whole test, so a total of one means that the second change added
    // nothing.
    EXPECT_EQ(desktop.Count("copydata"), 1u);
    EXPECT_EQ(main.Count("copydata"), 1u);
    EXPECT_FALSE(log.Contains("SendCopyData")) << log.Text();
    // The server is still told of the change when there is no window to tell.
    ASSERT_TRUE(Eventually([&] { return Has(style(), "#ffffff"); }, 60000)) << style();
}

}  // namespace
