/*
 * Runs two dialog controls, a text or icon label and a progress bar, and holds the helpers with
 * which a control asks its parent for colours or notifies it. Each window procedure first looks up
 * its window's state, which lives from WM_NCCREATE to WM_NCDESTROY; messages outside that span go
 * to DefWindowProc. Handlers change the state and invalidate the window, and the drawing reads the
 * state back at WM_PAINT. The states are kept per thread without a lock, so a control's messages
 * must be handled on the thread that created it.
 */
#include "platform/gui/DialogControls.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Resources.h"
#include "platform/gui/SystemValues.h"

namespace gui {

namespace {

constexpr Color kStaticTextColor = MakeArgb(255, 0, 0, 0);
constexpr Color kStaticDisabledColor = MakeArgb(255, 109, 109, 109);

int64_t ControlPointer(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

Rect ControlClientOf(WindowHandle hwnd) {
    Rect r;
    GetClientRect(hwnd, &r);
    return r;
}

// The state of each control of this thread (windows belong to their
// thread), made at WM_NCCREATE; the user data stays free for a class that
// takes the procedure over.
template <class S>
std::map<WindowHandle, std::unique_ptr<S>>& ControlStates() {
    // Being a template, this gives each state type its own map, so the two kinds of control never
    // share entries.
    thread_local std::map<WindowHandle, std::unique_ptr<S>> states;
    return states;
}

// Makes the state at WM_NCCREATE and finds it for later messages; null before that and after the
// entry is erased. The pointer stays good while other controls come and go, since the map holds
// unique_ptrs, but it dangles once WM_NCDESTROY erases the entry.
template <class S>
S* ControlStateOf(WindowHandle hwnd, uint32_t message) {
    auto& states = ControlStates<S>();
    if (message == WM_NCCREATE) states[hwnd] = std::make_unique<S>();
    auto it = states.find(hwnd);
    return it == states.end() ? nullptr : it->second.get();
}

// ---- Static ----

struct StaticState {
    // Borrowed: the caller must keep the font alive while the control can still paint with it.
    const Font* font = nullptr;  // given by WM_SETFONT, kept by the caller
    std::unique_ptr<Font> ownFont;
    // Points either at ownIcon or at a picture given by STM_SETICON, and is null until one of them
    // is set.
    const Image* icon = nullptr;
    std::unique_ptr<Image> ownIcon;  // loaded from the resource its text names
};

// The types are numbers, not flags: SS_ICON (3) has the bits of SS_CENTER (1) and SS_RIGHT (2), so
// the masked value must be compared whole.
bool IsIconStatic(WindowHandle hwnd) {
    return (GetWindowStyle(hwnd) & SS_TYPEMASK) == SS_ICON;
}

}  // namespace

// "&x" shows x, "&&" shows "&".
std::u16string detail::WithoutPrefixes(const std::u16string& text) {
    // Copies the text and takes the character after each "&" as it is, so "Save && &Exit" becomes
    // "Save & Exit".
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // A single "&" at the very end has nothing to mark and is dropped: "Copy&" gives
            // "Copy".
            if (i + 1 == text.size()) break;
            ++i;
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// The icon resource "#<id>" names, at the system's icon size.
void LoadNamedIcon(WindowHandle hwnd, StaticState* s, const std::u16string& name) {
    if (name.size() < 2 || name[0] != u'#') return;
    uint32_t id = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        // The bound is tested before multiplying: from at most 0xFFFFFFF (268435455) one more
        // digit gives at most 2684354559, which still fits 32 bits.
        if (name[i] < u'0' || name[i] > u'9' || id > 0xFFFFFFF) return;
        id = id * 10 + static_cast<uint32_t>(name[i] - u'0');
    }
    auto instance = reinterpret_cast<ModuleInstance>(static_cast<intptr_t>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE)));
    s->ownIcon = LoadIconResource(instance, id, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    s->icon = s->ownIcon.get();
    // Without a style that keeps the control's size, the control takes the size of the loaded
    // icon; SWP_NOMOVE leaves its top left corner in place.
    if (s->icon && !(GetWindowStyle(hwnd) & (SS_REALSIZECONTROL | SS_CENTERIMAGE)))
        SetWindowPos(hwnd, 0, 0, 0, s->icon->Width(), s->icon->Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the background, then either the icon or the text. Each path that got a canvas must end
// with EndPaint.
void PaintStatic(WindowHandle hwnd, StaticState* s) {
    // Asked ahead of BeginPaint, so the parent's handler has finished before this control's own
    // painting starts.
    const CtlColorStatic colors = detail::AskStaticColors(hwnd, kStaticTextColor);
    PaintStruct paint;
    Canvas* canvas = BeginPaint(hwnd, &paint);
    if (!canvas) return;
    // The plain colour also steps in when a transparent control's parent background could not be
    // drawn.
    if (!colors.transparent || !DrawParentBackground(hwnd, canvas)) canvas->Clear(colors.background);
    Rect client = ControlClientOf(hwnd);
    uint32_t style = GetWindowStyle(hwnd);
    if (IsIconStatic(hwnd)) {
        if (s->icon && !s->icon->IsNull()) {
            if (style & SS_REALSIZECONTROL) {
                canvas->DrawImage(*s->icon, RectF(client));
            } else if (style & SS_CENTERIMAGE) {
                // Whole-number halves: a 32-pixel icon in a 101-pixel control starts at 34. An
                // icon larger than the control gets a negative start and is cut on both sides.
                canvas->DrawImage(*s->icon, static_cast<float>((client.Width() - s->icon->Width()) / 2),
                                  static_cast<float>((client.Height() - s->icon->Height()) / 2));
            } else {
                canvas->DrawImage(*s->icon, 0, 0);
            }
        }
        EndPaint(hwnd, &paint);
        return;
    }
    // Made at the first paint that finds no font from WM_SETFONT, then kept for later ones. It
    // must come before the choice below, which falls back on ownFont.
    if (!s->font && !s->ownFont) s->ownFont = CreateDialogFont(DialogTemplate());
    // The parent's answer goes before the font of WM_SETFONT, and that before the control's own.
    const Font& font = colors.font ? *colors.font : s->font ? *s->font : *s->ownFont;
    std::u16string text = GetWindowText(hwnd).Str();
    if (!(style & SS_NOPREFIX)) text = detail::WithoutPrefixes(text);
    TextFormat format;
    uint32_t type = style & SS_TYPEMASK;
    format.horizontal =
        type == SS_CENTER ? TextAlign::kCenter : (type == SS_RIGHT ? TextAlign::kFar : TextAlign::kNear);
    format.vertical = (style & SS_CENTERIMAGE) ? TextAlign::kCenter : TextAlign::kNear;
    format.noWrap = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
    format.endEllipsis = (style & SS_ENDELLIPSIS) != 0;
    canvas->DrawText(StdString(text), font, IsWindowEnabled(hwnd) ? colors.text : kStaticDisabledColor,
                     RectF(client), format);
    EndPaint(hwnd, &paint);
}

// The procedure of the "Static" class. What changes the look (text, icon, enabled state)
// invalidates the window and leaves the drawing to WM_PAINT.
int64_t StaticProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    StaticState* s = ControlStateOf<StaticState>(hwnd, message);
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            // Done at WM_CREATE, where the state made at WM_NCCREATE can already take the icon;
            // the window text serves as the resource name here.
            if (IsIconStatic(hwnd)) LoadNamedIcon(hwnd, s, GetWindowText(hwnd).Str());
            return 0;
        // Frees the control's own font and icon along with the state; s must not be used after
        // this.
        case WM_NCDESTROY: ControlStates<StaticState>().erase(hwnd); return 0;
        case WM_SETTEXT: {
            // The default procedure handles the new text first, since the repaint reads it back
            // through GetWindowText.
            int64_t r = DefWindowProc(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, true);
            return r;
        }
        case WM_SETFONT:
            s->font = reinterpret_cast<const Font*>(static_cast<uintptr_t>(wParam));
            DefWindowProc(hwnd, message, wParam, lParam);
            return 0;
        case STM_SETICON: {
            const Image* old = s->icon;
            s->icon = reinterpret_cast<const Image*>(static_cast<uintptr_t>(wParam));
            InvalidateRect(hwnd, nullptr, true);
            // The answer may point at the icon the control loaded itself. That one still belongs
            // to the control, so the caller must not delete it.
            return ControlPointer(old);
        }
        case STM_GETICON: return ControlPointer(s->icon);
        // The text colour depends on the enabled state, so a change needs a repaint.
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, true); return 0;
        case WM_NCHITTEST:
            // As the system's: the mouse reaches the parent, unless the
            // static asks to tell of clicks.
            return (GetWindowStyle(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        // Tells that the background is taken care of: PaintStatic fills it itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintStatic(hwnd, s); return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- Progress bar ----

struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    // CLR_DEFAULT stands for the built-in colour, looked up at paint time; this holds for both
    // colours.
    uint32_t barColor = CLR_DEFAULT;
    uint32_t backColor = CLR_DEFAULT;
};

// Takes the ends in either order: with low 100 and high 0, a position of 120 becomes 100.
int ClampPosition(const ProgressState* p, int v) {
    return std::max(std::min(p->low, p->high), std::min(std::max(p->low, p->high), v));
}

// The range in the 16-bit form of PBM_SETRANGE's answer.
int64_t PackedRange(const ProgressState* p) {
    return MakeLParam(p->low, p->high);
}

// The lowest byte is red, so 0x000000FF is pure red. The top byte is ignored unless the whole
// value is CLR_DEFAULT; the result is opaque.
Color FromColorRef(uint32_t ref, Color fallback) {
    if (ref == CLR_DEFAULT) return fallback;
    return MakeArgb(255, static_cast<uint8_t>(ref), static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref >> 16));
}

// Sets the position; the old one.
int64_t MoveProgressTo(WindowHandle hwnd, ProgressState* p, int64_t pos) {
    int old = p->pos;
    int64_t bounded = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, pos));
    p->pos = ClampPosition(p, static_cast<int>(bounded));
    if (p->pos != old) InvalidateRect(hwnd, nullptr, false);
    return old;
}

void PaintProgress(WindowHandle hwnd, ProgressState* p) {
    PaintStruct paint;
    Canvas* canvas = BeginPaint(hwnd, &paint);
    if (!canvas) return;
    Rect client = ControlClientOf(hwnd);
    // The whole area gets the border colour and the inner rectangle is painted over it, which
    // leaves the 1-pixel frame. A control of 2 pixels or less in either direction shows the frame
    // colour alone.
    canvas->Clear(kProgressBorder);
    Rect inner{1, 1, client.right - 1, client.bottom - 1};
    if (!inner.IsEmpty()) {
        canvas->FillRect(RectF(inner), FromColorRef(p->backColor, kProgressBack));
        int span = p->high - p->low;
        bool vertical = (GetWindowStyle(hwnd) & PBS_VERTICAL) != 0;
        int length = vertical ? inner.Height() : inner.Width();
        // With range 0 to 100, position 25 and an inner width of 200, the bar is 50 pixels long.
        // An empty range would divide by zero, so it shows no bar, and the result is held between
        // 0 and the length.
        int filled = span == 0 ? 0 : std::max(0, std::min(length, MulDiv(p->pos - p->low, length, span)));
        // A vertical bar grows upwards from the bottom edge, a horizontal one from the left.
        Rect bar = vertical ? Rect{inner.left, inner.bottom - filled, inner.right, inner.bottom}
                            : Rect{inner.left, inner.top, inner.left + filled, inner.bottom};
        if (!bar.IsEmpty()) canvas->FillRect(RectF(bar), FromColorRef(p->barColor, kProgressBarColor));
    }
    EndPaint(hwnd, &paint);
}

// The procedure of the progress bar class. Messages that set a value answer the value before, so
// it is read ahead of the change.
int64_t ProgressProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    ProgressState* p = ControlStateOf<ProgressState>(hwnd, message);
    if (!p) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY: ControlStates<ProgressState>().erase(hwnd); return 0;
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            int64_t old = PackedRange(p);
            if (message == PBM_SETRANGE) {
                p->low = static_cast<int>(LoWord(static_cast<uint64_t>(lParam)));
                p->high = static_cast<int>(HiWord(static_cast<uint64_t>(lParam)));
            } else {
                // The low 32 bits are taken as a signed number, so negative ends work in this
                // form.
                p->low = static_cast<int>(static_cast<int64_t>(wParam));
                p->high = static_cast<int>(lParam);
            }
            // Keeps the position inside the new range: 80 becomes 50 when the range changes to 0
            // to 50.
            p->pos = ClampPosition(p, p->pos);
            InvalidateRect(hwnd, nullptr, false);
            return old;
        }
        case PBM_GETRANGE:
            // The structure is optional; the answer below is given with or without it.
            if (auto* range = reinterpret_cast<PBRange*>(static_cast<intptr_t>(lParam))) {
                range->low = p->low;
                range->high = p->high;
            }
            return wParam ? p->low : p->high;
        case PBM_SETPOS: return MoveProgressTo(hwnd, p, static_cast<int>(static_cast<int64_t>(wParam)));
        case PBM_DELTAPOS:
            return MoveProgressTo(hwnd, p,
                                  static_cast<int64_t>(p->pos) + static_cast<int>(static_cast<int64_t>(wParam)));
        case PBM_SETSTEP: {
            int old = p->step;
            p->step = static_cast<int>(static_cast<int64_t>(wParam));
            return old;
        }
        case PBM_STEPIT: {
            int64_t next = static_cast<int64_t>(p->pos) + p->step;
            int64_t span = static_cast<int64_t>(p->high) - p->low;
            // Past the high end the bar starts again from the low end.
            if (next > p->high && span > 0) next = (next - p->low) % span + p->low;
            return MoveProgressTo(hwnd, p, next);
        }
        case PBM_GETPOS: return p->pos;
        case PBM_SETBARCOLOR:
        case PBM_SETBKCOLOR: {
            uint32_t& slot = message == PBM_SETBARCOLOR ? p->barColor : p->backColor;
            uint32_t old = slot;
            slot = static_cast<uint32_t>(lParam);
            InvalidateRect(hwnd, nullptr, false);
            return old;
        }
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintProgress(hwnd, p); return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

namespace detail {

WindowClass ControlClass(const char16_t* name, WndProc proc, uint32_t style) {
    WindowClass cls;
    cls.name = StdString(name);
    cls.style = style;
    cls.proc = proc;
    cls.cursor = LoadCursor(IDC_ARROW);
    return cls;
}

// Uses the dialog's background colour as the default, which also shows when the parent gives no
// answer.
CtlColorStatic AskStaticColors(WindowHandle control, Color text) {
    return AskControlColors(control, WM_CTLCOLORSTATIC, text, kDialogBackground);
}

void NotifyParent(WindowHandle control, unsigned code) {
    const WindowHandle parent = GetParent(control);
    if (!parent) return;
    const unsigned id = static_cast<unsigned>(GetWindowLongPtr(control, GWLP_ID));
    // The parent's handler may do anything with the control, even destroy it, so nothing here
    // touches the control after the send.
    SendMessage(parent, WM_COMMAND, MakeWParam(id, code), static_cast<int64_t>(control));
}

// The parent gets the address of a local record, filled with the defaults, and may change it in
// place. The address is good during the call alone and must not be kept.
CtlColorStatic AskControlColors(WindowHandle control, uint32_t message, Color text, Color background) {
    CtlColorStatic colors;
    colors.text = text;
    colors.background = background;
    if (WindowHandle parent = GetParent(control)) {
        if (SendMessage(parent, message, static_cast<uint64_t>(ControlPointer(&colors)),
                        static_cast<int64_t>(control)) == 0)
            colors = CtlColorStatic{text, background, false, nullptr};
    }
    return colors;
}

WindowClass StaticClass() {
    return ControlClass(kStaticClassName, &StaticProc);
}

WindowClass ProgressClass() {
    return ControlClass(kProgressClassName, &ProgressProc);
}

}  // namespace detail

}  // namespace gui
