// The shell's process-wide record over a program folder of the test's own:
// its configuration files, texts, registry values, the start-up questions,
// the package file a second start hands over and the run-file lock.
#include "KeldoVell/src/utils/GlobalFun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellTestFolders.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/gui/Image.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PipedChild.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/HFile.h"
#include "utils/Properties.h"
#include "utils/core/StringConvert.h"

namespace {

// Runs GlobalFun over folders and a registry that belong to the test. A test writes the XML,
// properties or data files its case needs, builds a record with Make, and checks the getters
// together with the files, registry values, log lines and message boxes left behind. A second
// record from Make shows what was really stored, and also competes with the first for the run-file
// lock. The process test starts real programs from these folders, and the last test needs no
// record: it compares the text keys in the shell's sources with the installed bundles.
std::string Real(const std::string& path) {
    char buf[PATH_MAX + 1];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The names in a folder that the read-only probe would use.
std::vector<std::string> ProbeFiles(const std::string& dir) {
    std::vector<std::string> names;
    // The whole name has to match: temp0.tmp counts, while temp.tmp and mytemp0.tmp do not.
    std::regex probe("temp[0-9]+\\.tmp");
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (std::regex_match(name, probe)) names.push_back(name);
    }
    return names;
}

class GlobalFunTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        // The scripted dialog takes the place of real message boxes, so a test can count them and
        // read their texts without anyone having to answer. It is a member of the fixture, so
        // TearDown takes the pointer back before the object is destroyed.
        plat::SetDesktopDialog(&dialog);
        HFile::CreateDirs(dir.Slash() + "appearance");
    }
    void TearDown() override { plat::SetDesktopDialog(nullptr); }

    // No program has to exist at this path. The record works from the string: its folder, the path
    // of KeldoHS and the registry values about the shell all follow from it.
    std::unique_ptr<GlobalFun> Make() { return std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry); }
    std::string Path(const std::string& name) const { return dir.Slash() + name; }

    LogCapture log;
    plat::ScriptedDesktopDialog dialog;
};

}  // namespace

TEST_F(GlobalFunTest, InitialStateAndProgramPaths) {
    auto g = Make();
    EXPECT_EQ(g->GetExeDir(), dir.Slash());
    EXPECT_EQ(g->GetServerHost(), u"localhost");
    EXPECT_EQ(g->GetHSPort(), 0);
    EXPECT_EQ(g->GetMainWindow(), 0u);
    EXPECT_FALSE(g->IsHSLaunched());
    // Storing a null process still counts as launched, so IsHSLaunched tells that a launch was
    // tried and not that a server runs. Code that needs the process has to check GetHSProcess for
    // null.
    g->SetHSProcess(nullptr);  // a failed launch
    EXPECT_TRUE(g->IsHSLaunched());
    EXPECT_EQ(g->GetHSProcess(), nullptr);
    EXPECT_EQ(g->GetHSPath(), dir.Slash() + "KeldoHS");
    EXPECT_EQ(g->GetMiniDesktopPath(), dir.Slash() + "plugins/desktop/KeldoMiniDesktop");
    EXPECT_FALSE(g->IsLargeDesktopInstalled());
    EXPECT_EQ(g->GetNeedPrompt(), u"1");
    EXPECT_EQ(g->GetLastPath(), u"");
    EXPECT_FALSE(g->IsDesktopHidden());
    EXPECT_FALSE(g->IsExeDirReadOnly());
}

TEST_F(GlobalFunTest, TrayXmlGivesOnlyTheTwoLocalHosts) {
    // The value is trimmed and then compared with its case, so " localhost " passes and
    // "LOCALHOST" does not. Whatever goes wrong, the host comes back empty, and only the warning
    // tells a refused host from a missing attribute, a missing node or a file that does not load.
    const struct {
        const char* xml;  // null: no file
        const char16_t* host;
        const char* warning;  // null: none
    } cases[] = {
        {"<tray><server_host value=\" localhost \" /></tray>", u"localhost", nullptr},
        {"<tray><server_host value=\"127.0.0.1\" /></tray>", u"127.0.0.1", nullptr},
        {"<tray><server_host value=\"LOCALHOST\" /></tray>", u"", "is both not localhost and 127.0.0.1"},
        {"<tray><server_host value=\"127.0.0.2\" /></tray>", u"", "is both not localhost and 127.0.0.1"},
        {"<tray><server_host value=\"\" /></tray>", u"", "is both not localhost and 127.0.0.1"},
        {"<tray><server_host /></tray>", u"", "node 'server_host' attr 'value' failed"},
        {"<tray><host value=\"localhost\" /></tray>", u"", "node 'server_host' failed"},
        {"<tray>", u"", "load tray.xml failed"},
        {nullptr, u"", "load tray.xml failed"},
    };
    auto g = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml ? c.xml : "no file");
        // The file of the previous case goes first, otherwise the case without a file would read
        // the old one.
        unlink(Path("appearance/tray.xml").c_str());
        if (c.xml) WriteAll(Path("appearance/tray.xml"), c.xml);
        // The capture collects the log of the whole test, so only the text after this length
        // belongs to the current case.
        size_t before = log.Text().size();
        EXPECT_EQ(g->GetCfgServerIP(), c.host);
        std::string written = log.Text().substr(before);
        if (c.warning) {
            EXPECT_NE(written.find(c.warning), std::string::npos) << written;
        } else {
            EXPECT_EQ(written, "");
        }
    }
}

TEST_F(GlobalFunTest, SetCfgServerIPMakesTrayXmlFromItsTemplate) {
    auto g = Make();
    g->SetCfgServerIP(u"127.0.0.1");
    std::string text = ReadAll(Path("appearance/tray.xml"));
    EXPECT_NE(text.find("<server_host value=\"127.0.0.1\""), std::string::npos) << text;
    EXPECT_EQ(g->GetCfgServerIP(), u"127.0.0.1");
    // This time tray.xml already exists, so the call has to replace the stored host and not only
    // fill in a new file.
    g->SetCfgServerIP(u"localhost");
    EXPECT_EQ(g->GetCfgServerIP(), u"localhost");
    // The template as the installation ships it reads as "no host".
    EXPECT_EQ(ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/appearance/tray.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tray><server_host value=\"\" /></tray>");
}

TEST_F(GlobalFunTest, TextsComeFromTheLanguageBundleWithTheSharedOneOverIt) {
    WriteAll(Path("tray_en_us.properties"), "tray.hint=Hint\ntray.main.dlg.title=own\n");
    WriteAll(Path("tray_zh_cn.properties"), "tray.hint=\xE6\x8F\x90\xE7\xA4\xBA\n");
    WriteAll(Path("appearance/publicinterface.properties"), "tray.main.dlg.title=Shared\n");
    // No config.xml: English.
    auto g = Make();
    EXPECT_EQ(g->GetLanguage(), "en_us");
    EXPECT_EQ(g->GetText(u"tray.hint"), u"Hint");
    // Both bundles have this key, and the shared text "Shared" wins over the language's "own".
    EXPECT_EQ(g->GetText(u"tray.main.dlg.title"), u"Shared");
    EXPECT_EQ(g->GetText(u"no.such.key"), u"");
    WriteAll(Path("config.xml"), "<config><language value=\"zh_cn\" /></config>");
    // The first record was built while there was no config.xml, so the new language is checked on
    // a record built after the file was written.
    g = Make();
    EXPECT_EQ(g->GetLanguage(), "zh_cn");
    EXPECT_EQ(g->GetText(u"tray.hint"), u"\x63D0\x793A");
    // The Chinese bundle has no title of its own, so the shared bundle also adds keys and does not
    // merely replace existing ones.
    EXPECT_EQ(g->GetText(u"tray.main.dlg.title"), u"Shared");
}

TEST_F(GlobalFunTest, ParseCmdFileKeepsOnlyPackagePaths) {
    HFile::CreateDirs(Path("My Libs"));
    WriteAll(Path("My Libs/Guide.KPG"), "x");
    WriteAll(Path("lib.kpgi"), "x");
    const std::string guide = Real(Path("My Libs/Guide.KPG"));
    // The path is the quoted part, or else the text up to the first blank; what follows is
    // ignored. A path that exists comes back resolved, one that does not is kept as written. The
    // extension is compared without case, so Guide.KPG is accepted.
    const struct {
        std::string commandLine;
        std::string file;
    } cases[] = {
        {"\"" + Path("My Libs/Guide.KPG") + "\" quietstart", guide},
        {Path("lib.kpgi") + " more words", Real(Path("lib.kpgi"))},
        {"\"/nowhere/a b.jar\"", "/nowhere/a b.jar"},
        {"/nowhere/notes.txt", ""},
        {"KeldoStart", "KeldoStart"},  // no "." at all passes the extension test
        {"/nowhere/v1.0/readme", ""},  // the extension runs from the last "."
        {"", ""},
    };
    auto g = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // One record serves all cases, so an empty result also proves that the path of an earlier
        // case was cleared: notes.txt follows the accepted a b.jar and has to read empty.
        g->ParseCmdFile(SysToWide(c.commandLine));
        EXPECT_EQ(SysText(g->GetCmdFile()), c.file);
    }
    // A path with the wrong extension is dropped silently; a box is kept for a path that cannot be
    // converted, as the next test shows.
    EXPECT_TRUE(dialog.Boxes().empty());
}

TEST_F(GlobalFunTest, ParseCmdFileRefusesAPathWithoutANarrowForm) {
    WriteAll(Path("tray_en_us.properties"), "tray.hint=Hint\ntray.main.cmdfile.wrong1=one\ntray.main.cmdfile.wrong2=two\n");
    auto g = Make();
    g->ParseCmdFile(StdString(std::u16string(u"/a\xD800.kpg")));  // a lone surrogate
    EXPECT_EQ(g->GetCmdFile(), u"");
    // The two texts of the bundle arrive in one box, joined by a line feed, and not in two boxes.
    ASSERT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(dialog.Boxes()[0].title, u"Hint");
    EXPECT_EQ(dialog.Boxes()[0].text, u"one\ntwo");
    EXPECT_EQ(dialog.Boxes()[0].style, plat::kMbIconInformation);
}

TEST_F(GlobalFunTest, IsNewerVersionPutsAReleaseAfterItsBetas) {
    // Plain text order would put "2.1" before "2.1beta3", since it is the shorter prefix, so betas
    // need a rule of their own. Otherwise the order is by character: in "2.10" against "2.9" the
    // third characters decide, and '1' sorts before '9'. Blanks at the ends and letter case do not
    // count.
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"2.1", "2.1beta3", true},
        {"2.1beta3", "2.1", false},
        {" 2.1 ", "2.1BETA1", true},
        {"2.10", "2.9", false},  // code-unit order, not numeric
        {"2.9", "2.10", true},
        {"2.1", "2.1", false},
        {"V3", "v3", false},
        {"3.0", "2.9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // The narrow and the wide overload are held to the same table, so a change to one has to
        // be made in the other.
        EXPECT_EQ(GlobalFun::IsNewerVersion(std::string(c.a), std::string(c.b)), c.newer);
        EXPECT_EQ(GlobalFun::IsNewerVersion(SysToWide(c.a), SysToWide(c.b)), c.newer);
    }
}

TEST_F(GlobalFunTest, TheReadOnlyProbeLeavesNothingBehind) {
    WriteAll(Path("temp0.tmp"), "someone's file");
    // The probe's first name is taken by a file that is not its own. It has to pass on to another
    // name and remove only what it created itself.
    EXPECT_FALSE(Make()->IsExeDirReadOnly());
    EXPECT_EQ(ProbeFiles(dir.Path()), std::vector<std::string>{"temp0.tmp"});
    EXPECT_EQ(ReadAll(Path("temp0.tmp")), "someone's file");
    unlink(Path("temp0.tmp").c_str());
    // A link in the probe's way is passed over, never written through.
    symlink((config.Slash() + "target").c_str(), Path("temp0.tmp").c_str());
    // The link points to a file that does not exist. Opening it for writing in the ordinary way
    // would create that target outside the program folder, which the next line rules out.
    EXPECT_FALSE(Make()->IsExeDirReadOnly());
    EXPECT_FALSE(HFile::IsPathExist(config.Slash() + "target"));
    unlink(Path("temp0.tmp").c_str());

    ReadOnlyFolder readOnly(dir.Path());
    // In a folder that still accepts files the probe would rightly report it as writable, so the
    // checks below would have no meaning.
    if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
    EXPECT_TRUE(Make()->IsExeDirReadOnly());
    EXPECT_TRUE(ProbeFiles(dir.Path()).empty());
}

TEST_F(GlobalFunTest, TheRunFileLockHoldsKeldoWispsRangeAgainstOtherHolders) {
    auto g = Make();
    const std::string file = Path("temp/vell_wisp_file");
    ASSERT_TRUE(g->LockRunFile());
    EXPECT_EQ(ReadAll(file), "lockfile");
    // Another record, or any other open of the file, finds the range taken;
    // the bytes outside it stay free.
    auto other = Make();
    // Both records live in one process. Record locks owned by a process never conflict within it,
    // so this refusal shows that the lock belongs to the open file instead.
    EXPECT_FALSE(other->LockRunFile());
    int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The braces zero the whole structure, which matters for l_pid: F_OFD_SETLK requires it to be
    // 0 and otherwise fails with EINVAL, which would look like a conflict below.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    // Starting at 0 with this length, the lock covers the bytes up to kRunFileLockStart - 1 and so
    // ends right before the held range.
    range.l_len = static_cast<off_t>(GlobalFun::kRunFileLockStart);
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
    // This is the last byte of the range: start plus length would already be the first free byte
    // after it.
    range.l_start = static_cast<off_t>(GlobalFun::kRunFileLockStart + GlobalFun::kRunFileLockLength - 1);
    range.l_len = 1;
    EXPECT_NE(fcntl(fd, F_OFD_SETLK, &range), 0);
    // Closing drops the lock of this descriptor only. The record still holds its own, or the
    // UnlockRunFile below would return false.
    close(fd);
    EXPECT_TRUE(g->UnlockRunFile());
    EXPECT_FALSE(g->UnlockRunFile());  // nothing held any more
    EXPECT_TRUE(other->LockRunFile());
    EXPECT_TRUE(other->UnlockRunFile());
    EXPECT_EQ(ReadAll(file), "lockfile");  // written once

    // A holder in another process, with a lock of the process kind on one
    // byte of the range; its end frees the range.
    PipedChild holder;
    // Python's lockf takes the length before the start, so this locks one byte, 12345 bytes into
    // the range. A process-owned lock in another process conflicts with the record's lock even
    // when they overlap by a single byte.
    ASSERT_TRUE(holder.Start({"/usr/bin/python3", "-c",
                              "import fcntl, os, sys, time\n"
                              "fd = os.open(sys.argv[1], os.O_RDWR)\n"
                              "fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, int(sys.argv[2]))\n"
                              "print('locked', flush=True)\n"
                              "time.sleep(600)\n",
                              file, std::to_string(GlobalFun::kRunFileLockStart + 12345)}));
    // The child prints this line only after it has the lock. Without waiting for it, the attempt
    // below could come first and succeed.
    ASSERT_EQ(holder.ReadLine(60000), "locked");
    EXPECT_FALSE(g->LockRunFile());
    holder.proc.Terminate();
    // The kernel releases the lock when the process ends, so the end has to be awaited before the
    // range is tried again.
    ASSERT_EQ(holder.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    EXPECT_TRUE(g->LockRunFile());
}

TEST_F(GlobalFunTest, TheHandedOverPathTravelsWholeInThePrivateFolder) {
    auto g = Make();
    const std::string file = g->GetCmdAssoFilePath();
    EXPECT_EQ(file, runtime.Slash() + "keldo/keldovellfile.tmp");
    struct stat st {};
    // Asking for the path is enough for the folder to exist, before anything is saved, and mode
    // 0700 leaves it to its owner alone.
    ASSERT_EQ(stat((runtime.Slash() + "keldo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(g->LoadCmdAssoFile(), u"");  // no file yet, no complaint
    EXPECT_EQ(log.Text(), "");

    const StdString path(u"/home/u/\x6587\x6863/lib.kpg");
    ASSERT_TRUE(g->SaveCmdAssoFile(path));
    EXPECT_EQ(ReadAll(file), Utf16ToBytes(path.Str()));  // UTF-16 units, no mark, no terminator
    EXPECT_EQ(g->LoadCmdAssoFile(), path);

    // The longest narrow path passes; one byte more is refused, never cut.
    const std::string longest = "/" + std::string(GlobalFun::kMaxCmdAssoPathBytes - 1, 'a');
    ASSERT_TRUE(g->SaveCmdAssoFile(SysToWide(longest)));
    EXPECT_EQ(SysText(g->LoadCmdAssoFile()), longest);
    // Saving does not check the length, so the call succeeds; it is the loading side that refuses
    // the path, returns an empty one and logs it.
    ASSERT_TRUE(g->SaveCmdAssoFile(SysToWide(longest + "b")));
    EXPECT_EQ(g->LoadCmdAssoFile(), u"");
    EXPECT_NE(log.Text().find("LoadCmdAssoFile: the path in"), std::string::npos);
    // Two-byte characters count by their narrow bytes too.
    ASSERT_TRUE(g->SaveCmdAssoFile(StdString(u"/" + std::u16string(2048, u'\x6587'))));
    EXPECT_EQ(g->LoadCmdAssoFile(), u"");

    // An empty file is not treated like a missing one: both give an empty path, but only this one
    // is logged.
    WriteAll(file, "");
    EXPECT_EQ(g->LoadCmdAssoFile(), u"");
    EXPECT_NE(log.Text().find("LoadCmdAssoFile: read file exception"), std::string::npos);
}

TEST_F(GlobalFunTest, AssociationChangesAreFoundValueByValue) {
    // The blanks around the version are there on purpose: the mark checked below has to end in
    // "?4.2.1" without them.
    WriteAll(Path("appearance/upgrade.xml"), "<config><software version=\" 4.2.1 \" /></config>");
    auto g = Make();
    const StdString program = SysToWide(dir.Slash() + "KeldoVell");
    const StdString open = StdString(u"\"").Append(program).Append(u"\" \"%1\"");
    using plat::RegRoot;
    // These are the default values of the keys that IsAssociationChanged compares, besides the
    // mark. The two file types differ in their icon index, 1 and 2, and share one open command.
    const struct {
        RegRoot root;
        const char16_t* key;
        StdString value;
    } table[] = {
        {RegRoot::kClassesRoot, u".kpg", u"kpgfile"},
        {RegRoot::kClassesRoot, u"kpgfile\\DefaultIcon", StdString(program).Append(u",1")},
        {RegRoot::kClassesRoot, u"kpgfile\\shell\\open\\command", open},
        {RegRoot::kClassesRoot, u"Applications\\KeldoVell\\shell\\open\\command", open},
        {RegRoot::kClassesRoot, u".kpgi", u"kpgbootfile"},
        {RegRoot::kClassesRoot, u"kpgbootfile\\DefaultIcon", StdString(program).Append(u",2")},
        {RegRoot::kClassesRoot, u"kpgbootfile\\shell\\open\\command", open},
    };
    EXPECT_TRUE(g->IsAssociationChanged());  // nothing written yet
    // The test writes these values itself, so what the record adds later is the mark alone.
    for (const auto& row : table) registry.SetString(row.root, row.key, u"", row.value);
    EXPECT_TRUE(g->IsAssociationChanged());  // the mark is missing
    ASSERT_TRUE(g->WriteAssociationMark());
    StdString mark;
    ASSERT_TRUE(registry.GetString(RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"", &mark));
    // The mark joins the program's path and the software version with a question mark.
    EXPECT_EQ(mark, StdString(program).Append(u"?4.2.1"));
    EXPECT_FALSE(g->IsAssociationChanged());
    // Case does not count; any other difference does.
    registry.SetString(RegRoot::kClassesRoot, u".kpg", u"", u"KPGFILE");
    EXPECT_FALSE(g->IsAssociationChanged());
    for (const auto& row : table) {
        SCOPED_TRACE(SysText(StdString(row.key)));
        // One value at a time is spoiled and then restored, so each row has to be noticed by
        // itself and cannot hide behind another difference.
        registry.SetString(row.root, row.key, u"", StdString(row.value).Append(u"x"));
        EXPECT_TRUE(g->IsAssociationChanged());
        registry.SetString(row.root, row.key, u"", row.value);
    }
    // With every value back in place the answer is false again, so the changes reported in the
    // loop came from the spoiled values.
    EXPECT_FALSE(g->IsAssociationChanged());
}

TEST_F(GlobalFunTest, AutoRunValues) {
    auto g = Make();
    EXPECT_EQ(g->GetAutoRunPath(), "");
    ASSERT_TRUE(g->EnableAutoRun());
    EXPECT_EQ(g->GetAutoRunPath(), dir.Slash() + "KeldoVell");
    StdString allowed;
    ASSERT_TRUE(registry.GetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"IsAllowedAutoRun", &allowed));
    EXPECT_EQ(allowed, u"1");
    ASSERT_TRUE(g->DisableAutoRun());
    EXPECT_EQ(g->GetAutoRunPath(), "");
    // Disabling does not remove this value: it is still there to be read and now holds "0", while
    // the path of the program is gone.
    ASSERT_TRUE(registry.GetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"IsAllowedAutoRun", &allowed));
    EXPECT_EQ(allowed, u"0");
    // A value written by hand, unquoted with blanks around it.
    registry.SetString(plat::RegRoot::kCurrentUser, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", u"KeldoVell",
                       u"  /opt/keldo/KeldoVell ");
    EXPECT_EQ(g->GetAutoRunPath(), "/opt/keldo/KeldoVell");
}

TEST_F(GlobalFunTest, UserConfigFilesAreMadeFromTheirTemplates) {
    auto g = Make();
    g->SetNeedPrompt(false);
    EXPECT_EQ(g->GetNeedPrompt(), u"0");
    std::string text = ReadAll(Path("appearance/TrayUserConfigFile.xml"));
    EXPECT_NE(text.find("<need_prompt value=\"0\""), std::string::npos) << text;
    g->SetLastPath(u"/data/\x6587\x6863");
    g->SetDesktopHidden(true);
    EXPECT_EQ(ReadAll(Path("userdata/config_onekeyhidedesk.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><desktop ishide=\"true\" showtips=\"true\"/></root>");
    // The new record has nothing in memory from the first, so the values it returns must have come
    // from the files.
    auto again = Make();
    EXPECT_EQ(again->GetNeedPrompt(), u"0");
    EXPECT_EQ(again->GetLastPath(), u"/data/\x6587\x6863");
    EXPECT_TRUE(again->IsDesktopHidden());
    again->SetDesktopHidden(false);
    EXPECT_FALSE(Make()->IsDesktopHidden());
    EXPECT_EQ(ReadAll(std::string(KELDO_SOURCE_DIR) + "/install/appearance/TrayUserConfigFile.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><config><need_prompt value=\"1\" /><last_path path=\"\" /></config>");

    // A one-key-hide file that does not load is logged and reads as shown.
    WriteAll(Path("userdata/config_onekeyhidedesk.xml"), "<root><desktop ishide=\"true\"");
    // The text breaks off inside the root element, so the ishide="true" it contains must not take
    // effect.
    EXPECT_FALSE(Make()->IsDesktopHidden());
    EXPECT_NE(log.Text().find("Load file failed! [" + Path("userdata/config_onekeyhidedesk.xml") + "]"), std::string::npos);
}

TEST_F(GlobalFunTest, ConfigurationReaders) {
    auto g = Make();
    StdString id, version;
    EXPECT_FALSE(g->GetHelpInfomation(id, version));
    WriteAll(Path("config.xml"), "<config><help_lib id=\"help lib\" /></config>");
    ASSERT_TRUE(g->GetHelpInfomation(id, version));
    EXPECT_EQ(id, u"help lib");
    // A missing version attribute is no failure: the call succeeds and leaves the version empty.
    EXPECT_EQ(version, u"");
    EXPECT_EQ(g->GetSoftwareVersion(), u"");

    // Library folders: the default one (made when missing) and the listed ones.
    std::set<std::string> folders;
    // This getter also acts on the disk: it creates the default library folder when that is
    // missing, as the check below shows.
    g->GetLibraryFolders(folders);
    EXPECT_EQ(folders, std::set<std::string>{dir.Slash() + "libraries/"});
    EXPECT_TRUE(HFile::IsDirExist(Path("libraries")));
    WriteAll(Path("appearance/LibPath.xml"),
             "<config><library_default_path value=\"" + Path("mine") +
                 "\"/><library_path_list><library_path value=\"/data/a\"/><library_path value=\"/data/b/\"/>"
                 "</library_path_list></config>");
    // The set still holds the "libraries/" entry of the first call, and the expected result lacks
    // it, so the call replaces the set's content and does not add to it. Each folder ends in one
    // slash, whether its value had one or not.
    g->GetLibraryFolders(folders);
    EXPECT_EQ(folders, (std::set<std::string>{dir.Slash() + "mine/", "/data/a/", "/data/b/"}));
    EXPECT_TRUE(HFile::IsDirExist(Path("mine")));
    // Unlike the entries of the set, this path comes back as written, without a slash added.
    EXPECT_EQ(g->GetLibraryDefaultPath(), Path("mine"));

    EXPECT_EQ(g->GetVellSource(), "");
    WriteAll(Path("VellSource.xml"), "<vell><from source=\"enterprise\" /></vell>");
    // The record was built before the file existed and takes the source over through this call.
    g->LoadVellSourceFile();
    EXPECT_EQ(g->GetVellSource(), "enterprise");
}

TEST_F(GlobalFunTest, TheExperimentNoticeShowsItsTitleAndText) {
    auto g = Make();
    g->ShowExperimentNotice();
    EXPECT_TRUE(dialog.Boxes().empty());  // no file, no box
    // Values are trimmed, so " Trial " becomes "Trial". The key "Title " with its blank does not
    // match the title, so its value goes to the text and, being later, replaces "first".
    WriteAll(Path("experiment.dat"), "Title= Trial \r\n\r\nno equals sign\nText=first\nTitle =second text\n");
    g->ShowExperimentNotice();
    ASSERT_EQ(dialog.Boxes().size(), 1u);
    EXPECT_EQ(dialog.Boxes()[0].title, u"Trial");
    EXPECT_EQ(dialog.Boxes()[0].text, u"second text");  // "Title " is not the title key
    EXPECT_EQ(dialog.Boxes()[0].style, plat::kMbIconInformation);
    WriteAll(Path("experiment.dat"), "");
    g->ShowExperimentNotice();
    ASSERT_EQ(dialog.Boxes().size(), 2u);  // an empty notice still shows
    EXPECT_EQ(dialog.Boxes()[1].text, u"");
}

TEST_F(GlobalFunTest, TheTemporaryFolderIsTMPDIR) {
    auto g = Make();
    {
        // The record was built before TMPDIR changed, so the answer follows the variable as it is
        // at the time of the call.
        ScopedEnv tmp("TMPDIR", HFile::GetParentDir(dir.Slash()).c_str());
        EXPECT_TRUE(g->IsRunFromTempFolder());
    }
    {
        ScopedEnv tmp("TMPDIR", config.Path().c_str());
        EXPECT_FALSE(g->IsRunFromTempFolder());
    }
    {
        // A folder whose name only starts like the temporary folder's.
        ScopedEnv tmp("TMPDIR", dir.Path().substr(0, dir.Path().size() - 1).c_str());
        EXPECT_FALSE(g->IsRunFromTempFolder());
    }
}

// The shells other tests run at the same time are left out of the listing
// the other-shell question is asked over.
TEST_F(GlobalFunTest, RunningProgramsAreFoundByTheirPaths) {
    auto g = Make();
    // Each call takes a new listing, so it has to be made while the child runs. The paths are
    // compared with the resolved folders, and the added slash keeps out a folder whose name merely
    // begins the same.
    auto ours = [&] {
        std::vector<plat::ProcessPath> found;
        for (const plat::ProcessPath& p : plat::ListProcessPaths())
            if (p.path.rfind(Real(dir.Path()) + "/", 0) == 0 || p.path.rfind(Real(config.Path()) + "/", 0) == 0)
                found.push_back(p);
        return found;
    };
    EXPECT_FALSE(g->IsHSRunning());
    EXPECT_FALSE(g->IsOtherVellRunning(ours()));
    const std::string sleepProgram = plat::FindProgramOnPath("sleep");
    ASSERT_FALSE(sleepProgram.empty());
    HFile::CreateDirs(config.Slash() + "other");
    // The server counts only at this installation's own path, so a KeldoHS elsewhere is ignored.
    // For the shell it is the other way round: only one elsewhere counts, and its name is compared
    // without case, as "keldovell" shows.
    const struct {
        std::string path;
        bool hs;
        bool otherVell;
    } cases[] = {
        {dir.Slash() + "KeldoHS", true, false},
        {dir.Slash() + "KeldoVell", false, false},  // this installation's own shell
        {config.Slash() + "other/keldovell", false, true},
        {config.Slash() + "other/KeldoHS", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A real executable is needed at each path. A script would not do, since its process runs
        // the interpreter and would be found under that path.
        ASSERT_TRUE(HFile::CopyFile(sleepProgram, c.path));
        chmod(c.path.c_str(), 0755);
        plat::ChildProcess child;
        ASSERT_TRUE(child.Start({c.path, "600"}));
        // Until the child has replaced its image with the new program, it still appears under the
        // test's own path.
        ASSERT_TRUE(Eventually([&] { return !plat::FindProcessesByPath(c.path).empty(); }));
        EXPECT_EQ(g->IsHSRunning(), c.hs);
        EXPECT_EQ(g->IsOtherVellRunning(ours()), c.otherVell);
        if (c.otherVell) {
            // Over the full listing only the positive answer can be checked, because a shell of
            // another test could make the negative one fail.
            EXPECT_TRUE(g->IsOtherVellRunning());
        }
        child.Terminate();
        // The child has to be gone before the next case, or the KeldoHS of the first row would
        // still be seen as running in the second.
        child.Wait(kProcessEndMs);
    }
}

TEST_F(GlobalFunTest, SmallHelpers) {
    // Window 0 means no window, so nothing can be sent and the result is false.
    EXPECT_FALSE(SendCopyDataString(0, 2, "text"));
    std::map<StdString, StdString> map{{u"a", u"1"}};
    EXPECT_TRUE(SetMapValueIfPresent(map, StdString(u"a"), StdString(u"2")));
    // The absent key is not inserted, which the comparison of the whole map confirms.
    EXPECT_FALSE(SetMapValueIfPresent(map, StdString(u"b"), StdString(u"3")));
    EXPECT_EQ(map, (std::map<StdString, StdString>{{u"a", u"2"}}));
}

// Embedded by CMakeLists.txt: the shell's own icon 100 (three sizes) and
// picture 111, and PNG 3 broken.png.
TEST_F(GlobalFunTest, PicturesComeFromTheProgramsResources) {
    auto g = Make();
    auto splash = g->LoadImageFromResource(u"JPG", 111);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->Width(), 550);
    EXPECT_EQ(splash->Height(), 395);
    auto icon = g->LoadImageFromResource(u"ICON", 100);
    ASSERT_NE(icon, nullptr);
    // The icon holds three sizes, and the picture returned is the one 16 pixels wide.
    EXPECT_EQ(icon->Width(), 16);
    // Data that cannot be decoded and a number without a resource both give null, so callers need
    // only one check.
    EXPECT_EQ(g->LoadImageFromResource(u"PNG", 3), nullptr);
    EXPECT_EQ(g->LoadImageFromResource(u"JPG", 112), nullptr);
}

// Every text key the shell asks for is in both languages' bundles of the
// installation (with the shared bundle over them).
TEST(ShellBundles, EveryTextKeyOfTheShellExistsInBothLanguages) {
    std::set<std::string> keys;
    // Only keys written as a literal directly in the call are found; a key put together at run
    // time or passed in a variable escapes this test. The \s* also allows a line break before the
    // literal.
    std::regex asked(R"re(GetText\(\s*u"([A-Za-z0-9_.]+)")re");
    std::vector<std::string> files = {std::string(KELDO_SOURCE_DIR) + "/KeldoHS/src/utils/ShellHandle.cpp"};
    for (auto& e : std::filesystem::recursive_directory_iterator(std::string(KELDO_SOURCE_DIR) + "/KeldoVell/src"))
        if (e.is_regular_file()) files.push_back(e.path().string());
    for (const std::string& f : files) {
        std::string text = ReadAll(f);
        for (std::sregex_iterator it(text.begin(), text.end(), asked), end; it != end; ++it) keys.insert((*it)[1]);
    }
    // Without this floor, a changed folder or an expression that no longer matches would leave the
    // set empty, and the loops below would pass without checking anything.
    EXPECT_GE(keys.size(), 5u);
    const std::string install = std::string(KELDO_SOURCE_DIR) + "/install/";
    for (const char* language : {"en_us", "zh_cn"}) {
        PropertiesMap texts = LoadProperties(install + "tray_" + language + ".properties");
        // The shared bundle is merged last, so its texts win, as they do in the record itself.
        MergeProperties(install + "appearance/publicinterface.properties", texts);
        for (const std::string& k : keys) {
            auto it = texts.find(SysToWide(k));
            // An empty text counts as missing, because GetText also returns an empty string for an
            // unknown key and the user would see no difference.
            EXPECT_TRUE(it != texts.end() && !it->second.IsEmpty()) << language << " lacks " << k;
        }
    }
}
