// The start with the desktop session in a home of the test's own: the Run
// value (an autostart entry of $XDG_CONFIG_HOME) and IsAllowedAutoRun of
// the registry file kept consistent at each start, the switch and its box
// when the autostart folder cannot be written, and the entries a desktop
// runs: the autostart entry and the desktop shortcut, started for real
// (gio launch) on a program that records its arguments, in a folder whose
// name holds a blank and a quote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "KeldoVell/src/utils/ShellShortcuts.h"
#include "KeldoVell/src/utils/ShortcutInfo.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/ScriptedDesktopDialog.h"
#include "support/DesktopFileChecks.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "utils/core/StringConvert.h"
#include "vell/VellTestFolders.h"

namespace {

namespace fs = std::filesystem;

const char16_t* const kVellKey = u"Software\\Keldo\\KeldoVell";

class AutoStartTest : public ::testing::Test, protected VellTestFolders {
protected:
    void SetUp() override {
        plat::SetDesktopDialog(&dialog);
        WriteAll(dir / "tray_en_us.properties",
                 "DlgBaseSetting.msgbox.title.regedit.failed=Caption\nDlgBaseSetting.msgbox.regedit.failed=Text\n");
    }
    void TearDown() override { plat::SetDesktopDialog(nullptr); }

    // A program folder with a program file "KeldoVell" in it.
    static std::unique_ptr<GlobalFun> Program(const std::string& folder, plat::RegistryStore& store) {
        fs::create_directories(folder);
        WriteAll(folder + "KeldoVell", "");
        return std::make_unique<GlobalFun>(folder + "KeldoVell", store);
    }
    std::string Flag() const {
        StdString value;
        if (!registry.GetString(plat::RegRoot::kCurrentUser, kVellKey, u"IsAllowedAutoRun", &value)) return "(none)";
        return SysText(value);
    }
    void SetFlag(const char16_t* value) { registry.SetString(plat::RegRoot::kCurrentUser, kVellKey, u"IsAllowedAutoRun", value); }

    LogCapture log;
    plat::ScriptedDesktopDialog dialog;
};

}  // namespace

TEST_F(AutoStartTest, TheFirstStartRegistersAndTheFlagFollowsTheEntry) {
    auto program = Program(Exe(), registry);
    EXPECT_EQ(Flag(), "(none)");
    CheckAutoRun(*program);
    ASSERT_TRUE(fs::exists(Autostart()));
    EXPECT_EQ(DesktopFileCommand(Autostart()), (std::vector<std::string>{Exe() + "KeldoVell", "KeldoStart"}));
    EXPECT_EQ(program->GetAutoRunValue(), SysToWide("\"" + Exe() + "KeldoVell\" KeldoStart"));
    EXPECT_EQ(Flag(), "1");
    EXPECT_TRUE(IsAutoStartEnabled(*program));
    const std::string entry = ReadAll(Autostart());

    // Started again: nothing to mend.
    CheckAutoRun(*program);
    EXPECT_EQ(ReadAll(Autostart()), entry);
    EXPECT_EQ(Flag(), "1");

    // The entry removed by hand: the choice becomes "0" and stays.
    fs::remove(Autostart());
    CheckAutoRun(*program);
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_EQ(Flag(), "0");
    EXPECT_FALSE(IsAutoStartEnabled(*program));
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_EQ(Flag(), "0");

    // An entry of this program that the user made while the flag says "0"
    // is the user's choice again.
    ASSERT_TRUE(program->EnableAutoRun());
    SetFlag(u"0");
    CheckAutoRun(*program);
    EXPECT_EQ(Flag(), "1");
    EXPECT_TRUE(fs::exists(Autostart()));
}

TEST_F(AutoStartTest, AMovedInstallationWritesItsOwnPathAgain) {
    auto before = Program(home.Slash() + "old/", registry);
    CheckAutoRun(*before);
    ASSERT_EQ(DesktopFileCommand(Autostart()).at(0), home.Slash() + "old/KeldoVell");
    fs::remove_all(home.Slash() + "old");
    auto after = Program(home.Slash() + "new place/", registry);
    ASSERT_EQ(Flag(), "1");
    CheckAutoRun(*after);
    EXPECT_EQ(DesktopFileCommand(Autostart()), (std::vector<std::string>{home.Slash() + "new place/KeldoVell", "KeldoStart"}));
    EXPECT_EQ(Flag(), "1");
    EXPECT_TRUE(IsAutoStartEnabled(*after));
    // Another installation's entry that exists is left to it.
    auto third = Program(home.Slash() + "third/", registry);
    CheckAutoRun(*third);
    EXPECT_EQ(DesktopFileCommand(Autostart()).at(0), home.Slash() + "new place/KeldoVell");
    EXPECT_FALSE(IsAutoStartEnabled(*third));
}

TEST_F(AutoStartTest, FromTheTemporaryFolderOrAReadOnlyFolderNothingChangesAtAll) {
    // Each start: a registry file and an autostart folder as a person left
    // them, byte for byte afterwards.
    SetFlag(u"1");
    const std::string registryText = ReadAll(registry.Path());
    fs::create_directories(config.Slash() + "autostart");
    WriteAll(config.Slash() + "autostart/other.desktop", "[Desktop Entry]\nType=Application\nName=o\nExec=o\n");
    const auto unchanged = [&] {
        EXPECT_EQ(ReadAll(registry.Path()), registryText);
        EXPECT_FALSE(fs::exists(Autostart()));
        EXPECT_EQ(std::distance(fs::directory_iterator(config.Slash() + "autostart"), fs::directory_iterator()), 1);
    };
    {
        auto program = Program(temp.Slash() + "unpacked/", registry);
        ASSERT_TRUE(program->IsRunFromTempFolder());
        CheckAutoRun(*program);
        unchanged();
    }
    {
        auto probe = Program(Exe(), registry);
        ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
        GlobalFun program(Exe() + "KeldoVell", registry);
        ASSERT_TRUE(program.IsExeDirReadOnly());
        CheckAutoRun(program);
        unchanged();
    }
}

TEST_F(AutoStartTest, AnAutostartFolderThatCannotBeWrittenIsToldAndNothingChanges) {
    auto program = Program(Exe(), registry);
    SetFlag(u"0");
    const std::string registryText = ReadAll(registry.Path());
    // A file where the folder would be: it can be neither made nor written.
    WriteAll(config.Slash() + "autostart", "not a folder");
    EXPECT_FALSE(IsAutoStartEnabled(*program));
    ApplyAutoStart(u"1", *program);
    const auto boxes = dialog.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Caption");
    EXPECT_EQ(boxes[0].text, u"Text");
    EXPECT_EQ(boxes[0].style, plat::kMbOk);
    EXPECT_EQ(ReadAll(registry.Path()), registryText);
    EXPECT_EQ(ReadAll(config.Slash() + "autostart"), "not a folder");
    // Where it can be written, "1" registers and anything else unregisters.
    fs::remove(config.Slash() + "autostart");
    ApplyAutoStart(u"1", *program);
    EXPECT_TRUE(fs::exists(Autostart()));
    EXPECT_EQ(Flag(), "1");
    ApplyAutoStart(u"yes", *program);
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_EQ(Flag(), "0");
    EXPECT_EQ(dialog.Boxes().size(), 1u);
}

TEST_F(AutoStartTest, TheEntriesADesktopRunsStartTheProgramWhateverItsFolderIsNamed) {
    // The recording program (it writes its arguments to <its path>.record)
    // in folders with a blank and quotes in their names. A double quote can
    // stand in a launcher's Exec, never in a Run value (the Windows rules of
    // a command line cannot carry one in its program).
    const auto place = [&](const std::string& folder) {
        fs::create_directories(folder);
        fs::copy_file(std::string(KELDO_BIN_DIR) + "/test_companion_double", folder + "KeldoVell");
        return folder + "KeldoVell";
    };
    const std::string started = place(home.Slash() + "opt/Keldo Vell's/");
    const std::string linked = place(home.Slash() + "opt/Keldo \"Vell\" it's/");
    GlobalFun withSession(started, registry);
    GlobalFun withLink(linked, registry);
    fs::create_directories(home.Slash() + "Desktop");
    WriteAll(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");

    CheckAutoRun(withSession);
    ASSERT_TRUE(IsAutoStartEnabled(withSession));
    ShortcutInfo shortcut("/Keldo Vell.lnk", plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell\\Shortcut", u"1",
                          registry);
    ASSERT_TRUE(shortcut.CreateDesktopShortcut(withLink));
    const std::string link = home.Slash() + "Desktop/Keldo Vell.desktop";
    ASSERT_EQ(shortcut.GetShortcutPath(), link);
    for (const std::string& entry : {Autostart(), link}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(ValidateDesktopFile(entry), "") << ReadAll(entry);
    }
    const struct {
        std::string entry;
        std::string program;
        std::vector<std::string> args;
    } runs[] = {
        {Autostart(), started, {started, "KeldoStart"}},
        {link, linked, {linked}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.entry);
        const std::string record = run.program + ".record";
        std::string output;
        unsigned int code = 1;
        ASSERT_TRUE(plat::RunForOutput({"gio", "launch", run.entry}, 60000, &output, &code)) << output;
        ASSERT_EQ(code, 0u) << output << ReadAll(run.entry);
        // The program ends once it wrote its arguments.
        ASSERT_TRUE(Eventually([&] { return ReadAll(record).find(" end") != std::string::npos; }, 60000))
            << ReadAll(record);
        std::vector<std::string> args;
        std::istringstream lines(ReadAll(record));
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(" arg ");
            if (at != std::string::npos) args.push_back(line.substr(at + 5));
        }
        EXPECT_EQ(args, run.args);
    }

    // Registered from the folder with the double quote: no entry that
    // would start something else, and the choice falls back to "0".
    ASSERT_TRUE(withSession.DisableAutoRun());
    EXPECT_FALSE(withLink.EnableAutoRun());
    EXPECT_FALSE(fs::exists(Autostart()));
    CheckAutoRun(withLink);
    EXPECT_FALSE(fs::exists(Autostart()));
    EXPECT_EQ(Flag(), "0");
}
