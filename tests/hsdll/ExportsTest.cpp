// The settings library's exports through plat::Module, as the server and
// the shell load it, without a display: the information text and its
// buffer, the resource set-up's folder forms, the texts, the log, unknown
// page names, and saves that find no page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HSDllLibrary.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using hsdlltest::Home;
using hsdlltest::Library;
using hsdlltest::UserXml;

namespace {

TEST(HSDllExports, EveryExportIsThereUnderItsName) {
    Library lib;
    EXPECT_TRUE(lib.HasAll());
    // The mangled one only.
    EXPECT_EQ(lib.module.GetSymbol("SaveClearOvertimeDocConfig"), nullptr);
    EXPECT_EQ(lib.module.GetSymbol("LoadConfig"), nullptr);
    EXPECT_EQ(lib.module.GetSymbol("InitServerIpAndPort"), nullptr);
}

TEST(HSDllExports, TheInformationTextAndItsBuffer) {
    Home home;
    WriteAll(home.UserFile(), UserXml("bflag=\"1\" nPushLoop=\"24\""));
    Library lib;
    lib.InitResource(home.Slash().c_str());
    const std::string text = "EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=24";
    ASSERT_EQ(text.size(), 50u);
    // Too small by one: nothing written, 0.
    std::vector<char> buffer(64, '#');
    EXPECT_EQ(lib.GetInfor(buffer.data(), 50), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(64, '#'));
    // Room for it: exactly its bytes, no terminating zero.
    EXPECT_EQ(lib.GetInfor(buffer.data(), 51), 50);
    EXPECT_EQ(std::string(buffer.data(), 50), text);
    EXPECT_EQ(buffer[50], '#');
    EXPECT_EQ(lib.GetInfor(buffer.data(), 0), 0);
    EXPECT_EQ(lib.GetInfor(buffer.data(), -1), 0);
    EXPECT_FALSE(lib.IsNeedRestart());

    // Every query reloads the file: the switch as last saved.
    WriteAll(home.UserFile(), UserXml("bflag=\"0\" nPushLoop=\"2160\""));
    EXPECT_EQ(lib.Infor(), "EnableLibraryUpgradeFlag=0\nLibraryPushFrequency=2160");
    WriteAll(home.UserFile(), UserXml("nPushLoop=\"-3\""));
    EXPECT_EQ(lib.Infor(), "EnableLibraryUpgradeFlag=0\nLibraryPushFrequency=2160");
}

TEST(HSDllExports, TheFolderFormsOfTheResourceSetUp) {
    Home home;
    WriteAll(home.UserFile(), UserXml("bflag=\"1\" nPushLoop=\"168\""));
    Library lib;
    const std::string found = "EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=168";
    std::string backslashed = home.Slash();
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    struct Case {
        const char* what;
        std::string text;
        bool names;  // names the home folder
    };
    // (The home folder itself without its final "/" would name its parent.)
    const Case cases[] = {
        {"the folder with slashes", home.Slash(), true},
        {"the folder with backslashes and a final backslash", backslashed, true},
        {"a quoted program path and its arguments", "\"" + home.Slash() + "KeldoVell\" -x \"y\"", true},
        {"an existing folder without a final separator: its parent", home / "appearance", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lib.InitResource(c.text.c_str());
        EXPECT_EQ(lib.Infor() == found, c.names);
    }
    // A text whose only "/" is its first character keeps the folder before.
    lib.InitResource(home.Slash().c_str());
    lib.InitResource("/nowhere");
    EXPECT_EQ(lib.Infor(), found);
    // One quote, or a text without "/": no home folder, no file read or made.
    TempDir cwd;
    const fs::path before = fs::current_path();
    fs::current_path(cwd.Path());
    for (const char* text : {"\"unclosed", "plain"}) {
        lib.InitResource(text);
        EXPECT_EQ(lib.Infor(), "EnableLibraryUpgradeFlag=1\nLibraryPushFrequency=168");
    }
    EXPECT_FALSE(fs::exists(cwd / "appearance"));
    fs::current_path(before);
}

TEST(HSDllExports, ThePageIsListedByItsTextWithoutAWindow) {
    Home home;
    Library lib;
    lib.InitResource(home.Slash().c_str());
    EXPECT_EQ(lib.PageNames(), std::vector<std::string>{hsdlltest::kPageName});
}

TEST(HSDllExports, AMissingTextFileLogsItsErrorAndLeavesTheTextsEmpty) {
    Home home(false);
    Library lib;
    lib.InitResource(home.Slash().c_str());
    EXPECT_EQ(lib.PageNames(), std::vector<std::string>{""});
    const std::vector<std::string> lines = CrLfLines(ReadAll(home.Log()));
    ASSERT_FALSE(lines.empty());
    const std::string expected = "GetResourceFile, resource file:[" + home.Slash() +
                                 "plugins/keldohsdll/keldohsdll.properties] is not exist.";
    EXPECT_NE(lines[0].find(" [Error] [utils/GlobalResource] "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    // A later set-up with the file there has the texts again.
    fs::copy_file(hsdlltest::kProperties, home / "plugins/keldohsdll/keldohsdll.properties");
    lib.InitResource(home.Slash().c_str());
    EXPECT_EQ(lib.PageNames(), std::vector<std::string>{hsdlltest::kPageName});
}

TEST(HSDllExports, TheLibrarysLinesGoToItsOwnLogAndNeverToTheHosts) {
    LogCapture host;
    Log::Write(Log::kInfo, "host.cpp", 1, "host before");
    Home home(false);
    Library lib;
    lib.InitResource(home.Slash().c_str());  // the texts' error line
    fs::remove(home.UserFile());
    lib.Infor();  // the files made from their templates, with the check's lines
    lib.SaveUpgradeAndPushTime("1", "2");
    Log::Write(Log::kInfo, "host.cpp", 2, "host after");

    const std::vector<std::string> own = CrLfLines(ReadAll(home.Log()));
    ASSERT_GE(own.size(), 2u);
    for (const std::string& line : own) EXPECT_NE(line.find("] [HSDll] {"), std::string::npos) << line;
    EXPECT_NE(ReadAll(home.Log()).find(home.UserFile() + " not exist."), std::string::npos);
    // The host's log kept its own place and only its own lines.
    EXPECT_EQ(host.Lines().size(), 2u) << host.Text();
    EXPECT_EQ(host.Text().find("HSDll"), std::string::npos);
    EXPECT_EQ(Log::GetModule(), "test");
}

TEST(HSDllExports, AnUnknownPageNameDoesNothingInAnyExport) {
    Home home;
    Library lib;
    lib.InitResource(home.Slash().c_str());
    const std::string unknown = "no such page";
    lib.ShowDlg(unknown, 1, 0, 0, 100, 100);
    lib.HideDlg(unknown);
    lib.SetWindowDestory(unknown);
    lib.RefreshData(unknown);
    lib.SetPathData(unknown, home.Slash() + "x\n", 1);
    // The page of a name only a byte away is no page either.
    lib.HideDlg(hsdlltest::kPageName + " ");
    lib.OnDlgDestroy();
    EXPECT_FALSE(lib.IsNeedRestart());
    // No page was ever made: a save writes nothing.
    lib.SaveConfig();
    EXPECT_FALSE(fs::exists(home.LibPath()));
    EXPECT_FALSE(fs::exists(home.UserFile()));
}

TEST(HSDllExports, TheCleanUpSwitchesAreSavedAlone) {
    Home home;
    WriteAll(home.UserFile(), UserXml("bflag=\"1\" nPushLoop=\"24\" tmLastPushTime=\"9\""));
    Library lib;
    lib.InitResource(home.Slash().c_str());
    lib.SaveClearDocConfig(false);
    std::string text = ReadAll(home.UserFile());
    EXPECT_NE(text.find("bClearDoc=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("bClearOverTimeDoc=\"1\""), std::string::npos) << text;
    lib.SaveClearOvertimeDocConfig(false);
    text = ReadAll(home.UserFile());
    EXPECT_NE(text.find("bClearOverTimeDoc=\"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("tmLastPushTime=\"9\""), std::string::npos) << text;
    EXPECT_NE(text.find("nPushLoop=\"24\""), std::string::npos) << text;
}

TEST(HSDllExports, WithoutThePageLibraryThePageExportsDoNothing) {
    // The settings library alone in a folder, as a server's installation
    // without the page would have it.
    TempDir folder;
    fs::copy_file(hsdlltest::kLibraryFolder + "libKeldoHSDll.so", folder / "libKeldoHSDll.so");
    Home home;
    Library lib(folder.Slash());
    lib.InitResource(home.Slash().c_str());
    lib.ShowDlg(hsdlltest::kPageName, 1, 0, 0, 100, 100);
    lib.SetPathData(hsdlltest::kPageName, home.Slash() + "\n", 1);
    lib.SaveConfig();
    EXPECT_FALSE(lib.IsNeedRestart());
    EXPECT_FALSE(fs::exists(home.LibPath()));
    const std::string log = ReadAll(home.Log());
    EXPECT_NE(log.find("LoadLibrary [" + folder.Slash() + "KeldoHSDllPage.dll] failed"), std::string::npos) << log;
}

}  // namespace
