/*
 * Checks the desktop-facing calls where they must stop early: bad paths are turned down with a
 * shell error code, and without a display a message box becomes a log line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/SystemDesktopDialog.h"
#include "platform/XdgShellExecutor.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(XdgShellExecutorTest, ChecksBeforeAnythingStarts) {
    TempDir dir;
    plat::XdgShellExecutor shell;
    EXPECT_EQ(shell.OpenItem(dir / "missing.doc"), plat::kShellFileNotFound);
    EXPECT_EQ(shell.OpenItem(""), plat::kShellFileNotFound);
    EXPECT_EQ(shell.OpenItem("--help"), plat::kShellFileNotFound);  // never an option of xdg-open
    EXPECT_EQ(shell.StartProgram(dir / "missing", {}, ""), plat::kShellFileNotFound);
    WriteAll(dir / "data", "x");
    // The file exists but has no execute bit, which must read as access denied and not as a
    // missing file.
    chmod((dir / "data").c_str(), 0644);
    EXPECT_EQ(shell.StartProgram(dir / "data", {}, ""), plat::kShellAccessDenied);
    EXPECT_EQ(shell.StartProgram("/bin/true", {"a"}, dir.Path()), plat::kShellOk);
}

TEST(SystemDesktopDialogTest, WithoutADesktopTheBoxIsOnlyLogged) {
    LogCapture log;
    // X11 and Wayland are both cleared, so the result is the same when the tests run inside a
    // desktop session.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    plat::SystemDesktopDialog dialog;
    EXPECT_EQ(dialog.ShowMessage(u"Hint", u"cannot open", plat::kMbIconInformation, 100), 0);
    EXPECT_FALSE(dialog.StartOpenWith("/tmp/x.doc"));
    EXPECT_TRUE(log.Contains("message box not shown (no desktop): [Hint] cannot open")) << log.Text();
}
