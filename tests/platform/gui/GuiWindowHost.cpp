// test_gui_window_host: windows of another program for the window layer's
// tests.
//
//   test_gui_window_host window CLASS TITLE
//       a hidden top-level window of the layer; prints "HANDLE XID", then
//       answers WM_USER + 1 with its state (1 visible, 2 enabled, 4 top-most,
//       8 active) and WM_USER + 2 with its screen rectangle (x, y, width,
//       height as 16 bits each); ends when the window is closed.
//   test_gui_window_host xlib TITLE [--wm-name-only]
//       a mapped plain X window (another X client as a message box is) with
//       the title in _NET_WM_NAME and WM_NAME, or WM_NAME alone; prints
//       "XID" and runs until ended.
//   test_gui_window_host icon TIP
//       a hidden window of the layer with a tray icon (id 100, callback
//       message 2125, an orange square, the tip), added again every 100 ms
//       while no tray takes it and after each "TaskbarCreated"; prints
//       "HANDLE XID", then "tray W L" for each callback message.
//   test_gui_window_host wm
//       a window manager double: announces itself (_NET_SUPPORTING_WM_CHECK,
//       _NET_SUPPORTED with _NET_ACTIVE_WINDOW), maps and configures what
//       asks for it, unmaps what its client withdraws, prints "ready",
//       then "active XID SOURCE" for each _NET_ACTIVE_WINDOW request (and
//       gives that window the focus); takes its announcement back when
//       ended (SIGTERM).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>

#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/NotifyIcon.h"
#include "platform/gui/RegisteredMessage.h"
#include "platform/gui/Window.h"
#include "utils/core/StringConvert.h"

namespace {

int64_t HostProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case gui::WM_USER + 1: {
            int64_t bits = 0;
            if (gui::IsWindowVisible(hwnd)) bits |= 1;
            if (gui::IsWindowEnabled(hwnd)) bits |= 2;
            if (gui::GetWindowLongPtr(hwnd, gui::GWL_EXSTYLE) & gui::WS_EX_TOPMOST) bits |= 4;
            if (gui::GetActiveWindow() == hwnd) bits |= 8;
            return bits;
        }
        case gui::WM_USER + 2: {
            gui::Rect r;
            gui::GetWindowRect(hwnd, &r);
            auto u16 = [](int v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
            return static_cast<int64_t>(u16(r.left) | (u16(r.top) << 16) | (u16(r.Width()) << 32) |
                                        (u16(r.Height()) << 48));
        }
        case gui::WM_DESTROY: gui::PostQuitMessage(0); return 0;
        default: return gui::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int RunWindow(const char* className, const char* title) {
    gui::WindowClass cls;
    cls.name = Utf8ToStdString(className);
    cls.proc = &HostProc;
    if (gui::RegisterClass(cls) != gui::RegisterResult::kRegistered) return 1;
    gui::WindowHandle h =
        gui::CreateWindowEx(0, cls.name, Utf8ToStdString(title), gui::WS_POPUP, 10, 10, 120, 80, 0, nullptr, nullptr);
    if (!h) return 1;
    gui::FlushDisplay();
    printf("%u %lu\n", h, gui::GetXWindowId(h));
    fflush(stdout);
    gui::Msg msg;
    while (gui::GetMessage(&msg)) {
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
    return 0;
}

constexpr uint32_t kIconCallback = 2125;
constexpr uint64_t kAddTimer = 1;
gui::NotifyIconData g_icon;
uint32_t g_taskbarCreated = 0;

int64_t IconProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == kIconCallback) {
        printf("tray %llu %lld\n", static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
        fflush(stdout);
        return 0;
    }
    if (message == gui::WM_TIMER && wParam == kAddTimer) {
        if (gui::Shell_NotifyIcon(gui::NIM_ADD, &g_icon)) gui::KillTimer(hwnd, kAddTimer);
        return 0;
    }
    if (message == g_taskbarCreated) {
        if (!gui::Shell_NotifyIcon(gui::NIM_ADD, &g_icon)) gui::SetTimer(hwnd, kAddTimer, 100);
        return 0;
    }
    if (message == gui::WM_DESTROY) {
        gui::Shell_NotifyIcon(gui::NIM_DELETE, &g_icon);
        gui::PostQuitMessage(0);
        return 0;
    }
    return gui::DefWindowProc(hwnd, message, wParam, lParam);
}

int RunIcon(const char* tip) {
    gui::WindowClass cls;
    cls.name = u"KeldoTestIconHost";
    cls.proc = &IconProc;
    if (gui::RegisterClass(cls) != gui::RegisterResult::kRegistered) return 1;
    gui::WindowHandle h = gui::CreateWindowEx(0, cls.name, u"icon host", gui::WS_POPUP, 0, 0, 10, 10, 0, nullptr, nullptr);
    if (!h) return 1;
    g_taskbarCreated = gui::RegisterWindowMessage(u"TaskbarCreated");
    gui::Image picture(32, 32);
    uint8_t* bits = picture.Bits();
    for (int i = 0; i < 32 * 32; ++i) {
        bits[i * 4] = 0x20;
        bits[i * 4 + 1] = 0x80;
        bits[i * 4 + 2] = 0xF0;
        bits[i * 4 + 3] = 0xFF;
    }
    g_icon.hWnd = h;
    g_icon.uID = 100;
    g_icon.uFlags = gui::NIF_MESSAGE | gui::NIF_ICON | gui::NIF_TIP;
    g_icon.uCallbackMessage = kIconCallback;
    g_icon.hIcon = &picture;
    const std::u16string text = Utf8ToStdString(tip).Str().substr(0, gui::kNotifyTipUnits - 1);
    std::copy(text.begin(), text.end(), g_icon.szTip);
    gui::SetTimer(h, kAddTimer, 100);
    gui::FlushDisplay();
    printf("%u %lu\n", h, gui::GetXWindowId(h));
    fflush(stdout);
    signal(SIGTERM, [](int) { _exit(0); });
    gui::Msg msg;
    while (gui::GetMessage(&msg)) {
        gui::TranslateMessage(msg);
        gui::DispatchMessage(msg);
    }
    return 0;
}

int RunXlib(const char* title, bool wmNameOnly) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 200, 200, 160, 90, 0, 0, 0xFFFFFF);
    char* list[] = {const_cast<char*>(title)};
    XTextProperty text;
    if (Xutf8TextListToTextProperty(dpy, list, 1, XUTF8StringStyle, &text) >= Success) {
        XSetWMName(dpy, w, &text);
        XFree(text.value);
    }
    if (!wmNameOnly) {
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                        static_cast<int>(strlen(title)));
    }
    XMapWindow(dpy, w);
    XSync(dpy, False);
    printf("%lu\n", w);
    fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

volatile sig_atomic_t g_stop = 0;

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

int RunWindowManager() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    XSetErrorHandler(IgnoreErrors);
    signal(SIGTERM, [](int) { g_stop = 1; });
    Window root = DefaultRootWindow(dpy);
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    Window own = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(dpy, own, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&own), 1);
    XChangeProperty(dpy, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&own), 1);
    XChangeProperty(dpy, root, supported, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    while (!g_stop) {
        if (!XPending(dpy)) {
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapRequest) {
            XMapWindow(dpy, ev.xmaprequest.window);
        } else if (ev.type == UnmapNotify && ev.xunmap.send_event && ev.xunmap.event == root) {
            // A client withdraws its window (the synthetic UnmapNotify of
            // XWithdrawWindow): a window hidden before its map request was
            // carried out leaves the screen too.
            XUnmapWindow(dpy, ev.xunmap.window);
        } else if (ev.type == ConfigureRequest) {
            XConfigureRequestEvent& c = ev.xconfigurerequest;
            XWindowChanges changes{};
            changes.x = c.x;
            changes.y = c.y;
            changes.width = c.width;
            changes.height = c.height;
            changes.border_width = c.border_width;
            changes.sibling = c.above;
            changes.stack_mode = c.detail;
            XConfigureWindow(dpy, c.window, static_cast<unsigned>(c.value_mask), &changes);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == active) {
            printf("active %lu %ld\n", ev.xclient.window, ev.xclient.data.l[0]);
            fflush(stdout);
            XRaiseWindow(dpy, ev.xclient.window);
            XSetInputFocus(dpy, ev.xclient.window, RevertToParent, CurrentTime);
        }
        XFlush(dpy);
    }
    XDeleteProperty(dpy, root, check);
    XDeleteProperty(dpy, root, supported);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc == 4) return RunWindow(argv[2], argv[3]);
    if (mode == "xlib" && (argc == 3 || argc == 4))
        return RunXlib(argv[2], argc == 4 && std::string(argv[3]) == "--wm-name-only");
    if (mode == "icon" && argc == 3) return RunIcon(argv[2]);
    if (mode == "wm" && argc == 2) return RunWindowManager();
    fprintf(stderr, "usage: test_gui_window_host window CLASS TITLE | icon TIP | xlib TITLE [--wm-name-only] | wm\n");
    return 2;
}
