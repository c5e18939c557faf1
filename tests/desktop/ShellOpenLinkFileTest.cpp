// Shortcut files opened as the desktop's shortcut and tool-store items open
// them: the Linux shortcut (a Desktop Entry) starts its program or opens its
// address, any other file is opened with its program; nothing runs a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/DesktopDialog.h"
#include "platform/ProcessUtils.h"
#include "platform/RecordingShellExecutor.h"
#include "platform/ScriptedDesktopDialog.h"
#include "platform/ShellExecutor.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utils/ShellHandle.h"
#include "utils/core/StringConvert.h"

namespace {

using Call = plat::RecordingShellExecutor::Call;

// Runs ShellHandle with a recording executor and a scripted dialog in place of the real ones, so
// the calls it would make can be compared field by field. SetUp installs both for the whole
// process and TearDown takes them out again. A test writes a file, often through Entry, passes its
// path to ShellOpenLinkFile, and then checks the result, the recorded calls and the log line.
class ShellOpenLinkFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetShellExecutor(&shell);
        plat::SetDesktopDialog(&dialog);
        // The fixture's members are built before SetUp, so BROWSER already names the program
        // "true" when the default browser is chosen here.
        ShellHandle::GetInstance()->InitDefaultBrowser();
        WriteAll(dir / "my program", "#!/bin/sh\nexit 0\n");
        chmod((dir / "my program").c_str(), 0755);
    }
    // The executor and the dialog are members of the fixture, so the global pointers must be
    // cleared before they are destroyed.
    void TearDown() override {
        plat::SetShellExecutor(nullptr);
        plat::SetDesktopDialog(nullptr);
    }
    // The keys go between the main group and a second group with its own Exec. A reader that ran
    // on past the main group would start /bin/false, and the entry without Exec would wrongly
    // count as opened.
    std::string Entry(const std::string& name, const std::string& keys) {
        WriteAll(dir / name, "# a shortcut\n[Desktop Entry]\nVersion=1.0\nName=Shortcut\n" + keys +
                                 "\n[Desktop Action other]\nExec=/bin/false\n");
        return dir / name;
    }

    LogCapture log;
    TempDir dir;
    plat::RecordingShellExecutor shell;
    plat::ScriptedDesktopDialog dialog;
    // An existing program as the browser: no look-ups of the desktop's.
    ScopedEnv m_browser{"BROWSER", "true"};
};

}  // namespace

TEST_F(ShellOpenLinkFileTest, ShortcutsAndFiles) {
    const std::string folder = dir.Slash();
    const std::string browser = plat::FindProgramOnPath("true");
    WriteAll(dir / "notes.txt", "x");
    // The capital extension still marks a shortcut. If letter case mattered, this file would be
    // opened as a plain file, like notes.txt, instead of failing for want of its group header.
    WriteAll(dir / "broken.DESKTOP", "Exec=/bin/true\n");
    // A call lists whether it starts a program, the target, the arguments and the working folder,
    // which is the file's own folder unless Path names another. In the first row the file holds
    // "x\\"y" in quotes: unescaping the value leaves \" and unquoting leaves x"y. The codes %f and
    // %U vanish, as no files are passed, and 100%% becomes 100%.
    const struct {
        const char* what;
        std::string path;
        bool opened;
        std::vector<Call> calls;
    } rows[] = {
        {"an application with quoted arguments and field codes",
         Entry("app.desktop",
               "Type=Application\nExec=\"" + folder + "my program\" --open \"a b\" 'c d' \"x\\\\\"y\" %f %U 100%%"),
         true,
         {{true, folder + "my program", {"--open", "a b", "c d", "x\"y", "100%"}, folder}}},
        {"an application from PATH in its own folder", Entry("sh.desktop", "Type=Application\nExec=sh -c true\nPath=/tmp"),
         true,
         {{true, plat::FindProgramOnPath("sh"), {"-c", "true"}, "/tmp"}}},
        {"an application that is not there", Entry("gone.desktop", "Type=Application\nExec=no-such-program-here"), false, {}},
        {"an application without Exec", Entry("noexec.desktop", "Type=Application"), false, {}},
        {"a link to a web page", Entry("web.desktop", "Type=Link\nURL=https://example.org/a?b=1&c=2"), true,
         {{true, browser, {"https://example.org/a?b=1&c=2"}, ""}}},
        {"a link to a file", Entry("file.desktop", "Type=Link\nURL=file:///tmp/x.pdf"), true,
         {{false, "file:///tmp/x.pdf", {}, folder}}},
        {"a link of another scheme", Entry("script.desktop", "Type=Link\nURL=javascript:alert(1)"), false, {}},
        {"an entry of another kind", Entry("dir.desktop", "Type=Directory\nExec=/bin/true"), false, {}},
        {"a file without the entry", dir / "broken.DESKTOP", false, {}},
        {"a plain file", dir / "notes.txt", true, {{false, dir / "notes.txt", {}, folder}}},
        {"a folder", folder, true, {{false, folder, {}, dir.Path().substr(0, dir.Path().rfind('/') + 1)}}},
        {"a missing file", dir / "missing.txt", false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        shell.Clear();
        EXPECT_EQ(ShellHandle::GetInstance()->ShellOpenLinkFile(SysToWide(r.path)), r.opened);
        const std::vector<Call> calls = shell.Calls();
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(calls.size(), r.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].program, r.calls[i].program);
            EXPECT_EQ(calls[i].target, r.calls[i].target);
            EXPECT_EQ(calls[i].args, r.calls[i].args);
            EXPECT_EQ(calls[i].workDir, r.calls[i].workDir);
        }
        // The line must appear exactly when the opening fails. The log is not cleared between
        // rows, which works because every row has its own path.
        EXPECT_EQ(log.Contains("} ShellOpenLinkFile link file:[\"" + r.path + "\"],Last Error is "), !r.opened)
            << log.Text();
    }
    EXPECT_TRUE(log.Contains("} ShellOpenLinkFile link file:[\"" + dir / "missing.txt" + "\"],Last Error is 2\r\n"));
    // None of the failures above may show a message box; they are only logged.
    EXPECT_TRUE(dialog.Boxes().empty());
}

TEST_F(ShellOpenLinkFileTest, AFileItsProgramCannotOpenIsLogged) {
    WriteAll(dir / "data.bin", "x");
    // Queues the result for the next opening, so an existing file fails there and the log must
    // carry 31 instead of the 2 of a missing file.
    shell.PushResult(plat::kShellNoAssociation);
    EXPECT_FALSE(ShellHandle::GetInstance()->ShellOpenLinkFile(SysToWide(dir / "data.bin")));
    EXPECT_TRUE(log.Contains("} ShellOpenLinkFile link file:[\"" + dir / "data.bin" + "\"],Last Error is 31\r\n"))
        << log.Text();
    // The narrow form of a path is UTF-8 here.
    WriteAll(dir / "\xE6\x96\x87.txt", "x");
    // Forgets the opening of data.bin, so that the count of one below covers only the next call.
    shell.Clear();
    EXPECT_EQ(ShellHandle::GetInstance()->ShellOpenFileAsGbk(SysToWide(dir / "\xE6\x96\x87.txt"), u""), plat::kShellOk);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].target, dir / "\xE6\x96\x87.txt");
}
