// Windows of other programs: the window calls on another program's handle
// reach its window layer as a message it carries out, and a top-level X
// window of any client (a message box) is brought to the front by its
// title, with and without a window manager.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "GuiKeldomsg.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "support/Eventually.h"
#include "support/GuiHarness.h"
#include "support/PipedChild.h"

using namespace gui;

namespace {

constexpr int kLineMs = 60000;
const std::string kHost = KELDO_BIN_DIR "/test_gui_window_host";

// A layer window of another program, with its state on request.
struct HostWindow {
    PipedChild child;
    WindowHandle handle = 0;
    unsigned long xid = 0;

    bool Start(const std::string& className, const std::string& title) {
        if (!child.Start({kHost, "window", className, title})) return false;
        std::string line = child.ReadLine(kLineMs);
        char* end = nullptr;
        handle = static_cast<WindowHandle>(strtoul(line.c_str(), &end, 10));
        xid = strtoul(end, nullptr, 10);
        return handle != 0 && xid != 0;
    }
    // 1 visible, 2 enabled, 4 top-most, 8 active; -1 when it does not answer.
    int64_t State() {
        int64_t r = -1;
        return plat::SendMessage(handle, WM_USER + 1, 0, 0, &r) ? r : -1;
    }
    Rect Position() {
        int64_t r = 0;
        plat::SendMessage(handle, WM_USER + 2, 0, 0, &r);
        auto part = [r](int shift) { return static_cast<int>(static_cast<int16_t>((r >> shift) & 0xFFFF)); };
        return Rect::FromXYWH(part(0), part(16), part(32), part(48));
    }
    bool Becomes(int64_t mask, int64_t bits) {
        return guitest::PumpUntil([&] { return (State() & mask) == bits; }, kLineMs);
    }
};

// A window of this program that has the X focus.
WindowHandle FocusedWindowOfOurs() {
    WindowClass cls;
    cls.name = u"KeldoTestForeignOwn";
    cls.proc = &DefWindowProc;
    RegisterClass(cls);
    WindowHandle h = CreateWindowEx(0, cls.name, u"ours", WS_POPUP, 600, 500, 80, 60, 0, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(guitest::PumpUntil([&] { return guitest::HasXFocus(GetXWindowId(h)); }, kLineMs));
    return h;
}

TEST(GuiForeign, WindowCallsOnAnotherProgramsWindowAreCarriedOutByItsLayer) {
    HostWindow host;
    ASSERT_TRUE(host.Start("KeldoTestDesktop", "Keldo Vell Desktop"));
    EXPECT_EQ(plat::FindWindow(u"KeldoTestDesktop", u"Keldo Vell Desktop"), host.handle);
    EXPECT_EQ(host.State(), 2);  // hidden, enabled
    // Its record in the window table tells other programs it is hidden.
    EXPECT_FALSE(plat::IsWindowVisible(host.handle));
    WindowHandle ours = FocusedWindowOfOurs();

    // Shown and brought to the front (SW_SHOW activates it). The call does
    // not wait: what the window was before is not known here.
    EXPECT_FALSE(ShowWindow(host.handle, SW_SHOW));
    ASSERT_TRUE(host.Becomes(1, 1));
    EXPECT_TRUE(plat::IsWindowVisible(host.handle));
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(host.xid); }, kLineMs));
    SetForegroundWindow(ours);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::HasXFocus(GetXWindowId(ours)); }, kLineMs));
    EXPECT_TRUE(SetForegroundWindow(host.handle));
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::HasXFocus(host.xid); }, kLineMs));
    EXPECT_TRUE(host.Becomes(8, 8));

    // Disabled (as the exit question does) and enabled again.
    EXPECT_FALSE(EnableWindow(host.handle, false));
    ASSERT_TRUE(host.Becomes(2, 0));
    EnableWindow(host.handle, true);
    ASSERT_TRUE(host.Becomes(2, 2));

    // Top-most and back; moved and sized.
    EXPECT_TRUE(SetWindowPos(host.handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ASSERT_TRUE(host.Becomes(4, 4));
    EXPECT_TRUE(SetWindowPos(host.handle, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ASSERT_TRUE(host.Becomes(4, 0));
    EXPECT_TRUE(MoveWindow(host.handle, 300, 200, 150, 90, true));
    ASSERT_TRUE(guitest::PumpUntil([&] { return host.Position() == Rect::FromXYWH(300, 200, 150, 90); }, kLineMs));
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::XWindowOrigin(host.xid) == Point{300, 200}; }, kLineMs));

    ShowWindow(host.handle, SW_HIDE);
    ASSERT_TRUE(host.Becomes(1, 0));
    EXPECT_FALSE(plat::IsWindowVisible(host.handle));
    ASSERT_TRUE(guitest::PumpUntil([&] { return !guitest::IsShownOnScreen(host.xid); }, kLineMs));

    // A window that is no layer window receives the command as a message.
    PipedChild listener;
    ASSERT_TRUE(listener.Start({KELDO_BIN_DIR "/keldomsg", "listen", "--class", "KeldoTestPlain"}));
    auto plain = static_cast<WindowHandle>(strtoul(listener.ReadLine(kLineMs).c_str(), nullptr, 10));
    ASSERT_NE(plain, 0u);
    ShowWindow(plain, SW_SHOWNA);
    EXPECT_EQ(listener.ReadLine(kLineMs), "post msg=" + std::to_string(plat::kWindowCommandMessage) +
                                              " w=" + std::to_string(static_cast<int>(plat::WindowCommand::kShow)) +
                                              " l=" + std::to_string(SW_SHOWNA));

    // A handle nobody has: nothing to carry it out.
    EXPECT_FALSE(SetForegroundWindow(0x7FFFFFF0u));
    PostMessage(host.handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.child.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
    DestroyWindow(ours);
}

// The focus as the X server sees it.
bool FocusIsOn(unsigned long xid) {
    return guitest::PumpUntil([&] { return guitest::HasXFocus(xid); }, kLineMs);
}

TEST(GuiForeign, AWindowOfAnotherXClientIsBroughtForwardByItsTitle) {
    WindowHandle ours = FocusedWindowOfOurs();
    // WM_NAME alone, as older clients set it; the title compared without case.
    PipedChild plain;
    ASSERT_TRUE(plain.Start({kHost, "xlib", "Keldo Vell", "--wm-name-only"}));
    unsigned long plainXid = strtoul(plain.ReadLine(kLineMs).c_str(), nullptr, 10);
    ASSERT_NE(plainXid, 0u);
    ASSERT_TRUE(guitest::PumpUntil([&] { return guitest::IsShownOnScreen(plainXid); }, kLineMs));
    EXPECT_TRUE(ActivateWindowByTitle(u"keldo vell"));
    EXPECT_TRUE(FocusIsOn(plainXid));

    // A real message box of zenity, titled in _NET_WM_NAME.
    SetForegroundWindow(ours);
    ASSERT_TRUE(FocusIsOn(GetXWindowId(ours)));
    plat::ChildProcess zenity;
    ASSERT_TRUE(zenity.Start({"zenity", "--question", "--title", "Keldo Vell 退出", "--text", "Exit?"}));
    std::string found;
    ASSERT_TRUE(guitest::PumpUntil(
        [&] {
            return guitest::RunTool({"xdotool", "search", "--onlyvisible", "--name", "Keldo Vell 退出"}, &found);
        },
        kLineMs));
    unsigned long boxXid = strtoul(found.c_str(), nullptr, 10);
    ASSERT_NE(boxXid, 0u);
    EXPECT_TRUE(ActivateWindowByTitle(u"Keldo Vell 退出"));
    EXPECT_TRUE(FocusIsOn(boxXid));
    zenity.Terminate();
    zenity.Wait(kProcessEndMs);

    EXPECT_FALSE(ActivateWindowByTitle(u"No window has this title"));
    DestroyWindow(ours);
}

TEST(GuiForeign, WithAWindowManagerTheTitledWindowIsAskedForThroughIt) {
    PipedChild wm;
    ASSERT_TRUE(wm.Start({kHost, "wm"}));
    ASSERT_EQ(wm.ReadLine(kLineMs), "ready");
    PipedChild box;
    ASSERT_TRUE(box.Start({kHost, "xlib", "Keldo Vell"}));
    unsigned long boxXid = strtoul(box.ReadLine(kLineMs).c_str(), nullptr, 10);
    ASSERT_NE(boxXid, 0u);
    EXPECT_TRUE(ActivateWindowByTitle(u"Keldo Vell"));
    // As a pager asks (source 2), to the window manager, which gives it the focus.
    EXPECT_EQ(wm.ReadLine(kLineMs), "active " + std::to_string(boxXid) + " 2");
    EXPECT_TRUE(FocusIsOn(boxXid));
    // Ended politely, it takes its announcement back for the cases after.
    kill(wm.proc.Pid(), SIGTERM);
    EXPECT_EQ(wm.proc.Wait(kProcessEndMs), plat::WaitResult::kSignalled);
}

}  // namespace
