// The real KeldoMiniDesktop's place on the screen: its starting rectangle
// from desktop_wnd.ini on Xvfb screens of their own sizes.
#include <gtest/gtest.h>

#include <functional>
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

namespace {

// The real desktop on a screen of the test's own size, which is the
// harness's display for the test (the tools, the pointer, the pictures).
class DesktopOnOwnScreen : public testing::Test {
protected:
    // Starts it on a screen of that size with the window state file (none
    // when empty), shows it and waits until it rests.
    // pointer: where the mouse is when it starts (a berthed window stays
    // in view while the mouse is over it).
    void StartOn(int width, int height, const std::string& ini = std::string(), gui::Point pointer = {0, 0}) {
        m_width = width;
        m_height = height;
        screen = std::make_unique<guitest::OwnScreen>(width, height);
        ASSERT_TRUE(screen->Use()) << "no Xvfb of " << width << "x" << height;
        ASSERT_TRUE(guitest::MoveMouse(pointer.x, pointer.y));
        session = std::make_unique<ShellSession>();
        desktop = std::make_unique<DesktopWindow>(*session);
        if (!ini.empty()) desktop->in.Write("userdata/desktop_wnd.ini", "[Desktop]\r\n" + ini);
        ASSERT_TRUE(desktop->Start()) << desktop->Log();
        ASSERT_TRUE(desktop->Show());
        ASSERT_TRUE(desktop->Post(2834, 0));  // no one-key-hide tip over the window
        ASSERT_TRUE(Rests()) << desktop->GetScene().Text();
    }
    void TearDown() override {
        desktop.reset();
        session.reset();
        screen.reset();
    }

    // The window's rectangle as the X server has it.
    gui::Rect Place() const { return shelltest::XWindowRect(desktop->xwin); }
    bool Rests() const {
        return desktop->WaitForScene([](const Scene& s) { return s.Of("main").Field("slidedone") == "1"; });
    }
    // Waits until the window's berth and place hold; the last scene.
    bool WaitFor(const std::function<bool(int berth, const gui::Rect& place)>& holds, Scene* last = nullptr) {
        Scene scene;
        const bool ok = shelltest::WaitUntil([&] {
            scene = desktop->GetScene();
            return scene.Of("main").found && holds(scene.Of("main").Int("berth"), Place());
        });
        if (last) *last = scene;
        return ok;
    }

    // A person's drag of the window by its title bar to the screen point:
    // the press, a few pixels along the other axis until the window
    // follows, then the point, where the button is let go once the window
    // shows it. alongX: the first pixels go along x (the point's y is the
    // one that counts). The press point on the screen.
    gui::Point PressTitle() {
        const gui::Rect r = Place();
        const gui::Point press{r.left + 40, r.top + 12};
        EXPECT_TRUE(guitest::MoveMouse(press.x, press.y) && guitest::MouseDown(1));
        return press;
    }
    bool Follow(const gui::Point& press, bool alongX) {
        const gui::Rect before = Place();
        for (int step = 1; step <= 40; ++step) {
            const gui::Point p{press.x + (alongX ? step : 0), press.y + (alongX ? 0 : step)};
            if (!guitest::MoveMouse(p.x, p.y)) return false;
            if (shelltest::WaitUntil([&] { return Place().left != before.left || Place().top != before.top; }, 500))
                return true;
        }
        return false;
    }

    // The main line of the scene once it holds.
    bool WaitForMain(const std::function<bool(const SceneLine& main, const gui::Rect& place)>& holds,
                     Scene* last = nullptr) {
        Scene scene;
        const bool ok = shelltest::WaitUntil([&] {
            scene = desktop->GetScene();
            return scene.Of("main").found && holds(scene.Of("main"), Place());
        });
        if (last) *last = scene;
        return ok;
    }
    bool RestsWithTopAt(int top, Scene* last = nullptr) {
        return WaitForMain(
            [&](const SceneLine& main, const gui::Rect& place) {
                return main.Field("slidedone") == "1" && place.top == top;
            },
            last);
    }
    // The whole screen.
    void Screenshot(const std::string& name) const {
        guitest::SaveScreenshot("desktop-" + name, gui::Rect{0, 0, m_width, m_height});
    }

    std::unique_ptr<guitest::OwnScreen> screen;
    std::unique_ptr<ShellSession> session;
    std::unique_ptr<DesktopWindow> desktop;
    int m_width = 0, m_height = 0;
};

std::string Xprop(unsigned long xwin, const char* property) {
    std::string out;
    guitest::RunTool({"xprop", "-id", std::to_string(xwin), property}, &out);
    return out;
}

// The berth's strut as _NET_WM_STRUT_PARTIAL holds it: the index of its
// width, then of the first and last pixel along the edge.
struct StrutOf {
    size_t width, first, last;
    bool alongX;
};
StrutOf StrutFor(int berth) {
    switch (berth) {
        case 1: return {2, 8, 9, true};
        case 2: return {3, 10, 11, true};
        case 3: return {0, 4, 5, false};
        default: return {1, 6, 7, false};
    }
}

}  // namespace

// The window dragged by its title to each screen edge, one drag after the
// other as a person would: the cursor where the button is let go and the
// work area choose the berth and the place. Berthed, the window is a dock
// window above the others whose strut keeps the 3-pixel strip along its
// extent; moved away it is a normal window again without a strut.
TEST_F(DesktopOnOwnScreen, ADragToAnEdgeBerthsTheWindowThere) {
    constexpr int W = 1366, H = 768, h = 540, w = 312;
    StartOn(W, H);
    if (HasFatalFailure()) return;
    EXPECT_EQ(RectText(Place()), "1004,114 312x540");
    // The press is 40, 12 into the title bar: a "none" row's place follows
    // the cursor by that much on the axis that counts.
    const struct {
        const char* name;
        gui::Point release;
        bool alongX;      // the first pixels of the drag go along x
        bool leftPanel;   // a panel of 40 pixels at the left (_NET_WORKAREA)
        int berth;
        int coordinate;   // the place's top (alongX) or left
    } rows[] = {
        {"y = 20 berths at the top", {600, 20}, true, false, 1, -3},
        {"y = 21 does not", {600, 21}, true, false, 0, 21 - 12},
        {"x = 19 berths at the left", {19, 300}, false, false, 3, -3},
        {"x = 20 does not", {20, 300}, false, false, 0, 20 - 40},
        {"the bottom edge", {600, H - 20}, true, false, 2, H + 3 - h},
        {"the right edge", {W - 20, 300}, false, false, 4, W + 3 - w},
        {"a left panel of 40: x = 59 berths at the left", {59, 300}, false, true, 3, -3},
        {"a left panel of 40: x = 60 does not", {60, 300}, false, true, 0, 60 - 40},
    };
    bool panel = false;
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ++n;
        if (r.leftPanel && !panel) {
            panel = true;
            ASSERT_TRUE(guitest::SetWorkArea(gui::Rect{40, 0, W, H}));
            // The desktop takes the new work area: it saves its place then.
            EXPECT_TRUE(shelltest::WaitUntil([&] {
                return desktop->in.Read("userdata/desktop_wnd.ini").find("BerthState=4") != std::string::npos;
            })) << desktop->in.Read("userdata/desktop_wnd.ini");
        }
        const gui::Point press = PressTitle();
        ASSERT_TRUE(Follow(press, r.alongX)) << desktop->GetScene().Text();
        EXPECT_TRUE(guitest::MoveMouse(r.release.x, r.release.y));
        Scene scene;
        const auto placed = [&](int berth, const gui::Rect& place) {
            return berth == r.berth && (r.alongX ? place.top : place.left) == r.coordinate;
        };
        EXPECT_TRUE(WaitFor(placed, &scene)) << scene.Text() << RectText(Place());
        EXPECT_TRUE(guitest::MouseUp(1));
        EXPECT_TRUE(WaitFor(placed, &scene)) << scene.Text() << RectText(Place());
        Screenshot("dock-" + std::to_string(n));
        const gui::Rect place = Place();
        const std::vector<unsigned long> strut = guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT_PARTIAL");
        const std::string type = Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE");
        if (r.berth == 0) {
            EXPECT_TRUE(strut.empty());
            EXPECT_TRUE(guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT").empty());
            EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << type;
            continue;
        }
        EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DOCK"), std::string::npos) << type;
        const std::string state = Xprop(desktop->xwin, "_NET_WM_STATE");
        EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
        const StrutOf of = StrutFor(r.berth);
        ASSERT_EQ(strut.size(), 12u);
        std::vector<unsigned long> expected(12, 0);
        expected[of.width] = 3;
        expected[of.first] = static_cast<unsigned long>(of.alongX ? place.left : place.top);
        expected[of.last] = static_cast<unsigned long>((of.alongX ? place.right : place.bottom) - 1);
        EXPECT_EQ(strut, expected);
    }
}

namespace {

// A top berth of a 312 x 540 window on a 1366 x 768 screen, and the mouse
// over it at the start.
const char* const kTopBerth = "Width=312\r\nHeight=540\r\nLeft=600\r\nTop=0\r\nBerthState=1\r\n";
const gui::Point kOverTheWindow{700, 100};
const gui::Point kOnTheStrip{700, 1};
const gui::Point kAway{300, 650};  // more than 10 pixels from the window
constexpr int kSlidAway = 3 - 540;  // 3 pixels stay on the screen

}  // namespace

// A berthed top window slides away once the mouse leaves it by more than 10
// pixels, until 3 of its pixels stay on the screen, and back in steps of a
// twentieth of its height once the mouse is on that strip; while a context
// menu is open it stays in view.
TEST_F(DesktopOnOwnScreen, ABerthedWindowSlidesAwayAndBackUnderTheMouse) {
    StartOn(1366, 768, kTopBerth, kOverTheWindow);
    if (HasFatalFailure()) return;
    Scene scene;
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    EXPECT_EQ(scene.Of("main").Int("berth"), 1);
    EXPECT_EQ(RectText(Place()), "600,0 312x540");

    ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
    ASSERT_TRUE(RestsWithTopAt(kSlidAway, &scene)) << scene.Text() << RectText(Place());
    EXPECT_EQ(Place().bottom, 3);
    Screenshot("slid-away");

    // Every place it takes on its way is a whole number of twentieths
    // (27 pixels) from where it started, and it ends at 0: at most 20 steps.
    std::vector<int> tops;
    ASSERT_TRUE(guitest::MoveMouse(kOnTheStrip.x, kOnTheStrip.y));
    ASSERT_TRUE(WaitForMain([&](const SceneLine& main, const gui::Rect& place) {
        if (tops.empty() || tops.back() != place.top) tops.push_back(place.top);
        return main.Field("slidedone") == "1" && place.top == 0;
    })) << RectText(Place());
    for (int top : tops) EXPECT_TRUE(top == 0 || (top - kSlidAway) % 27 == 0) << top;
    EXPECT_LE(tops.size(), 21u);
    Screenshot("slid-out");

    // A context menu open: the mouse leaves, the slide-in is due, yet the
    // window stays until the menu closes.
    ASSERT_TRUE(desktop->MoveTo({150, 400}) && guitest::Click(3));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.All("menu").empty(); }));
    ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
    ASSERT_TRUE(WaitForMain([](const SceneLine& main, const gui::Rect&) { return main.Field("slidingin") == "1"; },
                            &scene))
        << scene.Text();
    Screenshot("slide-in-held-by-menu");
    EXPECT_EQ(Place().top, 0);
    ASSERT_TRUE(guitest::Xdotool({"key", "Escape"}));
    EXPECT_TRUE(RestsWithTopAt(kSlidAway, &scene)) << scene.Text() << RectText(Place());
}

// The minimise and the close button freeze the slides of a berthed window
// until the shell shows it again (2324).
TEST_F(DesktopOnOwnScreen, ClosingAndMinimisingFreezeTheSlidesUntilShown) {
    StartOn(1366, 768, kTopBerth, kOverTheWindow);
    if (HasFatalFailure()) return;
    Scene scene;
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    const struct {
        const char* button;
        const char* flag;
    } rows[] = {{"min", "hiddenbyuser"}, {"close", "closing"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        ASSERT_TRUE(guitest::MoveMouse(kOverTheWindow.x, kOverTheWindow.y));
        const SceneLine button = desktop->GetScene().Of("titlebutton", "name", r.button);
        ASSERT_TRUE(desktop->Click(button)) << desktop->GetScene().Text();
        const std::string flag = r.flag;
        ASSERT_TRUE(WaitForMain([&](const SceneLine& main, const gui::Rect&) { return main.Field(flag) == "1"; }));
        ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
        ASSERT_TRUE(WaitForMain([](const SceneLine& main, const gui::Rect&) { return main.Field("slidingin") == "1"; },
                                &scene))
            << scene.Text();
        Screenshot(std::string("frozen-by-") + r.button);
        EXPECT_EQ(Place().top, 0);
        ASSERT_TRUE(desktop->Post(kMsgShow));
        EXPECT_TRUE(WaitForMain(
            [&](const SceneLine& main, const gui::Rect& place) {
                return main.Field(flag) == "0" && main.Field("slidedone") == "1" && place.top == 0;
            },
            &scene))
            << scene.Text();
        EXPECT_EQ(desktop->GetScene().Of("box").Field("visible"), "1");
    }
    // The close button asked the shell to end everything.
    EXPECT_TRUE(desktop->shell.WaitFor("post msg=4027"));
}

// With docking off in deskplug.ini, 2325 brings a slid-away window back into
// view and a move to the top edge no longer berths it.
TEST_F(DesktopOnOwnScreen, WithBerthsOffTheWindowComesBackAndNeverBerths) {
    StartOn(1366, 768, kTopBerth, kOverTheWindow);
    if (HasFatalFailure()) return;
    Scene scene;
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
    ASSERT_TRUE(RestsWithTopAt(kSlidAway, &scene)) << scene.Text() << RectText(Place());
    desktop->in.Write("plugins/deskplug/deskplug.ini", "[DeskPlug]\r\nBerths=0\r\n");
    ASSERT_TRUE(desktop->Post(2325));
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    Screenshot("berths-off-back");
    // The first hit test frees it: a normal window without a strut.
    ASSERT_TRUE(guitest::MoveMouse(kOverTheWindow.x, kOverTheWindow.y));
    EXPECT_TRUE(WaitFor([](int berth, const gui::Rect&) { return berth == 0; }));
    const gui::Point press = PressTitle();
    ASSERT_TRUE(Follow(press, true));
    ASSERT_TRUE(guitest::MoveMouse(700, 20));
    EXPECT_TRUE(WaitFor([](int berth, const gui::Rect& place) { return berth == 0 && place.top == 20 - 12; }))
        << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_TRUE(guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT_PARTIAL").empty());
    const std::string type = Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << type;
    Screenshot("berths-off-moved");
}
