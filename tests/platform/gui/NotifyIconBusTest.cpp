// Tray icons as StatusNotifierItems: on a private session bus
// (dbus-run-session), the watcher double of tests/support records the
// item, calls it and goes away, and the icon moves to the X tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "GuiTestWindows.h"
#include "TrayTestSupport.h"
#include "platform/gui/NotifyIcon.h"

using namespace gui;
using namespace traytest;

namespace {

// One bus for the whole program, set before the first tray call: the
// tray reads the address when it starts. It ends with the program (the
// end of its standard input ends the session).
bool PrivateBus() {
    static LineChild* session = new LineChild;
    static bool ready = [] {
        if (!session->Start({"dbus-run-session", "--", "sh", "-c",
                             "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"},
                            true))
            return false;
        if (!session->WaitFor("unix:")) return false;
        return setenv("DBUS_SESSION_BUS_ADDRESS", session->Last("unix:").c_str(), 1) == 0;
    }();
    return ready;
}

std::unique_ptr<LineChild> StartWatcher() {
    auto watcher = std::make_unique<LineChild>();
    if (!watcher->Start({Bin("test_sniwatcher_double")}, true) || !watcher->WaitFor("ready")) return nullptr;
    return watcher;
}

// The bus, an X tray manager and a watcher.
bool StartBothTrays(std::unique_ptr<LineChild>* tray, std::unique_ptr<LineChild>* watcher) {
    if (!PrivateBus()) return false;
    *tray = StartTrayManager();
    *watcher = StartWatcher();
    return *tray && *watcher;
}

// A field "name=value" of a tab-separated line.
std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find("\t" + name + "=");
    if (at == std::string::npos) return "<none>";
    at += name.size() + 2;
    return line.substr(at, line.find('\t', at) - at);
}

std::vector<int64_t> Callbacks(const RecordingWindow& w) {
    std::vector<int64_t> out;
    for (const Received& r : w.log) {
        if (r.message == kTrayMessage && r.wParam == 100) out.push_back(r.lParam);
    }
    return out;
}

TEST(NotifyIconStatusNotifier, TheWatcherGetsTheItemAndItsCallsReachTheWindow) {
    std::unique_ptr<LineChild> tray, watcher;
    ASSERT_TRUE(StartBothTrays(&tray, &watcher));
    TrayScene scene;
    // The shell reads the position on the right button's release.
    Point atRelease;
    bool hadPosition = false;
    scene.window.hook = [&](uint32_t message, uint64_t, int64_t lParam, int64_t*) {
        if (message == kTrayMessage && lParam == WM_RBUTTONUP) hadPosition = GetNotifyIconMessagePos(&atRelease);
        return false;
    };
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    // A watcher that has just come may be news to the tray, which then
    // moves the icon over to it.
    ASSERT_TRUE(Until([&] { return IconLine(scene.hwnd, 100).find(" sni ") != std::string::npos; }));
    ASSERT_TRUE(watcher->WaitFor("item\t"));
    std::string item = watcher->Last("item\t");
    std::string service = item.substr(5, item.find('\t', 5) - 5);
    EXPECT_EQ(IconLine(scene.hwnd, 100), std::to_string(scene.hwnd) + " 100 sni " + service);
    EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;
    EXPECT_EQ(Field(item, "title"), "Keldo tray test");
    EXPECT_EQ(Field(item, "tooltip"), "Keldo tray test");
    EXPECT_EQ(Field(item, "status"), "Active");
    EXPECT_EQ(Field(item, "category"), "ApplicationStatus");
    EXPECT_EQ(Field(item, "id"), "test_gui_notifyicon_bus-100");
    EXPECT_EQ(Field(item, "pixmaps"), "32x32,16x16,22x22,24x24");
    EXPECT_EQ(Field(item, "centre"), "FFE04020");  // ARGB, big-endian

    ASSERT_TRUE(watcher->Say("activate 10 20"));
    ASSERT_TRUE(watcher->WaitFor("called\tActivate"));
    ASSERT_TRUE(Until([&] { return Callbacks(scene.window).size() >= 2; }));
    Point at;
    ASSERT_TRUE(GetNotifyIconMessagePos(&at));
    EXPECT_EQ(at, (Point{10, 20}));
    ASSERT_TRUE(watcher->Say("context 300 400"));
    ASSERT_TRUE(watcher->WaitFor("called\tContextMenu"));
    ASSERT_TRUE(Until([&] { return Callbacks(scene.window).size() >= 4; }));
    EXPECT_TRUE(hadPosition);
    EXPECT_EQ(atRelease, (Point{300, 400}));
    // SecondaryActivate means nothing: the next calls are Activate's own.
    ASSERT_TRUE(watcher->Say("secondary 5 5"));
    ASSERT_TRUE(watcher->WaitFor("called\tSecondaryActivate"));
    ASSERT_TRUE(watcher->Say("activate 1 1"));
    ASSERT_TRUE(watcher->WaitFor("called\tActivate", 2));
    ASSERT_TRUE(Until([&] { return Callbacks(scene.window).size() >= 6; }));
    EXPECT_EQ(Callbacks(scene.window), (std::vector<int64_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                                   WM_LBUTTONDOWN, WM_LBUTTONUP}));

    // A new tip and picture reach the host by the item's signals.
    auto green = Disc(kGreen);
    NotifyIconData changed = Record(scene.hwnd, 100, green.get(), u"changed tip", NIF_ICON | NIF_TIP);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &changed));
    ASSERT_TRUE(watcher->WaitFor("signal\t" + service + "\tNewToolTip"));
    ASSERT_TRUE(Until([&] {
        std::string last = watcher->Last("item\t");
        return Field(last, "tooltip") == "changed tip" && Field(last, "centre") == "FF20C040";
    }));
    EXPECT_EQ(watcher->Count("signal\t" + service + "\tNewIcon"), 1u);

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(watcher->WaitFor("unregistered\t" + service));
    EXPECT_EQ(IconLine(scene.hwnd, 100), "");
}

TEST(NotifyIconStatusNotifier, TheIconMovesToTheXTrayWhenTheWatcherLeavesAndBack) {
    std::unique_ptr<LineChild> tray, watcher;
    ASSERT_TRUE(StartBothTrays(&tray, &watcher));
    TrayScene scene;
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    int announcements = 0;
    scene.window.hook = [&](uint32_t message, uint64_t, int64_t, int64_t*) {
        if (message == TaskbarCreated()) {
            ++announcements;
            EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
        }
        return false;
    };
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    ASSERT_TRUE(watcher->WaitFor("registered\t"));
    ASSERT_TRUE(Until([&] { return IconLine(scene.hwnd, 100).find(" sni ") != std::string::npos; }));
    guitest::PumpPending();
    size_t docks = tray->Count("dock "), mapped = tray->Count("mapped "), undocks = tray->Count("undock ");
    int heard = announcements;

    // The watcher leaves: the X tray takes the icon, and the windows hear of it.
    ASSERT_TRUE(watcher->Say("quit"));
    ASSERT_TRUE(tray->WaitFor("mapped ", mapped + 1));
    unsigned long xwin = WindowOfLine(tray->Last("dock "));
    ASSERT_TRUE(Until([&] { return IconLine(scene.hwnd, 100).find(" xembed ") != std::string::npos; }));
    ASSERT_TRUE(Until([&] { return announcements >= heard + 1; }));
    ASSERT_TRUE(Until([&] { return guitest::WindowPixel(xwin, 12, 12) == kRed; }));
    // The X tray's icon takes real clicks the same way.
    ASSERT_TRUE(guitest::MoveMouse(112, 112));
    ASSERT_TRUE(guitest::Click(1));
    ASSERT_TRUE(Until([&] {
        std::vector<int64_t> c = Callbacks(scene.window);
        return std::count(c.begin(), c.end(), WM_LBUTTONUP) >= 1;
    }));
    ASSERT_TRUE(guitest::MoveMouse(600, 600));

    // A watcher that comes takes it back.
    auto again = StartWatcher();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->WaitFor("registered\t"));
    ASSERT_TRUE(tray->WaitFor("undock ", undocks + 1));
    ASSERT_TRUE(Until([&] { return IconLine(scene.hwnd, 100).find(" sni ") != std::string::npos; }));
    ASSERT_TRUE(Until([&] { return announcements >= heard + 2; }));
    EXPECT_EQ(again->Count("registered\t"), 1u);

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(again->WaitFor("unregistered\t"));
    EXPECT_EQ(tray->Count("dock "), docks + 1);
}

TEST(NotifyIconStatusNotifier, WithoutWatcherTheXTrayHasIt) {
    ASSERT_TRUE(PrivateBus());
    TrayScene scene;
    NotifyIconData d = Record(scene.hwnd, 100, scene.red.get(), u"Keldo tray test");
    ASSERT_TRUE(NoTrayIsKnown(d));
    auto tray = StartTrayManager();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(AddOnceTrayIsKnown(d));
    ASSERT_TRUE(tray->WaitFor("mapped "));
    EXPECT_NE(IconLine(scene.hwnd, 100).find(" xembed "), std::string::npos);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    ASSERT_TRUE(tray->WaitFor("undock "));
}

}  // namespace
