// The start-up splash of the real KeldoVell as a person sees it. The shell
// finds its picture among its own program's resources, so an installation
// lacks the picture when its KeldoVell was built without it: here the
// installed program is such a build of the same shell. Started quietly, its
// splash stays off the screen until 5029 shows it; then it has the default
// size of about 550 x 395 pixels for the picture, paints none, and its
// waiting text grows one dot a second up to six and starts again at one.
// The server reports its port and never its start, so the splash stays
// up while the test looks.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "platform/gui/Dialog.h"
#include "shell/ShellHarness.h"
#include "support/GuiHarness.h"
#include "utils/ShellMessages.h"

namespace {

using namespace shelltest;

// The X windows of a window's children, top to bottom.
std::vector<unsigned long> ChildrenTopDown(unsigned long xwin) {
    Display* d = guitest::HarnessDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    std::vector<unsigned long> found;
    if (XQueryTree(d, xwin, &root, &parent, &children, &n)) found.assign(children, children + n);
    if (children) XFree(children);
    std::sort(found.begin(), found.end(),
              [](unsigned long a, unsigned long b) { return XWindowRect(a).top < XWindowRect(b).top; });
    return found;
}

// Only the dialog's background inside the area (every pixel of a grid).
bool OnlyBackground(const gui::Rect& area) {
    const uint32_t background = static_cast<uint32_t>(gui::kDialogBackground) & 0xFFFFFF;
    const std::vector<uint32_t> pixels = guitest::ScreenPixels(area);
    if (pixels.empty()) return false;
    for (int y = 0; y < area.Height(); y += 5) {
        for (int x = 0; x < area.Width(); x += 5) {
            if (pixels[static_cast<size_t>(y * area.Width() + x)] != background) return false;
        }
    }
    return true;
}

TEST(ShellSplash, AQuietStartWithoutThePictureIsShownBy5029AtTheDefaultSizeAndCountsSixDots) {
    ShellSession session;
    Installation& in = session.Install();
    in.UseProgram("KeldoVell", "test_keldovell_nopicture");
    in.UseServer(Server::kHoldsStart);
    Program& shell = session.StartShell({"quietstart"});
    const plat::WindowHandle main = WaitForWindow(kMainDialogClass);
    ASSERT_NE(main, 0u) << shell.Output();
    // Set up: the splash told the shell, which started the server.
    ASSERT_TRUE(in.WaitForDoubleEvent("port ")) << shell.Output() << in.Log();
    const plat::WindowHandle splash = WaitForWindow(gui::kDialogClassName);
    ASSERT_NE(splash, 0u) << shell.Output();
    const unsigned long xsplash = XWindowOf(splash);
    ASSERT_NE(xsplash, 0u);
    EXPECT_NE(in.Log().find("FindResource function failed. Error number is [2]."), std::string::npos) << in.Log();
    EXPECT_NE(in.Log().find("m_pPicture is null. Set default number[m_szHiMetric.cx=14552][m_szHiMetric.cy=10451]."),
              std::string::npos)
        << in.Log();

    const gui::Rect screen{0, 0, 1280, 1024};
    {
        SCOPED_TRACE("the quiet start shows nothing");
        int64_t answer = -1;
        ASSERT_TRUE(Send(main, WM_VELL_PROBE, 0, 0, &answer));
        // Parked off the screen without a size: not even mapped.
        const gui::Rect parked = XWindowRect(xsplash);
        EXPECT_TRUE(!IsShown(xsplash) || parked.right <= screen.left || parked.bottom <= screen.top)
            << parked.left << "," << parked.top;
        ScreenshotArea("splash-quiet-start", screen);
    }

    ASSERT_TRUE(Post(splash, WM_VELL_SPLASH_SHOW));
    ASSERT_TRUE(WaitUntilShown(xsplash));
    ASSERT_TRUE(WaitUntil([&] { return XWindowRect(xsplash).Width() == 550; })) << XWindowRect(xsplash).Width();
    const gui::Rect shown = XWindowRect(xsplash);
    {
        SCOPED_TRACE("5029 shows it, whole on the screen, at the default size without a picture");
        EXPECT_TRUE(shown.left >= 0 && shown.top >= 0 && shown.right <= screen.right && shown.bottom <= screen.bottom)
            << shown.left << "," << shown.top;
        const std::vector<unsigned long> controls = ChildrenTopDown(xsplash);
        ASSERT_EQ(controls.size(), 2u);
        const gui::Rect text = XWindowRect(controls[0]);
        const gui::Rect bar = XWindowRect(controls[1]);
        EXPECT_EQ(text.top - shown.top, 395);
        EXPECT_EQ(bar.top, text.bottom);
        EXPECT_EQ(bar.bottom, shown.bottom);
        // Where the picture would be, only the dialog's background.
        EXPECT_TRUE(WaitUntil([&] { return OnlyBackground(gui::Rect{shown.left, shown.top, shown.right, text.top}); }));
        Screenshot("splash-no-picture", xsplash);
    }
    {
        SCOPED_TRACE("the dots grow to six and start again at one");
        const gui::Rect text = XWindowRect(ChildrenTopDown(xsplash).front());
        const std::vector<int> seen = WatchTrailingDots(text, 6, 1, [&](int dots) {
            if (dots == 6) Screenshot("splash-six-dots", xsplash);
        });
        const size_t n = seen.size();
        EXPECT_TRUE(n >= 2 && seen[n - 2] == 6 && seen[n - 1] == 1) << CountsText(seen);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c >= 1 && c <= 6; })) << CountsText(seen);
        Screenshot("splash-one-dot-again", xsplash);
    }
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_EQ(in.DoubleEventCount("stop"), 1u);
}

}  // namespace
