// Tray icons in an X tray (XEmbed): the tray manager double of
// tests/support and Debian's trayer take them; real clicks, hovering and
// the manager's end and new start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GuiTestWindows.h"
#include "TrayTestSupport.h"
#include "platform/gui/NotifyIcon.h"

using namespace gui;
using namespace traytest;

namespace {

// These cases meet no StatusNotifierItem watcher, whatever the session has.
const bool kNoBus = [] { return setenv("DBUS_SESSION_BUS_ADDRESS", "", 1) == 0; }();

// The callback messages that reached the window, by mouse message.
std::vector<int64_t> Callbacks(const RecordingWindow& w, uint32_t id, bool withMoves = false) {
    std::vector<int64_t> out;
    for (const Received& r : w.log) {
        if (r.message == kTrayMessage && r.wParam == id && (withMoves || r.lParam != WM_MOUSEMOVE))
            out.push_back(r.lParam);
    }
    return out;
}

// The docked icon's X window, once the manager has given it its size.
unsigned long DockedWindow(WindowHandle hwnd, uint32_t id, const char* size = "24x24") {
    unsigned long xwin = 0;
    Until([&] {
        std::string line = IconLine(hwnd, id);
        if (line.find(" xembed ") == std::string::npos || line.find(size) == std::string::npos) return false;
        xwin = WindowOfLine(line);
        return true;
    });
    return xwin;
}

// The text of the tooltip pop-up shown on the screen (empty when none).
std::string ShownTip() {
    std::string ids;
    if (!guitest::RunTool({"xdotool", "search", "--onlyvisible", "--class", "tooltips_class32"}, &ids)) return "";
    std::string first = ids.substr(0, ids.find('\n'));
    std::string name;
    if (first.empty() || !guitest::RunTool({"xdotool", "getwindowname", first}, &name)) return "";
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

TEST(NotifyIconXEmbed, AnAddFailsWithoutATrayAndTheIconComesWithIt) {
    ASSERT_TRUE(kNoBus);
    TrayScene scene;
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    ASSERT_TRUE(NoTrayIsKnown(d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
    EXPECT_EQ(IconLine(scene.hwnd, 100), "");
    // As the shell does: the add again on the tray's announcement.
    int readded = 0;
    scene.window.hook = [&](uint32_t message, uint64_t, int64_t, int64_t*) {
        if (message == TaskbarCreated()) readded += Shell_NotifyIcon(NIM_ADD, &d) ? 1 : 0;
        return false;
    };
    auto tray = StartTrayManager();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(Until([&] { return readded == 1; }));
    ASSERT_TRUE(tray->WaitFor("dock "));
    EXPECT_EQ(tray->Last("dock ").substr(tray->Last("dock ").find(' ', 5)), " 0 1");  // version 0, mapped
    ASSERT_TRUE(tray->WaitFor("mapped "));
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(tray->WaitFor("undock "));
    EXPECT_EQ(IconLine(scene.hwnd, 100), "");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
}

struct PaintCase {
    const char* name;
    bool alpha;  // the manager offers a visual with alpha
};

class NotifyIconPaint : public ::testing::TestWithParam<PaintCase> {};

TEST_P(NotifyIconPaint, DocksPaintsShowsItsTipAndLeaves) {
    const PaintCase& c = GetParam();
    auto tray = StartTrayManager(c.alpha ? std::vector<std::string>{"--visual"} : std::vector<std::string>{});
    ASSERT_TRUE(tray);
    unsigned long strip = WindowOfLine(tray->Last("ready ").substr(tray->Last("ready ").rfind(' ')));
    TrayScene scene;
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test: a tip of its own");
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    ASSERT_TRUE(tray->WaitFor("mapped "));
    unsigned long xwin = DockedWindow(scene.hwnd, 100);
    ASSERT_NE(xwin, 0u);
    EXPECT_EQ(WindowOfLine(tray->Last("dock ")), xwin);
    EXPECT_EQ(guitest::WindowDepth(xwin), c.alpha ? 32 : 24);
    // The 32-pixel picture scaled into the 24-pixel square the tray gave.
    EXPECT_TRUE(Until([&] { return guitest::WindowPixel(xwin, 12, 12) == kRed; })) << std::hex << guitest::WindowPixel(xwin, 12, 12);
    if (c.alpha)
        EXPECT_EQ(guitest::WindowPixel(xwin, 1, 1) >> 24, 0u);  // transparent over the tray
    else
        EXPECT_EQ(guitest::WindowPixel(xwin, 1, 1), 0xFF336699u);  // the tray's own background
    guitest::SaveWindowScreenshot(std::string("notifyicon-docked-") + c.name, strip);

    // The tip once the mouse rests on it; a press takes it away.
    ASSERT_TRUE(guitest::MoveMouse(112, 112));
    EXPECT_TRUE(Until([&] { return ShownTip() == "Keldo tray test: a tip of its own"; })) << ShownTip();
    guitest::SaveScreenshot(std::string("notifyicon-tip-") + c.name, Rect{90, 90, 400, 160});

    // A new picture and tip.
    auto green = Disc(kGreen);
    NotifyIconData changed = Record(scene.hwnd, 100, green.get(), u"changed", NIF_ICON | NIF_TIP);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &changed));
    ASSERT_TRUE(Until([&] { return guitest::WindowPixel(xwin, 12, 12) == kGreen; }));
    EXPECT_EQ(tray->Count("dock "), 1u);

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(tray->WaitFor("undock "));
    EXPECT_EQ(WindowOfLine(tray->Last("undock ")), xwin);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &changed));
    ASSERT_TRUE(guitest::MoveMouse(600, 600));
}

INSTANTIATE_TEST_SUITE_P(Visuals, NotifyIconPaint,
                         ::testing::Values(PaintCase{"plain", false}, PaintCase{"alpha", true}),
                         [](const ::testing::TestParamInfo<PaintCase>& p) { return std::string(p.param.name); });

TEST(NotifyIconXEmbed, RealClicksReachTheWindowAsItsCallbackMessage) {
    auto tray = StartTrayManager();
    ASSERT_TRUE(tray);
    TrayScene scene;
    NotifyIconData first = Record(scene.hwnd, 7, scene.red.get(), u"first");
    NotifyIconData second = Record(scene.hwnd, 8, scene.red.get(), u"second");
    ASSERT_TRUE(AddOnceTrayIsKnown(first));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &second));
    ASSERT_TRUE(tray->WaitFor("mapped ", 2));
    ASSERT_NE(DockedWindow(scene.hwnd, 8), 0u);
    // The second icon is the second square of the strip at 100, 100.
    ASSERT_TRUE(guitest::MoveMouse(136, 112));
    ASSERT_TRUE(Until([&] { return !Callbacks(scene.window, 8, true).empty(); }));
    EXPECT_EQ(Callbacks(scene.window, 8, true).front(), WM_MOUSEMOVE);
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(guitest::Click(3));
    ASSERT_TRUE(guitest::Click(1, 2));
    std::vector<int64_t> expected{WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_RBUTTONDOWN, WM_RBUTTONUP,
                                  WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    ASSERT_TRUE(Until([&] { return Callbacks(scene.window, 8).size() >= expected.size(); }));
    EXPECT_EQ(Callbacks(scene.window, 8), expected);
    EXPECT_TRUE(Callbacks(scene.window, 7).empty());
    Point at;
    ASSERT_TRUE(GetNotifyIconMessagePos(&at));
    EXPECT_EQ(at, (Point{136, 112}));
    // Without a callback message nothing reaches the window.
    NotifyIconData silent = Record(scene.hwnd, 8, scene.red.get(), u"second", NIF_MESSAGE);
    silent.uCallbackMessage = 0;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &silent));
    size_t before = scene.window.log.size();
    ASSERT_TRUE(guitest::Click(3));
    ASSERT_TRUE(guitest::MoveMouse(112, 112));
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(Until([&] { return Callbacks(scene.window, 7).size() >= 2; }));
    for (size_t i = before; i < scene.window.log.size(); ++i) EXPECT_NE(scene.window.log[i].wParam, 8u);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &first));
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &second));
    ASSERT_TRUE(tray->WaitFor("undock ", 2));
    ASSERT_TRUE(guitest::MoveMouse(600, 600));
}

TEST(NotifyIconXEmbed, AnAnnouncementOfAWindowThatDoesNotHoldTheTrayMovesNothing) {
    auto tray = StartTrayManager();
    ASSERT_TRUE(tray);
    TrayScene scene;
    scene.CountAnnouncements();
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    unsigned long xwin = DockedWindow(scene.hwnd, 100);
    ASSERT_NE(xwin, 0u);
    guitest::PumpPending();
    int before = scene.announcements;
    LineChild forger;
    ASSERT_TRUE(forger.Start({Bin("test_traymanager_double"), "--forge"}));
    ASSERT_TRUE(forger.WaitFor("forged "));
    // The windows hear of it, and the icon stays where it is.
    ASSERT_TRUE(Until([&] { return scene.announcements > before; }));
    EXPECT_EQ(WindowOfLine(IconLine(scene.hwnd, 100)), xwin);
    EXPECT_EQ(tray->Count("undock "), 0u);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(tray->WaitFor("undock "));
}

struct EndCase {
    const char* name;
    bool crash;
};

class NotifyIconRestart : public ::testing::TestWithParam<EndCase> {};

TEST_P(NotifyIconRestart, TheIconComesBackWhenATrayManagerStartsAgain) {
    auto tray = StartTrayManager();
    ASSERT_TRUE(tray);
    TrayScene scene;
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    int announcements = 0, readded = 0;
    scene.window.hook = [&](uint32_t message, uint64_t, int64_t, int64_t*) {
        if (message != TaskbarCreated()) return false;
        ++announcements;
        readded += Shell_NotifyIcon(NIM_ADD, &d) ? 1 : 0;
        return false;
    };
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    ASSERT_TRUE(tray->WaitFor("mapped "));
    unsigned long xwin = DockedWindow(scene.hwnd, 100);
    ASSERT_NE(xwin, 0u);

    ASSERT_TRUE(tray->End(GetParam().crash));
    ASSERT_TRUE(Until([&] { return IconLine(scene.hwnd, 100).find(" none") != std::string::npos; }));
    // What the tray said before it went has come; only new announcements count.
    guitest::PumpPending();
    announcements = readded = 0;
    // Nothing of it is left on the screen (a dead manager's windows hand
    // their children to the root window).
    EXPECT_FALSE(guitest::IsShownOnScreen(xwin));
    NotifyIconData other = Record(scene.hwnd, 9, scene.red.get(), u"other");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &other));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));

    auto again = StartTrayManager();
    ASSERT_TRUE(again);
    ASSERT_TRUE(Until([&] { return announcements == 1; }));
    EXPECT_EQ(readded, 1);
    ASSERT_TRUE(again->WaitFor("mapped "));
    unsigned long back = DockedWindow(scene.hwnd, 100);
    ASSERT_NE(back, 0u);
    EXPECT_FALSE(guitest::IsShownOnScreen(xwin) && xwin != back);
    ASSERT_TRUE(Until([&] { return guitest::WindowPixel(back, 12, 12) == kRed; }));
    // The add on the announcement found the icon in place: one dock only
    // (the undock of the delete comes after any other dock would).
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(again->WaitFor("undock "));
    EXPECT_EQ(again->Count("dock "), 1u) << again->All();
}

INSTANTIATE_TEST_SUITE_P(Ends, NotifyIconRestart,
                         ::testing::Values(EndCase{"Terminated", false}, EndCase{"Killed", true}),
                         [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST(NotifyIconTrayer, DebiansTrayerTakesTheIcon) {
    TrayScene scene;
    scene.CountAnnouncements();
    // The shell's add without a tray, which the tray's start answers.
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    ASSERT_TRUE(NoTrayIsKnown(d));
    LineChild trayer;
    ASSERT_TRUE(guitest::StartTrayer(&trayer))
        << "trayer is missing: scripts/install-deps installs it";
    // It announces itself once it holds the tray.
    ASSERT_TRUE(Until([&] { return scene.announcements >= 1; }));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
    unsigned long xwin = 0;
    ASSERT_TRUE(Until([&] {
        std::string line = IconLine(scene.hwnd, 100);
        xwin = line.find(" xembed ") == std::string::npos ? 0 : WindowOfLine(line);
        return xwin && guitest::IsShownOnScreen(xwin);
    })) << DescribeNotifyIcons();
    Point origin = guitest::XWindowOrigin(xwin);
    int side = SideOfLine(IconLine(scene.hwnd, 100));
    ASSERT_GT(side, 0);
    ASSERT_TRUE(Until(
        [&] { return (guitest::ScreenPixel(origin.x + side / 2, origin.y + side / 2) | 0xFF000000u) == kRed; }))
        << IconLine(scene.hwnd, 100);
    guitest::SaveScreenshot("notifyicon-trayer", Rect{0, 0, 200, 48});
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(Until([&] { return !guitest::IsShownOnScreen(xwin); }));
}

}  // namespace
