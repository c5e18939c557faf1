// The tray icons' thread: a hidden window of the layer takes the calls of
// Shell_NotifyIcon, the icons' own X windows are docked into the X tray
// manager (their events come through the layer's loop as events of windows
// that are not the layer's), and the D-Bus items go through
// StatusNotifierItems.
#include "platform/gui/NotifyIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SessionBus.h"
#include "platform/WindowMessage.h"
#include "platform/gui/GuiThread.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/RegisteredMessage.h"
#include "platform/gui/StatusNotifierItem.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Tooltip.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

namespace {

constexpr const char16_t* kHostClass = u"KeldoTrayIconHost";
constexpr uint32_t kCommandMessage = WM_USER + 1;  // lParam: Command*
constexpr uint32_t kStopMessage = WM_USER + 2;
constexpr uint32_t kWatcherMessage = WM_USER + 3;  // wParam: 1 the watcher came, 0 it left
// The hover timer of an icon: this plus the icon's serial.
constexpr uint64_t kHoverTimer = 0x10000;
constexpr long kDockRequest = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1;
constexpr long kXEmbedEmbeddedNotify = 0;
// The size of an icon window until the manager gives it its own.
constexpr int kFirstSide = 22;

enum class Host { kNone, kXEmbed, kSni };

const char* HostName(Host h) {
    return h == Host::kXEmbed ? "xembed" : (h == Host::kSni ? "sni" : "none");
}

struct Command {
    uint32_t message = 0;
    const NotifyIconData* data = nullptr;
    bool describe = false;
    std::string description;
    bool result = false;
};

struct TrayIcon {
    uint64_t serial = 0;
    WindowHandle hWnd = 0;
    uint32_t uID = 0;
    uint32_t callbackMessage = 0;
    std::unique_ptr<Image> icon;
    StdString tip;
    Host host = Host::kNone;
    // Docked: its X window, how it was made and where it is.
    ::Window xwin = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;  // made for the manager's visual; 0 for the screen's own
    bool argb = false;
    ::Window embedder = 0;
    int width = kFirstSide;
    int height = kFirstSide;
    // The pointer over it, and the tip.
    bool pointerIn = false;
    bool tipShown = false;
    bool tipSuppressed = false;
    Point pointer;
    // The last press, for double clicks.
    bool pressValid = false;
    unsigned int pressButton = 0;
    Time pressTime = 0;
    Point pressAt;
    std::string busName;
};

std::unique_ptr<Image> CopyImage(const Image* source) {
    if (!source || source->IsNull()) return nullptr;
    auto copy = std::make_unique<Image>(source->Width(), source->Height());
    if (copy->IsNull()) return nullptr;
    std::memcpy(copy->Bits(), source->ConstBits(),
                static_cast<size_t>(source->Pitch()) * static_cast<size_t>(source->Height()));
    copy->SetPremultiplied(source->IsPremultiplied());
    return copy;
}

StdString TipOf(const NotifyIconData& d) {
    size_t n = 0;
    while (n < kNotifyTipUnits - 1 && d.szTip[n]) ++n;
    return StdString(std::u16string(d.szTip, n));
}

std::mutex g_positionMutex;
bool g_hasPosition = false;
Point g_position;

class TrayThread {
public:
    // Starts the thread; false when it cannot run (no display).
    bool Start();
    // Runs a command on the thread and waits for it.
    bool Run(Command* command);
    void Stop();

private:
    static int64_t HostProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
    void Main(std::promise<bool>* started);
    bool SetUp();
    void TearDown();
    bool Execute(Command* command);
    std::string Describe() const;

    TrayIcon* Find(WindowHandle hWnd, uint32_t uID);
    TrayIcon* ByXid(::Window xwin);
    void Apply(TrayIcon* icon, const NotifyIconData& d, bool* iconChanged, bool* tipChanged);

    Host Preferred() const;
    bool Place(TrayIcon* icon);
    void Unplace(TrayIcon* icon);
    void Rehost(bool announce);
    void Announce();

    // The X tray.
    void WatchManager(::Window owner);
    ::Window CurrentOwner();
    bool Dock(TrayIcon* icon);
    void Undock(TrayIcon* icon);
    void Paint(TrayIcon* icon);
    bool OnXEvent(XEvent* ev);
    void OnIconEvent(TrayIcon* icon, XEvent* ev);
    void OnButton(TrayIcon* icon, XButtonEvent* be, bool press);
    void StartHover(TrayIcon* icon);
    void HideTip(TrayIcon* icon);
    void ShowTip(TrayIcon* icon);
    void SetTool(TrayIcon* icon);

    // The D-Bus tray.
    detail::TrayItemState ItemState(const TrayIcon* icon) const;

    std::thread m_thread;
    WindowHandle m_host = 0;

    // The thread's own.
    detail::X11* m_x = nullptr;
    Atom m_selection = 0, m_opcode = 0, m_manager = 0, m_xembed = 0, m_xembedInfo = 0, m_trayVisual = 0;
    ::Window m_owner = 0;
    std::vector<std::unique_ptr<TrayIcon>> m_icons;
    uint64_t m_nextSerial = 1;
    WindowHandle m_tooltip = 0;
    detail::StatusNotifierItems m_items;
    bool m_bus = false;
    bool m_watcher = false;
};

TrayThread* g_tray = nullptr;

bool TrayThread::Start() {
    WindowClass cls;
    cls.name = StdString(kHostClass);
    cls.proc = &TrayThread::HostProc;
    RegisterClass(cls);
    // What the thread's end at exit needs must outlive this object.
    RegisterWindowMessage(u"TaskbarCreated");
    {
        std::lock_guard<std::mutex> g(detail::TableMutex());
        (void)detail::Table();
    }
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    m_thread = std::thread([this, &started] { Main(&started); });
    if (ready.get()) return true;
    m_thread.join();
    return false;
}

bool TrayThread::Run(Command* command) {
    int64_t result = 0;
    // No time-out: the command refers to the caller's record, and every
    // wait of the thread (the bus) has a bound of its own.
    if (!SendMessageTimeout(m_host, kCommandMessage, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(command)), -1,
                            &result))
        return false;
    return result != 0;
}

void TrayThread::Stop() {
    if (!m_thread.joinable()) return;
    PostMessage(m_host, kStopMessage, 0, 0);
    m_thread.join();
}

void TrayThread::Main(std::promise<bool>* started) {
    if (!SetUp()) {
        started->set_value(false);
        return;
    }
    started->set_value(true);
    Msg msg;
    while (GetMessage(&msg)) DispatchMessage(msg);
    TearDown();
}

bool TrayThread::SetUp() {
    detail::ThreadState* ts = detail::State();
    m_x = detail::Connection(ts);
    if (!m_x) return false;
    m_host = CreateWindowEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, StdString(kHostClass), StdString(), WS_POPUP, 0, 0,
                            0, 0, 0, nullptr, nullptr);
    if (!m_host) return false;
    Display* dpy = m_x->dpy;
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(m_x->screen);
    m_selection = XInternAtom(dpy, selection.c_str(), False);
    m_opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    m_manager = XInternAtom(dpy, "MANAGER", False);
    m_xembed = XInternAtom(dpy, "_XEMBED", False);
    m_xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    m_trayVisual = XInternAtom(dpy, "_NET_SYSTEM_TRAY_VISUAL", False);
    ts->foreignEvents = [this](XEvent* ev) { return OnXEvent(ev); };
    // A manager announces itself to the root window's structure listeners.
    XWindowAttributes attrs;
    long mask = 0;
    if (XGetWindowAttributes(dpy, m_x->root, &attrs)) mask = attrs.your_event_mask;
    XSelectInput(dpy, m_x->root, mask | StructureNotifyMask);
    WatchManager(CurrentOwner());

    std::string address = plat::SessionBusAddress();
    if (!address.empty()) {
        WindowHandle host = m_host;
        m_bus = m_items.Start(address, [host](bool present) { PostMessage(host, kWatcherMessage, present ? 1 : 0, 0); });
        m_watcher = m_bus && m_items.WatcherPresent();
    }
    LOG_INFO("the tray icons start: X tray manager 0x%lx, StatusNotifierItem watcher %s", m_owner,
             m_watcher ? "there" : "not there");
    return true;
}

void TrayThread::TearDown() {
    for (auto& icon : m_icons) Unplace(icon.get());
    m_icons.clear();
    m_items.Stop();
    if (m_tooltip) DestroyWindow(m_tooltip);
    m_tooltip = 0;
    detail::State()->foreignEvents = nullptr;
    if (m_host) DestroyWindow(m_host);
    m_host = 0;
    if (m_x) XSync(m_x->dpy, False);
}

int64_t TrayThread::HostProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    TrayThread* self = g_tray;
    if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case kCommandMessage:
            return self->Execute(reinterpret_cast<Command*>(static_cast<intptr_t>(lParam))) ? 1 : 0;
        case kStopMessage:
            PostQuitMessage(0);
            return 0;
        case kWatcherMessage: {
            bool present = wParam != 0;
            if (present == self->m_watcher) return 0;
            self->m_watcher = present;
            self->Rehost(true);
            return 0;
        }
        case WM_TIMER:
            if (wParam > kHoverTimer) {
                KillTimer(hwnd, wParam);
                for (auto& icon : self->m_icons) {
                    if (icon->serial == wParam - kHoverTimer) self->ShowTip(icon.get());
                }
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TrayIcon* TrayThread::Find(WindowHandle hWnd, uint32_t uID) {
    for (auto& icon : m_icons) {
        if (icon->hWnd == hWnd && icon->uID == uID) return icon.get();
    }
    return nullptr;
}

TrayIcon* TrayThread::ByXid(::Window xwin) {
    if (!xwin) return nullptr;
    for (auto& icon : m_icons) {
        if (icon->xwin == xwin) return icon.get();
    }
    return nullptr;
}

void TrayThread::Apply(TrayIcon* icon, const NotifyIconData& d, bool* iconChanged, bool* tipChanged) {
    if (d.uFlags & NIF_MESSAGE) icon->callbackMessage = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) {
        icon->icon = CopyImage(d.hIcon);
        *iconChanged = true;
    }
    if (d.uFlags & NIF_TIP) {
        StdString tip = TipOf(d);
        *tipChanged = tip != icon->tip;
        icon->tip = tip;
    }
}

bool TrayThread::Execute(Command* command) {
    if (command->describe) {
        command->description = Describe();
        return true;
    }
    const NotifyIconData& d = *command->data;
    TrayIcon* icon = Find(d.hWnd, d.uID);
    switch (command->message) {
        case NIM_ADD:
        case NIM_MODIFY: {
            if (!icon && command->message == NIM_MODIFY) {
                LOG_WARN("Shell_NotifyIcon(NIM_MODIFY) failed: window [%u] has no tray icon %u", d.hWnd, d.uID);
                return false;
            }
            bool fresh = !icon;
            if (fresh) {
                if (Preferred() == Host::kNone) {
                    LOG_WARN("Shell_NotifyIcon(NIM_ADD) failed: no tray is there (no X tray manager, no "
                             "StatusNotifierItem watcher)");
                    return false;
                }
                auto made = std::make_unique<TrayIcon>();
                made->serial = m_nextSerial++;
                made->hWnd = d.hWnd;
                made->uID = d.uID;
                icon = made.get();
                m_icons.push_back(std::move(made));
            }
            bool iconChanged = false, tipChanged = false;
            Apply(icon, d, &iconChanged, &tipChanged);
            if (fresh || icon->host == Host::kNone) {
                if (Place(icon)) return true;
                if (fresh) {
                    m_icons.pop_back();
                    LOG_WARN("Shell_NotifyIcon(NIM_ADD) failed: the tray did not take the icon");
                }
                return false;
            }
            if (icon->host == Host::kXEmbed) {
                if (iconChanged) Paint(icon);
                if (tipChanged) SetTool(icon);
            } else if (icon->host == Host::kSni) {
                m_items.Update(icon->serial, ItemState(icon), iconChanged, tipChanged);
            }
            return true;
        }
        case NIM_DELETE: {
            if (!icon) return false;
            Unplace(icon);
            m_icons.erase(std::remove_if(m_icons.begin(), m_icons.end(),
                                         [icon](const std::unique_ptr<TrayIcon>& i) { return i.get() == icon; }),
                          m_icons.end());
            return true;
        }
        default:
            LOG_WARN("Shell_NotifyIcon failed: unknown message %u", command->message);
            return false;
    }
}

std::string TrayThread::Describe() const {
    std::string out;
    for (const auto& icon : m_icons) {
        char line[256];
        int n = snprintf(line, sizeof line, "%u %u %s", icon->hWnd, icon->uID, HostName(icon->host));
        if (icon->host == Host::kXEmbed && n > 0)
            snprintf(line + n, sizeof line - static_cast<size_t>(n), " 0x%lx %dx%d manager 0x%lx", icon->xwin,
                     icon->width, icon->height, m_owner);
        else if (icon->host == Host::kSni && n > 0)
            snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s", icon->busName.c_str());
        out += line;
        out += "\n";
    }
    return out;
}

// ---- hosts ----

Host TrayThread::Preferred() const {
    if (m_watcher) return Host::kSni;
    if (m_owner) return Host::kXEmbed;
    return Host::kNone;
}

bool TrayThread::Place(TrayIcon* icon) {
    Host want = Preferred();
    if (want != Host::kNone && icon->host == want) return true;
    Unplace(icon);
    if (want == Host::kSni) {
        if (m_items.Add(icon->serial, ItemState(icon), &icon->busName)) {
            icon->host = Host::kSni;
            return true;
        }
        want = m_owner ? Host::kXEmbed : Host::kNone;
    }
    if (want == Host::kXEmbed && Dock(icon)) {
        icon->host = Host::kXEmbed;
        return true;
    }
    return false;
}

void TrayThread::Unplace(TrayIcon* icon) {
    if (icon->host == Host::kSni) m_items.Remove(icon->serial);
    if (icon->xwin) Undock(icon);
    icon->host = Host::kNone;
    icon->busName.clear();
}

void TrayThread::Rehost(bool announce) {
    // The icons of windows that are gone leave with the old tray.
    for (auto it = m_icons.begin(); it != m_icons.end();) {
        WindowHandle h = (*it)->hWnd;
        if (IsWindow(h) || plat::IsWindow(h)) {
            ++it;
            continue;
        }
        Unplace(it->get());
        it = m_icons.erase(it);
    }
    for (auto& icon : m_icons) {
        if (icon->host != Preferred()) Place(icon.get());
    }
    if (announce && Preferred() != Host::kNone) Announce();
}

void TrayThread::Announce() {
    uint32_t message = RegisterWindowMessage(u"TaskbarCreated");
    std::shared_ptr<detail::ThreadQueue> own = detail::State()->queue;
    std::vector<WindowHandle> targets;
    {
        std::lock_guard<std::mutex> g(detail::TableMutex());
        for (const auto& entry : detail::Table()) {
            const detail::TableEntry& e = entry.second;
            if (!e.window || e.queue == own || (e.window->style.load() & WS_CHILD)) continue;
            targets.push_back(entry.first);
        }
    }
    LOG_INFO("a tray is there: TaskbarCreated goes to %zu windows", targets.size());
    for (WindowHandle h : targets) PostMessage(h, message, 0, 0);
}

detail::TrayItemState TrayThread::ItemState(const TrayIcon* icon) const {
    detail::TrayItemState s;
    s.hWnd = icon->hWnd;
    s.uID = icon->uID;
    s.callbackMessage = icon->callbackMessage;
    s.tip = icon->tip;
    s.icon = icon->icon.get();
    return s;
}

// ---- the X tray ----

::Window TrayThread::CurrentOwner() {
    return XGetSelectionOwner(m_x->dpy, m_selection);
}

void TrayThread::WatchManager(::Window owner) {
    m_owner = 0;
    if (!owner) return;
    Display* dpy = m_x->dpy;
    // Held while the owner is asked again, so it cannot go unseen between
    // the question and the watch.
    XGrabServer(dpy);
    if (CurrentOwner() == owner) {
        XSelectInput(dpy, owner, StructureNotifyMask);
        m_owner = owner;
    }
    XUngrabServer(dpy);
    XFlush(dpy);
}

bool TrayThread::Dock(TrayIcon* icon) {
    Display* dpy = m_x->dpy;
    icon->visual = m_x->visual;
    int depth = m_x->depth;
    icon->argb = false;
    icon->colormap = 0;
    // A visual with alpha that the manager offers lets the icon be
    // translucent over the tray.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, m_owner, m_trayVisual, 0, 1, False, XA_VISUALID, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32) {
        XVisualInfo want;
        want.visualid = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
        want.screen = m_x->screen;
        int n = 0;
        XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &want, &n);
        if (found && n > 0 && found->depth == 32 && found->c_class == TrueColor) {
            icon->visual = found->visual;
            depth = 32;
            icon->argb = true;
        }
        if (found) XFree(found);
    }
    if (data) XFree(data);
    XSetWindowAttributes a{};
    unsigned long mask = CWEventMask | CWBorderPixel;
    a.border_pixel = 0;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   EnterWindowMask | LeaveWindowMask;
    if (icon->argb) {
        icon->colormap = XCreateColormap(dpy, m_x->root, icon->visual, AllocNone);
        a.colormap = icon->colormap;
        a.background_pixel = 0;
        mask |= CWColormap | CWBackPixel;
    } else {
        // The tray's own background shows around the picture.
        a.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    icon->width = icon->height = kFirstSide;
    icon->xwin = XCreateWindow(dpy, m_x->root, 0, 0, kFirstSide, kFirstSide, 0, depth, InputOutput, icon->visual,
                               mask, &a);
    icon->embedder = 0;
    long info[2] = {0, kXEmbedMapped};
    XChangeProperty(dpy, icon->xwin, m_xembedInfo, m_xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info), 2);
    std::string name = WideToUtf8(icon->tip);
    XChangeProperty(dpy, icon->xwin, m_x->netWmName, m_x->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    // Trays that size their sockets from the client's hints (GtkSocket)
    // give a window without them one pixel.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PBaseSize;
    hints->min_width = hints->base_width = kFirstSide;
    hints->min_height = hints->base_height = kFirstSide;
    XSetWMNormalHints(dpy, icon->xwin, hints);
    XFree(hints);
    XClassHint cls{const_cast<char*>("keldo-tray-icon"), const_cast<char*>("KeldoTrayIcon")};
    XSetClassHint(dpy, icon->xwin, &cls);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, icon->xwin, m_x->netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m_owner;
    ev.xclient.message_type = m_opcode;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kDockRequest;
    ev.xclient.data.l[2] = static_cast<long>(icon->xwin);
    XSendEvent(dpy, m_owner, False, NoEventMask, &ev);
    XFlush(dpy);
    SetTool(icon);
    LOG_INFO("tray icon %u of window [%u] asks the X tray manager 0x%lx to dock window 0x%lx%s", icon->uID, icon->hWnd,
             m_owner, icon->xwin, icon->argb ? " (with alpha)" : "");
    return true;
}

void TrayThread::Undock(TrayIcon* icon) {
    Display* dpy = m_x->dpy;
    HideTip(icon);
    KillTimer(m_host, kHoverTimer + icon->serial);
    if (m_tooltip) {
        ToolInfo ti;
        ti.hwnd = m_host;
        ti.id = icon->serial;
        SendMessage(m_tooltip, TTM_DELTOOLW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    }
    // Gone from the manager: it sees the window go; a manager that died
    // left it on the root window, where it must not show.
    XDestroyWindow(dpy, icon->xwin);
    if (icon->colormap) XFreeColormap(dpy, icon->colormap);
    XFlush(dpy);
    icon->xwin = 0;
    icon->colormap = 0;
    icon->embedder = 0;
    icon->pointerIn = false;
    icon->pressValid = false;
}

void TrayThread::Paint(TrayIcon* icon) {
    if (!icon->xwin || icon->width <= 0 || icon->height <= 0) return;
    Display* dpy = m_x->dpy;
    if (!icon->argb) XClearWindow(dpy, icon->xwin);
    cairo_surface_t* surface = cairo_xlib_surface_create(dpy, icon->xwin, icon->visual, icon->width, icon->height);
    // The layer finishes cairo's state of the connection before it closes.
    if (!m_x->cairoDevice) m_x->cairoDevice = cairo_device_reference(cairo_surface_get_device(surface));
    cairo_t* cr = cairo_create(surface);
    if (icon->argb) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (icon->icon && !icon->icon->IsNull()) {
        int side = std::min(icon->width, icon->height);
        double scale = static_cast<double>(side) / std::max(icon->icon->Width(), icon->icon->Height());
        double w = icon->icon->Width() * scale, h = icon->icon->Height() * scale;
        cairo_translate(cr, (icon->width - w) / 2, (icon->height - h) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, icon->icon->Surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(dpy);
}

bool TrayThread::OnXEvent(XEvent* ev) {
    ::Window w = ev->xany.window;
    if (w == m_x->root) {
        if (ev->type != ClientMessage || ev->xclient.message_type != m_manager) return false;
        if (static_cast<Atom>(ev->xclient.data.l[1]) == m_selection) {
            // The selection, not the message (any client may send one),
            // says who holds the tray.
            ::Window owner = CurrentOwner();
            LOG_INFO("an X tray manager announces itself: window 0x%lx, the tray's owner 0x%lx",
                     static_cast<unsigned long>(ev->xclient.data.l[2]), owner);
            if (owner != m_owner) {
                // The icons leave the manager that lost the tray.
                for (auto& icon : m_icons) {
                    if (icon->host == Host::kXEmbed) Unplace(icon.get());
                }
                WatchManager(owner);
            }
            if (m_owner) Rehost(true);
        }
        return true;
    }
    if (m_owner && w == m_owner) {
        if (ev->type == DestroyNotify) {
            LOG_WARN("the X tray manager 0x%lx went away", m_owner);
            m_owner = 0;
            for (auto& icon : m_icons) {
                if (icon->host == Host::kXEmbed) Unplace(icon.get());
            }
            // Another may own the tray already (its announcement follows).
            WatchManager(CurrentOwner());
            Rehost(false);
        }
        return true;
    }
    TrayIcon* icon = ByXid(w);
    if (!icon) return false;
    OnIconEvent(icon, ev);
    return true;
}

void TrayThread::OnIconEvent(TrayIcon* icon, XEvent* ev) {
    switch (ev->type) {
        case Expose:
            if (ev->xexpose.count == 0) Paint(icon);
            return;
        case ConfigureNotify:
            if (ev->xconfigure.width != icon->width || ev->xconfigure.height != icon->height) {
                icon->width = ev->xconfigure.width;
                icon->height = ev->xconfigure.height;
                Paint(icon);
            }
            return;
        case ReparentNotify:
            if (ev->xreparent.parent != m_x->root) {
                icon->embedder = ev->xreparent.parent;
            } else if (icon->embedder) {
                // Put back on the root window: its manager let it go.
                LOG_WARN("the X tray manager let tray icon %u of window [%u] go", icon->uID, icon->hWnd);
                Unplace(icon);
            }
            return;
        case ClientMessage:
            if (ev->xclient.message_type == m_xembed && ev->xclient.data.l[1] == kXEmbedEmbeddedNotify)
                icon->embedder = static_cast<::Window>(ev->xclient.data.l[3]);
            return;
        case ButtonPress:
        case ButtonRelease:
            OnButton(icon, &ev->xbutton, ev->type == ButtonPress);
            return;
        case MotionNotify: {
            Display* dpy = m_x->dpy;
            XMotionEvent me = ev->xmotion;
            XEvent next;
            while (XCheckTypedWindowEvent(dpy, icon->xwin, MotionNotify, &next)) me = next.xmotion;
            icon->pointer = Point{me.x_root, me.y_root};
            detail::PostTrayCallback(icon->hWnd, icon->callbackMessage, icon->uID, WM_MOUSEMOVE, icon->pointer);
            if (!icon->tipShown) StartHover(icon);
            return;
        }
        case EnterNotify:
            icon->pointerIn = true;
            icon->pointer = Point{ev->xcrossing.x_root, ev->xcrossing.y_root};
            StartHover(icon);
            return;
        case LeaveNotify:
            if (ev->xcrossing.detail == NotifyInferior) return;
            icon->pointerIn = false;
            icon->tipSuppressed = false;
            HideTip(icon);
            return;
        default:
            return;
    }
}

void TrayThread::OnButton(TrayIcon* icon, XButtonEvent* be, bool press) {
    if (be->button != 1 && be->button != 3) return;
    bool left = be->button == 1;
    Point at{be->x_root, be->y_root};
    uint32_t message = 0;
    if (!press) {
        message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    } else {
        icon->tipSuppressed = true;
        HideTip(icon);
        int halfW = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfH = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        bool twice = icon->pressValid && icon->pressButton == be->button &&
                     static_cast<uint32_t>(be->time - icon->pressTime) <= GetDoubleClickTime() &&
                     std::abs(at.x - icon->pressAt.x) <= halfW && std::abs(at.y - icon->pressAt.y) <= halfH;
        icon->pressValid = !twice;
        icon->pressButton = be->button;
        icon->pressTime = be->time;
        icon->pressAt = at;
        if (twice)
            message = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        else
            message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    }
    detail::PostTrayCallback(icon->hWnd, icon->callbackMessage, icon->uID, message, at);
}

void TrayThread::SetTool(TrayIcon* icon) {
    if (!m_tooltip) {
        m_tooltip = CreateWindowEx(0, StdString(TOOLTIPS_CLASS), StdString(), WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                                   0, 0, 0, m_host, nullptr, nullptr);
        if (!m_tooltip) return;
    }
    ToolInfo ti;
    ti.flags = TTF_TRACK;
    ti.hwnd = m_host;
    ti.id = icon->serial;
    ti.text = icon->tip.CStr();
    SendMessage(m_tooltip, TTM_ADDTOOLW, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    icon->tipShown = false;
}

void TrayThread::StartHover(TrayIcon* icon) {
    if (icon->tipSuppressed || icon->tip.IsEmpty()) return;
    // Restarted by each move: the tip shows once the mouse rests.
    SetTimer(m_host, kHoverTimer + icon->serial, GetMouseHoverTime());
}

void TrayThread::ShowTip(TrayIcon* icon) {
    if (!icon->pointerIn || icon->tipSuppressed || !m_tooltip || icon->tip.IsEmpty()) return;
    ToolInfo ti;
    ti.hwnd = m_host;
    ti.id = icon->serial;
    SendMessage(m_tooltip, TTM_TRACKPOSITION, 0, MakeLParam(icon->pointer.x, icon->pointer.y));
    SendMessage(m_tooltip, TTM_TRACKACTIVATE, 1, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    icon->tipShown = true;
}

void TrayThread::HideTip(TrayIcon* icon) {
    KillTimer(m_host, kHoverTimer + icon->serial);
    if (!icon->tipShown || !m_tooltip) return;
    ToolInfo ti;
    ti.hwnd = m_host;
    ti.id = icon->serial;
    SendMessage(m_tooltip, TTM_TRACKACTIVATE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&ti)));
    icon->tipShown = false;
}

// The one tray thread of the process, started by the first call and
// stopped when the process ends (before the layer's own state goes).
TrayThread* Tray() {
    static std::once_flag once;
    static bool running = false;
    std::call_once(once, [] {
        auto* tray = new TrayThread;
        g_tray = tray;
        if (!tray->Start()) {
            LOG_ERROR("the tray icons cannot start: no X display");
            g_tray = nullptr;
            delete tray;
            return;
        }
        running = true;
        struct Stopper {
            ~Stopper() {
                if (!g_tray) return;
                g_tray->Stop();
                delete g_tray;
                g_tray = nullptr;
            }
        };
        static Stopper stopper;
    });
    return running ? g_tray : nullptr;
}

}  // namespace

namespace detail {

void PostTrayCallback(WindowHandle hWnd, uint32_t callbackMessage, uint32_t uID, uint32_t mouseMessage, Point screen) {
    if (!callbackMessage) return;
    {
        std::lock_guard<std::mutex> g(g_positionMutex);
        g_position = screen;
        g_hasPosition = true;
    }
    PostMessage(hWnd, callbackMessage, uID, mouseMessage);
}

}  // namespace detail

bool Shell_NotifyIcon(uint32_t message, const NotifyIconData* data) {
    if (!data) return false;
    TrayThread* tray = Tray();
    if (!tray) {
        LOG_WARN("Shell_NotifyIcon(%u) failed: the tray icons could not start", message);
        return false;
    }
    Command command;
    command.message = message;
    command.data = data;
    return tray->Run(&command);
}

bool GetNotifyIconMessagePos(Point* point) {
    std::lock_guard<std::mutex> g(g_positionMutex);
    if (!g_hasPosition || !point) return false;
    *point = g_position;
    return true;
}

std::string DescribeNotifyIcons() {
    TrayThread* tray = Tray();
    if (!tray) return std::string();
    Command command;
    command.describe = true;
    tray->Run(&command);
    return command.description;
}

}  // namespace gui
