// The update check window in the real shell: the main window's 4126 shows
// it (a second one only shows it again) and hides it, an outcome of the
// check stays until it is confirmed, and a close (4127 to the main window)
// lets the next 4126 run the window again. Under the session's Xvfb with
// real clicks, screenshots under build/gui-screenshots/.
#include <gtest/gtest.h>

#include <string>

#include "shell/ShellHarness.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

// The window's size and its buttons' places (its pictures').
constexpr int kWidth = 301, kHeight = 150;
const gui::Point kOnClose{kWidth - 10 - 6, 15 + 6};
const gui::Point kOnConfirm{kWidth - 10 - 35, kHeight - 10 - 14};

class UpdateCheckShellTest : public ::testing::Test {
protected:
    void Start() {
        const size_t starts = in.LogCount("DlgMain: start continuation");
        Program& shell = session.StartShell();
        main = WaitForWindow(kMainDialogClass);
        ASSERT_NE(main, 0u) << shell.Output();
        ASSERT_TRUE(in.WaitForLog("DlgMain: start continuation", starts + 1)) << in.Log();
    }
    // The check window on the screen, by the title it paints.
    unsigned long Window(const char16_t* titleKey) const {
        return guitest::WaitForVisibleWindowNamed(TrayText(in, titleKey), kWaitMs);
    }
    bool ClickAt(unsigned long xwin, gui::Point p) const {
        const gui::Point origin = guitest::XWindowOrigin(xwin);
        return guitest::MoveMouse(origin.x + p.x, origin.y + p.y) && guitest::Click(1);
    }

    ShellSession session;
    Installation& in = session.Install();
    plat::WindowHandle main = 0;
};

TEST_F(UpdateCheckShellTest, ShownHiddenAndRunAgainAfterItsClose) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 1));
    unsigned long xwin = Window(u"upgrade.check.dlg.title");
    ASSERT_NE(xwin, 0u) << in.Log();
    Screenshot("update-check-shell", xwin);
    // A second 4126 only shows the running window again.
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 1));
    ASSERT_TRUE(in.WaitForLog("DlgCheck::Show")) << in.Log();
    EXPECT_EQ(in.LogCount("DlgCheck::Start"), 1u);
    // Hidden, and shown again.
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 0));
    ASSERT_TRUE(in.WaitForLog("DlgCheck::Hide"));
    ASSERT_TRUE(Eventually([&] { return !guitest::IsShownOnScreen(xwin); }, kWaitMs));
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 1));
    ASSERT_TRUE(Eventually([&] { return guitest::IsShownOnScreen(xwin); }, kWaitMs));
    // Closed by its button: the main window forgets it, so the next 4126
    // runs the window again.
    ASSERT_TRUE(ClickAt(xwin, kOnClose));
    ASSERT_TRUE(Eventually([&] { return !guitest::IsShownOnScreen(xwin); }, kWaitMs));
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 1));
    ASSERT_TRUE(in.WaitForLog("DlgCheck::Start", 2)) << in.Log();
    ASSERT_NE(Window(u"upgrade.check.dlg.title"), 0u);
}

TEST_F(UpdateCheckShellTest, AnOutcomeStaysUntilItIsConfirmed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 1));
    ASSERT_NE(Window(u"upgrade.check.dlg.title"), 0u) << in.Log();
    // The seed was not fetched; the check's end does not hide it.
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK_STATE, 2));
    const unsigned long xwin = Window(u"upgrade.download.hint.seed.error.title");
    ASSERT_NE(xwin, 0u);
    ASSERT_TRUE(Post(main, WM_VELL_UPDATE_CHECK, 0));
    ASSERT_TRUE(in.WaitForLog("DlgCheck::Hide")) << "the main window got it";
    EXPECT_TRUE(guitest::IsShownOnScreen(xwin));
    Screenshot("update-check-shell-seed-error", xwin);
    ASSERT_TRUE(ClickAt(xwin, kOnConfirm));
    ASSERT_TRUE(Eventually([&] { return !guitest::IsShownOnScreen(xwin); }, kWaitMs));
}

}  // namespace
