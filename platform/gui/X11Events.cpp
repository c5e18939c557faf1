// X events into the system's messages: mouse, keys, focus, exposure and
// the window manager's requests.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

#include "platform/gui/DropTarget.h"
#include "platform/gui/GuiThread.h"
#include "platform/gui/HotKey.h"
#include "platform/gui/Keyboard.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {
namespace detail {

namespace {

// Null comes back both for an id the thread has no entry for and for an entry whose handle no
// longer resolves, so callers test the result before using it.
WindowObject* ByX(ThreadState* ts, Window xwin) {
    auto it = ts->byXid.find(xwin);
    return it == ts->byXid.end() ? nullptr : Local(it->second);
}

// Climbs from w to its top-level window; WS_DISABLED on one window of that path blocks input for
// everything below it. A null w, or a chain that ends before a top-level window, also counts as
// not enabled.
bool EnabledChain(const WindowObject* w) {
    while (w) {
        if (w->style.load() & WS_DISABLED) return false;
        if (IsTopLevel(w)) return true;
        w = Local(w->parent.load());
    }
    return false;
}

uint64_t KeyFlags(unsigned int state) {
    uint64_t f = 0;
    if (state & ShiftMask) f |= MK_SHIFT;
    if (state & ControlMask) f |= MK_CONTROL;
    if (state & Button1Mask) f |= MK_LBUTTON;
    if (state & Button2Mask) f |= MK_MBUTTON;
    if (state & Button3Mask) f |= MK_RBUTTON;
    return f;
}

// The modifier keys as the event saw them, before its own key.
void SyncModifiers(ThreadState* ts, unsigned int state) {
    // The state mask tells that a modifier is held but not on which side. So the generic codes are
    // set outright, while the left and right codes are only cleared here and get set by HandleKey.
    bool shift = (state & ShiftMask) != 0, control = (state & ControlMask) != 0, alt = (state & Mod1Mask) != 0;
    ts->keysDown[VK_SHIFT] = shift;
    ts->keysDown[VK_CONTROL] = control;
    ts->keysDown[VK_MENU] = alt;
    if (!shift) ts->keysDown[VK_LSHIFT] = ts->keysDown[VK_RSHIFT] = false;
    if (!control) ts->keysDown[VK_LCONTROL] = ts->keysDown[VK_RCONTROL] = false;
    if (!alt) ts->keysDown[VK_LMENU] = ts->keysDown[VK_RMENU] = false;
    ts->keysDown[VK_LBUTTON] = (state & Button1Mask) != 0;
    ts->keysDown[VK_MBUTTON] = (state & Button2Mask) != 0;
    ts->keysDown[VK_RBUTTON] = (state & Button3Mask) != 0;
    ts->keysToggled[VK_CAPITAL] = (state & LockMask) != 0;
}

// Each UTF-16 unit is a message of its own, so a character beyond U+FFFF arrives as two WM_CHARs,
// high surrogate first.
void PushUtf16Chars(ThreadState* ts, WindowHandle hwnd, const std::u16string& text, Point screen) {
    for (char16_t unit : text) ts->input.push_back(MakeMessage(hwnd, WM_CHAR, unit, 1, screen));
}

uint32_t GenericKey(uint32_t vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

// These keys set bit 24 of a key message's lParam, which tells them from keys that share their
// scan code, such as the arrows on the numeric pad.
bool IsExtendedKey(uint32_t vk) {
    switch (vk) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_DIVIDE:
        case VK_NUMLOCK:
            return true;
        default:
            return false;
    }
}

// The characters of a key press: through the input method when the window
// has one, else from the key symbol.
std::u16string TextOfKey(WindowObject* top, XKeyEvent* ke, KeySym* symOut) {
    char buf[256];
    KeySym sym = NoSymbol;
    int n = 0;
    if (top && top->xic) {
        Status status = 0;
        n = Xutf8LookupString(top->xic, ke, buf, sizeof buf - 1, &sym, &status);
        // On XBufferOverflow the returned count is the size needed, not what was written, so using
        // it would read past buf. Statuses without characters leave the buffer undefined and count
        // as no text.
        if (status == XBufferOverflow || (status != XLookupChars && status != XLookupBoth)) n = 0;
        if (n < 0) n = 0;
        *symOut = sym;
        return Utf8ToWString(std::string(buf, static_cast<size_t>(n)));
    }
    n = XLookupString(ke, buf, sizeof buf - 1, &sym, nullptr);
    *symOut = sym;
    // The character comes from the key symbol and not from the bytes XLookupString wrote, so it
    // doesn't depend on that call's Latin-1 encoding.
    uint32_t cp = CharacterOf(sym);
    // Control with a letter gives the control codes 1 to 26, in either case: for Ctrl+C, (0x43 |
    // 0x20) - 0x61 + 1 = 3.
    if ((ke->state & ControlMask) && ((sym >= XK_a && sym <= XK_z) || (sym >= XK_A && sym <= XK_Z)))
        cp = static_cast<uint32_t>((sym | 0x20) - XK_a + 1);
    std::u16string out;
    // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and
    // whose lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp) {
        out.push_back(static_cast<char16_t>(cp));
    }
    (void)n;
    return out;
}

void HandleKey(ThreadState* ts, XKeyEvent* ke, bool press) {
    WindowObject* w = ByX(ts, ke->window);
    WindowObject* top = TopLevelOf(w);
    if (!top) return;
    // The focus window takes the key only when it lies within the top-level window the event came
    // to; otherwise that top-level window takes it itself.
    WindowHandle target = (ts->focus && Local(ts->focus) && TopLevelOf(Local(ts->focus)) == top) ? ts->focus
                                                                                                : top->handle;
    WindowObject* tw = Local(target);
    if (!tw || !EnabledChain(tw)) return;
    Point screen{ke->x_root, ke->y_root};
    // X reports the state from before this key, so it is synced first and the key's own change is
    // written over it further down.
    SyncModifiers(ts, ke->state);
    std::u16string text;
    KeySym composed = NoSymbol;
    if (press) text = TextOfKey(top, ke, &composed);
    if (ke->keycode == 0) {
        // What the input method commits arrives without a key.
        if (press) PushUtf16Chars(ts, target, text, screen);
        return;
    }
    // Index 0 is the symbol without Shift, so "a" and "A" lead to the same virtual key; the
    // shifted character travels in text.
    KeySym plain = XLookupKeysym(ke, 0);
    uint32_t vk = VirtualKeyOf(plain);
    // A press that yields text but has no virtual key still reaches the window, as VK_PACKET with
    // the text attached.
    if (!vk && press && !text.empty()) vk = VK_PACKET;
    if (!vk) return;
    uint32_t generic = GenericKey(vk);
    // Must be read before the two writes below, which would hide whether this press is a repeat of
    // a key already held.
    bool wasDown = ts->keysDown[generic];
    ts->keysDown[vk] = press;
    ts->keysDown[generic] = press;
    if (press && (generic == VK_CAPITAL || generic == VK_NUMLOCK || generic == VK_SCROLL))
        ts->keysToggled[generic] = !ts->keysToggled[generic];
    // When Alt itself is released its keysDown entry is already false, so the second test is what
    // keeps that release a system key message.
    bool alt = ts->keysDown[VK_MENU] || generic == VK_MENU;
    bool control = ts->keysDown[VK_CONTROL];
    // Alt alone makes a system key; with Control held as well the key stays ordinary. Alt+F4 is
    // thus WM_SYSKEYDOWN, Ctrl+Alt+F4 WM_KEYDOWN.
    uint32_t message = press ? ((alt && !control) ? WM_SYSKEYDOWN : WM_KEYDOWN)
                             : ((alt && !control) ? WM_SYSKEYUP : WM_KEYUP);
    // X keycodes start at 8, above the scan codes they stand for. Keycode 38 becomes scan code 30
    // (0x1E), which sits in bits 16 to 23.
    uint32_t scan = static_cast<uint32_t>(ke->keycode >= 8 ? ke->keycode - 8 : 0) & 0xFF;
    uint64_t bits = 1u | (scan << 16);
    if (IsExtendedKey(vk)) bits |= 1u << 24;
    if (alt) bits |= 1u << 29;
    // Bit 30 is the key's previous state and bit 31 marks a release. For keycode 38 without Alt, a
    // first press gives 0x001E0001, a repeat 0x401E0001 and the release 0xC01E0001.
    if (!press || wasDown) bits |= 1u << 30;
    if (!press) bits |= 1u << 31;
    Msg m = MakeMessage(target, message, generic, static_cast<int64_t>(bits), screen);
    // Delete types nothing on the system; X gives it a DEL character.
    if (press && generic != VK_DELETE) {
        size_t n = 0;
        for (char16_t unit : text) {
            if (unit == 0x7F) continue;
            // Units that don't fit in keyText are dropped; the message carries its characters by
            // value in this fixed array.
            if (n >= sizeof m.keyText / sizeof m.keyText[0]) break;
            m.keyText[n++] = unit;
        }
        m.keyTextLength = static_cast<uint8_t>(n);
    }
    ts->input.push_back(m);
}

// Runs the window's own procedure before returning, and that code may destroy windows. Callers
// therefore keep handles across the call and look the objects up again.
int64_t HitTest(WindowHandle hwnd, Point screen) {
    return CallProc(hwnd, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
}

// A child that answers HTTRANSPARENT (a static without SS_NOTIFY) leaves the
// pointer's input to its parent, in the parent's coordinates, as the
// system's children do; null when a window went during the asking.
WindowObject* PassTransparent(ThreadState* ts, WindowObject* w, Point screen, Point* client) {
    while (w && !ts->capture && (w->style.load() & WS_CHILD)) {
        // Both handles are taken before the window is asked, since w may no longer be valid once
        // its procedure has run.
        const WindowHandle self = w->handle;
        const WindowHandle parent = w->parent.load();
        if (!parent) break;
        const int64_t hit = HitTest(self, screen);
        w = Local(self);
        if (!w) return nullptr;
        if (hit != HTTRANSPARENT) break;
        WindowObject* up = Local(parent);
        if (!up) return nullptr;
        // The child's rect is in its parent's coordinates, so adding its corner moves the point up
        // one level: (5, 5) in a child at (20, 30) becomes (25, 35).
        client->x += w->rect.left;
        client->y += w->rect.top;
        w = up;
    }
    return w;
}

// While a window has the capture, the pointer's input goes to it, in its
// coordinates: the grab sends it there, but an event the X server had
// already queued for another window (a release right after the press that
// set the capture) would miss it.
WindowObject* ToCapture(ThreadState* ts, WindowObject* w, Point screen, Point* client) {
    // When the capture handle no longer resolves, or its origin can't be found, the window and
    // point stay as the event gave them.
    if (!ts->capture || w->handle == ts->capture) return w;
    WindowObject* c = Local(ts->capture);
    if (!c) return w;
    // The client origin is mapped to the screen and subtracted: pointer (110, 220) with the origin
    // at (100, 200) gives (10, 20).
    Point origin{0, 0};
    if (!ClientToScreen(c->handle, &origin)) return w;
    *client = Point{screen.x - origin.x, screen.y - origin.y};
    return c;
}

void HandleButton(ThreadState* ts, XButtonEvent* be, bool press) {
    WindowObject* w = ByX(ts, be->window);
    if (!w) return;
    Point screen{be->x_root, be->y_root};
    Point client{be->x, be->y};
    // Only the three real buttons are redirected here. Wheel steps arrive as buttons 4 to 7 and
    // pick their target below.
    if (be->button >= 1 && be->button <= 3) {
        w = PassTransparent(ts, w, screen, &client);
        if (!w) return;
        w = ToCapture(ts, w, screen, &client);
    }
    WindowHandle hwnd = w->handle;
    SyncModifiers(ts, be->state);
    if (be->button >= 4 && be->button <= 7) {
        // X sends a press and a release for each wheel step; counting both would scroll twice.
        if (!press || !EnabledChain(w)) return;
        // Button 4 is up and 7 is right, both positive; 5 is down and 6 is left, both negative.
        // Buttons 4 and 5 are the vertical wheel, 6 and 7 the horizontal one.
        int delta = (be->button == 4 || be->button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        uint32_t message = be->button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        WindowHandle target = ts->capture ? ts->capture : hwnd;
        // The delta goes in the high word as 16 bits, so -120 is carried as 0xFF88. Unlike the
        // button messages, the position is in screen coordinates.
        ts->input.push_back(MakeMessage(target, message,
                                      MakeWParam(static_cast<unsigned>(KeyFlags(be->state)),
                                                 static_cast<unsigned>(static_cast<uint16_t>(delta))),
                                      MakeLParam(screen.x, screen.y), screen));
        return;
    }
    if (be->button < 1 || be->button > 3) return;
    // While a window is being moved, button events are swallowed, and only the release of the left
    // button ends the move.
    if (ts->move.hwnd) {
        if (!press && be->button == 1) {
            // Copied first, because the handle is still needed for the message after EndMove has
            // run.
            const WindowHandle moved = ts->move.hwnd;
            EndMove(ts);
            ts->input.push_back(MakeMessage(moved, WM_EXITSIZEMOVE, 0, 0, screen));
        }
        return;
    }
    if (!EnabledChain(w)) return;
    static const uint32_t kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const uint32_t kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    static const uint32_t kDbl[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
    // The middle button's non-client messages lie 6 above the left button's, hence the sums; the
    // arrays are indexed left, middle, right.
    static const uint32_t kNcDown[] = {WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN + 6, WM_NCRBUTTONDOWN};
    static const uint32_t kNcDbl[] = {WM_NCLBUTTONDBLCLK, WM_NCLBUTTONDBLCLK + 6, WM_NCRBUTTONDBLCLK};
    static const uint64_t kMask[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    size_t b = be->button == 1 ? 0 : (be->button == 2 ? 1 : 2);
    uint64_t flags = KeyFlags(be->state);
    // The event's state is from before the change, so the button is added on a press and removed
    // on a release. A lone left press arrives with no button bit and leaves with MK_LBUTTON.
    flags = press ? (flags | kMask[b]) : (flags & ~kMask[b]);
    static const uint32_t kVk[] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
    ts->keysDown[kVk[b]] = press;
    if (!press) {
        // A release is posted as a client message without a hit test, wherever the pointer is.
        ts->input.push_back(MakeMessage(hwnd, kUp[b], flags, MakeLParam(client.x, client.y), screen));
        // A leave that happened with the button held shows now.
        if (ts->tracking.leave && ts->pointerWindow != ts->tracking.leave) {
            ts->input.push_back(MakeMessage(ts->tracking.leave, WM_MOUSELEAVE, 0, 0, screen));
            ts->tracking.leave = 0;
        }
        return;
    }
    WindowObject* top = TopLevelOf(w);
    // No activation while a window has the capture, nor for windows that ask not to be activated
    // or that bypass the window manager.
    if (top && ts->active != top->handle && !ts->capture && !(top->exStyle.load() & WS_EX_NOACTIVATE) &&
        !top->overrideRedirect) {
        // A click brings its window to the front and gives it the focus.
        if (ts->x && top->viewable) XSetInputFocus(ts->x->dpy, top->xwin, RevertToParent, CurrentTime);
        MarkActive(ts, top->handle, true);
        // Activation may run window code that destroys the clicked window, so its handle is
        // checked again before use.
        if (!Local(hwnd)) return;
    }
    int64_t hit = ts->capture ? HTCLIENT : HitTest(hwnd, screen);
    w = Local(hwnd);
    if (!w) return;
    const LastClick& last = ts->lastClick;
    int halfW = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfH = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // A second click needs the same window and button, within the time and half the system's width
    // and height either way. The unsigned 32-bit difference survives a wrap of the server's clock:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    bool twice = last.valid && last.hwnd == hwnd && last.button == be->button &&
                 static_cast<uint32_t>(be->time - last.time) <= GetDoubleClickTime() &&
                 std::abs(screen.x - last.screen.x) <= halfW && std::abs(screen.y - last.screen.y) <= halfH;
    if (twice) {
        // Forgetting the pair makes a third quick click start a new count instead of giving a
        // second double click.
        ts->lastClick.valid = false;
    } else {
        ts->lastClick = LastClick{hwnd, be->button, be->time, screen, true};
    }
    if (hit == HTCLIENT) {
        // Without CS_DBLCLKS the second press is a plain button down. Non-client double clicks
        // below don't ask for that style.
        bool dbl = twice && (w->classStyle & CS_DBLCLKS);
        ts->input.push_back(MakeMessage(hwnd, dbl ? kDbl[b] : kDown[b], flags, MakeLParam(client.x, client.y), screen));
    } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
        ts->input.push_back(MakeMessage(hwnd, twice ? kNcDbl[b] : kNcDown[b], static_cast<uint64_t>(hit),
                                      MakeLParam(screen.x, screen.y), screen));
    }
}

void HandleMotion(ThreadState* ts, XMotionEvent* me) {
    X11* x = ts->x.get();
    // Only the newest of a run of moves over the same window counts.
    while (XEventsQueued(x->dpy, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(x->dpy, &next);
        if (next.type != MotionNotify || next.xmotion.window != me->window) break;
        XNextEvent(x->dpy, &next);
        *me = next.xmotion;
    }
    Point screen{me->x_root, me->y_root};
    if (ts->move.hwnd) {
        TrackMove(ts, screen);
        return;
    }
    WindowObject* w = ByX(ts, me->window);
    if (!w) return;
    Point client{me->x, me->y};
    w = PassTransparent(ts, w, screen, &client);
    if (!w) return;
    w = ToCapture(ts, w, screen, &client);
    WindowHandle hwnd = w->handle;
    SyncModifiers(ts, me->state);
    // Set before the enabled test, so a disabled window still counts as the one under the pointer.
    // Under capture it stays unchanged, since w is then not necessarily beneath the pointer.
    if (!ts->capture) ts->pointerWindow = hwnd;
    if (!EnabledChain(w)) return;
    int64_t hit = HTCLIENT;
    if (!ts->capture) {
        hit = HitTest(hwnd, screen);
        // The hit test and WM_SETCURSOR both run window code, so the handle is checked after each.
        if (!Local(hwnd)) return;
        CallProc(hwnd, WM_SETCURSOR, hwnd, MakeLParam(static_cast<int>(hit), static_cast<int>(WM_MOUSEMOVE)));
        if (!Local(hwnd)) return;
    }
    if (ts->tracking.hover == hwnd) {
        int hw = GetSystemMetrics(SM_CXMOUSEHOVER) / 2, hh = GetSystemMetrics(SM_CYMOUSEHOVER) / 2;
        // Leaving the box around the origin restarts the wait from the new place. With a hover
        // width of 4, moving from x 10 to 12 keeps the wait running, 13 restarts it.
        if (std::abs(client.x - ts->tracking.hoverOrigin.x) > hw || std::abs(client.y - ts->tracking.hoverOrigin.y) > hh) {
            ts->tracking.hoverOrigin = client;
            ts->tracking.hoverDue = Clock::now() + std::chrono::milliseconds(ts->tracking.hoverTime);
        }
    }
    uint64_t flags = KeyFlags(me->state);
    if (hit == HTCLIENT) {
        ts->input.push_back(MakeMessage(hwnd, WM_MOUSEMOVE, flags, MakeLParam(client.x, client.y), screen));
    } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
        ts->input.push_back(MakeMessage(hwnd, WM_NCMOUSEMOVE, static_cast<uint64_t>(hit), MakeLParam(screen.x, screen.y),
                                      screen));
    }
}

void HandleCrossing(ThreadState* ts, XCrossingEvent* ce) {
    WindowObject* w = ByX(ts, ce->window);
    if (!w) return;
    if (ce->type == EnterNotify) {
        ts->pointerWindow = w->handle;
        return;
    }
    if (ts->pointerWindow == w->handle) ts->pointerWindow = 0;
    // A leave caused by a grab starting is not a real departure. One reported at the grab's end
    // is, as the pointer had moved away meanwhile.
    if (ce->mode != NotifyNormal && ce->mode != NotifyUngrab) return;
    // The system counts moving into a child as leaving its parent.
    if (ts->tracking.hover == w->handle) ts->tracking.hover = 0;
    if (ts->tracking.leave != w->handle) return;
    if (ce->state & (Button1Mask | Button2Mask | Button3Mask)) return;  // shown at the release
    ts->input.push_back(MakeMessage(w->handle, WM_MOUSELEAVE, 0, 0, Point{ce->x_root, ce->y_root}));
    ts->tracking.leave = 0;
}

void HandleConfigure(ThreadState* ts, XConfigureEvent* ce) {
    WindowObject* w = ByX(ts, ce->window);
    if (!w || !IsTopLevel(w) || ce->window != w->xwin) return;
    X11* x = ts->x.get();
    int rx = ce->x, ry = ce->y;
    // In an event from the server, x and y are relative to the window manager's frame and must be
    // translated to the root. One sent by the window manager already holds root coordinates.
    if (!ce->send_event && w->frameParent && w->frameParent != x->root) {
        Window child = 0;
        XTranslateCoordinates(x->dpy, w->xwin, x->root, 0, 0, &rx, &ry, &child);
    }
    Rect r = Rect::FromXYWH(rx, ry, ce->width, ce->height);
    // An empty window is 1 x 1 in X; its record keeps 0.
    if (w->rect.IsEmpty() && ce->width == 1 && ce->height == 1) r = Rect::FromXYWH(rx, ry, w->rect.Width(), w->rect.Height());
    // An event from before our own last change of the window is stale.
    if (ce->serial < w->lastConfigureSerial) return;
    if (r == w->rect) return;
    // Both differences are taken before the record is overwritten below.
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    bool sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
    WindowHandle hwnd = w->handle;
    w->rect = r;
    if (sized) {
        // The record and back buffer are renewed before WM_SIZE, so its handler already sees the
        // new size.
        EnsureBackBuffer(w);
        Invalidate(w, nullptr, true);
    }
    if (sized) CallProc(hwnd, WM_SIZE, Local(hwnd)->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MakeLParam(r.Width(), r.Height()));
    // The WM_SIZE handler may have destroyed the window, hence the new lookup.
    if (moved && Local(hwnd)) CallProc(hwnd, WM_MOVE, 0, MakeLParam(r.left, r.top));
}

void HandleClientMessage(ThreadState* ts, XClientMessageEvent* cm) {
    X11* x = ts->x.get();
    WindowObject* w = ByX(ts, cm->window);
    if (!w || cm->message_type != x->wmProtocols) return;
    Atom what = static_cast<Atom>(cm->data.l[0]);
    if (what == x->wmDeleteWindow) {
        // The window manager's close button: the system's SC_CLOSE.
        ts->input.push_back(MakeMessage(w->handle, WM_SYSCOMMAND, SC_CLOSE, 0, Point{}));
    } else if (what == x->netWmPing) {
        // The ping is answered by sending the same message back to the root window, which shows
        // the window manager that this program still handles events.
        XEvent reply;
        reply.xclient = *cm;
        reply.xclient.window = x->root;
        XSendEvent(x->dpy, x->root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    }
}

}  // namespace

// Returns whether an event was taken from the queue, even one the input method kept. With oneOnly
// it stops after the first; without a display it returns false.
bool ProcessXEvents(ThreadState* ts, bool oneOnly) {
    X11* x = ts->x.get();
    if (!x) return false;
    bool any = false;
    while (XPending(x->dpy) > 0) {
        XEvent ev;
        XNextEvent(x->dpy, &ev);
        any = true;
        // The input method sees each event first. One it consumes must not be handled again, or
        // composing keys would also arrive as plain key presses.
        if (!XFilterEvent(&ev, None)) HandleXEvent(ts, &ev);
        if (oneOnly) break;
    }
    return any;
}

// The work area changed: every top-level window of the thread hears of it.
static void PostWorkAreaChange(ThreadState* ts) {
    std::vector<WindowHandle> windows;
    for (const auto& entry : ts->byXid) {
        WindowObject* w = Local(entry.second);
        if (w && IsTopLevel(w) && !w->destroying) windows.push_back(w->handle);
    }
    // Posting starts only after the walk over byXid is complete, so it can't disturb the
    // iteration.
    for (WindowHandle h : windows) PostMessage(h, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

static bool IsWorkAreaChange(ThreadState* ts, XEvent* ev) {
    X11* x = ts->x.get();
    if (!x) return false;
    if (ev->type == PropertyNotify)
        return ev->xproperty.window == x->root && ev->xproperty.atom == x->netWorkarea;
    // An extension's event numbers are assigned by the server, so the type is compared against the
    // base kept in randrEvent.
    if (x->hasRandr && ev->type == x->randrEvent + RRScreenChangeNotify) {
        // Xlib doesn't refresh its own screen size and rotation by itself; this call does it.
        XRRUpdateConfiguration(ev);
        return true;
    }
    return false;
}

// The order matters: a work area change is announced without consuming the event, then hot keys,
// the foreign handler and drag and drop may each take it. The foreign handler is asked only about
// windows not in byXid.
void HandleXEvent(ThreadState* ts, XEvent* ev) {
    if (IsWorkAreaChange(ts, ev)) PostWorkAreaChange(ts);
    if (HandleHotKeyEvent(ev)) return;
    if (ts->foreignEvents && !ts->byXid.count(ev->xany.window) && ts->foreignEvents(ev)) return;
    if (HandleDropEvent(ts, ev)) return;
    switch (ev->type) {
        case Expose: {
            WindowObject* w = ByX(ts, ev->xexpose.window);
            if (!w) return;
            Region area(Rect::FromXYWH(ev->xexpose.x, ev->xexpose.y, ev->xexpose.width, ev->xexpose.height));
            // The back buffer answers exposures; only a window never painted
            // is asked to paint.
            if (w->back && w->backPainted)
                CopyToWindow(ts, w, area);
            else
                Invalidate(w, &area, true);
            return;
        }
        case ConfigureNotify:
            HandleConfigure(ts, &ev->xconfigure);
            return;
        case MapNotify: {
            WindowObject* w = ByX(ts, ev->xmap.window);
            if (!w) return;
            w->viewable = true;
            if (w->restateOnMap) {
                w->restateOnMap = false;
                if (WindowManagerRuns(ts->x.get())) RestateMapped(ts->x.get(), w);
            }
            // X refuses the input focus to a window that isn't viewable, so an activation asked
            // for earlier is carried out now.
            if (w->activateOnMap) {
                w->activateOnMap = false;
                XSetInputFocus(ts->x->dpy, w->xwin, RevertToParent, CurrentTime);
            }
            // A pointer grab also needs a viewable window. The capture may have moved since the
            // request, so it is repeated only if it still lies within this window.
            if (w->grabOnMap) {
                w->grabOnMap = false;
                WindowObject* c = Local(ts->capture);
                if (c && TopLevelOf(c) == w && GrabCapturePointer(ts, c) != GrabSuccess)
                    LOG_WARN("SetCapture: the pointer of window [%u] could not be grabbed once it showed", c->handle);
            }
            return;
        }
        case UnmapNotify: {
            WindowObject* w = ByX(ts, ev->xunmap.window);
            if (w) w->viewable = false;
            return;
        }
        case ReparentNotify: {
            WindowObject* w = ByX(ts, ev->xreparent.window);
            // HandleConfigure uses this to decide whether an event's position needs translating.
            if (w && IsTopLevel(w)) w->frameParent = ev->xreparent.parent;
            return;
        }
        case FocusIn:
        case FocusOut: {
            XFocusChangeEvent* fe = &ev->xfocus;
            // Grabs shift the focus only for their duration, and activation shouldn't flicker with
            // them.
            if (fe->mode == NotifyGrab || fe->mode == NotifyUngrab) return;
            // NotifyInferior means the focus passed between the window and its own child; the
            // others concern the pointer or the root. None changes which top-level window is
            // active.
            if (fe->detail == NotifyPointer || fe->detail == NotifyPointerRoot || fe->detail == NotifyDetailNone ||
                fe->detail == NotifyInferior)
                return;
            WindowObject* w = ByX(ts, fe->window);
            if (!w || !IsTopLevel(w)) return;
            MarkActive(ts, w->handle, ev->type == FocusIn);
            return;
        }
        case KeyPress:
        case KeyRelease:
            HandleKey(ts, &ev->xkey, ev->type == KeyPress);
            return;
        case ButtonPress:
        case ButtonRelease:
            HandleButton(ts, &ev->xbutton, ev->type == ButtonPress);
            return;
        case MotionNotify:
            HandleMotion(ts, &ev->xmotion);
            return;
        case EnterNotify:
        case LeaveNotify:
            HandleCrossing(ts, &ev->xcrossing);
            return;
        case ClientMessage:
            HandleClientMessage(ts, &ev->xclient);
            return;
        case SelectionRequest:
            AnswerSelectionRequest(ts->x.get(), &ev->xselectionrequest);
            return;
        case SelectionClear:
            SelectionCleared(ts->x.get(), &ev->xselectionclear);
            return;
        case MappingNotify:
            // Without this, XLookupKeysym would keep using the old keyboard layout.
            XRefreshKeyboardMapping(&ev->xmapping);
            return;
        default:
            return;
    }
}

void CheckHover(ThreadState* ts) {
    if (!ts->tracking.hover || Clock::now() < ts->tracking.hoverDue) return;
    WindowHandle h = ts->tracking.hover;
    // Cleared before the message is queued, so one request gives one WM_MOUSEHOVER.
    ts->tracking.hover = 0;
    uint64_t flags = 0;
    if (ts->keysDown[VK_SHIFT]) flags |= MK_SHIFT;
    if (ts->keysDown[VK_CONTROL]) flags |= MK_CONTROL;
    if (ts->keysDown[VK_LBUTTON]) flags |= MK_LBUTTON;
    if (ts->keysDown[VK_RBUTTON]) flags |= MK_RBUTTON;
    ts->input.push_back(
        MakeMessage(h, WM_MOUSEHOVER, flags, MakeLParam(ts->tracking.hoverOrigin.x, ts->tracking.hoverOrigin.y)));
}

}  // namespace detail
}  // namespace gui
