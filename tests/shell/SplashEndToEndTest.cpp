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

// The dots at the end of the text a static control shows: the dark marks
// after its last letter that are only a few pixels high. -1 when the
// control shows no text.
int TrailingDots(const gui::Rect& control) {
    const std::vector<uint32_t> pixels = guitest::ScreenPixels(control);
    if (pixels.empty()) return -1;
    auto ink = [&](int x, int y) {
        const uint32_t p = pixels[static_cast<size_t>(y * control.Width() + x)];
        return ((p >> 16) & 0xFF) < 160 && ((p >> 8) & 0xFF) < 160 && (p & 0xFF) < 160;
    };
    // The marks: runs of columns with ink, each with the rows it covers.
    struct Mark {
        int top, bottom;
    };
    std::vector<Mark> marks;
    bool inMark = false;
    for (int x = 0; x < control.Width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < control.Height(); ++y) {
            if (!ink(x, y)) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        if (top < 0) {
            inMark = false;
            continue;
        }
        if (!inMark) marks.push_back(Mark{top, bottom});
        marks.back().top = std::min(marks.back().top, top);
        marks.back().bottom = std::max(marks.back().bottom, bottom);
        inMark = true;
    }
    if (marks.empty()) return -1;
    int dots = 0;
    for (auto it = marks.rbegin(); it != marks.rend() && it->bottom - it->top < 3; ++it) ++dots;
    return dots;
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
        std::vector<int> seen;
        bool sixThenOne = false;
        WaitUntil(
            [&] {
                const int dots = TrailingDots(text);
                if (dots < 0 || (!seen.empty() && seen.back() == dots)) return false;
                seen.push_back(dots);
                if (dots == 6) Screenshot("splash-six-dots", xsplash);
                sixThenOne = sixThenOne || (seen.size() >= 2 && seen[seen.size() - 2] == 6 && dots == 1);
                return sixThenOne;
            },
            kLongWaitMs);
        std::string shownCounts;
        for (int n : seen) shownCounts += std::to_string(n) + " ";
        EXPECT_TRUE(sixThenOne) << shownCounts;
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n >= 1 && n <= 6; })) << shownCounts;
        Screenshot("splash-one-dot-again", xsplash);
    }
    ASSERT_TRUE(shell.Signal(SIGTERM));
    EXPECT_EQ(shell.WaitExit(), std::optional<unsigned int>(0)) << shell.Output();
    EXPECT_EQ(in.DoubleEventCount("stop"), 1u);
}

}  // namespace
