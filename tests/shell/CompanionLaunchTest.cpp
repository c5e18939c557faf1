// The companions' command lines (the text each is built as and the
// argument vector it gives), the desktop the desktop kind chooses, and the
// starts of the upgrade and registration programs.
#include "KeldoVell/src/utils/CompanionCommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "KeldoVell/src/dlg/DlgMain.h"
#include "KeldoVell/src/utils/DesktopPosition.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/ChildProcess.h"
#include "platform/MessageWindow.h"
#include "platform/ProcessUtils.h"
#include "platform/ProfileIni.h"
#include "platform/RecordingShellExecutor.h"
#include "shell/ShellTestFolders.h"
#include "support/ReadOnlyFolder.h"
#include "utils/ShellMessages.h"
#include "utils/core/StringConvert.h"

namespace {

namespace fs = std::filesystem;

// The expected texts below spell this path out in full between quotes, so changing it here means
// changing those literals too.
const char* const kSmall = "/opt/keldo/plugins/desktop/KeldoMiniDesktop";

// One row: a built line and the two forms it must give, the single text and the argument vector.
// Both are written out by hand, so neither is derived from the other.
struct LineCase {
    const char* what;
    CompanionCommandLine line;
    std::u16string text;
    std::vector<std::string> argv;
};

// Uses only EXPECT checks, so one failing case doesn't keep the later ones from running. The row's
// argv must hold at least the program, since its first element is read.
void ExpectLine(const LineCase& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.line.Text(), StdString(c.text)) << SysText(c.line.Text());
    EXPECT_EQ(c.line.Argv(), c.argv);
    // What a start from the text gives, where the program holds no quote.
    if (c.argv[0].find('"') == std::string::npos) {
        // The program stands between quotes with its own quotes unescaped, so in a path like
        // /opt/my "k" 50% the second quote already closes the program and a split can't give the
        // path back. Such lines have a reliable form only in Argv().
        EXPECT_EQ(plat::SplitCommandLineToArgv(c.line.Text()), c.argv);
    }
}

}  // namespace

// The arguments keep a fixed order: program, number, token, host, a lone CR, port. Blanks around
// the first CR make it an argument of its own; the convert tail is joined to the port without
// blanks, so 8080 with an empty user name gives the one argument 8080\rconvert\r, its last CR
// kept.
TEST(CompanionCommandLineTest, TheDesktopLineAndTheArgumentsItGives) {
    const LineCase cases[] = {
        {"a switch back to the small desktop: no convert tail",
         CompanionCommandLine::ForDesktop(kSmall, 4242, "tok", u"localhost", 8080, false, u""),
         u"\"/opt/keldo/plugins/desktop/KeldoMiniDesktop\" 4242 tok localhost \r 8080",
         {kSmall, "4242", "tok", "localhost", "\r", "8080"}},
        {"convert while nobody is logged in",
         CompanionCommandLine::ForDesktop(kSmall, 4242, "tok", u"127.0.0.1", 8080, true, u""),
         u"\"/opt/keldo/plugins/desktop/KeldoMiniDesktop\" 4242 tok 127.0.0.1 \r 8080\rconvert\r",
         {kSmall, "4242", "tok", "127.0.0.1", "\r", "8080\rconvert\r"}},
        {"a user name of Chinese letters, converted from GBK by the caller",
         CompanionCommandLine::ForDesktop(kSmall, 7, "tok", u"localhost", 65535, true, u"王小明"),
         u"\"/opt/keldo/plugins/desktop/KeldoMiniDesktop\" 7 tok localhost \r 65535\rconvert\r王小明",
         {kSmall, "7", "tok", "localhost", "\r", "65535\rconvert\r王小明"}},
        {"a user name with blanks, quotes and an option's dash stays in its argument",
         CompanionCommandLine::ForDesktop(kSmall, 7, "tok", u"localhost", 80, true, u"a \"b\" -x c\\"),
         u"\"/opt/keldo/plugins/desktop/KeldoMiniDesktop\" 7 tok localhost \r 80\rconvert\r\"a \\\"b\\\" -x c\\\\\"",
         {kSmall, "7", "tok", "localhost", "\r", "80\rconvert\ra \"b\" -x c\\"}},
        {"a token with a blank and an empty host keep their places",
         CompanionCommandLine::ForDesktop(kSmall, 7, "t k", u"", 80, false, u""),
         u"\"/opt/keldo/plugins/desktop/KeldoMiniDesktop\" 7 \"t k\" \"\" \r 80",
         {kSmall, "7", "t k", "", "\r", "80"}},
        {"a program folder with a blank and a quote is the program whole",
         CompanionCommandLine::ForDesktop("/opt/my \"k\" 50%/plugins/keldodesktop/KeldoDesktop", 7, "tok",
                                          u"localhost", 80, false, u""),
         u"\"/opt/my \"k\" 50%/plugins/keldodesktop/KeldoDesktop\" 7 tok localhost \r 80",
         {"/opt/my \"k\" 50%/plugins/keldodesktop/KeldoDesktop", "7", "tok", "localhost", "\r", "80"}},
    };
    for (const LineCase& c : cases) ExpectLine(c);
}

// An empty token is written as a pair of quotes, or the argument would vanish. The upgrade
// arguments go in as they are, so the caller's own quoting decides the split, and the number is
// glued to the last one after a CR: -t "a b" with 5 ends in the argument a b\r5.
TEST(CompanionCommandLineTest, TheAssistantAndUpgradeLines) {
    const LineCase cases[] = {
        {"KeldoWisp", CompanionCommandLine::ForWisp("/opt/keldo/KeldoWisp", "tok"), u"\"/opt/keldo/KeldoWisp\" tok",
         {"/opt/keldo/KeldoWisp", "tok"}},
        {"KeldoWisp without a token", CompanionCommandLine::ForWisp("/opt/keldo/KeldoWisp", ""),
         u"\"/opt/keldo/KeldoWisp\" \"\"", {"/opt/keldo/KeldoWisp", ""}},
        {"the start's self-update", CompanionCommandLine::ForUpgrade("/opt/keldo/Upgrade", u"-u", 99),
         u"\"/opt/keldo/Upgrade\" -u\r99", {"/opt/keldo/Upgrade", "-u\r99"}},
        {"no arguments: the CR follows the quote",
         CompanionCommandLine::ForUpgrade("/opt/keldo/Upgrade", u"", 99), u"\"/opt/keldo/Upgrade\"\r99",
         {"/opt/keldo/Upgrade", "\r99"}},
        {"two arguments", CompanionCommandLine::ForUpgrade("/opt/keldo/Upgrade", u"-t \"a b\"", 5),
         u"\"/opt/keldo/Upgrade\" -t \"a b\"\r5", {"/opt/keldo/Upgrade", "-t", "a b\r5"}},
    };
    for (const LineCase& c : cases) ExpectLine(c);
}

class CompanionLaunchTest : public ::testing::Test, protected ShellTestFolders {
protected:
    void SetUp() override {
        fs::create_directories(dir / "userdata");
        plat::SetShellExecutor(&shell);
    }
    // The executor was handed over by address and the member dies with the fixture, so the pointer
    // has to be taken back here.
    void TearDown() override { plat::SetShellExecutor(nullptr); }

    std::string Ini() const { return dir / "userdata/keldovell.ini"; }
    std::unique_ptr<GlobalFun> MakeRecord() { return std::make_unique<GlobalFun>(dir.Slash() + "KeldoVell", registry); }

    plat::RecordingShellExecutor shell;
};

// The desktop kind chooses the desktop only when the large one is there,
// and is always stored normalised.
TEST_F(CompanionLaunchTest, TheDesktopKindChoosesTheDesktop) {
    // Upper and lower case don't matter, but the blank in "Big Desktop" does, and that row counts
    // as the small desktop. Without the large desktop the saved kind is empty, whatever was
    // stored.
    const struct {
        bool largeInstalled;
        const char* stored;
        bool large;
        const char* saved;
    } cases[] = {
        {true, "bigdesktop", true, "BigDesktop"},
        {true, "BigDesktop", true, "BigDesktop"},
        {false, "BigDesktop", false, ""},
        {false, "Desktop", false, ""},
        {true, "DESKTOP", false, "Desktop"},
        {true, "", false, "Desktop"},
        {true, "Big Desktop", false, "Desktop"},
        {true, nullptr, false, "Desktop"},  // no key at all
    };
    std::unique_ptr<GlobalFun> fun = MakeRecord();
    // The dialog gets the record as a bare pointer, so the record is declared first and outlives
    // it.
    DlgMain dlg(nullptr, fun.get());
    const std::string large = dir.Slash() + "plugins/keldodesktop/KeldoDesktop";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.largeInstalled << " [" << (c.stored ? c.stored : "(none)") << "]");
        // Rows with and without the large desktop are mixed, so what an earlier row installed has
        // to go first.
        fs::remove_all(dir / "plugins");
        if (c.largeInstalled) {
            fs::create_directories(dir / "plugins/keldodesktop");
            // An empty file without execute permission is enough: the choice depends on the
            // program being there, not on its being runnable.
            WriteAll(large, "");
        }
        WriteAll(Ini(), c.stored ? std::string("[Desktop]\r\nLeft=3\r\nInitDesktop=") + c.stored + "\r\n"
                                 : std::string("[Desktop]\r\nLeft=3\r\n"));
        // The position object is shared and outlives each round, so it must be loaded after the
        // file is written and before the choice, or the previous row's kind would decide.
        DesktopPosition::GetInstance()->Load(Ini());
        // This call also stores the kind, so it has to come before the checks of the saved value
        // in memory and in the file.
        EXPECT_EQ(dlg.ChooseDesktopProgram(), c.large ? large : fun->GetMiniDesktopPath());
        EXPECT_EQ(SysText(DesktopPosition::GetInstance()->GetInitDesktop()), c.saved);
        // The default (none) tells a missing key from an empty one: without the large desktop the
        // key must be present and empty.
        EXPECT_EQ(SysText(plat::GetProfileString(Ini(), u"Desktop", u"InitDesktop", u"(none)")), c.saved);
        // The rest of the section is kept.
        EXPECT_EQ(plat::GetProfileInt(Ini(), u"Desktop", u"Left", 0), 3);
    }
}

TEST_F(CompanionLaunchTest, TheUpgradeProgramGetsItsArgumentsAndTheMainWindow) {
    // A missing program is no process.
    std::unique_ptr<GlobalFun> fun = MakeRecord();
    // This number comes back at the end of the recorded argument, after the CR.
    fun->SetMainWindow(4242);
    EXPECT_EQ(fun->StartUpgradeProcess(u"-u"), nullptr);
    // It records its arguments, one a line (the CR stays inside its line).
    const std::string upgrade = fun->GetUpgradeExePath();
    WriteAll(upgrade, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    ASSERT_EQ(chmod(upgrade.c_str(), 0755), 0);
    GlobalFun::ProcessHandle process = fun->StartUpgradeProcess(u"-u");
    ASSERT_NE(process, nullptr);
    // The script has to end before its record is read, or the file could be missing or half
    // written.
    EXPECT_EQ(process->Wait(60000), plat::WaitResult::kSignalled);
    EXPECT_EQ(ReadAll(upgrade + ".args"), upgrade + "\n-u\r4242\n");
}

TEST_F(CompanionLaunchTest, AReadOnlyProgramFolderStartsNoUpgrade) {
    const std::string upgrade = dir.Slash() + "Upgrade";
    // The program is put in place and made executable before the folder turns read-only, so a null
    // process below can't come from a missing program.
    WriteAll(upgrade, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ASSERT_EQ(chmod(upgrade.c_str(), 0755), 0);
    std::unique_ptr<GlobalFun> fun;
    {
        ReadOnlyFolder readOnly(dir.Path());
        if (!readOnly.Ok()) GTEST_SKIP() << "no read-only folder can be made here";
        // Made inside the scope, while the folder is read-only, but declared outside it so that
        // the checks after the scope can still use it.
        fun = MakeRecord();
        EXPECT_EQ(fun->StartUpgradeProcess(u"-u"), nullptr);
    }
    ASSERT_TRUE(fun->IsExeDirReadOnly());
    EXPECT_FALSE(fs::exists(upgrade + ".ran"));
}

TEST_F(CompanionLaunchTest, TheRegistrationProgramStartsThroughTheShellExecutor) {
    std::unique_ptr<GlobalFun> fun = MakeRecord();
    EXPECT_TRUE(fun->StartRegProcess());
    // The first start had no result queued and counted as a success; this one is used up by the
    // next start. The failed start is recorded as well, hence two calls.
    shell.PushResult(plat::kShellFileNotFound);
    EXPECT_FALSE(fun->StartRegProcess());
    const std::vector<plat::RecordingShellExecutor::Call> calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_TRUE(call.program);
        EXPECT_EQ(call.target, dir.Slash() + "KeldoReg");
        EXPECT_EQ(call.args, std::vector<std::string>{"-r"});
    }
}

namespace {

// A companion's window in this process and the messages it was sent.
class CompanionWindow {
public:
    CompanionWindow(const char16_t* className, const char16_t* title) {
        m_window.Create(className, title, [this](const plat::WindowMessage& m) -> int64_t {
            // The handler may run while the test reads the list, so both sides take the lock.
            std::lock_guard<std::mutex> g(m_lock);
            m_got.push_back(std::string(m.sent ? "send " : "post ") + std::to_string(m.msg) + " " +
                            std::to_string(m.wParam) + " " + std::to_string(m.lParam));
            return 0;
        });
    }
    // Returns a copy made under the lock, so the caller compares a list that no longer changes.
    std::vector<std::string> Got() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_got;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_got;
    // Declared last and so destroyed first: the handler uses the lock and the list, which must
    // still exist as long as the window can receive messages.
    plat::MessageWindow m_window;
};

}  // namespace

// Each companion window found by its class (and title) is asked to close
// by its own message, sent: all have it when the call returns.
TEST_F(CompanionLaunchTest, EveryCompanionWindowGetsItsCloseMessage) {
    // copy_file makes no folders, so this one has to exist before the copy.
    fs::create_directories(dir / "appearance");
    for (const char* file : {"tray_en_us.properties", "appearance/publicinterface.properties"})
        fs::copy_file(std::string(KELDO_SOURCE_DIR "/install/") + file, dir.Slash() + file);
    std::unique_ptr<GlobalFun> fun = MakeRecord();
    DlgMain dlg(nullptr, fun.get());
    CompanionWindow wisp(u"KeldoWisp", u"KeldoWisp");
    // Same class, different title: it must get nothing, which shows that KeldoWisp is matched by
    // both.
    CompanionWindow otherWisp(u"KeldoWisp", u"another title");
    CompanionWindow guide(u"KELDO_GUIDE_CLASS_NAME", u"any");
    // The two desktops share their title, so only the class tells them apart.
    CompanionWindow small(u"KELDO_VELL_DESKTOP_CLASS_NAME", u"Keldo Vell Desktop");
    CompanionWindow large(u"KELDO_VELL_KELDODESKTOPD_CLASS_NAME", u"Keldo Vell Desktop");
    CompanionWindow manager(u"KELDO_VELL_MSGMANAGER_CLASS_NAME", u"any");
    dlg.CloseCompanionWindows();
    using Got = std::vector<std::string>;
    EXPECT_EQ(wisp.Got(), Got{"send 1128 0 0"});
    EXPECT_EQ(otherWisp.Got(), Got{});
    // Each entry reads as kind, message, wParam, lParam. The guide is the one companion here whose
    // close message carries an lParam of 1.
    EXPECT_EQ(guide.Got(), Got{"send 16 0 1"});
    EXPECT_EQ(small.Got(), Got{"send 2 0 0"});
    EXPECT_EQ(large.Got(), Got{"send 2 0 0"});
    EXPECT_EQ(manager.Got(), Got{"send 2 0 0"});
    // Only the small desktop drops its top-most state.
    dlg.DropDesktopTopmost();
    // The list is never cleared, so the earlier close message is expected again in front. The
    // outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(small.Got(), (Got{"send 2 0 0", "send " + std::to_string(WM_DESKTOP_TOPMOST) + " 0 0"}));
    EXPECT_EQ(large.Got(), Got{"send 2 0 0"});
}
