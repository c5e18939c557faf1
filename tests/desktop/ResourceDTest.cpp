// The desktop's process resources: the folders and command-line values,
// the texts, keldodesk.txt, the one-key-hide tip and the maintenance file.
#include "KeldoMiniDesktop/src/utils/ResourceD.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/DesktopFixture.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

using desktoptest::DesktopFolder;

namespace {

// Starts the desktop's ResourceD in an installation folder laid out by DesktopFolder and compares
// what it reports, the files it writes and the lines it logs. Tests go through Init, which hands a
// command line and the program folder to InitAt. Settings are read at that start, so a test that
// changes a file on disk makes a new ResourceD to see the change. The folder belongs to the
// fixture, so each test begins with its own, while the log is shared by the process.
class ResourceDTest : public ::testing::Test {
protected:
    // A destructor's body runs before the members are destroyed, so the log is initialised anew
    // while folder still exists.
    ~ResourceDTest() override { Log::Init("", "", ""); }
    // Passes on the result of InitAt, so a test can assert a refused start as well as a successful
    // one.
    bool Init(ResourceD& r, const StdString& line = DesktopFolder::CommandLine()) {
        return r.InitAt(line, folder.ProgramFolder());
    }
    DesktopFolder folder;
};

}  // namespace

TEST_F(ResourceDTest, FindsTheInstallationTheShellAndItsTexts) {
    ResourceD r;
    ASSERT_TRUE(Init(r, DesktopFolder::CommandLine(" 127.0.0.1 \r 8123\rconvert\ruser")));
    EXPECT_EQ(r.GetProgramFolder(), folder.ProgramFolder());
    EXPECT_EQ(r.GetRoot(), folder.Root());
    EXPECT_EQ(r.GetDataRoot(), folder.Root());
    EXPECT_EQ(r.GetParentWnd(), 4242u);
    EXPECT_EQ(r.GetHost(), "127.0.0.1");
    EXPECT_EQ(r.GetPort(), 8123);
    EXPECT_TRUE(r.IsConvert());
    EXPECT_EQ(r.GetString(u"KeldoVell.language"), u"en_us");
    // An unknown key gives an empty text, not the key itself.
    EXPECT_EQ(r.GetString(u"no.such.key"), u"");
    EXPECT_EQ(r.FormatString(u"DesktopDlg.hint.deleteInvalid.name", u"Notes"),
              u"The target of \"Notes\" no longer exists. Do you want to delete the item?");
    EXPECT_EQ(r.GetDeskFile(), folder.DeskFile());
    // The log is the desktop's, under its module name.
    Log::Write(Log::kInfo, "test", 1, "a line");
    EXPECT_NE(folder.Log().find(" [Info] [test] [1] [desktop] {"), std::string::npos) << folder.Log();

    // The answer comes from the disk at the call: the same object says false, then true once the
    // program file exists, without another InitAt.
    EXPECT_FALSE(r.IsBigDesktopInstalled());
    folder.Write("plugins/keldodesktop/KeldoDesktop", "x");
    EXPECT_TRUE(r.IsBigDesktopInstalled());
}

TEST_F(ResourceDTest, WithoutTokenOrInstallationNothingStarts) {
    // The rows break one condition each. The last two keep a good command line and move only the
    // program folder, which has to lie below a folder named exactly "plugins"; "myplugins" does
    // not count.
    const struct {
        const char* what;
        StdString line;
        std::string programFolder;  // relative to the installation's parent; empty: the desktop's own
    } rows[] = {
        {"no token", u"/r/KeldoMiniDesktop 4242 OTHER localhost \r 7890", ""},
        {"no carriage return after the host", DesktopFolder::CommandLine(" localhost 7890"), ""},
        {"a program outside a plugins folder", DesktopFolder::CommandLine(), "root/tools/desktop/"},
        {"a folder that only ends in plugins", DesktopFolder::CommandLine(), "root/myplugins/desktop/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ResourceD resource;
        // The first parent_path drops only the trailing slash of Root, the second its last folder.
        // So for a Root of "/t/root/" the third row gives "/t/root/tools/desktop/".
        const std::string programFolder =
            r.programFolder.empty()
                ? folder.ProgramFolder()
                : std::filesystem::path(folder.Root()).parent_path().parent_path().string() + "/" + r.programFolder;
        EXPECT_FALSE(resource.InitAt(r.line, programFolder));
    }
    std::string root;
    // Nothing stands before this "plugins", so there is no installation folder to return.
    EXPECT_FALSE(ResourceD::FindRoot("/plugins/desktop/", &root));
    // The last "plugins" of the path decides; taking the first would give "/opt/". The missing
    // slash at the end does no harm, and the root comes back with one.
    ASSERT_TRUE(ResourceD::FindRoot("/opt/plugins/keldo/plugins/desktop", &root));
    EXPECT_EQ(root, "/opt/plugins/keldo/");
    // The installation without its token file starts nothing either.
    std::filesystem::remove(folder.Path("launch_token"));
    // The command line is the default one that starts the other tests, so the missing launch_token
    // alone makes this fail.
    ResourceD resource;
    EXPECT_FALSE(Init(resource));
}

TEST_F(ResourceDTest, TextsAndPerUserFiles) {
    {
        SCOPED_TRACE("a missing desktop.properties gives empty texts and the error line");
        std::filesystem::remove(folder.ProgramFolder() + "desktop.properties");
        ResourceD r;
        // Missing texts do not stop the start; only the look-ups come back empty.
        ASSERT_TRUE(Init(r));
        EXPECT_EQ(r.GetString(u"KeldoVell.language"), u"");
        EXPECT_NE(folder.Log().find("[Error] [src/utils/ResourceD] [") , std::string::npos) << folder.Log();
        EXPECT_NE(folder.Log().find("} GetResourceFile, resource file:[" + folder.ProgramFolder() +
                                    "desktop.properties] is not exist.\r\n"),
                  std::string::npos)
            << folder.Log();
    }
    {
        SCOPED_TRACE("keldodesk.txt: GBK lines in key order, read back by the next start");
        ResourceD r;
        ASSERT_TRUE(Init(r));
        EXPECT_EQ(r.GetDeskValue(u"drawnewitem"), u"");
        EXPECT_TRUE(r.SetDeskValue(u"drawnewitem", u"true"));
        EXPECT_TRUE(r.SetDeskValue(u"closelogintip", u"true"));
        EXPECT_TRUE(r.SetDeskValue(u"name", u"\x738b\x5c0f\x660e"));
        // Sets a key a second time: the file below must hold one closelogintip line with the new
        // value, not two.
        EXPECT_TRUE(r.SetDeskValue(u"closelogintip", u"false"));
        // No save call comes before this read, so SetDeskValue itself writes the file. The lines
        // are sorted by key, although drawnewitem was set first.
        EXPECT_EQ(ReadAll(folder.DeskFile()),
                  "closelogintip=false\r\ndrawnewitem=true\r\nname=" + WStringToGbk(u"\x738b\x5c0f\x660e") + "\r\n");
        ResourceD again;
        ASSERT_TRUE(Init(again));
        EXPECT_EQ(again.GetDeskValue(u"drawnewitem"), u"true");
        EXPECT_EQ(again.GetDeskValue(u"closelogintip"), u"false");
        EXPECT_EQ(again.GetDeskValue(u"name"), u"\x738b\x5c0f\x660e");
        // A file written in UTF-8 reads as UTF-8.
        WriteAll(folder.DeskFile(), "name=\xE7\x8E\x8B\r\n");
        ResourceD utf8;
        ASSERT_TRUE(Init(utf8));
        EXPECT_EQ(utf8.GetDeskValue(u"name"), u"\x738b");
    }
}

TEST_F(ResourceDTest, TheOneKeyHideTip) {
    const std::string file = folder.Path("userdata/config_onekeyhidedesk.xml");
    ResourceD r;
    ASSERT_TRUE(Init(r));
    EXPECT_TRUE(r.IsShowHideTip()) << "no file: the tip shows";
    // The setter is followed by an explicit save, unlike SetDeskValue, which writes at once.
    r.SetShowHideTip(false);
    r.SaveHideTipSetting();
    EXPECT_EQ(ReadAll(file), "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><desktop ishide=\"false\" showtips=\"false\"/></root>");
    ResourceD again;
    ASSERT_TRUE(Init(again));
    EXPECT_FALSE(again.IsShowHideTip());

    // Only the exact value "true" shows the tip, so "True" hides it. Without a desktop element, or
    // when the file cannot be parsed, the default stays and the tip shows; only the parse failure
    // is logged.
    const struct {
        const char* what;
        std::string file;
        bool shown;
        bool failed;
    } rows[] = {
        {"the shell's new file", "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><desktop ishide=\"true\" showtips=\"true\"/></root>", true, false},
        {"showtips false", "<root><desktop ishide=\"true\" showtips=\"false\"/></root>", false, false},
        {"showtips in other letters", "<root><desktop showtips=\"True\"/></root>", false, false},
        {"no desktop element", "<root/>", true, false},
        {"a file that does not load", "<root><desktop", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteAll(file, row.file);
        ResourceD loaded;
        ASSERT_TRUE(Init(loaded));
        EXPECT_EQ(loaded.IsShowHideTip(), row.shown);
        // This searches the whole log, which keeps growing over the rows. A row that expects no
        // failure therefore has to stand before the one that logs it.
        EXPECT_EQ(folder.Log().find("} Load file failed! [" + file + "]") != std::string::npos, row.failed);
    }
    // Saving keeps what the shell wrote.
    WriteAll(file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><desktop ishide=\"true\" showtips=\"true\"/></root>");
    ResourceD shell;
    ASSERT_TRUE(Init(shell));
    // Changes showtips alone: ishide must stay "true", although a newly made file gets "false".
    shell.SetShowHideTip(false);
    shell.SaveHideTipSetting();
    EXPECT_NE(ReadAll(file).find("<desktop ishide=\"true\" showtips=\"false\" />"), std::string::npos) << ReadAll(file);
}

TEST_F(ResourceDTest, TheMaintenanceFileLosesOnlyItsFirstItem90003) {
    const std::string file = folder.Path("userdata/maintn.xml");
    // Only a direct child of the root is removed, and only the first match. A removal writes the
    // whole file again with an indent of four spaces and keeps the declared encoding; in the other
    // rows the file stays as it was, byte for byte.
    const struct {
        const char* what;
        std::string before;
        std::string after;  // empty: unchanged
        bool logged;
    } rows[] = {
        {"the first 90003 goes",
         "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<config><item id=\"1\"/><item id=\"90003\" n=\"a\"/><item "
         "id=\"90003\" n=\"b\"/></config>\n",
         "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<config>\n    <item id=\"1\" />\n    <item id=\"90003\" n=\"b\" "
         "/>\n</config>\n",
         false},
        {"a grandchild 90003 stays", "<config><group><item id=\"90003\"/></group></config>", "", false},
        {"no root element", "<?xml version=\"1.0\" ?>\n", "", true},
        {"empty", "", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        folder.Write("userdata/maintn.xml", row.before);
        // Counted before the start because the log carries over from row to row: the last row
        // finds one line already there and must end with two.
        const size_t linesBefore = CountOccurrences(folder.Log(), "maintn.xml is null,path is  " + file + "\r\n");
        ResourceD r;
        // The start itself edits the maintenance file; no further call is needed.
        ASSERT_TRUE(Init(r));
        EXPECT_EQ(ReadAll(file), row.after.empty() ? row.before : row.after);
        EXPECT_EQ(CountOccurrences(folder.Log(), "maintn.xml is null,path is  " + file + "\r\n"), linesBefore + (row.logged ? 1 : 0));
    }
}
