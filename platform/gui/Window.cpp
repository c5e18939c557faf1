/*
 * Implements the window layer on X11. A window is a WindowObject owned by the thread that created
 * it, paired with an X window and found by handle through Local, or by other threads in a locked
 * table. CreateWindowEx builds and registers the record and then sends the creation messages;
 * DestroyWindow sends the closing ones and ends in TearDown. Several calls on windows of other
 * threads or programs are passed on by CallElsewhere. Window procedures may close windows, which
 * is why records are looked up again by handle after messages were sent.
 */
#include "platform/gui/Window.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cairo-xlib.h>
#include <cairo.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <unistd.h>

#include "platform/gui/Button.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/GuiThread.h"
#include "platform/gui/Image.h"
#include "platform/gui/ListView.h"
#include "platform/gui/Menu.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Tooltip.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

using namespace detail;

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

struct ClassRecord {
    WindowClass cls;
    // The system's pop-up classes (tooltips) never take the focus.
    bool noActivate = false;
};

// Allocated once and not freed, so the mutex outlives static destruction and threads still running
// at exit can lock it. Classes keeps its map the same way.
std::mutex& ClassMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Class names compare without regard to case: the lowered name is the key, while the record keeps
// the spelling it was registered with.
std::u16string ClassKey(const StdString& name) {
    StdString s = name;
    s.ToLower();
    return s.Str();
}

// The classes of this process, with the ones the system always has.
std::map<std::u16string, ClassRecord>& Classes() {
    // Filled at the first call, so the built-in classes are there before the first lookup or
    // registration. The reference leads to the shared map itself; callers hold ClassMutex for as
    // long as they use it.
    static auto* c = [] {
        auto* m = new std::map<std::u16string, ClassRecord>;
        // The true marks these as noActivate. CreateWindowEx then adds WS_EX_NOACTIVATE and
        // WS_EX_TOOLWINDOW to their top-level windows whatever the caller passed.
        for (const WindowClass& popup : {detail::TooltipClass(), detail::ComboListClass(), detail::PopupMenuClass()})
            (*m)[ClassKey(popup.name)] = ClassRecord{popup, true};
        WindowClass edit = detail::EditClass();
        (*m)[ClassKey(edit.name)] = ClassRecord{edit, false};
        for (const WindowClass& cls : {detail::DialogClass(), detail::StaticClass(), detail::ProgressClass(),
                                       detail::ComboBoxClass(), detail::ButtonClass(), detail::ListViewClass()})
            (*m)[ClassKey(cls.name)] = ClassRecord{cls, false};
        return m;
    }();
    return *c;
}

// Copies the record out while the lock is held, so the caller goes on with its own copy even if
// another thread unregisters the class meanwhile.
bool LookUpClass(const StdString& name, WindowClass* out, bool* noActivate) {
    std::lock_guard<std::mutex> g(ClassMutex());
    auto it = Classes().find(ClassKey(name));
    if (it == Classes().end()) return false;
    *out = it->second.cls;
    *noActivate = it->second.noActivate;
    return true;
}

int64_t ProcToNumber(WndProc p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

WndProc NumberToProc(int64_t v) {
    return reinterpret_cast<WndProc>(static_cast<intptr_t>(v));
}

// True when a is b or one of b's descendants.
bool IsWithin(WindowHandle a, WindowHandle b) {
    // The climb follows parents, not owners, and ends at a handle that is not a window of this
    // thread. A handle of 0 for a is therefore within nothing.
    for (WindowObject* w = Local(a); w; w = Local(w->parent.load())) {
        if (w->handle == b) return true;
    }
    return false;
}

std::string ProgramName() {
    char buf[256];
    // readlink does not terminate what it writes, so the string is built from the returned length.
    // On failure a fixed name is used, as the class hint needs one.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "keldo";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetUtf8Property(X11* x, Window xwin, Atom property, const std::string& value) {
    XChangeProperty(x->dpy, xwin, property, x->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void ApplyTitle(X11* x, WindowObject* w) {
    if (!IsTopLevel(w)) return;
    std::string title = WideToUtf8(w->title);
    SetUtf8Property(x, w->xwin, x->netWmName, title);
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty text;
    // The older title property is written besides the UTF-8 one for window managers that read only
    // WM_NAME. The conversion returns a positive count when some characters had no equivalent, and
    // the text can still be used then; only negative values are failures, hence the comparison
    // with >=.
    if (Xutf8TextListToTextProperty(x->dpy, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(x->dpy, w->xwin, &text);
        XFree(text.value);
    }
}

// The window manager's decorations: a frame only with WS_CAPTION.
void ApplyDecorations(X11* x, WindowObject* w) {
    if (!IsTopLevel(w) || w->overrideRedirect) return;
    // The property is five items of format 32, which Xlib takes as an array of longs even where a
    // long has 64 bits; the members must therefore stay long and in this order. The 2 in flags
    // marks the decorations member as the one that is set.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints{2, 0, (w->style.load() & WS_CAPTION) == WS_CAPTION ? 1ul : 0ul, 0, 0};
    XChangeProperty(x->dpy, w->xwin, x->motifWmHints, x->motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
}

void ApplySizeHints(X11* x, WindowObject* w, bool userPosition) {
    if (!IsTopLevel(w) || w->overrideRedirect) return;
    XSizeHints* hints = XAllocSizeHints();
    // With userPosition the window manager is told to keep the record's position; a window created
    // with CW_USEDEFAULT goes without these flags and is placed by the window manager. Sizes are
    // raised to 1, as an X window cannot be empty. A minimum given in one direction only becomes 1
    // in the other: 200 x 0 is sent as 200 x 1.
    hints->flags = PSize | USSize;
    if (userPosition) hints->flags |= PPosition | USPosition;
    hints->x = w->rect.left;
    hints->y = w->rect.top;
    hints->width = std::max(1, w->rect.Width());
    hints->height = std::max(1, w->rect.Height());
    if (w->minMax.minTrackSize.x > 0 || w->minMax.minTrackSize.y > 0) {
        hints->flags |= PMinSize;
        hints->min_width = std::max(1, w->minMax.minTrackSize.x);
        hints->min_height = std::max(1, w->minMax.minTrackSize.y);
    }
    // A largest size of the window's own (not just its monitor's) bounds
    // the window manager's sizing too.
    if (w->ownMaxTrack) {
        hints->flags |= PMaxSize;
        hints->max_width = std::max(1, w->minMax.maxTrackSize.x);
        hints->max_height = std::max(1, w->minMax.maxTrackSize.y);
    }
    XSetWMNormalHints(x->dpy, w->xwin, hints);
    XFree(hints);
}

void ApplyIcons(X11* x, WindowObject* w) {
    if (!IsTopLevel(w)) return;
    // The icons follow one another as width, height and then the pixels row by row, so a 16 x 16
    // icon takes 2 + 256 = 258 entries. The entries are unsigned long, since Xlib expects longs
    // for format 32. An image that serves as both big and small icon is written once, and with no
    // icon left the property is deleted, so no old one stays.
    std::vector<unsigned long> data;
    for (const Image* icon : {w->bigIcon, w->smallIcon}) {
        if (!icon || icon->IsNull()) continue;
        if (icon == w->smallIcon && icon == w->bigIcon && !data.empty()) continue;
        data.push_back(static_cast<unsigned long>(icon->Width()));
        data.push_back(static_cast<unsigned long>(icon->Height()));
        for (int y = 0; y < icon->Height(); ++y) {
            for (int xx = 0; xx < icon->Width(); ++xx) data.push_back(icon->GetPixel(xx, y));
        }
    }
    if (data.empty()) {
        XDeleteProperty(x->dpy, w->xwin, x->netWmIcon);
        return;
    }
    XChangeProperty(x->dpy, w->xwin, x->netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void ApplyWindowType(X11* x, WindowObject* w) {
    // The first case that fits decides: a dock window that also has WS_EX_TOOLWINDOW is typed as a
    // dock, and a window outside the window manager's hands as a tooltip.
    Atom type = x->netWmWindowTypeNormal;
    if (w->overrideRedirect)
        type = x->netWmWindowTypeTooltip;
    else if (w->dockEdge >= 0)
        type = x->netWmWindowTypeDock;
    else if (w->exStyle.load() & WS_EX_TOOLWINDOW)
        type = x->netWmWindowTypeUtility;
    XChangeProperty(x->dpy, w->xwin, x->netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
}

// A dock window reserves its strip at its edge along its own extent
// (_NET_WM_STRUT_PARTIAL, and _NET_WM_STRUT for older window managers);
// any other window reserves nothing.
void ApplyStrut(X11* x, WindowObject* w) {
    if (w->dockEdge < 0 || w->dockStrip <= 0) {
        XDeleteProperty(x->dpy, w->xwin, x->netWmStrutPartial);
        XDeleteProperty(x->dpy, w->xwin, x->netWmStrut);
        return;
    }
    // left, right, top, bottom, then each edge's first and last pixel.
    long strut[12] = {};
    const Rect& r = w->rect;
    // Edges count 0 left, 1 top, 2 right, 3 bottom, while the property runs left, right, top,
    // bottom; so edge 1 fills slot 2 and edge 2 slot 1. Last pixels are inclusive. A strip of 40
    // at the top of a window from x 0 to 1920 gives strut[2] = 40, strut[8] = 0 and strut[9] =
    // 1919.
    switch (w->dockEdge) {
        case 0:
            strut[0] = w->dockStrip;
            strut[4] = r.top;
            strut[5] = r.bottom - 1;
            break;
        case 1:
            strut[2] = w->dockStrip;
            strut[8] = r.left;
            strut[9] = r.right - 1;
            break;
        case 2:
            strut[1] = w->dockStrip;
            strut[6] = r.top;
            strut[7] = r.bottom - 1;
            break;
        default:
            strut[3] = w->dockStrip;
            strut[10] = r.left;
            strut[11] = r.right - 1;
            break;
    }
    XChangeProperty(x->dpy, w->xwin, x->netWmStrutPartial, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 12);
    // The older property has just the first four values, the widths, and takes them from the same
    // array.
    XChangeProperty(x->dpy, w->xwin, x->netWmStrut, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
}

// Builds the whole set from the record, so writing it replaces what was there. ApplyState writes
// it as a property, and RestateMapped sends the same set as requests.
std::vector<Atom> StatesOf(X11* x, const WindowObject* w) {
    std::vector<Atom> states;
    if (w->exStyle.load() & WS_EX_TOPMOST) states.push_back(x->netWmStateAbove);
    // As the system's task bar: a tool window, or an owned window that does
    // not ask for a button of its own, has none.
    const uint32_t exStyle = w->exStyle.load();
    if ((exStyle & WS_EX_TOOLWINDOW) || (w->owner.load() && !(exStyle & WS_EX_APPWINDOW)))
        states.push_back(x->netWmStateSkipTaskbar);
    if (w->demandsAttention) states.push_back(x->netWmStateDemandsAttention);
    if (w->maximized) {
        states.push_back(x->netWmStateMaxVert);
        states.push_back(x->netWmStateMaxHorz);
    }
    return states;
}

// Writes the property directly, which is what a window manager reads when the window gets mapped.
// Once it is mapped the window manager keeps the property itself, so callers that change a state
// of a shown window use SendStateChange as well.
void ApplyState(X11* x, WindowObject* w) {
    if (!IsTopLevel(w) || w->overrideRedirect) return;
    std::vector<Atom> states = StatesOf(x, w);
    XChangeProperty(x->dpy, w->xwin, x->netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// Asks a running window manager to change a state of a mapped window.
void SendStateChange(X11* x, WindowObject* w, bool add, Atom a, Atom b) {
    // One message carries up to two states, so both directions of a maximize change together; b is
    // 0 when there is just one. It goes to the root window with the substructure masks, because
    // that is where a window manager listens for requests.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w->xwin;
    ev.xclient.message_type = x->netWmState;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(a);
    ev.xclient.data.l[2] = static_cast<long>(b);
    ev.xclient.data.l[3] = 1;
    XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace

void detail::RestateMapped(X11* x, WindowObject* w) {
    const std::vector<Atom> states = StatesOf(x, w);
    // States go out in pairs: of three, the first two share a message and the third travels with 0
    // beside it.
    for (size_t i = 0; i < states.size(); i += 2)
        SendStateChange(x, w, true, states[i], i + 1 < states.size() ? states[i + 1] : 0);
}

namespace {

void CreateInputContext(X11* x, WindowObject* w) {
    // Only top-level windows get an input context, because keys arrive there and are handed on to
    // the focus. Without an input method there is nothing to create.
    if (!x->xim || !IsTopLevel(w)) return;
    XIMStyles* styles = nullptr;
    XIMStyle chosen = 0;
    if (!XGetIMValues(x->xim, XNQueryInputStyle, &styles, nullptr) && styles) {
        // Styles in order of preference: composing text at a given spot, then composing text left
        // to the input method, then none. The first one the input method supports is taken; if its
        // list names none of them, the middle one is tried all the same.
        const XIMStyle wanted[] = {XIMPreeditPosition | XIMStatusNothing, XIMPreeditNothing | XIMStatusNothing,
                                   XIMPreeditNone | XIMStatusNone};
        for (XIMStyle s : wanted) {
            for (unsigned short i = 0; i < styles->count_styles && !chosen; ++i) {
                if (styles->supported_styles[i] == s) chosen = s;
            }
            if (chosen) break;
        }
        XFree(styles);
    }
    if (!chosen) chosen = XIMPreeditNothing | XIMStatusNothing;
    if (chosen & XIMPreeditPosition) {
        // The spot starts at the window's corner; SetInputMethodSpot moves it later.
        XPoint spot{0, 0};
        XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
        w->xic = XCreateIC(x->xim, XNInputStyle, chosen, XNClientWindow, w->xwin, XNFocusWindow, w->xwin,
                           XNPreeditAttributes, list, nullptr);
        XFree(list);
    } else {
        w->xic = XCreateIC(x->xim, XNInputStyle, chosen, XNClientWindow, w->xwin, XNFocusWindow, w->xwin, nullptr);
    }
    if (!w->xic) {
        LOG_WARN("window [%u] has no input context; typing uses the plain key map", w->handle);
        return;
    }
    // The input method may need events the window has not selected. XSelectInput replaces the
    // whole mask, so the filter's bits are added to the mask in force.
    long filter = 0;
    XGetICValues(w->xic, XNFilterEvents, &filter, nullptr);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(x->dpy, w->xwin, &attrs))
        XSelectInput(x->dpy, w->xwin, attrs.your_event_mask | filter);
}

long EventMaskOf(const WindowObject* w) {
    long mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                EnterWindowMask | LeaveWindowMask;
    // Keys go to the top-level window, which hands them to the focus.
    if (IsTopLevel(w)) mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask | PropertyChangeMask;
    return mask;
}

// The X window of a window record; the record's geometry and style are set.
Window CreateXWindow(ThreadState* ts, WindowObject* w, Window parentX, bool wantArgb) {
    X11* x = ts->x.get();
    XSetWindowAttributes a{};
    // Without a background the server does not clear exposed areas before the window paints them,
    // and the bit gravity keeps the old contents at the top left while the window is resized.
    // Border pixel and colormap are always given: an X window whose depth differs from its
    // parent's is refused if it has to inherit them.
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWBitGravity | CWColormap;
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.event_mask = EventMaskOf(w);
    Visual* visual = x->visual;
    int depth = x->depth;
    a.colormap = x->colormap;
    // w->argb records the visual really used. CreateWindowEx passes a parent's value on for its
    // children, so the two have the same depth.
    if (wantArgb && x->argbVisual) {
        visual = x->argbVisual;
        depth = 32;
        a.colormap = x->argbColormap;
        w->argb = true;
    } else {
        w->argb = false;
    }
    if (w->overrideRedirect) {
        mask |= CWOverrideRedirect;
        a.override_redirect = True;
    }
    Window xwin = XCreateWindow(x->dpy, parentX, w->rect.left, w->rect.top,
                                static_cast<unsigned>(std::max(1, w->rect.Width())),
                                static_cast<unsigned>(std::max(1, w->rect.Height())), 0, depth, InputOutput, visual,
                                mask, &a);
    // Widened to a long, because Xlib reads longs for format 32; the address of the smaller handle
    // would not do.
    unsigned long handle = w->handle;
    XChangeProperty(x->dpy, xwin, x->keldoHandle, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&handle), 1);
    return xwin;
}

// Writes what a window manager reads when a window is mapped, so it runs before the first map.
// RecreateForAlpha calls it again, because a new X window starts with none of these properties.
// The input hint is false for WS_EX_NOACTIVATE, which asks the window manager not to hand the
// window the focus.
void SetUpTopLevel(ThreadState* ts, WindowObject* w, bool userPosition) {
    X11* x = ts->x.get();
    Atom protocols[] = {x->wmDeleteWindow, x->netWmPing};
    XSetWMProtocols(x->dpy, w->xwin, protocols, 2);
    std::string resName = ProgramName();
    std::string resClass = WideToUtf8(w->className);
    XClassHint cls{const_cast<char*>(resName.c_str()), const_cast<char*>(resClass.c_str())};
    XSetClassHint(x->dpy, w->xwin, &cls);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(x->dpy, w->xwin, x->netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = (w->exStyle.load() & WS_EX_NOACTIVATE) ? False : True;
    hints->initial_state = NormalState;
    XSetWMHints(x->dpy, w->xwin, hints);
    XFree(hints);
    ApplyWindowType(x, w);
    if (WindowObject* owner = Local(w->owner.load())) XSetTransientForHint(x->dpy, w->xwin, owner->xwin);
    ApplyDecorations(x, w);
    ApplySizeHints(x, w, userPosition);
    ApplyState(x, w);
    ApplyTitle(x, w);
    ApplyIcons(x, w);
    CreateInputContext(x, w);
}

// The limits a window gets when it does not change them: maximized it fills the work area, and it
// can be sized up to the whole monitor. maxPosition is relative to the monitor: with a monitor at
// 1920,0 and a work area that begins at 1920,30 it is 0,30.
MinMaxInfo DefaultMinMax(const WindowObject* w) {
    MinMaxInfo m;
    MonitorInfo mon;
    if (GetMonitorInfoFromRect(w->rect, MONITOR_DEFAULTTONEAREST, &mon)) {
        m.maxSize = Point{mon.work.Width(), mon.work.Height()};
        m.maxPosition = Point{mon.work.left - mon.monitor.left, mon.work.top - mon.monitor.top};
        m.maxTrackSize = Point{mon.monitor.Width(), mon.monitor.Height()};
    }
    return m;
}

// Hands the monitor's defaults to WM_GETMINMAXINFO and keeps what the window made of them.
// ownMaxTrack becomes true only when the largest size differs from the default, so the monitor's
// own size is not set as a hint. The defaults are worked out again after the message, because the
// handler may have moved the window to another monitor. The hints are written only when a limit
// changed.
void QueryMinMax(ThreadState* ts, WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (!w || !IsTopLevel(w)) return;
    MinMaxInfo m = DefaultMinMax(w);
    CallProc(hwnd, WM_GETMINMAXINFO, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&m)));
    w = Local(hwnd);
    if (!w) return;
    const MinMaxInfo defaults = DefaultMinMax(w);
    const bool ownMax = m.maxTrackSize.x != defaults.maxTrackSize.x || m.maxTrackSize.y != defaults.maxTrackSize.y;
    bool changed = m.minTrackSize.x != w->minMax.minTrackSize.x || m.minTrackSize.y != w->minMax.minTrackSize.y ||
                   ownMax != w->ownMaxTrack || (ownMax && (m.maxTrackSize.x != w->minMax.maxTrackSize.x ||
                                                           m.maxTrackSize.y != w->minMax.maxTrackSize.y));
    w->minMax = m;
    w->ownMaxTrack = ownMax;
    if (changed && ts->x) ApplySizeHints(ts->x.get(), w, true);
}

void SendSizeMove(WindowHandle hwnd, bool moved, bool sized) {
    WindowObject* w = Local(hwnd);
    if (!w) return;
    // The rectangle and the state are read before either message, so WM_SIZE and WM_MOVE report
    // the same geometry even if the first handler changes it again. A window both minimized and
    // maximized counts as minimized.
    Rect r = w->rect;
    uint64_t kind = w->minimized ? SIZE_MINIMIZED : (w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
    if (sized) CallProc(hwnd, WM_SIZE, kind, MakeLParam(r.Width(), r.Height()));
    if (moved) CallProc(hwnd, WM_MOVE, 0, MakeLParam(r.left, r.top));
}

// Moves and sizes the X window to the record's rectangle.
void ApplyGeometry(ThreadState* ts, WindowObject* w) {
    X11* x = ts->x.get();
    if (!x || !w->xwin) return;
    // NextRequest gives the serial number the following request will carry, so nothing may be sent
    // to the server between this line and the XMoveResizeWindow below.
    w->lastConfigureSerial = NextRequest(x->dpy);
    XMoveResizeWindow(x->dpy, w->xwin, w->rect.left, w->rect.top, static_cast<unsigned>(std::max(1, w->rect.Width())),
                      static_cast<unsigned>(std::max(1, w->rect.Height())));
    if (IsTopLevel(w)) ApplySizeHints(x, w, true);
}

}  // namespace

// A window manager that follows the EWMH standard keeps this property on the root window, and
// exactly one item in it counts as yes. Each call is a round trip to the server, so the answer is
// current but not free.
bool detail::WindowManagerRuns(X11* x) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool runs = XGetWindowProperty(x->dpy, x->root, x->netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                count == 1;
    if (data) XFree(data);
    return runs;
}

namespace {

// Searches the list of features a window manager publishes on the root window, up to 4096 of them.
// Format 32 items come back from Xlib as longs, which is what Atom is, so the data can be read as
// an array of atoms.
bool WindowManagerSupports(X11* x, Atom feature) {
    if (!WindowManagerRuns(x)) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x->dpy, x->root, x->netSupported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == feature;
    }
    if (data) XFree(data);
    return found;
}

void MapWindowNow(ThreadState* ts, WindowObject* w) {
    X11* x = ts->x.get();
    // An empty rectangle is not mapped, because its X window is 1 x 1 and would show as a dot;
    // SetWindowPos maps it once it has a size. A minimized window stays away until Restore clears
    // the flag and comes back here.
    if (!x || w->rect.IsEmpty() || w->minimized) return;
    if (!w->mapped) {
        XMapWindow(x->dpy, w->xwin);
        w->mapped = true;
    }
}

void UnmapWindowNow(ThreadState* ts, WindowObject* w) {
    X11* x = ts->x.get();
    if (!x || !w->mapped) return;
    // A window the window manager handles is withdrawn, not just unmapped: XWithdrawWindow also
    // sends the notice that makes the window manager let go of it, even while it is iconified.
    // Children and override-redirect windows have no such manager.
    if (IsTopLevel(w) && !w->overrideRedirect)
        XWithdrawWindow(x->dpy, w->xwin, x->screen);
    else
        XUnmapWindow(x->dpy, w->xwin);
    w->mapped = false;
    w->viewable = false;
}

// Gives a top-level window the X focus, now when it is viewable and once
// it is mapped otherwise.
void RequestXFocus(ThreadState* ts, WindowObject* top) {
    X11* x = ts->x.get();
    if (!x || top->overrideRedirect) return;
    // X reports an error when the focus is set to a window that is not viewable, so the wish is
    // kept in activateOnMap until then. With a window manager running, it is asked to make the
    // window active as well, so that its own idea of the active window agrees.
    if (top->viewable) {
        XSetInputFocus(x->dpy, top->xwin, RevertToParent, CurrentTime);
        if (WindowManagerRuns(x)) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = top->xwin;
            ev.xclient.message_type = x->netActiveWindow;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 1;
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
    } else {
        top->activateOnMap = true;
    }
}

// Activates a top-level window: the activation messages and the focus to
// the child that had it (or the window itself).
void Activate(ThreadState* ts, WindowObject* top, bool takeXFocus) {
    WindowHandle h = top->handle;
    // Done even when the window is already active in this thread, because another program may hold
    // the X focus.
    if (takeXFocus) RequestXFocus(ts, top);
    if (ts->active == h) return;
    MarkActive(ts, h, true);
}

void DestroySilently(ThreadState* ts, WindowObject* w);

// Removes what refers to a window after its last message. The table entry goes first, so other
// threads no longer find it, and sends still queued for it are failed. Timers, tracking, capture,
// focus and a running move are then cleared of the handle. destroyX is false for a child, whose X
// window goes with its parent's.
void TearDown(ThreadState* ts, WindowHandle hwnd, bool destroyX) {
    auto it = ts->windows.find(hwnd);
    if (it == ts->windows.end()) return;
    WindowObject* w = it->second.get();
    {
        std::lock_guard<std::mutex> g(TableMutex());
        Table().erase(hwnd);
    }
    FailQueuedSends(hwnd);
    ts->timers.erase(std::remove_if(ts->timers.begin(), ts->timers.end(),
                                    [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                     ts->timers.end());
    if (ts->tracking.leave == hwnd) ts->tracking.leave = 0;
    if (ts->tracking.hover == hwnd) ts->tracking.hover = 0;
    if (ts->pointerWindow == hwnd) ts->pointerWindow = 0;
    if (ts->focus == hwnd) ts->focus = 0;
    if (ts->active == hwnd) ts->active = 0;
    if (ts->capture == hwnd) ts->capture = 0;
    if (ts->move.hwnd == hwnd) ts->move.hwnd = 0;
    if (ts->lastClick.hwnd == hwnd) ts->lastClick.valid = false;
    if (w->endpoint) {
        w->endpoint->Unpublish();
        if (ts->remoteDispatchDepth > 0) {
            // A message from the endpoint is being answered on this very
            // thread: its reader thread ends once that answer is written.
            std::thread([mw = std::move(w->endpoint)]() mutable { mw.reset(); }).detach();
        } else {
            w->endpoint.reset();
        }
    }
    w->reserved.Release();
    ReleaseXWindowState(w);
    DropBackBuffer(w);
    if (w->xwin) {
        ts->byXid.erase(w->xwin);
        if (destroyX && ts->x) XDestroyWindow(ts->x->dpy, w->xwin);
    }
    ts->topLevels.erase(std::remove(ts->topLevels.begin(), ts->topLevels.end(), hwnd), ts->topLevels.end());
    if (WindowObject* p = Local(w->parent.load())) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
        if (p->focusChild == hwnd) p->focusChild = 0;
    }
    // SetFocus stores the focused child in its top-level window, which need not be its direct
    // parent, so the records of the whole thread are searched.
    for (auto& other : ts->windows) {
        if (other.second->focusChild == hwnd) other.second->focusChild = 0;
    }
    // The record is parked instead of freed, because functions further up the call stack may still
    // hold a pointer to it.
    ts->graveyard.push_back(std::move(it->second));
    ts->windows.erase(it);
}

void DestroySilently(ThreadState* ts, WindowObject* w) {
    // A copy, since each TearDown takes the child out of this window's list. Children go first, so
    // that none is left behind with a parent that no longer exists.
    std::vector<WindowHandle> children = w->children;
    for (WindowHandle c : children) {
        if (WindowObject* cw = Local(c)) DestroySilently(ts, cw);
    }
    TearDown(ts, w->handle, false);
}

// WM_DESTROY goes to the parent before its children, WM_NCDESTROY the other way round. So a window
// handling WM_DESTROY still has its children, and by WM_NCDESTROY they are gone. The window is
// looked up again after the call, because its handler may have changed the list of children.
void SendDestroy(WindowHandle hwnd) {
    CallProc(hwnd, WM_DESTROY, 0, 0);
    WindowObject* w = Local(hwnd);
    if (!w) return;
    std::vector<WindowHandle> children = w->children;
    for (WindowHandle c : children) SendDestroy(c);
}

void SendNcDestroy(ThreadState* ts, WindowHandle hwnd, bool destroyX) {
    WindowObject* w = Local(hwnd);
    if (!w) return;
    std::vector<WindowHandle> children = w->children;
    // Children pass false: X destroys subwindows together with the window that holds them, so one
    // request for the outermost window is enough.
    for (WindowHandle c : children) SendNcDestroy(ts, c, false);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    TearDown(ts, hwnd, destroyX);
}

// What a window of another program is asked to do (plat::kWindowCommandMessage).
struct RemoteCommand {
    plat::WindowCommand command;
    uint64_t bits;
    int64_t argument;
    int64_t posted;  // the call's answer once the command is posted
};

// A call on a window that is not this thread's. One of another thread of
// this process runs the call on its own thread, as a message sent there:
// the caller answers what is sent to it meanwhile (so a window thread that
// is itself waiting in a send to the caller is answered and goes on), and
// a thread that does not run its loop gives up after
// plat::kDefaultSendTimeoutMs (logged). One of another program gets the
// remote command posted, never waiting for it; *result is then the
// command's posted answer. False when the call was not made.
bool CallElsewhere(WindowHandle hwnd, const char* op, std::function<int64_t()> call, const RemoteCommand* remote,
                   int64_t* result) {
    *result = 0;
    if (!hwnd) return false;
    auto route = CallOnWindowThread(hwnd, std::move(call), plat::kDefaultSendTimeoutMs, result);
    if (route == plat::LocalWindowRouter::Route::kDone) return true;
    if (route == plat::LocalWindowRouter::Route::kFailed) {
        LOG_ERROR("%s on window [%u] failed: the window's thread did not carry it out", op, hwnd);
        return false;
    }
    // Reached when the window is not in this process. A call without a command form, such as
    // SetWindowRgn, ends here.
    if (!remote) {
        LOG_ERROR("%s refused: window [%u] is no window of this process", op, hwnd);
        return false;
    }
    // The command takes the low 8 bits and its extra bits the rest, the layout ApplyWindowCommand
    // takes apart. SetWindowPos puts its flags at bit 32 of bits; here they start at bit 40, and
    // their 24 bits end exactly at 64, so more flag bits would be lost.
    uint64_t wParam = static_cast<uint64_t>(remote->command) | (remote->bits << 8);
    if (!plat::PostMessage(hwnd, plat::kWindowCommandMessage, wParam, remote->argument)) return false;
    *result = remote->posted;
    return true;
}

}  // namespace

namespace detail {

// Frees what is tied to the present X window and so has to run before that window is destroyed or
// replaced. The shown cursor is forgotten too: SetCursor sends only changes, and a new X window
// would otherwise never be given the cursor.
void ReleaseXWindowState(WindowObject* w) {
    if (w->xic) {
        XDestroyIC(w->xic);
        w->xic = nullptr;
    }
    if (w->xsurface) {
        cairo_surface_finish(w->xsurface);
        cairo_surface_destroy(w->xsurface);
        w->xsurface = nullptr;
    }
    w->shownCursor = nullptr;
}

bool IsTopLevel(const WindowObject* w) {
    return (w->style.load() & WS_CHILD) == 0;
}

// Null gives null, which callers such as StartMove and SetInputMethodSpot rely on when their
// lookup failed.
WindowObject* TopLevelOf(WindowObject* w) {
    while (w && !IsTopLevel(w)) w = Local(w->parent.load());
    return w;
}

// True only if each window up to the top-level one has WS_VISIBLE and none is minimized. A chain
// that breaks off before it reaches a top-level window counts as hidden.
bool VisibleChain(const WindowObject* w) {
    while (w) {
        if (!(w->style.load() & WS_VISIBLE) || w->minimized) return false;
        if (IsTopLevel(w)) return true;
        w = Local(w->parent.load());
    }
    return false;
}

// Rectangles are relative to the parent, those of top-level windows to the screen, so the origins
// add up: a child at 10,20 in a window at 100,50 starts at 110,70. The sum stops at the top-level
// window, since an owner's position has no part in it.
Point ScreenOrigin(const WindowObject* w) {
    Point p{0, 0};
    while (w) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        if (IsTopLevel(w)) break;
        w = Local(w->parent.load());
    }
    return p;
}

// Moves the thread's activation. The old window is deactivated first, and its focus is remembered
// in focusChild. ts->active is set before the messages go out and compared after them: if a
// handler activated another window or closed this one, the rest is skipped and that change stands.
// The focus then goes to the remembered child when it still lies inside the window and is enabled,
// otherwise to the window itself.
void MarkActive(ThreadState* ts, WindowHandle top, bool active) {
    WindowObject* w = Local(top);
    if (!w) return;
    if (active) {
        if (ts->active == top) return;
        WindowHandle old = ts->active;
        if (old) MarkActive(ts, old, false);
        ts->active = top;
        CallProc(top, WM_NCACTIVATE, 1, 0);
        CallProc(top, WM_ACTIVATE, WA_ACTIVE, static_cast<int64_t>(old));
        w = Local(top);
        if (!w || ts->active != top) return;
        if (w->xic) XSetICFocus(w->xic);
        // Left alone if the WM_ACTIVATE handler has already put the focus somewhere inside the
        // window.
        if (!IsWithin(ts->focus, top)) {
            WindowHandle target = (w->focusChild && IsWithin(w->focusChild, top)) ? w->focusChild : top;
            WindowObject* t = Local(target);
            if (t && (t->style.load() & WS_DISABLED)) target = top;
            WindowHandle oldFocus = ts->focus;
            ts->focus = target;
            if (oldFocus) CallProc(oldFocus, WM_KILLFOCUS, target, 0);
            // The WM_KILLFOCUS handler may have moved the focus again; WM_SETFOCUS would then name
            // a window that no longer has it.
            if (ts->focus == target) CallProc(target, WM_SETFOCUS, oldFocus, 0);
        }
    } else {
        if (ts->active != top) return;
        ts->active = 0;
        CallProc(top, WM_NCACTIVATE, 0, 0);
        CallProc(top, WM_ACTIVATE, WA_INACTIVE, 0);
        w = Local(top);
        if (w && w->xic) XUnsetICFocus(w->xic);
        // The focus leaves with the activation. It is remembered so that the next activation can
        // bring it back, and cleared before WM_KILLFOCUS, so that GetFocus answers 0 inside the
        // handler.
        if (ts->focus && IsWithin(ts->focus, top)) {
            WindowHandle old = ts->focus;
            if (w) w->focusChild = old;
            ts->focus = 0;
            CallProc(old, WM_KILLFOCUS, 0, 0);
        }
    }
}

void DestroyOnThreadExit(ThreadState* ts) {
    // The objects behind these windows may be gone already: no message.
    std::vector<WindowHandle> tops = ts->topLevels;
    for (WindowHandle h : tops) {
        // Looked up afresh for each handle of the copied list, because closing one window shortens
        // the thread's own list.
        auto it = ts->windows.find(h);
        if (it == ts->windows.end()) continue;
        LOG_WARN("window [%u] is closed without its messages: its thread ended", h);
        DestroySilently(ts, it->second.get());
    }
    ts->graveyard.clear();
}

}  // namespace detail

// ---- classes ----

RegisterResult RegisterClass(const WindowClass& windowClass) {
    if (windowClass.name.IsEmpty() || !windowClass.proc) {
        LOG_ERROR("RegisterClass refused: a class needs a name and a procedure");
        return RegisterResult::kInvalid;
    }
    // The test and the insertion happen under one lock, so of two threads that register the same
    // name only one is told kRegistered. Names that differ just in case collide, and so do those
    // of the built-in classes.
    std::lock_guard<std::mutex> g(ClassMutex());
    auto key = ClassKey(windowClass.name);
    if (Classes().count(key)) return RegisterResult::kAlreadyExists;
    Classes()[key] = ClassRecord{windowClass, false};
    return RegisterResult::kRegistered;
}

bool GetClassInfo(const StdString& name, WindowClass* out) {
    std::lock_guard<std::mutex> g(ClassMutex());
    auto it = Classes().find(ClassKey(name));
    if (it == Classes().end()) return false;
    if (out) *out = it->second.cls;
    return true;
}

// Windows already created go on working: they took procedure, style and cursor from the class when
// they were made.
bool UnregisterClass(const StdString& name) {
    std::lock_guard<std::mutex> g(ClassMutex());
    return Classes().erase(ClassKey(name)) != 0;
}

StdString GetClassName(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (w) return w->className;
    // Another thread's record may be read only while this lock is held. TearDown takes the same
    // lock to remove the entry before it lets the record go, so a record found here stays until
    // the lock is released.
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Table().find(hwnd);
    return it == Table().end() ? StdString() : it->second.window->className;
}

// ---- creation and destruction ----

namespace {

// A hook for tests. CreateWindowEx calls it when the endpoint can already be found but the window
// is not yet in the table, which holds the creation in that gap.
std::function<void(WindowHandle)>& CreationPause() {
    static std::function<void(WindowHandle)> pause;
    return pause;
}

}  // namespace

void SetCreationPauseForTest(std::function<void(WindowHandle)> pause) {
    CreationPause() = std::move(pause);
}

// Checks class and parent, gets a handle, makes the X window, enters the record in the lists and
// the table, and only then sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE;
// showing comes last. Failures before the record is listed simply drop it. After that the window
// has to be taken down with its messages. A handler can close the window at each step, hence the
// repeated Local(hwnd).
WindowHandle CreateWindowEx(uint32_t exStyle, const StdString& className, const StdString& title, uint32_t style,
                            int x, int y, int width, int height, WindowHandle parent, ModuleInstance instance,
                            void* createParams) {
    WindowClass cls;
    bool noActivate = false;
    if (!LookUpClass(className, &cls, &noActivate)) {
        LOG_ERROR("CreateWindowEx failed: class [%s] is not registered", WideToUtf8(className).c_str());
        return 0;
    }
    // Together with WS_POPUP this also makes the window override-redirect further down, so the
    // window manager neither frames nor places it.
    if (noActivate && !(style & WS_CHILD)) exStyle |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
    ThreadState* ts = State();
    bool child = (style & WS_CHILD) != 0;
    WindowObject* parentObj = nullptr;
    if (parent) {
        // Owned accepts only windows of the calling thread: parent and child share one connection
        // and one set of records, so a parent of another thread is refused.
        parentObj = Owned(parent, "CreateWindowEx");
        if (!parentObj) {
            LOG_ERROR("CreateWindowEx failed: parent window [%u] is not a window of this thread", parent);
            return 0;
        }
    }
    if (child && !parentObj) {
        LOG_ERROR("CreateWindowEx failed: a child window needs a parent");
        return 0;
    }
    X11* xc = Connection(ts);
    if (!xc) return 0;

    auto obj = std::make_unique<WindowObject>();
    WindowObject* w = obj.get();
    w->thread = std::this_thread::get_id();
    w->className = cls.name;
    w->classStyle = cls.style;
    w->classCursor = cls.cursor;
    w->instance = instance;
    w->proc = cls.proc;
    // WS_VISIBLE is held back until the end. ShowWindow sets it after sending WM_SHOWWINDOW, so
    // handlers that run during the creation see a hidden window.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    bool userPosition = true;
    // CW_USEDEFAULT in x settles y too, and in width also height; whatever was passed for the
    // other value is dropped.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
        userPosition = false;
    }
    if (width == CW_USEDEFAULT) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    w->rect = Rect::FromXYWH(x, y, std::max(0, width), std::max(0, height));
    w->restoreRect = w->rect;
    // Only a top-level WS_POPUP window that also refuses activation bypasses the window manager.
    // Titles may still be set on it, but decorations, size hints and states are skipped for it.
    w->overrideRedirect = !child && (style & WS_POPUP) && (exStyle & WS_EX_NOACTIVATE);

    // Set once the window is in the table; a creation that fails before
    // breaks it, which ends the wait of the messages that came too.
    std::promise<void> takesMessages;
    // A child only reserves a handle. A top-level window gets an endpoint other programs can find
    // and send to, and takes over the endpoint's handle, so one number names the window inside and
    // outside the process.
    if (child) {
        if (!w->reserved.Reserve()) return 0;
        w->handle = w->reserved.Handle();
        w->parent = parent;
    } else {
        w->endpoint = std::make_unique<plat::MessageWindow>();
        plat::MessageWindow* mw = w->endpoint.get();
        // What other programs send arrives on the endpoint's thread and is
        // answered on the window's own. Other programs find the endpoint
        // before the window takes messages: what they send meanwhile waits
        // for it (or for its creation to fail), where it was answered 0
        // unseen while the sender took it as delivered.
        auto handler = [mw, ready = takesMessages.get_future().share()](const plat::WindowMessage& m) -> int64_t {
            ready.wait();
            WindowHandle h = mw->Handle();
            // A posted message is queued and answered 0 at once. A sent one is carried to the
            // window's thread, and the endpoint's thread waits there for the real answer.
            if (!m.sent) {
                PostToWindow(h, m.msg, m.wParam, m.lParam, true);
                return 0;
            }
            int64_t r = 0;
            SendToWindow(h, m.msg, m.wParam, m.lParam, m.copyData ? &m.data : nullptr, m.dwData, true, -1, &r);
            return r;
        };
        // Other programs learn from the endpoint whether the window shows;
        // it starts hidden.
        mw->SetVisible(false);
        if (!mw->Create(cls.name, title, handler)) {
            LOG_ERROR("CreateWindowEx failed: no endpoint for a window of class [%s]", WideToUtf8(cls.name).c_str());
            return 0;
        }
        w->handle = mw->Handle();
        if (parentObj) w->owner = TopLevelOf(parentObj)->handle;
    }
    WindowHandle hwnd = w->handle;
    if (!child && CreationPause()) CreationPause()(hwnd);

    bool wantArgb = false;
    // A visual with alpha is of use only while a compositor runs. A window made layered later, or
    // with WS_EX_LAYERED added afterwards, is dealt with by SetWindowLongPtr through
    // RecreateForAlpha.
    if (!child && (exStyle & WS_EX_LAYERED)) wantArgb = CompositingActive(ts);
    if (child) wantArgb = parentObj->argb;
    w->xwin = CreateXWindow(ts, w, child ? parentObj->xwin : xc->root, wantArgb);
    ts->byXid[w->xwin] = hwnd;
    ts->windows[hwnd] = std::move(obj);
    if (child) {
        // Children are kept from front to back. X puts a new window above its siblings, so the
        // newest goes to the front of the list; Restack keeps both orders in step.
        parentObj->children.insert(parentObj->children.begin(), hwnd);
    } else {
        ts->topLevels.push_back(hwnd);
    }
    {
        // Entered only now that the X window and the thread's own lists are complete, because
        // other threads can send to the window as soon as it is in the table.
        std::lock_guard<std::mutex> g(TableMutex());
        Table()[hwnd] = TableEntry{ts->queue, w};
    }
    if (!child) takesMessages.set_value();
    if (!child) SetUpTopLevel(ts, w, userPosition);

    if (!child) QueryMinMax(ts, hwnd);
    CreateStruct cs;
    cs.createParams = createParams;
    cs.instance = instance;
    cs.parent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.name = title.CStr();
    cs.className = cls.name.CStr();
    cs.exStyle = exStyle;
    int64_t csParam = static_cast<int64_t>(reinterpret_cast<intptr_t>(&cs));
    // Zero from WM_NCCREATE refuses the window, which then gets WM_NCDESTROY but no WM_DESTROY. A
    // -1 from WM_CREATE, further down, goes through DestroyWindow, so both are sent.
    if (!CallProc(hwnd, WM_NCCREATE, 0, csParam)) {
        SendNcDestroy(ts, hwnd, true);
        return 0;
    }
    if (!Local(hwnd)) return 0;
    Rect proposed = Local(hwnd)->rect;
    CallProc(hwnd, WM_NCCALCSIZE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&proposed)));
    if (CallProc(hwnd, WM_CREATE, 0, csParam) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    w = Local(hwnd);
    if (!w) return 0;
    w->createDone = true;
    SendSizeMove(hwnd, true, true);
    if (style & WS_MAXIMIZE) {
        ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_MAXIMIZE : SW_HIDE);
    } else if (style & WS_VISIBLE) {
        ShowWindow(hwnd, child ? SW_SHOWNA : SW_SHOW);
    }
    // The messages of the showing may have closed the window again; the caller then gets 0 and not
    // a dead handle.
    return Local(hwnd) ? hwnd : 0;
}

// The destroying flag catches a handler that asks for the same window again: that call returns
// true at once. The window is unmapped and gives up capture, focus and activation while it can
// still receive the messages about them; then come WM_DESTROY and WM_NCDESTROY, and TearDown ends
// it.
bool DestroyWindow(WindowHandle hwnd) {
    WindowObject* w = Owned(hwnd, "DestroyWindow");
    if (!w) return false;
    if (w->destroying) return true;
    ThreadState* ts = State();
    w->destroying = true;
    // Owned windows go first.
    std::vector<WindowHandle> owned;
    // Collected first and destroyed afterwards, because destroying a window changes topLevels
    // under the loop.
    for (WindowHandle t : ts->topLevels) {
        WindowObject* o = Local(t);
        if (o && o->owner.load() == hwnd) owned.push_back(t);
    }
    for (WindowHandle t : owned) DestroyWindow(t);
    w = Local(hwnd);
    if (!w) return true;
    bool top = IsTopLevel(w);
    WindowHandle owner = w->owner.load();
    if (w->mapped) UnmapWindowNow(ts, w);
    if (ts->capture && IsWithin(ts->capture, hwnd)) ReleaseCapture();
    if (ts->focus && IsWithin(ts->focus, hwnd)) {
        WindowHandle old = ts->focus;
        ts->focus = 0;
        CallProc(old, WM_KILLFOCUS, 0, 0);
    }
    if (top && ts->active == hwnd) MarkActive(ts, hwnd, false);
    SendDestroy(hwnd);
    SendNcDestroy(ts, hwnd, true);
    // As the system does, the owner comes forward when its owned window goes.
    if (top && owner && !ts->active) {
        WindowObject* o = Local(owner);
        if (o && VisibleChain(o) && !(o->style.load() & WS_DISABLED)) Activate(ts, o, true);
    }
    return true;
}

// ---- default handling ----

namespace {

// Hands the pointer to the window manager, which moves (direction 8) or
// sizes the window until the button is released.
void SendMoveResize(X11* x, WindowObject* top, Point screen, long direction) {
    // The pointer grabbed by the button press has to be released first, or the window manager
    // could not grab it to follow the drag.
    XUngrabPointer(x->dpy, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = top->xwin;
    ev.xclient.message_type = x->netWmMoveresize;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = screen.x;
    ev.xclient.data.l[1] = screen.y;
    ev.xclient.data.l[2] = direction;
    ev.xclient.data.l[3] = Button1;
    ev.xclient.data.l[4] = 1;
    XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void StartMove(ThreadState* ts, WindowHandle hwnd, Point screen) {
    WindowObject* w = Local(hwnd);
    WindowObject* top = TopLevelOf(w);
    X11* x = ts->x.get();
    if (!top || !x) return;
    // A window with the window manager's frame moves by its hand. A
    // frameless one (a dock window among them, which no window manager
    // moves) the layer follows with the mouse itself until the button is
    // released, as it does without a window manager: so the window sees
    // WM_MOVING on the way.
    const bool framed = (top->style.load() & WS_CAPTION) == WS_CAPTION;
    if (framed && WindowManagerSupports(x, x->netWmMoveresize)) {
        SendMoveResize(x, top, screen, 8);  // move
        PostMessage(top->handle, WM_EXITSIZEMOVE, 0, 0);
        return;
    }
    ts->move = MoveState{};
    ts->move.hwnd = top->handle;
    // Where in the window the pointer took hold: a press at 150,80 in a window at 100,50 gives
    // 50,30. TrackMove subtracts it from each later pointer position, so the window does not jump
    // to the pointer.
    ts->move.offset = Point{screen.x - top->rect.left, screen.y - top->rect.top};
    XGrabPointer(x->dpy, top->xwin, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                 None, CurrentTime);
}

// Sizing by an edge (1 left ... 8 bottom-right, as SC_SIZE + edge): the
// window manager's when it offers one, else the layer's own until the
// button is released. Both keep to the window's WM_GETMINMAXINFO.
void StartSize(ThreadState* ts, WindowHandle hwnd, int edge, Point screen) {
    WindowObject* top = TopLevelOf(Local(hwnd));
    X11* x = ts->x.get();
    if (!top || !x || edge < 1 || edge > 8) return;
    const WindowHandle handle = top->handle;
    // Limits are asked for again before the sizing starts, so both ways of sizing use current
    // ones. The handler may close the window, hence the new lookup by handle.
    QueryMinMax(ts, handle);
    top = Local(handle);
    if (!top) return;
    if (WindowManagerSupports(x, x->netWmMoveresize)) {
        // The window manager's directions: 0 top-left clockwise to 7 left.
        static const long kDirection[] = {0, 7, 3, 1, 0, 2, 5, 6, 4};
        // The table is indexed by edge: edge 1, left, gives 7, and edge 8, bottom-right, gives 4.
        // Its entry 0 is not reached, because smaller edges were turned away above.
        SendMoveResize(x, top, screen, kDirection[edge]);
        return;
    }
    ts->move = MoveState{};
    ts->move.hwnd = handle;
    ts->move.edge = edge;
    // TrackMove works from this rectangle and the pointer's starting point, not from the last
    // step. So a drag past a limit and back brings the edge under the pointer again.
    ts->move.start = top->rect;
    ts->move.origin = screen;
    XGrabPointer(x->dpy, top->xwin, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
                 None, CurrentTime);
}

void ToggleMaximize(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (!w) return;
    ShowWindow(hwnd, w->maximized ? SW_RESTORE : SW_MAXIMIZE);
}

// Gives the window the type its dock edge asks for. Window managers read
// the type when a window is mapped: a shown window is withdrawn and mapped
// again at its place, as the layer's own doing (no WM_SHOWWINDOW).
void ChangeWindowType(X11* x, WindowObject* w) {
    w->dockTypeDue = false;
    const bool remap = w->mapped && WindowManagerRuns(x);
    if (remap) {
        XWithdrawWindow(x->dpy, w->xwin, x->screen);
        w->viewable = false;
    }
    ApplyWindowType(x, w);
    if (remap) {
        ApplySizeHints(x, w, true);
        ApplyState(x, w);
        XMoveWindow(x->dpy, w->xwin, w->rect.left, w->rect.top);
        XMapWindow(x->dpy, w->xwin);
        // The window manager clears the state of the window it lets go,
        // which may be after the state above was written: it is asked
        // again once the window shows.
        w->restateOnMap = true;
    }
}

}  // namespace

void detail::EndMove(ThreadState* ts) {
    // The move is cleared before anything else, so nothing that follows is taken for a part of it.
    // A type change that SetDockEdge put off is made up for here, once the grab is gone and
    // withdrawing the window can no longer cut the drag short.
    const WindowHandle moved = ts->move.hwnd;
    ts->move.hwnd = 0;
    X11* x = ts->x.get();
    if (!x) return;
    XUngrabPointer(x->dpy, CurrentTime);
    WindowObject* w = Local(moved);
    if (w && w->dockTypeDue) ChangeWindowType(x, w);
    XFlush(x->dpy);
}

void detail::TrackMove(ThreadState* ts, Point screen) {
    MoveState& move = ts->move;
    WindowObject* w = Local(move.hwnd);
    if (!w) {
        move.hwnd = 0;
        return;
    }
    if (move.edge == 0) {
        Rect proposed = Rect::FromXYWH(screen.x - move.offset.x, screen.y - move.offset.y, w->rect.Width(),
                                       w->rect.Height());
        // The window may change the rectangle it is dragged to.
        CallProc(move.hwnd, WM_MOVING, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&proposed)));
        if (!Local(move.hwnd)) return;
        SetWindowPos(move.hwnd, 0, proposed.left, proposed.top, proposed.Width(), proposed.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    const int dx = screen.x - move.origin.x, dy = screen.y - move.origin.y;
    // The edge numbers go by rows: 1 left, 2 right, then 3 to 5 along the top and 6 to 8 along the
    // bottom, each row as middle, left corner, right corner. A corner sets two of these flags and
    // so sizes in both directions.
    const bool left = move.edge == 1 || move.edge == 4 || move.edge == 7;
    const bool right = move.edge == 2 || move.edge == 5 || move.edge == 8;
    const bool top = move.edge >= 3 && move.edge <= 5;
    const bool bottom = move.edge >= 6;
    const MinMaxInfo& m = w->minMax;
    // The largest size is applied before the smallest, so the minimum wins if the two contradict
    // each other. A largest size of 0 means no limit, and the result is at least 1.
    auto bound = [](int size, int low, int high) {
        if (high > 0) size = std::min(size, high);
        return std::max({size, low, 1});
    };
    const Rect& s = move.start;
    int width = s.Width(), height = s.Height();
    // Dragging the left or top edge outwards gives a negative difference, which is why it is
    // subtracted. A window from x 100 to 500 whose left edge goes 50 to the right becomes 350 wide
    // and starts at 500 - 350 = 150. With a minimum width of 380 it stops at 380 and starts at
    // 120, the right edge still at 500.
    if (left) width = bound(s.Width() - dx, m.minTrackSize.x, m.maxTrackSize.x);
    if (right) width = bound(s.Width() + dx, m.minTrackSize.x, m.maxTrackSize.x);
    if (top) height = bound(s.Height() - dy, m.minTrackSize.y, m.maxTrackSize.y);
    if (bottom) height = bound(s.Height() + dy, m.minTrackSize.y, m.maxTrackSize.y);
    // The edge opposite the one dragged stays.
    const int x = left ? s.right - width : s.left, y = top ? s.bottom - height : s.top;
    SetWindowPos(move.hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The last stop for messages a window does not handle itself. Several are turned into the next
// message of a chain: Alt+F4 becomes SC_CLOSE, that becomes WM_CLOSE, and that destroys the
// window; a released right button becomes WM_CONTEXTMENU, and F1 becomes WM_HELP. A window can
// step in at each stage by handling that message. Messages without a case answer 0.
int64_t DefWindowProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    ThreadState* ts = State();
    WindowObject* w = Local(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CreateStruct*>(static_cast<intptr_t>(lParam));
            if (cs && cs->name) {
                w->title = StdString(cs->name);
                if (ts->x) ApplyTitle(ts->x.get(), w);
            }
            return 1;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits carry a detail and are masked off to find the command: SC_SIZE + 8
            // is still SC_SIZE, and the 8 is the bottom-right edge for StartSize.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessage(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MOVE:
                    StartMove(ts, hwnd, Point{GetXLParam(lParam), GetYLParam(lParam)});
                    return 0;
                case SC_SIZE:
                    StartSize(ts, hwnd, static_cast<int>(wParam & 0xF), Point{GetXLParam(lParam), GetYLParam(lParam)});
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_MAXIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                default:
                    return 0;
            }
        case WM_NCLBUTTONDOWN:
            if (static_cast<int64_t>(wParam) == HTCAPTION)
                SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<uint64_t>(HTCAPTION), lParam);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (static_cast<int64_t>(wParam) == HTCAPTION && (w->style.load() & WS_MAXIMIZEBOX)) ToggleMaximize(hwnd);
            return 0;
        case WM_NCHITTEST: {
            Point p{GetXLParam(lParam), GetYLParam(lParam)};
            // The client area is the whole window rectangle here, so a point inside is HTCLIENT. A
            // window that wants to be dragged by some part of itself has to answer HTCAPTION for
            // it.
            ScreenToClient(hwnd, &p);
            Rect client;
            GetClientRect(hwnd, &client);
            return client.Contains(p) ? HTCLIENT : HTNOWHERE;
        }
        case WM_SETCURSOR: {
            // The parent is asked first and a non-zero answer ends the matter, so a parent can set
            // the cursor for its children. As the parent's own default does the same, the question
            // climbs to the top-level window.
            if (!IsTopLevel(w)) {
                WindowHandle parent = w->parent.load();
                if (CallProc(parent, WM_SETCURSOR, wParam, lParam)) return 1;
                w = Local(hwnd);
                if (!w) return 0;
            }
            if (static_cast<int64_t>(LoWord(static_cast<uint64_t>(lParam))) == HTCLIENT) {
                if (w->classCursor) {
                    SetCursor(w->classCursor);
                    return 1;
                }
                return 0;
            }
            SetCursor(LoadCursor(IDC_ARROW));
            return 0;
        }
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
        case WM_CONTEXTMENU:
            // Handed to the parent, whose default does the same, until a window handles it or the
            // top-level window has been asked.
            if (!IsTopLevel(w)) return SendMessage(w->parent.load(), message, wParam, lParam);
            return 0;
        case WM_RBUTTONUP: {
            Point p{GetXLParam(lParam), GetYLParam(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessage(hwnd, WM_CONTEXTMENU, hwnd, MakeLParam(p.x, p.y));
            return 0;
        }
        case WM_KEYF1: {
            HelpInfo info;
            info.ctrlId = static_cast<int>(w->id);
            info.item = hwnd;
            GetCursorPos(&info.mousePos);
            SendMessage(hwnd, WM_HELP, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&info)));
            return 0;
        }
        case WM_HELP: {
            WindowHandle up = IsTopLevel(w) ? w->owner.load() : w->parent.load();
            return up ? SendMessage(up, WM_HELP, wParam, lParam) : 0;
        }
        case WM_SYSKEYDOWN:
            if (wParam == VK_F1 + 3) {  // Alt+F4
                if (WindowObject* top = TopLevelOf(w)) SendMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_PAINT:
            // Marks the whole window as painted without drawing anything. Left invalid, it would
            // be asked to paint again and again.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 0;
        case WM_SETTEXT: {
            auto* text = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(lParam));
            // The title is kept in the record, on the X window and in the endpoint, and all three
            // are brought up to date here.
            w->title = StdString(text);
            if (ts->x) ApplyTitle(ts->x.get(), w);
            if (w->endpoint) w->endpoint->SetTitle(w->title);
            return 1;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char16_t*>(static_cast<intptr_t>(lParam));
            if (!buffer || wParam == 0) return 0;
            // wParam is the buffer's size including the terminator: with a size of 5, a title of 6
            // characters yields 4 characters and the zero, and the answer is 4.
            size_t n = std::min(static_cast<size_t>(wParam) - 1, w->title.Str().size());
            std::copy(w->title.Str().begin(), w->title.Str().begin() + static_cast<std::ptrdiff_t>(n), buffer);
            buffer[n] = u'\0';
            return static_cast<int64_t>(n);
        }
        case WM_GETTEXTLENGTH:
            return w->title.Length();
        case WM_SETICON: {
            auto* icon = reinterpret_cast<const Image*>(static_cast<intptr_t>(lParam));
            // The window keeps the pointer and makes no copy, so the image has to live as long as
            // it is set. The previous one goes back to the caller. WM_SETFONT treats its font the
            // same way.
            const Image* old = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
            (wParam == ICON_BIG ? w->bigIcon : w->smallIcon) = icon;
            if (ts->x) ApplyIcons(ts->x.get(), w);
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(old));
        }
        case WM_GETICON:
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon));
        case WM_SETFONT:
            w->font = reinterpret_cast<const Font*>(static_cast<intptr_t>(wParam));
            if (lParam) InvalidateRect(hwnd, nullptr, false);
            return 0;
        case WM_GETFONT:
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(w->font));
        case WM_MOUSEACTIVATE:
        case WM_NCACTIVATE:
            return 1;
        default:
            return 0;
    }
}

int64_t CallWindowProc(WndProc proc, WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!proc) return 0;
    return proc(hwnd, message, wParam, lParam);
}

// ---- state ----

bool IsWindow(WindowHandle hwnd) {
    // Windows of the calling thread are found without the lock. For another thread's window the
    // answer can be out of date as soon as the lock is released.
    if (Local(hwnd)) return true;
    std::lock_guard<std::mutex> g(TableMutex());
    return Table().count(hwnd) != 0;
}

int64_t GetWindowLongPtr(WindowHandle hwnd, int index) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        // Of another thread's window only the two style words are given out. They are atomics; the
        // other fields belong to the owning thread and may change while they are read.
        std::lock_guard<std::mutex> g(TableMutex());
        auto it = Table().find(hwnd);
        if (it == Table().end()) return 0;
        if (index == GWL_STYLE) return it->second.window->style.load();
        if (index == GWL_EXSTYLE) return it->second.window->exStyle.load();
        LOG_ERROR("GetWindowLongPtr refused: window [%u] belongs to another thread", hwnd);
        return 0;
    }
    switch (index) {
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_WNDPROC:
            return ProcToNumber(w->proc);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return w->style.load();
        case GWL_EXSTYLE:
            return w->exStyle.load();
        case GWLP_HINSTANCE:
            return static_cast<int64_t>(reinterpret_cast<intptr_t>(w->instance));
        default:
            return DialogWindowLong(hwnd, index, false, 0);
    }
}

namespace {
void RecreateForAlpha(ThreadState* ts, WindowObject* w);
}

int64_t SetWindowLongPtr(WindowHandle hwnd, int index, int64_t value) {
    WindowObject* w = Owned(hwnd, "SetWindowLongPtr");
    if (!w) return 0;
    ThreadState* ts = State();
    // Read before the switch changes it, because the previous value is the answer.
    int64_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
        case GWLP_USERDATA:
            w->userData = value;
            break;
        case GWLP_WNDPROC:
            w->proc = NumberToProc(value);
            break;
        case GWLP_ID:
            w->id = value;
            break;
        case GWL_STYLE:
            // Changing WS_VISIBLE here neither maps nor unmaps the window, and no message is sent;
            // ShowWindow does that.
            w->style = static_cast<uint32_t>(value);
            if (ts->x) ApplyDecorations(ts->x.get(), w);
            break;
        case GWL_EXSTYLE: {
            uint32_t before = w->exStyle.load();
            w->exStyle = static_cast<uint32_t>(value);
            if (ts->x && IsTopLevel(w)) {
                // A window made layered after its creation may have a visual without alpha. An X
                // window's visual is fixed when it is created, so the X window is replaced. When
                // the style goes, a shape cut from the alpha goes with it.
                ApplyState(ts->x.get(), w);
                if (!(before & WS_EX_LAYERED) && (value & WS_EX_LAYERED) && !w->argb && CompositingActive(ts))
                    RecreateForAlpha(ts, w);
                if ((before & WS_EX_LAYERED) && !(value & WS_EX_LAYERED) && w->alphaShaped) {
                    w->alphaShaped = false;
                    ApplyShape(ts, w);
                }
            }
            break;
        }
        default:
            DialogWindowLong(hwnd, index, true, value);
            break;
    }
    return old;
}

WndProc GetWindowProc(WindowHandle hwnd) {
    return NumberToProc(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
}

WndProc SetWindowProc(WindowHandle hwnd, WndProc proc) {
    // Answers the procedure that was there before, so the caller can pass messages on to it. For a
    // window that is not this thread's the answer is null and nothing changes.
    return NumberToProc(SetWindowLongPtr(hwnd, GWLP_WNDPROC, ProcToNumber(proc)));
}

WindowHandle GetParent(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    // A top-level window answers its owner here, while GetAncestor with GA_PARENT answers 0 for
    // it.
    if (w) return IsTopLevel(w) ? w->owner.load() : w->parent.load();
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Table().find(hwnd);
    if (it == Table().end()) return 0;
    WindowObject* o = it->second.window;
    return (o->style.load() & WS_CHILD) ? o->parent.load() : o->owner.load();
}

WindowHandle GetWindow(WindowHandle hwnd, uint32_t relation) {
    // The owner can be asked of another thread's window, through the table; the relations further
    // down work only for windows of the calling thread.
    if (relation == GW_OWNER) {
        WindowObject* w = Local(hwnd);
        if (w) return IsTopLevel(w) ? w->owner.load() : 0;
        std::lock_guard<std::mutex> g(TableMutex());
        auto it = Table().find(hwnd);
        if (it == Table().end()) return 0;
        return (it->second.window->style.load() & WS_CHILD) ? 0 : it->second.window->owner.load();
    }
    WindowObject* w = Local(hwnd);
    if (!w) return 0;
    if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    const std::vector<WindowHandle>* siblings = nullptr;
    // Children are listed from front to back, so GW_HWNDNEXT is the one below. Top-level windows
    // are listed in the order they were created, and restacking does not change that.
    if (WindowObject* p = IsTopLevel(w) ? nullptr : Local(w->parent.load())) {
        siblings = &p->children;
    } else {
        siblings = &State()->topLevels;
    }
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    if (it == siblings->end()) return 0;
    if (relation == GW_HWNDNEXT) return (it + 1 == siblings->end()) ? 0 : *(it + 1);
    if (relation == GW_HWNDPREV) return it == siblings->begin() ? 0 : *(it - 1);
    return 0;
}

WindowHandle GetAncestor(WindowHandle hwnd, uint32_t kind) {
    WindowObject* w = Local(hwnd);
    if (!w) return 0;
    if (kind == GA_PARENT) return IsTopLevel(w) ? 0 : w->parent.load();
    WindowObject* top = TopLevelOf(w);
    if (!top) return 0;
    // The remaining kind goes on from the top-level window along its owners until one has none.
    if (kind == GA_ROOT) return top->handle;
    while (WindowObject* o = Local(top->owner.load())) top = o;
    return top->handle;
}

std::vector<WindowHandle> GetChildren(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    return w ? w->children : std::vector<WindowHandle>();
}

bool IsWindowVisible(WindowHandle hwnd) {
    if (Local(hwnd)) return VisibleChain(Local(hwnd));
    std::lock_guard<std::mutex> g(TableMutex());
    // Another thread's window: its own bits, then its parents' in the table.
    WindowHandle h = hwnd;
    // The limit ends the climb even if the parents should form a circle; a window nested deeper
    // than that counts as hidden.
    for (int depth = 0; depth < 64; ++depth) {
        auto it = Table().find(h);
        if (it == Table().end()) return false;
        uint32_t style = it->second.window->style.load();
        if (!(style & WS_VISIBLE)) return false;
        if (!(style & WS_CHILD)) return true;
        h = it->second.window->parent.load();
    }
    return false;
}

bool IsWindowEnabled(WindowHandle hwnd) {
    if (WindowObject* w = Local(hwnd)) return !(w->style.load() & WS_DISABLED);
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Table().find(hwnd);
    return it != Table().end() && !(it->second.window->style.load() & WS_DISABLED);
}

// The answer is whether the window was disabled before, not whether the call worked. For a window
// of another program the command is only posted, so its earlier state is not known and the answer
// is false.
bool EnableWindow(WindowHandle hwnd, bool enable) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        RemoteCommand remote{plat::WindowCommand::kEnable, 0, enable ? 1 : 0, 0};
        int64_t r = 0;
        return CallElsewhere(
                   hwnd, "EnableWindow", [hwnd, enable] { return EnableWindow(hwnd, enable) ? 1 : 0; }, &remote, &r) &&
               r != 0;
    }
    ThreadState* ts = State();
    bool wasDisabled = (w->style.load() & WS_DISABLED) != 0;
    // True when there is nothing to change: enabling a window that is enabled compares false with
    // false. No message is sent then.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // A disabled window must not keep the focus or the capture. Both go before WM_ENABLE, so its
    // handler already finds them gone.
    if (!enable && ts->focus == hwnd) {
        ts->focus = 0;
        CallProc(hwnd, WM_KILLFOCUS, 0, 0);
    }
    if (!enable && ts->capture == hwnd) ReleaseCapture();
    CallProc(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

namespace {

void Maximize(ThreadState* ts, WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (!w || !IsTopLevel(w)) return;
    // Saved only on the way in: maximizing twice would otherwise overwrite the rectangle Restore
    // goes back to with the maximized one.
    if (!w->maximized) w->restoreRect = w->rect;
    MonitorInfo mon;
    GetMonitorInfoFromRect(w->rect, MONITOR_DEFAULTTONEAREST, &mon);
    QueryMinMax(ts, hwnd);
    w = Local(hwnd);
    if (!w) return;
    // The position the window answered is relative to its monitor: a monitor at 1920,0 and a
    // position of 0,30 give 1920,30. If the answer leaves an empty rectangle, the work area is
    // taken.
    Rect target = Rect::FromXYWH(mon.monitor.left + w->minMax.maxPosition.x, mon.monitor.top + w->minMax.maxPosition.y,
                                 w->minMax.maxSize.x, w->minMax.maxSize.y);
    if (target.IsEmpty()) target = mon.work;
    // Set before SetWindowPos, because the WM_SIZE it sends reads this flag to say SIZE_MAXIMIZED.
    // Restore clears it early for the same reason.
    w->maximized = true;
    w->style |= WS_MAXIMIZE;
    if (ts->x) {
        ApplyState(ts->x.get(), w);
        if (w->mapped && WindowManagerRuns(ts->x.get()))
            SendStateChange(ts->x.get(), w, true, ts->x->netWmStateMaxVert, ts->x->netWmStateMaxHorz);
    }
    SetWindowPos(hwnd, 0, target.left, target.top, target.Width(), target.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Restore(ThreadState* ts, WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (!w) return;
    // Takes back one step at a time: a window that was maximized when it was minimized comes back
    // maximized, and a second restore brings its normal size.
    if (w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        if (w->style.load() & WS_VISIBLE) MapWindowNow(ts, w);
        SendSizeMove(hwnd, false, true);
        return;
    }
    if (w->maximized) {
        w->maximized = false;
        w->style &= ~WS_MAXIMIZE;
        Rect r = w->restoreRect;
        if (ts->x) {
            ApplyState(ts->x.get(), w);
            if (w->mapped && WindowManagerRuns(ts->x.get()))
                SendStateChange(ts->x.get(), w, false, ts->x->netWmStateMaxVert, ts->x->netWmStateMaxHorz);
        }
        SetWindowPos(hwnd, 0, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Publishes a top-level window's visibility in its endpoint's record when
// a show or hide ends, however it ends.
struct VisibilityPublisher {
    // The handle and not the record, because the window may be gone when the destructor runs; it
    // is looked up there again.
    WindowHandle hwnd;
    ~VisibilityPublisher() {
        WindowObject* w = Local(hwnd);
        if (w && w->endpoint) w->endpoint->SetVisible((w->style.load() & WS_VISIBLE) != 0);
    }
};

}  // namespace

// Answers whether the window was visible before. WM_SHOWWINDOW goes out before the style changes,
// and its handler may close the window, so the record is fetched again after it. For a window of
// another program the command is posted and the answer is false.
bool ShowWindow(WindowHandle hwnd, int command) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        RemoteCommand remote{plat::WindowCommand::kShow, 0, command, 0};
        int64_t r = 0;
        return CallElsewhere(
                   hwnd, "ShowWindow", [hwnd, command] { return ShowWindow(hwnd, command) ? 1 : 0; }, &remote, &r) &&
               r != 0;
    }
    VisibilityPublisher publish{hwnd};
    ThreadState* ts = State();
    bool wasVisible = (w->style.load() & WS_VISIBLE) != 0;
    bool top = IsTopLevel(w);
    if (command == SW_HIDE) {
        if (!wasVisible) return false;
        CallProc(hwnd, WM_SHOWWINDOW, 0, 0);
        w = Local(hwnd);
        if (!w) return true;
        w->style &= ~WS_VISIBLE;
        UnmapWindowNow(ts, w);
        // Capture and focus may not stay inside a hidden window. If it was the active one, the
        // activation goes to its owner, provided that one is visible and enabled; if it was a
        // child, the focus goes to its top-level window.
        if (ts->capture && IsWithin(ts->capture, hwnd)) ReleaseCapture();
        if (top && ts->active == hwnd) {
            MarkActive(ts, hwnd, false);
            WindowObject* o = Local(w->owner.load());
            if (o && VisibleChain(o) && !(o->style.load() & WS_DISABLED)) Activate(ts, o, true);
        } else if (!top && ts->focus && IsWithin(ts->focus, hwnd)) {
            WindowObject* t = TopLevelOf(w);
            SetFocus(t ? t->handle : 0);
        }
        return true;
    }
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
        if (!wasVisible) {
            CallProc(hwnd, WM_SHOWWINDOW, 1, 0);
            w = Local(hwnd);
            if (!w) return false;
            w->style |= WS_VISIBLE;
        }
        if (!w->minimized) {
            w->minimized = true;
            w->style |= WS_MINIMIZE;
            // With a window manager running, a mapped top-level window is turned into an icon, so
            // that the user can bring it back from there. In all other cases minimizing just takes
            // it off the screen.
            if (ts->x && w->mapped && WindowManagerRuns(ts->x.get()) && top) {
                XIconifyWindow(ts->x->dpy, w->xwin, ts->x->screen);
            } else {
                UnmapWindowNow(ts, w);
            }
            if (top && ts->active == hwnd) MarkActive(ts, hwnd, false);
            SendSizeMove(hwnd, false, true);
        }
        return wasVisible;
    }
    if (!wasVisible) {
        CallProc(hwnd, WM_SHOWWINDOW, 1, 0);
        w = Local(hwnd);
        if (!w) return false;
        w->style |= WS_VISIBLE;
        if (!w->backPainted) Invalidate(w, nullptr, true);
    }
    if (command == SW_MAXIMIZE) {
        Maximize(ts, hwnd);
    } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        Restore(ts, hwnd);
    }
    w = Local(hwnd);
    if (!w) return wasVisible;
    // Commands such as SW_SHOW and SW_MAXIMIZE also bring a minimized window back. The two that
    // must not activate leave it minimized, and MapWindowNow then does nothing.
    if (w->minimized && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) Restore(ts, hwnd);
    w = Local(hwnd);
    if (!w) return wasVisible;
    MapWindowNow(ts, w);
    // Children, pop-ups that refuse activation and the commands made to show without it stop short
    // of Activate.
    bool activate = top && !(w->exStyle.load() & WS_EX_NOACTIVATE) && !w->overrideRedirect &&
                    (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                     command == SW_MAXIMIZE);
    if (activate) Activate(ts, w, true);
    return wasVisible;
}

bool IsZoomed(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    return w && w->maximized;
}

bool IsIconic(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    return w && w->minimized;
}

// ---- geometry ----

namespace {

// Changes the X stacking and the parent's list of children together, so GetWindow reports the
// order seen on screen. siblings stays null for a top-level window, whose list is not reordered.
void Restack(ThreadState* ts, WindowObject* w, WindowHandle insertAfter) {
    X11* x = ts->x.get();
    std::vector<WindowHandle>* siblings = nullptr;
    if (!IsTopLevel(w)) {
        if (WindowObject* p = Local(w->parent.load())) siblings = &p->children;
    }
    auto moveTo = [&](size_t pos) {
        if (!siblings) return;
        siblings->erase(std::remove(siblings->begin(), siblings->end(), w->handle), siblings->end());
        // Limited after the window was taken out, when the list is one shorter; an insert behind
        // its end would be undefined.
        pos = std::min(pos, siblings->size());
        siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(pos), w->handle);
    };
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // HWND_TOPMOST and HWND_NOTOPMOST also change the style bit and the window manager's
        // state. HWND_NOTOPMOST does only that and leaves the window's place as it is.
        if (IsTopLevel(w) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
            uint32_t ex = w->exStyle.load();
            bool topmost = insertAfter == HWND_TOPMOST;
            w->exStyle = topmost ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST);
            if (x) {
                ApplyState(x, w);
                if (w->mapped && WindowManagerRuns(x)) SendStateChange(x, w, topmost, x->netWmStateAbove, 0);
            }
        }
        if (x && insertAfter != HWND_NOTOPMOST) XRaiseWindow(x->dpy, w->xwin);
        if (insertAfter != HWND_NOTOPMOST) moveTo(0);
        return;
    }
    if (insertAfter == HWND_BOTTOM) {
        if (x) XLowerWindow(x->dpy, w->xwin);
        moveTo(siblings ? siblings->size() : 0);
        return;
    }
    WindowObject* after = Local(insertAfter);
    if (!after || after == w) return;
    if (x) {
        XWindowChanges changes{};
        changes.sibling = after->xwin;
        changes.stack_mode = Below;
        XConfigureWindow(x->dpy, w->xwin, CWSibling | CWStackMode, &changes);
    }
    if (siblings) {
        // The window is taken out before the search, since erasing moves the other entries and
        // would spoil an iterator found earlier. If insertAfter is no sibling, the window goes to
        // the back.
        siblings->erase(std::remove(siblings->begin(), siblings->end(), w->handle), siblings->end());
        auto it = std::find(siblings->begin(), siblings->end(), insertAfter);
        siblings->insert(it == siblings->end() ? siblings->end() : it + 1, w->handle);
    }
}

}  // namespace

// Accepts 0 to 3 for left, top, right and bottom, and -1 to free the window, whose strip then
// becomes 0. The reserved strip is written at each call, but the window type changes only between
// docked and free: going from one edge to another needs no new mapping.
bool SetDockEdge(WindowHandle hwnd, int edge, int strip) {
    WindowObject* w = Local(hwnd);
    if (!w || !IsTopLevel(w) || w->overrideRedirect || edge < -1 || edge > 3) return false;
    const bool typeChanges = (edge >= 0) != (w->dockEdge >= 0);
    w->dockEdge = edge;
    w->dockStrip = edge >= 0 ? std::max(0, strip) : 0;
    ThreadState* ts = State();
    X11* x = ts->x.get();
    if (!x) return true;
    ApplyStrut(x, w);
    if (!typeChanges) return true;
    if (ts->move.hwnd == hwnd && w->mapped && WindowManagerRuns(x)) {
        // Withdrawn now, the window would lose the layer's pointer grab with
        // the button still down (the release then goes elsewhere and the
        // move never ends): the type changes once the button is let go.
        // Berthed and freed in one drag, it needs no change at all.
        w->dockTypeDue = !w->dockTypeDue;
    } else {
        ChangeWindowType(x, w);
    }
    XFlush(x->dpy);
    return true;
}

// Works out the new rectangle, lets the window have its say, restacks, stores the rectangle and
// moves the X window, and only then sends WM_SIZE and WM_MOVE, so their handlers already see the
// new geometry. Showing, hiding and activating come last.
bool SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, int x, int y, int width, int height, uint32_t flags) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        // The four numbers travel as 16 bits each: x in bits 0 to 15, then y, width and height. A
        // value of -5 becomes 0xFFFB, which ApplyWindowCommand turns back into -5. Only values
        // from -32768 to 32767 fit.
        auto u16 = [](int v) { return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(v))); };
        RemoteCommand remote{plat::WindowCommand::kPosition,
                             static_cast<uint64_t>(insertAfter) | (static_cast<uint64_t>(flags & 0xFFFFFF) << 32),
                             static_cast<int64_t>(u16(x) | (u16(y) << 16) | (u16(width) << 32) | (u16(height) << 48)),
                             1};
        int64_t r = 0;
        return CallElsewhere(
                   hwnd, "SetWindowPos",
                   [=] { return SetWindowPos(hwnd, insertAfter, x, y, width, height, flags) ? 1 : 0; }, &remote,
                   &r) &&
               r != 0;
    }
    ThreadState* ts = State();
    Rect r = w->rect;
    if (!(flags & SWP_NOMOVE)) r = Rect::FromXYWH(x, y, r.Width(), r.Height());
    if (!(flags & SWP_NOSIZE)) r = Rect::FromXYWH(r.left, r.top, std::max(0, width), std::max(0, height));
    bool sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
    if (sized && IsTopLevel(w)) {
        QueryMinMax(ts, hwnd);
        w = Local(hwnd);
        if (!w) return false;
    }
    if (flags & SWP_FRAMECHANGED) {
        Rect proposed = r;
        CallProc(hwnd, WM_NCCALCSIZE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&proposed)));
        w = Local(hwnd);
        if (!w) return false;
        if (ts->x) ApplyDecorations(ts->x.get(), w);
    }
    if (!(flags & SWP_NOZORDER)) Restack(ts, w, insertAfter);
    // Compared with the record once more, because the handlers above may have moved or sized the
    // window themselves.
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
    if (moved || sized) {
        // A dock window's strip follows its extent along its edge.
        const bool alongX = w->dockEdge == 1 || w->dockEdge == 3;
        const bool extent = w->dockEdge >= 0 && (alongX ? (r.left != w->rect.left || r.right != w->rect.right)
                                                        : (r.top != w->rect.top || r.bottom != w->rect.bottom));
        w->rect = r;
        if (extent && ts->x) ApplyStrut(ts->x.get(), w);
        ApplyGeometry(ts, w);
        if (sized) {
            EnsureBackBuffer(w);
            if (!(flags & SWP_NOREDRAW)) Invalidate(w, nullptr, true);
            // An X window cannot be empty, so one that lost its size is unmapped and comes back
            // when it has a size again and is still meant to be visible.
            if (w->rect.IsEmpty()) {
                UnmapWindowNow(ts, w);
            } else if ((w->style.load() & WS_VISIBLE) && !w->mapped) {
                MapWindowNow(ts, w);
            }
            if (w->windowRegion || w->alphaShaped) ApplyShape(ts, w);
        }
        SendSizeMove(hwnd, moved, sized);
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    w = Local(hwnd);
    // Without SWP_NOACTIVATE even a plain move activates a visible top-level window; callers that
    // only mean to place it must pass the flag.
    if (w && IsTopLevel(w) && !(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW) && VisibleChain(w) &&
        !(w->exStyle.load() & WS_EX_NOACTIVATE) && ts->active != hwnd)
        Activate(ts, w, true);
    return true;
}

bool MoveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint) {
    return SetWindowPos(hwnd, 0, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

namespace {
// A rectangle of a window of another thread of this process, read on
// that thread.
bool ReadRectElsewhere(WindowHandle hwnd, Rect* rect, bool (*read)(WindowHandle, Rect*)) {
    // Shared with the call instead of pointing into the caller's frame: if the wait runs out, the
    // call may still run later and would otherwise write to a variable that is gone.
    auto copy = std::make_shared<Rect>();
    int64_t r = 0;
    auto route = CallOnWindowThread(
        hwnd, [hwnd, copy, read] { return read(hwnd, copy.get()) ? 1 : 0; }, plat::kDefaultSendTimeoutMs, &r);
    if (route != plat::LocalWindowRouter::Route::kDone || !r) return false;
    *rect = *copy;
    return true;
}
}  // namespace

bool GetWindowRect(WindowHandle hwnd, Rect* rect) {
    if (!rect) return false;
    WindowObject* w = Local(hwnd);
    if (!w) return hwnd && ReadRectElsewhere(hwnd, rect, &GetWindowRect);
    Point o = ScreenOrigin(w);
    *rect = Rect::FromXYWH(o.x, o.y, w->rect.Width(), w->rect.Height());
    return true;
}

bool GetClientRect(WindowHandle hwnd, Rect* rect) {
    if (!rect) return false;
    WindowObject* w = Local(hwnd);
    if (!w) return hwnd && ReadRectElsewhere(hwnd, rect, &GetClientRect);
    *rect = Rect{0, 0, w->rect.Width(), w->rect.Height()};
    return true;
}

bool ClientToScreen(WindowHandle hwnd, Point* point) {
    WindowObject* w = Local(hwnd);
    if (!w || !point) return false;
    Point o = ScreenOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return true;
}

bool ScreenToClient(WindowHandle hwnd, Point* point) {
    WindowObject* w = Local(hwnd);
    if (!w || !point) return false;
    Point o = ScreenOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return true;
}

// Goes down from the root window one child at a time, as X names the child that holds the point at
// each level, and keeps the deepest X window that belongs to this thread. A window manager's frame
// is passed through, because it is not in byXid. If another program's window covers the point, the
// way never leads to this thread's window and the answer is 0.
WindowHandle WindowFromPoint(Point screen) {
    ThreadState* ts = State();
    X11* x = Connection(ts);
    if (!x) return 0;
    Window from = x->root, child = 0;
    int cx = screen.x, cy = screen.y, nx = 0, ny = 0;
    WindowHandle found = 0;
    for (int depth = 0; depth < 32; ++depth) {
        if (!XTranslateCoordinates(x->dpy, x->root, from, screen.x, screen.y, &nx, &ny, &child) || !child) break;
        auto it = ts->byXid.find(child);
        if (it != ts->byXid.end()) found = it->second;
        from = child;
        cx = nx;
        cy = ny;
    }
    (void)cx;
    (void)cy;
    return found;
}

// ---- text ----

bool SetWindowText(WindowHandle hwnd, const StdString& text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(text.CStr()))) != 0;
}

StdString GetWindowText(WindowHandle hwnd) {
    int64_t n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return StdString();
    // One unit more than the length, for the terminator WM_GETTEXT writes. The text may change
    // between the two messages, so the result is cut to the smaller of the two lengths.
    std::u16string buffer(static_cast<size_t>(n) + 1, u'\0');
    int64_t got = SendMessage(hwnd, WM_GETTEXT, buffer.size(),
                              static_cast<int64_t>(reinterpret_cast<intptr_t>(&buffer[0])));
    buffer.resize(static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(got, n))));
    return StdString(buffer);
}

int GetWindowTextLength(WindowHandle hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- focus, capture, tracking ----

WindowHandle SetFocus(WindowHandle hwnd) {
    ThreadState* ts = State();
    WindowHandle old = ts->focus;
    if (hwnd == 0) {
        if (old) {
            ts->focus = 0;
            CallProc(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    WindowObject* w = Owned(hwnd, "SetFocus");
    if (!w || (w->style.load() & WS_DISABLED)) return 0;
    WindowObject* top = TopLevelOf(w);
    if (!top) return 0;
    top->focusChild = hwnd;
    if (ts->active != top->handle) {
        // Activation brings the focus to the remembered child, this one.
        RequestXFocus(ts, top);
        MarkActive(ts, top->handle, true);
        if (ts->focus == hwnd) return old;
    }
    if (ts->focus == hwnd) return hwnd;
    old = ts->focus;
    ts->focus = hwnd;
    if (old) CallProc(old, WM_KILLFOCUS, hwnd, 0);
    // Sent only if the WM_KILLFOCUS handler left the focus where it was just put.
    if (ts->focus == hwnd) CallProc(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

WindowHandle GetFocus() {
    return State()->focus;
}

WindowHandle GetActiveWindow() {
    return State()->active;
}

bool SetForegroundWindow(WindowHandle hwnd) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        RemoteCommand remote{plat::WindowCommand::kForeground, 0, 0, 1};
        int64_t r = 0;
        return CallElsewhere(
                   hwnd, "SetForegroundWindow", [hwnd] { return SetForegroundWindow(hwnd) ? 1 : 0; }, &remote, &r) &&
               r != 0;
    }
    // A child may be passed; what is raised and activated is its top-level window.
    WindowObject* top = TopLevelOf(w);
    if (!top) return false;
    ThreadState* ts = State();
    if (ts->x) XRaiseWindow(ts->x->dpy, top->xwin);
    Activate(ts, top, true);
    return true;
}

bool FlashWindow(WindowHandle hwnd, bool invert) {
    WindowObject* w = Owned(hwnd, "FlashWindow");
    ThreadState* ts = State();
    WindowObject* top = w ? TopLevelOf(w) : nullptr;
    if (!top || !ts->x) return false;
    const bool was = top->demandsAttention;
    // The window does not blink: the window manager is asked to mark it once. The active window is
    // not marked, since the user is there already, and invert false takes the mark away. The
    // answer is whether it was marked before.
    const bool wanted = invert && ts->active != top->handle;
    if (wanted == was) return was;
    top->demandsAttention = wanted;
    ApplyState(ts->x.get(), top);
    if (top->mapped && WindowManagerRuns(ts->x.get()))
        SendStateChange(ts->x.get(), top, wanted, ts->x->netWmStateDemandsAttention, 0);
    return was;
}

namespace detail {

int GrabCapturePointer(ThreadState* ts, WindowObject* w) {
    return XGrabPointer(ts->x->dpy, w->xwin, False,
                        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

}  // namespace detail

WindowHandle SetCapture(WindowHandle hwnd) {
    ThreadState* ts = State();
    WindowObject* w = Owned(hwnd, "SetCapture");
    if (!w) return 0;
    WindowHandle old = ts->capture;
    if (old == hwnd) return old;
    // Set before the grab and kept even if the grab fails, so the layer itself goes on treating
    // the window as the one with the capture; only the pointer outside the program's windows may
    // then be missed.
    ts->capture = hwnd;
    if (ts->x) {
        int r = GrabCapturePointer(ts, w);
        WindowObject* top = TopLevelOf(w);
        if (r == GrabNotViewable && top && top->mapped) {
            // Mapped, but not yet by the window manager: the pointer is
            // taken once the window shows.
            top->grabOnMap = true;
        } else if (r != GrabSuccess) {
            LOG_WARN("SetCapture: the pointer of window [%u] could not be grabbed (%d)", hwnd, r);
        }
    }
    // The previous holder is told after the change, so GetCapture in its handler already answers
    // the new window.
    if (old) CallProc(old, WM_CAPTURECHANGED, 0, static_cast<int64_t>(hwnd));
    return old;
}

bool ReleaseCapture() {
    ThreadState* ts = State();
    WindowHandle old = ts->capture;
    if (!old) return true;
    ts->capture = 0;
    // A grab still waiting for the window to show is called off too; otherwise the pointer would
    // be taken later with no capture left to release it.
    if (WindowObject* top = TopLevelOf(Local(old))) top->grabOnMap = false;
    if (ts->x) XUngrabPointer(ts->x->dpy, CurrentTime);
    CallProc(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle GetCapture() {
    return State()->capture;
}

bool TrackMouseEvent(const TrackMouseEventInfo& info) {
    ThreadState* ts = State();
    if (!Owned(info.hwnd, "TrackMouseEvent")) return false;
    // A thread has one leave and one hover request. Cancelling clears a request only if it is this
    // window's, so one window cannot end what another asked for.
    if (info.flags & TME_CANCEL) {
        if ((info.flags & TME_LEAVE) && ts->tracking.leave == info.hwnd) ts->tracking.leave = 0;
        if ((info.flags & TME_HOVER) && ts->tracking.hover == info.hwnd) ts->tracking.hover = 0;
        return true;
    }
    if (info.flags & TME_LEAVE) {
        if (ts->pointerWindow != info.hwnd) {
            // Already outside: the leave comes at once, as the system's does.
            ts->input.push_back(MakeMessage(info.hwnd, WM_MOUSELEAVE, 0, 0));
        } else {
            ts->tracking.leave = info.hwnd;
        }
    }
    if (info.flags & TME_HOVER) {
        // A time of 0 or HOVER_DEFAULT means the system's, 400 ms unless it was set. The origin is
        // kept in client coordinates of the window, as the place from which the pointer's resting
        // is judged.
        uint32_t t = info.hoverTime;
        if (t == 0 || t == HOVER_DEFAULT) t = GetMouseHoverTime();
        ts->tracking.hover = info.hwnd;
        ts->tracking.hoverTime = t;
        Point p;
        GetCursorPos(&p);
        ScreenToClient(info.hwnd, &p);
        ts->tracking.hoverOrigin = p;
        ts->tracking.hoverDue = Clock::now() + std::chrono::milliseconds(t);
    }
    return true;
}

int16_t GetKeyState(uint32_t virtualKey) {
    ThreadState* ts = State();
    if (virtualKey >= 256) return 0;
    // The high bit says that the key is down and the low bit that it is toggled. As the result has
    // 16 signed bits, a key held down gives a negative value.
    int v = 0;
    if (ts->keysDown[virtualKey]) v |= 0x8000;
    if (ts->keysToggled[virtualKey]) v |= 1;
    return static_cast<int16_t>(v);
}

bool GetCursorPos(Point* point) {
    ThreadState* ts = State();
    X11* x = Connection(ts);
    if (!x || !point) return false;
    Window rootReturn = 0, childReturn = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // Asks the server, so the position is the present one and not that of the last mouse message.
    // It fails when the pointer is on another screen of the display.
    if (!XQueryPointer(x->dpy, x->root, &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask)) return false;
    *point = Point{rx, ry};
    return true;
}

const Cursor* SetCursor(const Cursor* cursor) {
    ThreadState* ts = State();
    const Cursor* old = ts->cursor;
    ts->cursor = cursor;
    X11* x = ts->x.get();
    // X attaches a cursor to a window, not to a thread, so it goes to the window with the capture
    // or else to the one under the pointer. With neither, only the thread's choice is stored.
    WindowObject* w = Local(ts->capture ? ts->capture : ts->pointerWindow);
    if (!x || !w) return old;
    // Every move asks for the cursor again: only a change goes to the server.
    if (w->shownCursor == cursor) return old;
    w->shownCursor = cursor;
    if (!cursor) {
        XUndefineCursor(x->dpy, w->xwin);
        return old;
    }
    // One X cursor is made for each shape and kept with the connection, so switching back and
    // forth creates nothing new.
    auto it = x->cursors.find(cursor->XShape());
    if (it == x->cursors.end()) it = x->cursors.emplace(cursor->XShape(), XCreateFontCursor(x->dpy, cursor->XShape())).first;
    XDefineCursor(x->dpy, w->xwin, it->second);
    return old;
}

// ---- shape and layered windows ----

namespace detail {

void ApplyShape(ThreadState* ts, WindowObject* w) {
    X11* x = ts->x.get();
    if (!x || !x->hasShape || !w->xwin) return;
    // With neither a region nor an alpha shape, a mask of None gives the window back its plain
    // rectangle.
    if (!w->windowRegion && !w->alphaShaped) {
        XShapeCombineMask(x->dpy, w->xwin, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    // The visible shape is what the window's region and the alpha shape have in common; without a
    // region the whole rectangle stands in for it. If nothing is left, an empty list is sent and
    // nothing of the window shows.
    Region shape = w->windowRegion ? *w->windowRegion : Region(Rect{0, 0, w->rect.Width(), w->rect.Height()});
    if (w->alphaShaped) shape.Intersect(w->alphaShape);
    std::vector<XRectangle> rects;
    for (const Rect& r : shape.Rects()) {
        rects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                   static_cast<unsigned short>(r.Width()), static_cast<unsigned short>(r.Height())});
    }
    XShapeCombineRectangles(x->dpy, w->xwin, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, Unsorted);
}

}  // namespace detail

namespace {

// Puts a new X window with an alpha visual in the place of the old one while handle and record
// stay. The input context and the drawing surface are tied to the old X window and are released
// first. Children are moved over before it is destroyed, because X would destroy them along with
// it.
void RecreateForAlpha(ThreadState* ts, WindowObject* w) {
    X11* x = ts->x.get();
    Window old = w->xwin;
    bool wasMapped = w->mapped;
    ReleaseXWindowState(w);
    w->xwin = CreateXWindow(ts, w, x->root, true);
    ts->byXid.erase(old);
    ts->byXid[w->xwin] = w->handle;
    for (WindowHandle c : w->children) {
        if (WindowObject* cw = Local(c))
            XReparentWindow(x->dpy, cw->xwin, w->xwin, cw->rect.left, cw->rect.top);
    }
    XDestroyWindow(x->dpy, old);
    w->mapped = false;
    w->viewable = false;
    // The new X window starts bare, so the properties, the shape and the mapping are set again.
    // The X focus went with the old window, so an active window asks for it once it is mapped.
    SetUpTopLevel(ts, w, true);
    if (w->windowRegion) ApplyShape(ts, w);
    if (wasMapped) {
        MapWindowNow(ts, w);
        if (ts->active == w->handle) w->activateOnMap = true;
    }
}

}  // namespace

bool SetWindowRgn(WindowHandle hwnd, const Region* region, bool redraw) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        // The region is copied and shared with the call, which may still run after the caller's
        // own region has gone. There is no command for this in another program, so such a window
        // is refused.
        std::shared_ptr<Region> copy = region ? std::make_shared<Region>(*region) : nullptr;
        int64_t r = 0;
        return CallElsewhere(
                   hwnd, "SetWindowRgn",
                   [hwnd, copy, redraw] { return SetWindowRgn(hwnd, copy.get(), redraw) ? 1 : 0; }, nullptr, &r) &&
               r != 0;
    }
    if (region)
        w->windowRegion = *region;
    else
        w->windowRegion.reset();
    ApplyShape(State(), w);
    if (redraw) Invalidate(w, nullptr, true);
    return true;
}

bool UpdateLayeredWindow(WindowHandle hwnd, const Point* screenPosition, const Size* size, uint8_t constantAlpha) {
    WindowObject* w = Owned(hwnd, "UpdateLayeredWindow");
    if (!w) return false;
    if (screenPosition || size) {
        // Placed and sized without a repaint, because the whole back buffer is copied to the
        // window right after. The messages sent on the way may close the window, hence the new
        // lookup.
        uint32_t flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
        if (!screenPosition) flags |= SWP_NOMOVE;
        if (!size) flags |= SWP_NOSIZE;
        SetWindowPos(hwnd, 0, screenPosition ? screenPosition->x : 0, screenPosition ? screenPosition->y : 0,
                     size ? size->cx : 0, size ? size->cy : 0, flags);
        w = Local(hwnd);
        if (!w) return false;
    }
    // Set before the copy, so the pixels go out with the new alpha.
    w->layeredAlpha = constantAlpha;
    EnsureBackBuffer(w);
    CopyToWindow(State(), w, Region(Rect{0, 0, w->rect.Width(), w->rect.Height()}));
    return true;
}

bool SetLayeredWindowAttributes(WindowHandle hwnd, uint32_t colorKey, uint8_t alpha, uint32_t flags) {
    WindowObject* w = Owned(hwnd, "SetLayeredWindowAttributes");
    if (!w || !(flags & (LWA_ALPHA | LWA_COLORKEY))) return false;
    if (flags & LWA_COLORKEY) {
        w->hasColorKey = true;
        // The key arrives with red in the lowest byte and is stored with red above green and blue:
        // 0x0000FF, pure red, becomes 0xFF0000. The alpha part is left to the other overload.
        w->colorKey = ((colorKey & 0xFF) << 16) | (colorKey & 0xFF00) | ((colorKey >> 16) & 0xFF);
        InvalidateRect(hwnd, nullptr, false);
    }
    if (!(flags & LWA_ALPHA)) return true;
    return SetLayeredWindowAttributes(hwnd, alpha, flags);
}

bool SetLayeredWindowAttributes(WindowHandle hwnd, uint8_t alpha, uint32_t flags) {
    WindowObject* w = Owned(hwnd, "SetLayeredWindowAttributes");
    if (!w || !(flags & LWA_ALPHA)) return false;
    ThreadState* ts = State();
    w->layeredAlpha = alpha;
    if (ts->x && IsTopLevel(w)) {
        // The property has 32 bits for the opacity, and the factor repeats the byte in all four
        // places: 128 becomes 0x80808080 and 255 becomes 0xFFFFFFFF, fully opaque.
        unsigned long opacity = static_cast<unsigned long>(alpha) * 0x01010101ul;
        XChangeProperty(ts->x->dpy, w->xwin, ts->x->netWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&opacity), 1);
    }
    return true;
}

bool IsCompositingActive() {
    return CompositingActive(State());
}

bool SetInputMethodSpot(WindowHandle hwnd, Point client) {
    WindowObject* w = Owned(hwnd, "SetInputMethodSpot");
    WindowObject* top = TopLevelOf(w);
    if (!top || !top->xic) return false;
    Point o = ScreenOrigin(w);
    Point t = ScreenOrigin(top);
    // The input context belongs to the top-level window, so the point is moved into its
    // coordinates: 5,5 in a child that starts 10,20 inside the window becomes 15,25.
    XPoint spot{static_cast<short>(client.x + o.x - t.x), static_cast<short>(client.y + o.y - t.y)};
    XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(top->xic, XNPreeditAttributes, list, nullptr);
    XFree(list);
    return true;
}

namespace {
// Appends one line per window, indented by two spaces a level, with the children after their
// parent. The coordinates are those of the screen, also for children. Class and title share a
// buffer of 512 bytes, and snprintf cuts a longer line short.
void Describe(ThreadState* ts, WindowObject* w, int depth, std::string* out) {
    Point o = ScreenOrigin(w);
    char line[512];
    snprintf(line, sizeof line, "%*s[%u] %s \"%s\" %d,%d %dx%d", depth * 2, "", w->handle,
             WideToUtf8(w->className).c_str(), WideToUtf8(w->title).c_str(), o.x, o.y, w->rect.Width(),
             w->rect.Height());
    out->append(line);
    uint32_t style = w->style.load();
    out->append((style & WS_VISIBLE) ? " visible" : " hidden");
    if (style & WS_DISABLED) out->append(" disabled");
    if (w->maximized) out->append(" maximized");
    if (w->minimized) out->append(" minimized");
    if (w->exStyle.load() & WS_EX_LAYERED) out->append(" layered");
    if (ts->active == w->handle) out->append(" active");
    if (ts->focus == w->handle) out->append(" focus");
    if (ts->capture == w->handle) out->append(" capture");
    if (style & WS_CHILD) {
        snprintf(line, sizeof line, " id=%lld", static_cast<long long>(w->id));
        out->append(line);
    }
    // What the control itself tells of its state (a check, a selection).
    const WindowHandle self = w->handle;
    SendMessage(self, WM_DESCRIBESTATE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(out)));
    // Asking the control ran its code, which may have closed the window; its line is then ended
    // without the X id and without children.
    if (!Local(self)) {
        out->append("\n");
        return;
    }
    snprintf(line, sizeof line, " x11=0x%lx\n", w->xwin);
    out->append(line);
    for (WindowHandle c : w->children) {
        if (WindowObject* cw = Local(c)) Describe(ts, cw, depth + 1, out);
    }
}
}  // namespace

std::string DescribeWindows() {
    ThreadState* ts = State();
    std::string out;
    for (WindowHandle h : ts->topLevels) {
        if (WindowObject* w = Local(h)) Describe(ts, w, 0, &out);
    }
    return out;
}

void FlushDisplay() {
    ThreadState* ts = State();
    // XSync waits until the server has handled the requests sent so far, where a mere flush would
    // only send them off.
    if (ts->x) XSync(ts->x->dpy, False);
}

unsigned long GetXWindowId(WindowHandle hwnd) {
    if (WindowObject* w = Local(hwnd)) return w->xwin;
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Table().find(hwnd);
    return it == Table().end() ? 0 : it->second.window->xwin;
}

namespace detail {

// Carries out the command another program posted through CallElsewhere. The low 8 bits of wParam
// name it and the rest are its extra bits. What it does not know ends in the warning below, with
// the answer 0.
int64_t ApplyWindowCommand(WindowHandle hwnd, uint64_t wParam, int64_t lParam) {
    uint64_t bits = wParam >> 8;
    switch (static_cast<plat::WindowCommand>(wParam & 0xFF)) {
        case plat::WindowCommand::kShow:
            // The number comes from another program, so a command outside the known range is
            // turned away before ShowWindow sees it.
            if (lParam < SW_HIDE || lParam > SW_RESTORE) break;
            return ShowWindow(hwnd, static_cast<int>(lParam)) ? 1 : 0;
        case plat::WindowCommand::kEnable:
            return EnableWindow(hwnd, lParam != 0) ? 1 : 0;
        case plat::WindowCommand::kForeground:
            return SetForegroundWindow(hwnd) ? 1 : 0;
        case plat::WindowCommand::kPosition: {
            // Undoes the packing of SetWindowPos: takes 16 bits and extends the sign, so 0xFFFB at
            // bit 16 becomes a y of -5.
            auto part = [lParam](int shift) {
                return static_cast<int>(static_cast<int16_t>((static_cast<uint64_t>(lParam) >> shift) & 0xFFFF));
            };
            // The lower 32 bits are the window to go behind and the flags lie above them, as
            // SetWindowPos laid them out.
            WindowHandle after = static_cast<WindowHandle>(bits & 0xFFFFFFFFu);
            auto flags = static_cast<uint32_t>(bits >> 32);
            return SetWindowPos(hwnd, after, part(0), part(16), part(32), part(48), flags) ? 1 : 0;
        }
    }
    LOG_WARN("window [%u]: window command %llu with %lld ignored", hwnd, static_cast<unsigned long long>(wParam),
             static_cast<long long>(lParam));
    return 0;
}

}  // namespace detail

}  // namespace gui
