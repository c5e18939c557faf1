// The Run key's values as the session's autostart entries, through the
// registry interface.
#include "platform/AutostartEntries.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/PlatFile.h"
#include "platform/RegistryStore.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

using plat::RegRoot;

namespace {

const char16_t* const kRun = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";

class RunKeyTest : public ::testing::Test {
protected:
    std::string Entry(const std::string& name) const { return ReadAll(autostart + name + ".desktop"); }
    // The value's text (UTF-8, for legible failures); "none" when there is none.
    std::string RunValue(const char16_t* name) {
        StdString text;
        if (!store.GetString(RegRoot::kCurrentUser, kRun, name, &text)) return "none";
        return SysText(text);
    }

    LogCapture log;
    TempDir dir;
    std::string autostart = dir.Slash() + "config/autostart/";
    plat::RegistryStore store{dir.Slash() + "config/keldo/registry", autostart};
};

// A program that writes the path it was started by and its arguments, one a line.
void WriteRecorder(const std::string& path) {
    WriteAll(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                   "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    chmod(path.c_str(), 0755);
}

}  // namespace

TEST_F(RunKeyTest, CommandLinesRoundTripAndADesktopRunsThemAsWritten) {
    const struct {
        const char16_t* commandLine;
        const char* exec;  // as it stands in the file
    } cases[] = {
        {u"\"/opt/keldo/KeldoVell\" KeldoStart", "/opt/keldo/KeldoVell KeldoStart"},
        {u"\"/home/u/my keldo/KeldoVell\" KeldoStart", "\"/home/u/my keldo/KeldoVell\" KeldoStart"},
        {u"\"/opt/50% off/Keldo$Vell\" \"say \\\"hi\\\"\" back\\slash",
         R"("/opt/50%% off/Keldo\\$Vell" "say \\"hi\\"" "back\\\\slash")"},
        {u"\"/opt/\x6587\x6863/KeldoVell\" \"\" \"tab\there\"", "/opt/\xe6\x96\x87\xe6\xa1\xa3/KeldoVell \"\" \"tab\\there\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.commandLine));
        ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", c.commandLine));
        EXPECT_EQ(Entry("KeldoVell"), std::string("[Desktop Entry]\nType=Application\nName=KeldoVell\nExec=") + c.exec +
                                          "\n");
        EXPECT_EQ(RunValue(u"keldovell"), WStringToUtf8(c.commandLine));
    }

    // A desktop's own launcher starts the program with exactly these
    // arguments (it looks a program up before it reads "%%": none in its path).
    const std::string folder = dir / "my 'odd' $folder";
    ASSERT_TRUE(plat::MakeDirs(folder));
    WriteRecorder(folder + "/KeldoVell");
    const StdString line =
        SysToWide("\"" + folder + "/KeldoVell\" KeldoStart \"arg with \\\"quotes\\\"\" 100% back\\slash a;b|c");
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", line));
    EXPECT_EQ(RunValue(u"KeldoVell"), SysText(line));
    unsigned int code = 99;
    std::string out;
    ASSERT_TRUE(plat::RunForOutput({"gio", "launch", autostart + "KeldoVell.desktop"}, 60000, &out, &code));
    EXPECT_EQ(code, 0u) << out;
    ASSERT_TRUE(Eventually([&] { return plat::IsFile(folder + "/args"); }));
    EXPECT_EQ(ReadAll(folder + "/args"),
              folder + "/KeldoVell\nKeldoStart\narg with \"quotes\"\n100%\nback\\slash\na;b|c\n");
}

TEST_F(RunKeyTest, RemovingAValueRemovesItsEntryOnly) {
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/keldo/KeldoVell\" KeldoStart"));
    WriteAll(autostart + "other.desktop", "[Desktop Entry]\nType=Application\nExec=other\n");
    EXPECT_TRUE(store.KeyExists(RegRoot::kCurrentUser, kRun));
    EXPECT_TRUE(store.DeleteValue(RegRoot::kCurrentUser, kRun, u"KELDOVELL"));
    EXPECT_FALSE(plat::IsFile(autostart + "KeldoVell.desktop"));
    EXPECT_EQ(RunValue(u"KeldoVell"), "none");
    EXPECT_FALSE(store.DeleteValue(RegRoot::kCurrentUser, kRun, u"KeldoVell"));
    EXPECT_TRUE(store.KeyExists(RegRoot::kCurrentUser, kRun));
    // Deleting the key tree above touches no entry.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, u"Software\\Microsoft\\Other", u"v", u"1"));
    EXPECT_TRUE(store.DeleteKey(RegRoot::kCurrentUser, u"Software\\Microsoft"));
    EXPECT_EQ(RunValue(u"other"), "\"other\"");

    // An entry the user switched off on the desktop counts as removed, and stays as the user left it.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        const std::string text = std::string("[Desktop Entry]\nType=Application\nExec=/opt/keldo/KeldoVell\n") + off + "\n";
        WriteAll(autostart + "KeldoVell.desktop", text);
        EXPECT_EQ(RunValue(u"KeldoVell"), "none") << off;
        EXPECT_FALSE(store.DeleteValue(RegRoot::kCurrentUser, kRun, u"KeldoVell"));
        EXPECT_EQ(Entry("KeldoVell"), text);
    }
    // Writing the value switches it on again.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/keldo/KeldoVell\" KeldoStart"));
    EXPECT_EQ(RunValue(u"KeldoVell"), "\"/opt/keldo/KeldoVell\" KeldoStart");
}

TEST_F(RunKeyTest, AnEntryWrittenByHandReadsBackAsItsCommandLine) {
    ASSERT_TRUE(plat::MakeDirs(autostart));
    // Another case of the name, comments, blanks round "=", other groups,
    // field codes, single quotes and the key file's own escapes.
    WriteAll(autostart + "keldovell.desktop",
             "# started with the session\n"
             "\n"
             "[Desktop Action Other]\n"
             "Exec=/bin/false\n"
             "[Desktop Entry]\n"
             "Name[de] = Keldo Vell\n"
             "Type=Application\n"
             "Exec = '/opt/keldo vell/KeldoVell' KeldoStart %U \"100%%\" \\s--x=\\\\$HOME \"a\\\\\"b\"\r\n"
             "Exec=/bin/true\n");
    EXPECT_EQ(RunValue(u"KeldoVell"), R"("/opt/keldo vell/KeldoVell" KeldoStart 100% --x=$HOME "a\"b")");
    // Written again under its own file name, not beside it.
    ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/keldo/KeldoVell\" KeldoStart"));
    EXPECT_FALSE(plat::IsFile(autostart + "KeldoVell.desktop"));
    EXPECT_EQ(ReadAll(autostart + "keldovell.desktop"),
              "[Desktop Entry]\nType=Application\nName=KeldoVell\nExec=/opt/keldo/KeldoVell KeldoStart\n");

    // Entries no desktop could run read as nothing.
    const struct {
        const char* text;
        const char* why;
    } broken[] = {
        {"[Desktop Entry]\nType=Application\n", "no Exec"},
        {"[Desktop Entry]\nExec=\"/opt/keldo/KeldoVell KeldoStart\n", "a quote not closed"},
        {"[Desktop Entry]\nExec='/opt/keldo/KeldoVell\n", "a single quote not closed"},
        {"[Desktop Entry]\nExec=%U\n", "no program"},
        {"[Other]\nExec=/opt/keldo/KeldoVell\n", "no entry group"},
        {"[Desktop Entry]\nExec=\"/opt/a\\\\\"b\" x\n", "a quote in the program"},
    };
    for (const auto& b : broken) {
        WriteAll(autostart + "keldovell.desktop", b.text);
        EXPECT_EQ(RunValue(u"KeldoVell"), "none") << b.why;
    }
    EXPECT_TRUE(log.Contains("has no command line that can be read"));
}

TEST_F(RunKeyTest, ValueNamesAndDataThatCannotBeEntriesAreRefused) {
    const std::set<std::string> before = [&] {
        std::set<std::string> s;
        plat::ForEachEntry(dir.Path(), [&](const std::string& n) { return s.insert(n), true; });
        return s;
    }();
    for (const char16_t* name : {u"", u"../KeldoVell", u"a/b", u".hidden", u"ctl\x01", u"new\nline"}) {
        SCOPED_TRACE(WStringToUtf8(name));
        EXPECT_FALSE(store.SetString(RegRoot::kCurrentUser, kRun, name, u"\"/opt/keldo/KeldoVell\""));
        EXPECT_EQ(RunValue(name), "none");
        EXPECT_FALSE(store.DeleteValue(RegRoot::kCurrentUser, kRun, name));
    }
    EXPECT_TRUE(log.Contains("autostart entry name [../KeldoVell] refused"));
    EXPECT_FALSE(plat::IsDir(autostart));
    // Only command lines a desktop can run.
    EXPECT_FALSE(store.SetDword(RegRoot::kCurrentUser, kRun, u"KeldoVell", 1));
    EXPECT_FALSE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"   "));
    EXPECT_FALSE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"\" KeldoStart"));
    EXPECT_FALSE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/a=b/KeldoVell\""));
    EXPECT_FALSE(plat::IsDir(autostart));
    // Nothing was made beside the store's own folder.
    std::set<std::string> after;
    plat::ForEachEntry(dir.Path(), [&](const std::string& n) { return after.insert(n), true; });
    after.erase("config");
    EXPECT_EQ(after, before);
}

TEST_F(RunKeyTest, TheKeyOpensForWritingOnlyWhereItsEntriesCanBeWritten) {
    // Made on the open, as the entries need it.
    EXPECT_TRUE(store.CreateKey(RegRoot::kCurrentUser, kRun));
    EXPECT_TRUE(plat::IsDir(autostart));
    {
        ReadOnlyFolder readOnly(autostart);
        if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        EXPECT_FALSE(store.CreateKey(RegRoot::kCurrentUser, kRun));
    }
    // A file where the folder would be: it can be neither made nor written;
    // the key still exists for reading.
    ASSERT_EQ(rmdir(autostart.c_str()), 0);
    WriteAll(dir.Slash() + "config/autostart", "not a folder");
    EXPECT_FALSE(store.CreateKey(RegRoot::kCurrentUser, kRun));
    EXPECT_TRUE(store.KeyExists(RegRoot::kCurrentUser, kRun));
    EXPECT_EQ(RunValue(u"KeldoVell"), "none");
    EXPECT_TRUE(log.Contains("cannot be made or written"));
    EXPECT_EQ(ReadAll(dir.Slash() + "config/autostart"), "not a folder");
    // Other keys are not concerned.
    EXPECT_TRUE(store.CreateKey(RegRoot::kCurrentUser, u"Software\\Keldo"));
}

TEST(AutostartDirTest, TheUsersFolderFollowsTheConfigurationHome) {
    TempDir dir;
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
        EXPECT_EQ(plat::GetAutostartDir(), dir.Slash() + "autostart/");
        plat::RegistryStore store(dir.Slash() + "keldo/registry");
        ASSERT_TRUE(store.SetString(RegRoot::kCurrentUser, kRun, u"KeldoVell", u"\"/opt/keldo/KeldoVell\" KeldoStart"));
        EXPECT_TRUE(plat::IsFile(dir.Slash() + "autostart/KeldoVell.desktop"));
    }
    ScopedEnv home("HOME", dir.Path().c_str());
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(plat::GetAutostartDir(), dir.Slash() + ".config/autostart/");
}
