// The real KeldoMiniDesktop's place on the screen: its starting rectangle
// from desktop_wnd.ini on Xvfb screens of their own sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopWindow.h"

using namespace desktoptest;

namespace {

std::string RectText(const gui::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

}  // namespace

// The starting rectangle on screens of their own sizes, from the ini file
// the test writes.
TEST(DesktopStartRect, TheDefaultTheSavedAndTheCorrectedRectangles) {
    const struct {
        const char* name;
        int screenW, screenH;
        const char* ini;  // null: no file
        gui::Rect expected;
    } rows[] = {
        {"1366 x 768 without a file", 1366, 768, nullptr, gui::Rect::FromXYWH(1004, 114, 312, 540)},
        {"1920 x 1080 without a file", 1920, 1080, nullptr, gui::Rect::FromXYWH(1486, 212, 384, 656)},
        {"a saved width of 400 is discarded", 1920, 1080, "Width=400\r\nHeight=600\r\nLeft=100\r\nTop=100\r\n",
         gui::Rect::FromXYWH(1486, 212, 384, 656)},
        {"a berth near the bottom right comes onto the screen", 1366, 768,
         "Width=300\r\nHeight=600\r\nLeft=1300\r\nTop=500\r\nBerthState=2\r\n",
         gui::Rect::FromXYWH(1066, 171, 300, 600)},
        {"a free rectangle past the right edge takes the default x and width", 1366, 768,
         "Width=300\r\nHeight=600\r\nLeft=1200\r\nTop=50\r\nBerthState=0\r\n", gui::Rect::FromXYWH(1004, 50, 312, 600)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ShellSession session;
        DesktopWindow desktop(session);
        if (r.ini) desktop.in.Write("userdata/desktop_wnd.ini", std::string("[Desktop]\r\n") + r.ini);
        guitest::OwnScreen screen(r.screenW, r.screenH);
        ASSERT_FALSE(screen.Name().empty());
        // The mouse over the place, so a berthed window stays in view.
        ASSERT_TRUE(guitest::RunTool({"env", "DISPLAY=" + screen.Name(), "xdotool", "mousemove",
                                      std::to_string(r.expected.left + 20), std::to_string(r.expected.top + 300)}));
        ASSERT_TRUE(desktop.StartOnAndShow(screen.Name())) << desktop.Log();
        Scene scene;
        // A berthed start slides back into view first: the window comes to
        // rest at its place (a slow machine may show it mid-slide before).
        const std::string expected = RectText(r.expected);
        desktop.WaitForScene(
            [&](const Scene& s) {
                return s.Of("main").Field("slidedone") == "1" && RectText(s.Of("box").Rect()) == expected;
            },
            &scene);
        EXPECT_EQ(RectText(scene.Of("box").Rect()), expected) << scene.Text();
    }
}
