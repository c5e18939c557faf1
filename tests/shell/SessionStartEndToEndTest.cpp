// The start with the session as the first start makes it and the settings
// switch it (2824), on the real KeldoVell and KeldoHS: on, the autostart
// entry that starts the shell with "KeldoStart" (run as a desktop runs it,
// it starts a quiet shell whose desktop stays hidden) and IsAllowedAutoRun
// "1"; off, no entry and "0";
// from the temporary folder nothing changes and nothing shows; an
// autostart folder that cannot be written is told in a box.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AutostartEntries.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopDialog.h"
#include "platform/DesktopEntry.h"
#include "platform/ProcessUtils.h"
#include "platform/RegistryStore.h"
#include "platform/gui/Messages.h"
#include "shell/CompanionDouble.h"
#include "shell/ShellHarness.h"
#include "support/DesktopFileChecks.h"
#include "support/TempDir.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

using namespace shelltest;
namespace fs = std::filesystem;

std::string AutoRunFlag() {
    plat::RegistryStore store(plat::RegistryStore::DefaultPath());
    StdString value;
    if (!store.GetString(plat::RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", u"IsAllowedAutoRun", &value))
        return "(none)";
    return SysText(value);
}

class ShellSessionStart : public ::testing::Test {
protected:
    std::string Entry() const { return session.ConfigHome() + "/autostart/KeldoVell.desktop"; }
    // The shell once its start continuation ran.
    Program& Start(Installation* installation = nullptr) {
        Installation& at = installation ? *installation : in;
        const size_t starts = at.LogCount("DlgMain: start continuation");
        Program& shell = session.StartShell({}, {}, installation);
        EXPECT_TRUE(at.WaitForLog("DlgMain: start continuation", starts + 1)) << at.Log();
        main = WaitForWindow(kMainDialogClass);
        EXPECT_NE(main, 0u) << shell.Output();
        return shell;
    }

    ShellSession session;
    Installation& in = session.Install();
    plat::WindowHandle main = 0;
};

}  // namespace

TEST_F(ShellSessionStart, TheSwitchWritesTheAutostartEntryWhichStartsAQuietShellAndRemovesIt) {
    Companion small{in, "plugins/desktop/KeldoMiniDesktop"};
    small.Place();
    Program& shell = Start();
    ASSERT_TRUE(small.WaitForStarts(1)) << in.Log();
    // The first start without a choice registered itself.
    EXPECT_TRUE(fs::exists(Entry()));
    EXPECT_EQ(AutoRunFlag(), "1");
    ASSERT_TRUE(Send(main, WM_VELL_SWITCH_AUTORUN, 1));
    ASSERT_TRUE(fs::exists(Entry())) << in.Log();
    EXPECT_EQ(DesktopFileCommand(Entry()), (std::vector<std::string>{in.Root() + "KeldoVell", "KeldoStart"}))
        << ReadAll(Entry());
    EXPECT_EQ(AutoRunFlag(), "1");
    EXPECT_EQ(ValidateDesktopFile(Entry()), "");
    ExpectStopsOnSigterm(shell);

    // Logging in: the desktop runs the entry.
    const size_t pages = session.BrowserUrls().size();
    const size_t starts = in.LogCount("DlgMain: start continuation");
    // (Its output goes on with the shell it starts.)
    Program& launch = session.StartProgram({"gio", "launch", Entry()});
    ASSERT_EQ(launch.WaitExit(), std::optional<unsigned int>(0)) << launch.Output();
    ASSERT_TRUE(in.WaitForRunning("KeldoVell")) << in.Log();
    ASSERT_TRUE(in.WaitForLog("DlgMain: start continuation", starts + 1)) << in.Log();
    EXPECT_TRUE(in.WaitForLog("KeldoVell started with [KeldoStart]")) << in.Log();
    ASSERT_TRUE(small.WaitForStarts(2)) << in.Log();
    const pid_t desktop = small.Starts().back();
    ExpectStartedHidden(small, desktop);
    // No home page of its own.
    main = WaitForWindow(kMainDialogClass);
    ASSERT_TRUE(Send(main, WM_VELL_PROBE));
    EXPECT_EQ(session.BrowserUrls().size(), pages);

    // Off: the entry goes, the choice is kept as "0".
    ASSERT_TRUE(Send(main, WM_VELL_SWITCH_AUTORUN, 0));
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_EQ(AutoRunFlag(), "0");
    ASSERT_TRUE(Post(main, WM_VELL_EXIT));
    EXPECT_TRUE(in.WaitUntilNoneRuns("KeldoVell"));
}

TEST_F(ShellSessionStart, FromTheTemporaryFolderTheSwitchChangesAndShowsNothing) {
    Installation& temporary = session.AddInstallation(session.TempFolder() + "/keldovell");
    const size_t starts = temporary.LogCount("DlgMain: start continuation");
    Program& shell = session.StartShell({}, {}, &temporary);
    // The start's own question first.
    const unsigned long question = WaitForBox();
    ASSERT_NE(question, 0u) << shell.Output();
    ASSERT_TRUE(AnswerBox(question, plat::kIdYes));
    ASSERT_TRUE(temporary.WaitForLog("DlgMain: start continuation", starts + 1)) << temporary.Log();
    main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(Send(main, WM_VELL_SWITCH_AUTORUN, 1));
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_EQ(AutoRunFlag(), "(none)");
    // No box: a box is on the screen before the switch returns, and no box
    // program runs.
    EXPECT_TRUE(plat::FindProcessesByPath(plat::FindProgramOnPath("zenity")).empty());
    ExpectStopsOnSigterm(shell);
}

TEST_F(ShellSessionStart, AnAutostartFolderThatCannotBeWrittenIsToldInABox) {
    // A file where the folder would be: it can be neither made nor written.
    fs::create_directories(session.ConfigHome());
    WriteAll(session.ConfigHome() + "/autostart", "not a folder");
    Program& shell = Start();
    // The start registered, found no entry afterwards and took the choice
    // back ("0").
    EXPECT_EQ(AutoRunFlag(), "0");
    ASSERT_TRUE(Post(main, WM_VELL_SWITCH_AUTORUN, 1));
    const unsigned long box = WaitForBox(TrayText(in, u"DlgBaseSetting.msgbox.title.regedit.failed"));
    ASSERT_NE(box, 0u) << in.Log();
    EXPECT_EQ(BoxText(box), TrayText(in, u"DlgBaseSetting.msgbox.regedit.failed"));
    Screenshot("autostart-failed", box);
    // The shell answers while the box is up, and changed nothing.
    ASSERT_TRUE(Send(main, WM_VELL_PROBE));
    EXPECT_EQ(AutoRunFlag(), "0");
    ASSERT_TRUE(AnswerBox(box, plat::kIdOk));
    EXPECT_TRUE(WaitUntil([&] { return !IsShown(box); }));
    EXPECT_EQ(ReadAll(session.ConfigHome() + "/autostart"), "not a folder");
    ExpectStopsOnSigterm(shell);
}
