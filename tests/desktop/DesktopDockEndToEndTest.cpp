// The real KeldoMiniDesktop's place on the screen: its starting rectangle
// from desktop_wnd.ini on Xvfb screens of their own sizes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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
        // The mouse over the place, so a berthed window stays in view. The
        // test holds a connection to the screen (Use): an Xvfb that its last
        // client leaves starts afresh with the pointer in the middle.
        ASSERT_TRUE(screen.Use());
        ASSERT_TRUE(guitest::MoveMouse(r.expected.left + 20, r.expected.top + 300));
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
    // openbox: under Debian's openbox, else without a window manager.
    void StartOn(int width, int height, const std::string& ini = std::string(), gui::Point pointer = {0, 0},
                 bool openbox = false) {
        m_width = width;
        m_height = height;
        screen = std::make_unique<guitest::OwnScreen>(width, height);
        ASSERT_TRUE(screen->Use()) << "no Xvfb of " << width << "x" << height;
        ASSERT_TRUE(guitest::MoveMouse(pointer.x, pointer.y));
        session = std::make_unique<ShellSession>();
        if (openbox) {
            ASSERT_NE(session->StartOpenbox(), nullptr) << "openbox is missing: scripts/install-deps installs it";
        }
        desktop = std::make_unique<DesktopWindow>(*session);
        if (beforeStart) beforeStart();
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
        // Pointed at first: over a berthed window that starts its slide
        // into view, which the press waits for.
        gui::Rect r = Place();
        EXPECT_TRUE(guitest::MoveMouse(r.left + 40, r.top + 12));
        EXPECT_TRUE(Rests());
        r = Place();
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
    // A click on a tile or title button (a line with a hover flag) once the
    // window shows the mouse over it and rests: the mouse arriving over a
    // berthed window starts a slide, and while it runs a press would drag
    // the window.
    bool ClickWhenRested(const SceneLine& line, int button = 1) {
        if (!line.found || !desktop->MoveTo(line.Centre())) return false;
        const std::string kind = line.kind, rect = line.Field("rect");
        return desktop->WaitForScene([&](const Scene& s) {
            for (const SceneLine& l : s.All(kind))
                if (l.Field("rect") == rect) return l.Field("hover") == "1";
            return false;
        }) && Rests() && guitest::Click(button);
    }

    // The whole screen.
    void Screenshot(const std::string& name) const {
        guitest::SaveScreenshot("desktop-" + name, gui::Rect{0, 0, m_width, m_height});
    }

    // Changes the installation before the desktop starts.
    std::function<void()> beforeStart;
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
    ASSERT_TRUE(ClickWhenRested(desktop->GetScene().Of("tile", "cell", "1"), 3));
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
        ASSERT_TRUE(ClickWhenRested(button)) << desktop->GetScene().Text();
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

namespace {

// Drags on the frame of a 384 x 656 window at 1166, 472 of a 1600 x 1600
// screen, one after the other: where the press is (in the window, from its
// width w and height h at that time; the corners' points lie inside the
// round corners), how far the mouse goes, and the rectangle after.
struct SizeRow {
    const char* name;
    gui::Point (*press)(int w, int h);
    gui::Point delta;
    const char* rect;
};
const SizeRow kSizeRows[] = {
    {"the top edge follows", [](int w, int) { return gui::Point{w / 2, 1}; }, {0, -300}, "1166,172 384x956"},
    {"the bottom edge stops at 1200", [](int w, int h) { return gui::Point{w / 2, h - 2}; }, {0, 300},
     "1166,172 384x1200"},
    {"the bottom edge follows", [](int w, int h) { return gui::Point{w / 2, h - 2}; }, {0, -400}, "1166,172 384x800"},
    {"the top edge stops at 540", [](int w, int) { return gui::Point{w / 2, 1}; }, {0, 400}, "1166,432 384x540"},
    {"the left edge follows", [](int, int h) { return gui::Point{1, h / 2}; }, {100, 0}, "1266,432 284x540"},
    {"the left edge stops at 142", [](int, int h) { return gui::Point{1, h / 2}; }, {200, 0}, "1408,432 142x540"},
    {"the left edge stops at 384", [](int, int h) { return gui::Point{1, h / 2}; }, {-400, 0}, "1166,432 384x540"},
    {"the right edge follows", [](int w, int h) { return gui::Point{w - 2, h / 2}; }, {-100, 0}, "1166,432 284x540"},
    {"the bottom-right corner", [](int w, int h) { return gui::Point{w - 4, h - 4}; }, {50, 100}, "1166,432 334x640"},
    {"the top-left corner stops at 142 x 540", [](int, int) { return gui::Point{3, 3}; }, {400, 400},
     "1358,532 142x540"},
    {"the top-right corner", [](int w, int) { return gui::Point{w - 4, 3}; }, {100, -100}, "1358,432 242x640"},
    {"the bottom-left corner", [](int, int h) { return gui::Point{3, h - 4}; }, {-100, 100}, "1258,432 342x740"},
};

}  // namespace

// A real drag on each frame edge and corner: the window's width and height
// follow the mouse and stop at 142 x 540 and 384 x 1200, as the layer sizes
// it without a window manager and as openbox does.
TEST_F(DesktopOnOwnScreen, TheFrameSizesTheWindowWithinItsBounds) {
    for (const bool openbox : {false, true}) {
        SCOPED_TRACE(openbox ? "under openbox" : "without a window manager");
        StartOn(1600, 1600, std::string(), {0, 0}, openbox);
        if (HasFatalFailure()) return;
        ASSERT_EQ(RectText(Place()), "1166,472 384x656");
        int n = 0;
        for (const SizeRow& r : kSizeRows) {
            SCOPED_TRACE(r.name);
            const gui::Rect before = Place();
            const gui::Point at = r.press(before.Width(), before.Height());
            const gui::Point press{before.left + at.x, before.top + at.y};
            ASSERT_TRUE(guitest::MoveMouse(press.x, press.y) && guitest::MouseDown(1));
            // A window manager takes the pointer over once it had the
            // request: a move made before that is lost for it, so the mouse
            // goes on moving (a pixel aside and back) until the window
            // follows, as a person's hand would.
            const gui::Point to{press.x + r.delta.x, press.y + r.delta.y};
            bool sized = false;
            for (int attempt = 0; attempt < 30 && !sized; ++attempt) {
                ASSERT_TRUE(guitest::MoveMouse(to.x + (attempt % 2 ? 1 : 0), to.y) && guitest::MoveMouse(to.x, to.y));
                sized = shelltest::WaitUntil([&] { return RectText(Place()) == r.rect; }, 1000);
            }
            EXPECT_TRUE(sized) << RectText(Place());
            ASSERT_TRUE(guitest::MouseUp(1));
            EXPECT_TRUE(shelltest::WaitUntil([&] { return RectText(desktop->GetScene().Of("box").Rect()) == r.rect; }))
                << desktop->GetScene().Text();
            if (++n % 4 == 0) Screenshot(std::string(openbox ? "openbox" : "nowm") + "-size-" + std::to_string(n));
        }
        TearDown();
    }
}

// Under openbox a berthed window is a panel: the work area it leaves the
// other windows loses the 3-pixel strip while it is berthed and is whole
// again once it is free.
TEST_F(DesktopOnOwnScreen, UnderOpenboxTheBerthTakesItsStripFromTheWorkArea) {
    StartOn(1366, 768, kTopBerth, kOverTheWindow, true);
    if (HasFatalFailure()) return;
    Scene scene;
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    EXPECT_EQ(scene.Of("main").Int("berth"), 1);
    const auto workArea = [] {
        std::string out;
        guitest::RunTool({"xprop", "-root", "_NET_WORKAREA"}, &out);
        return out;
    };
    EXPECT_TRUE(shelltest::WaitUntil([&] { return workArea().find("= 0, 3, 1366, 765") != std::string::npos; }))
        << workArea();
    const std::string type = Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DOCK"), std::string::npos) << type;
    Screenshot("openbox-berthed");
    // Docking turned off frees it at the next hit test.
    desktop->in.Write("plugins/deskplug/deskplug.ini", "[DeskPlug]\r\nBerths=0\r\n");
    ASSERT_TRUE(desktop->Post(2325));
    ASSERT_TRUE(guitest::MoveMouse(kOverTheWindow.x + 20, kOverTheWindow.y));
    EXPECT_TRUE(WaitFor([](int berth, const gui::Rect&) { return berth == 0; }));
    EXPECT_TRUE(shelltest::WaitUntil([&] { return workArea().find("= 0, 0, 1366, 768") != std::string::npos; }))
        << workArea();
    EXPECT_TRUE(shelltest::WaitUntil([&] {
        return Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos;
    }));
    Screenshot("openbox-free");
}

// Under openbox, as a person runs it, a drag by the title to the top edge
// berths the window as a dock window above the others with its strip as
// strut; it slides away and back under the mouse, and a drag of the
// berthed window away frees it: a normal window again, no strut, the work
// area whole.
TEST_F(DesktopOnOwnScreen, UnderOpenboxATitleDragBerthsTheWindowAndAnotherFreesIt) {
    StartOn(1366, 768, std::string(), {0, 0}, true);
    if (HasFatalFailure()) return;
    const auto workArea = [] {
        std::string out;
        guitest::RunTool({"xprop", "-root", "_NET_WORKAREA"}, &out);
        return out;
    };
    const auto typeIs = [&](const char* type) {
        return Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE").find(type) != std::string::npos;
    };
    Scene scene;
    gui::Point press = PressTitle();
    ASSERT_TRUE(Follow(press, true)) << desktop->GetScene().Text();
    ASSERT_TRUE(guitest::MoveMouse(600, 20));
    const auto berthedAtTop = [](int berth, const gui::Rect& place) { return berth == 1 && place.top == -3; };
    EXPECT_TRUE(WaitFor(berthedAtTop, &scene)) << scene.Text() << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_TRUE(shelltest::WaitUntil([&] { return typeIs("_NET_WM_WINDOW_TYPE_DOCK"); }))
        << Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(WaitFor(berthedAtTop, &scene)) << scene.Text() << RectText(Place());
    EXPECT_TRUE(shelltest::WaitUntil([&] {
        return Xprop(desktop->xwin, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
    })) << Xprop(desktop->xwin, "_NET_WM_STATE");
    const gui::Rect berthed = Place();
    std::vector<unsigned long> strip(12, 0);
    strip[2] = 3;
    strip[8] = static_cast<unsigned long>(berthed.left);
    strip[9] = static_cast<unsigned long>(berthed.right - 1);
    EXPECT_EQ(guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT_PARTIAL"), strip);
    EXPECT_TRUE(shelltest::WaitUntil([&] { return workArea().find("= 0, 3, 1366, 765") != std::string::npos; }))
        << workArea();
    Screenshot("openbox-drag-berthed");

    // The mouse leaving it (down through it from the place the button was
    // let go) slides it away, the strip brings it back.
    ASSERT_TRUE(guitest::MoveMouse(600, 100));
    ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
    EXPECT_TRUE(RestsWithTopAt(kSlidAway, &scene)) << scene.Text() << RectText(Place());
    Screenshot("openbox-drag-slid-away");
    ASSERT_TRUE(guitest::MoveMouse(berthed.left + 100, 1));
    EXPECT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    Screenshot("openbox-drag-slid-out");

    // Dragged down by its title, it is free once it leaves the edge.
    press = PressTitle();
    ASSERT_TRUE(Follow(press, true)) << desktop->GetScene().Text() << RectText(Place());
    ASSERT_TRUE(guitest::MoveMouse(600, 300));
    const auto free = [](int berth, const gui::Rect& place) { return berth == 0 && place.top == 300 - 12; };
    EXPECT_TRUE(WaitFor(free, &scene)) << scene.Text() << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    EXPECT_TRUE(shelltest::WaitUntil([&] { return typeIs("_NET_WM_WINDOW_TYPE_NORMAL"); }))
        << Xprop(desktop->xwin, "_NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(WaitFor(free, &scene)) << scene.Text() << RectText(Place());
    EXPECT_TRUE(guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT_PARTIAL").empty());
    EXPECT_TRUE(guitest::ReadCardinals(desktop->xwin, "_NET_WM_STRUT").empty());
    EXPECT_TRUE(shelltest::WaitUntil([&] { return workArea().find("= 0, 0, 1366, 768") != std::string::npos; }))
        << workArea();
    Screenshot("openbox-drag-free");
}

// The window's place, size, berth, tab and icon mode come back at the next
// start after the shell ended it, from desktop_wnd.ini, whose keys are in
// their order.
TEST_F(DesktopOnOwnScreen, TheWindowStateComesBackAtTheNextStart) {
    constexpr int W = 1366;
    StartOn(W, 768);
    if (HasFatalFailure()) return;
    // Narrower by its left edge.
    gui::Rect r = Place();
    ASSERT_TRUE(guitest::MoveMouse(r.left + 1, r.top + r.Height() / 2) && guitest::MouseDown(1));
    ASSERT_TRUE(guitest::MoveMouse(r.left + 51, r.top + r.Height() / 2));
    ASSERT_TRUE(shelltest::WaitUntil([&] { return Place().Width() == 262; })) << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    // Another tab, once the login tip that lies over the tabs is closed.
    const SceneLine loginTip = desktop->GetScene().Of("tip", "name", "login");
    ASSERT_TRUE(desktop->Click(loginTip, "close")) << desktop->GetScene().Text();
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("tip", "name", "login").found; }));
    Scene scene = desktop->GetScene();
    SceneLine other;
    for (const SceneLine& tab : scene.All("tab"))
        if (tab.Field("current") == "0") other = tab;
    ASSERT_TRUE(desktop->Click(other)) << scene.Text();
    const std::string tab = other.Field("id");
    ASSERT_TRUE(desktop->WaitForScene([&](const Scene& s) { return s.Of("main").Field("tab") == tab; }))
        << desktop->GetScene().Text();
    // The large icons.
    const std::string smallTile = desktop->GetScene().Of("tile").Field("rect");
    ASSERT_TRUE(desktop->Post(4043));
    std::string bigTile;
    ASSERT_TRUE(desktop->WaitForScene([&](const Scene& s) {
        bigTile = s.Of("tile").Field("rect");
        return !bigTile.empty() && bigTile != smallTile;
    })) << desktop->GetScene().Text();
    // Berthed at the right edge, wholly on the screen; the mouse stays
    // over it.
    const gui::Point press = PressTitle();
    ASSERT_TRUE(Follow(press, false));
    ASSERT_TRUE(guitest::MoveMouse(W - 20, 150));
    ASSERT_TRUE(WaitFor([](int berth, const gui::Rect& place) { return berth == 4 && place.left == W + 3 - 262; }))
        << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    const std::string before = RectText(Place());
    Screenshot("state-before");

    // The shell ends it as it does: WM_CLOSE asks it to end everything, its
    // WM_DESTROY ends the desktop.
    ASSERT_TRUE(desktop->Post(0x0010));
    ASSERT_TRUE(desktop->shell.WaitFor("post msg=4027 w=0 l=0"));
    int64_t answer = 0;
    plat::SendMessage(desktop->handle, 0x0002, 0, 0, &answer);
    const std::optional<unsigned int> status = desktop->program->WaitExit(DesktopWindow::kWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    const std::string ini = desktop->in.Read("userdata/desktop_wnd.ini");
    size_t at = 0;
    for (const char* key : {"Width=262\r\n", "Height=540\r\n", "Left=1107\r\n", "Top=", "BerthState=4\r\n",
                            "InitDesktop=", "Current_Page=", "Current_Tab=", "IconShowMode=big\r\n"}) {
        const size_t next = ini.find(key, at);
        EXPECT_NE(next, std::string::npos) << key << " in order in\n" << ini;
        if (next != std::string::npos) at = next;
    }
    EXPECT_NE(ini.find("Current_Tab=" + tab + "\r\n"), std::string::npos) << ini;

    ASSERT_TRUE(desktop->Start()) << desktop->Log();
    ASSERT_TRUE(desktop->Show());
    ASSERT_TRUE(WaitFor([&](int berth, const gui::Rect& place) { return berth == 4 && RectText(place) == before; }))
        << RectText(Place()) << " not " << before;
    scene = desktop->GetScene();
    EXPECT_EQ(scene.Of("main").Field("tab"), tab);
    EXPECT_EQ(scene.Of("tile").Field("rect"), bigTile);
    Screenshot("state-after");
}

namespace {

enum class TipEnd { kAcknowledgeAfterADrag, kCloseButton, kEscape, kCloseRequest };

}  // namespace

// The one-key-hide tip from the bottom bar's button: its picture follows
// the desktop's language; the acknowledge button ends it, even after the
// press dragged it, and the desktop hides and tells the shell (11047); the
// close button, Escape and the window manager's close request end it with
// nothing told, Escape also when a picture is missing.
TEST_F(DesktopOnOwnScreen, TheOneKeyHideTipEndsByItsButtonsAndByEscape) {
    const struct {
        const char* name;
        const char* language;
        const char* missing;  // a picture taken out of img/, or null
        const char* background;
        TipEnd end;
    } rows[] = {
        {"ZH_cn acknowledged after a drag", "ZH_cn", nullptr, "bg_hidedesktoptip_cn.png",
         TipEnd::kAcknowledgeAfterADrag},
        {"en_us closed by its button", "en_us", nullptr, "bg_hidedesktoptip_en.png", TipEnd::kCloseButton},
        {"no language, Escape", "", nullptr, "bg_hidedesktoptip_en.png", TipEnd::kEscape},
        {"en_us, the close request", "en_us", nullptr, "bg_hidedesktoptip_en.png", TipEnd::kCloseRequest},
        {"a missing picture, Escape", "en_us", "del.png", "bg_hidedesktoptip_en.png", TipEnd::kEscape},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ++n;
        beforeStart = [&] {
            std::string texts = desktop->in.Read("plugins/desktop/desktop.properties");
            const size_t at = texts.find("KeldoVell.language=");
            ASSERT_NE(at, std::string::npos);
            texts.replace(at, texts.find('\n', at) - at, std::string("KeldoVell.language=") + r.language);
            desktop->in.Write("plugins/desktop/desktop.properties", texts);
            if (r.missing) std::filesystem::remove(desktop->in.Path(std::string("plugins/desktop/img/") + r.missing));
        };
        StartOn(1366, 768);
        if (HasFatalFailure()) return;
        const SceneLine button = desktop->GetScene().Of("button", "name", "onekeyhide");
        ASSERT_TRUE(desktop->Click(button)) << desktop->GetScene().Text();
        Scene scene;
        ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("hidetip").found; }, &scene))
            << scene.Text();
        SceneLine tip = scene.Of("hidetip");
        EXPECT_EQ(tip.Field("background"), r.background);
        const unsigned long xtip =
            shelltest::XWindowOf(static_cast<plat::WindowHandle>(std::stoull(tip.Field("handle"))));
        ASSERT_NE(xtip, 0u);
        ASSERT_TRUE(shelltest::WaitUntil([&] { return guitest::IsShownOnScreen(xtip); }));
        const gui::Rect at = shelltest::XWindowRect(xtip);
        if (!r.missing) {
            // Its picture's size, 190, 360 up and left of the cursor on the button.
            EXPECT_EQ(RectText(at), RectText(gui::Rect::FromXYWH(Place().left + button.Centre().x - 190,
                                                                 Place().top + button.Centre().y - 360, 240, 300)));
        }
        guitest::SaveWindowScreenshot("desktop-hidetip-" + std::to_string(n), xtip);
        const gui::Rect ok = tip.Rect("ok"), close = tip.Rect("close");
        switch (r.end) {
            case TipEnd::kAcknowledgeAfterADrag: {
                const gui::Point press{at.left + ok.left + ok.Width() / 2, at.top + ok.top + ok.Height() / 2};
                ASSERT_TRUE(guitest::MoveMouse(press.x, press.y));
                ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("hidetip").Field("hoverok") == "1"; }));
                guitest::SaveWindowScreenshot("desktop-hidetip-hover", xtip);
                ASSERT_TRUE(guitest::MouseDown(1));
                bool moved = false;
                for (int step = 1; step <= 40 && !moved; ++step) {
                    ASSERT_TRUE(guitest::MoveMouse(press.x - 2 * step, press.y - step));
                    moved = shelltest::WaitUntil([&] { return shelltest::XWindowRect(xtip).left != at.left; }, 500);
                }
                EXPECT_TRUE(moved);
                ASSERT_TRUE(guitest::MouseUp(1));
                break;
            }
            case TipEnd::kCloseButton:
                ASSERT_TRUE(guitest::MoveMouse(at.left + close.left + close.Width() / 2,
                                               at.top + close.top + close.Height() / 2) &&
                            guitest::Click(1));
                break;
            case TipEnd::kEscape:
                ASSERT_TRUE(guitest::Xdotool({"key", "Escape"}));
                break;
            case TipEnd::kCloseRequest:
                ASSERT_TRUE(guitest::SendDeleteWindow(xtip));
                break;
        }
        ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return !s.Of("hidetip").found; }, &scene))
            << scene.Text();
        if (r.end == TipEnd::kAcknowledgeAfterADrag) {
            EXPECT_TRUE(desktop->shell.WaitFor("post msg=11047"));
            EXPECT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("box").Field("visible") == "0"; }));
        } else {
            // Whatever the tip's end posted came before the settings
            // button's post.
            EXPECT_EQ(desktop->GetScene().Of("box").Field("visible"), "1");
            ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("button", "name", "settings")));
            ASSERT_TRUE(desktop->shell.WaitFor("post msg=4025"));
            EXPECT_EQ(desktop->shell.Count("post msg=11047"), 0u);
        }
        TearDown();
    }
}

namespace {

// The products tab with one catalog (its box opens beside the window).
const char* const kCatalogDesktconf =
    "<?xml version=\"1.0\" encoding=\"gb2312\" standalone=\"yes\" ?>\n<desktconf>"
    "<catalog id=\"10010\" itemtab=\"1\" title=\"Docs\" icon=\"\\plugins\\desktop\\img\\catalog.png\" level=\"1003\">"
    "<shortcut id=\"10011\" itemtab=\"1\" parentid=\"10010\" title=\"Inside\" link=\"http://example.org/in\" "
    "smallitemtype=\"3\" level=\"1004\"/></catalog></desktconf>\n";

}  // namespace

// While the catalog box is open a berthed window stays in view.
TEST_F(DesktopOnOwnScreen, TheCatalogBoxHoldsTheSlideIn) {
    beforeStart = [&] { desktop->in.Write("appearance/desktconf.xml", kCatalogDesktconf); };
    StartOn(1366, 768, kTopBerth, kOverTheWindow);
    if (HasFatalFailure()) return;
    Scene scene;
    ASSERT_TRUE(RestsWithTopAt(0, &scene)) << scene.Text() << RectText(Place());
    ASSERT_TRUE(ClickWhenRested(scene.Of("tile", "id", "10010"))) << scene.Text();
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "1"; }, &scene))
        << scene.Text();
    ASSERT_TRUE(guitest::MoveMouse(kAway.x, kAway.y));
    ASSERT_TRUE(WaitForMain([](const SceneLine& main, const gui::Rect&) { return main.Field("slidingin") == "1"; },
                            &scene))
        << scene.Text();
    Screenshot("slide-in-held-by-catalog-box");
    EXPECT_EQ(Place().top, 0);
    EXPECT_EQ(desktop->GetScene().Of("childbox").Field("visible"), "1");
}

// A new work area (the root's _NET_WORKAREA) makes the desktop save its
// window state and put the catalog box beside the window again.
TEST_F(DesktopOnOwnScreen, AWorkAreaChangeSavesTheStateAndPlacesTheCatalogBox) {
    beforeStart = [&] { desktop->in.Write("appearance/desktconf.xml", kCatalogDesktconf); };
    StartOn(1366, 768);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010"))) << desktop->GetScene().Text();
    Scene scene;
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "1"; }, &scene))
        << scene.Text();
    const gui::Rect opened = scene.Of("childbox").Rect();
    // Dragged elsewhere (which hides the box where it was).
    const gui::Point press = PressTitle();
    ASSERT_TRUE(Follow(press, true));
    ASSERT_TRUE(guitest::MoveMouse(800, 200));
    ASSERT_TRUE(WaitFor([](int, const gui::Rect& place) { return place.top == 200 - 12; })) << RectText(Place());
    ASSERT_TRUE(guitest::MouseUp(1));
    const gui::Rect place = Place();
    EXPECT_EQ(desktop->GetScene().Of("childbox").Rect().left, opened.left);
    EXPECT_FALSE(desktop->in.Exists("userdata/desktop_wnd.ini"));

    ASSERT_TRUE(guitest::SetWorkArea(gui::Rect{0, 0, 1366, 728}));
    EXPECT_TRUE(shelltest::WaitUntil([&] {
        return desktop->in.Read("userdata/desktop_wnd.ini").find("Left=" + std::to_string(place.left) + "\r\n") !=
               std::string::npos;
    })) << desktop->in.Read("userdata/desktop_wnd.ini");
    // Where it opens beside the window there.
    const std::string placed = desktop->GetScene().Of("childbox").Field("rect");
    EXPECT_NE(placed, scene.Of("childbox").Field("rect"));
    ASSERT_TRUE(desktop->Click(desktop->GetScene().Of("tile", "id", "10010")));
    ASSERT_TRUE(desktop->WaitForScene([](const Scene& s) { return s.Of("childbox").Field("visible") == "1"; }, &scene))
        << scene.Text();
    EXPECT_EQ(scene.Of("childbox").Field("rect"), placed);
    Screenshot("catalog-box-after-work-area");
}

// The other three berths of a 312 x 540 window on a 1366 x 768 screen slide
// the same way, each along its own axis: away until 3 pixels stay on the
// screen, back in steps of a twentieth of the width or height (rounded
// down), ending 3 pixels past the screen's edge.
TEST_F(DesktopOnOwnScreen, EachBerthSlidesAlongItsEdge) {
    const struct {
        const char* name;
        const char* ini;
        gui::Point over, away, strip;
        bool alongY;  // the top moves, else the left
        int out, slidAway, step;
    } rows[] = {
        {"bottom", "Width=312\r\nHeight=540\r\nLeft=600\r\nTop=228\r\nBerthState=2\r\n", {700, 500}, {300, 100},
         {700, 766}, true, 768 + 3 - 540, 768 - 3, 27},
        {"left", "Width=312\r\nHeight=540\r\nLeft=0\r\nTop=100\r\nBerthState=3\r\n", {100, 300}, {800, 300},
         {1, 300}, false, -3, 3 - 312, 15},
        {"right", "Width=312\r\nHeight=540\r\nLeft=1054\r\nTop=100\r\nBerthState=4\r\n", {1200, 300}, {500, 300},
         {1364, 300}, false, 1366 + 3 - 312, 1366 - 3, 15},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        StartOn(1366, 768, r.ini, r.over);
        if (HasFatalFailure()) return;
        const auto at = [&](const gui::Rect& place) { return r.alongY ? place.top : place.left; };
        const auto restsAt = [&](int value) {
            return WaitForMain([&](const SceneLine& main, const gui::Rect& place) {
                return main.Field("slidedone") == "1" && at(place) == value;
            });
        };
        ASSERT_TRUE(restsAt(r.out)) << desktop->GetScene().Text() << RectText(Place());
        ASSERT_TRUE(guitest::MoveMouse(r.away.x, r.away.y));
        ASSERT_TRUE(restsAt(r.slidAway)) << RectText(Place());
        Screenshot(std::string("slid-away-") + r.name);
        std::vector<int> seen;
        ASSERT_TRUE(guitest::MoveMouse(r.strip.x, r.strip.y));
        ASSERT_TRUE(WaitForMain([&](const SceneLine& main, const gui::Rect& place) {
            if (seen.empty() || seen.back() != at(place)) seen.push_back(at(place));
            return main.Field("slidedone") == "1" && at(place) == r.out;
        })) << RectText(Place());
        for (int v : seen) EXPECT_TRUE(v == r.out || (v - r.slidAway) % r.step == 0) << v;
        Screenshot(std::string("slid-out-") + r.name);
        TearDown();
    }
}
