/*
 * Implements push buttons, check boxes, radio buttons and group boxes with one window procedure,
 * telling them apart by the type bits of the window's style. The procedure makes a button's state
 * when the window is created and drops it when the window is destroyed; drawing, mouse and key
 * handling share that state in between. A mouse press or Space first only shows the button pushed
 * in, and the release leads to the click, which changes an automatic check and then notifies the
 * parent. A group box takes no clicks and instead cuts its window down to frame and label whenever
 * its size, text or font changes.
 */
#include "platform/gui/Button.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Region.h"

namespace gui {

// Not file-local by an anonymous namespace: the files of a unity batch
// would share its names.
namespace button_control {

constexpr Color kText = MakeArgb(255, 0, 0, 0);
constexpr Color kDisabledText = MakeArgb(255, 109, 109, 109);
constexpr Color kFace = MakeArgb(255, 225, 225, 225);
constexpr Color kFacePressed = MakeArgb(255, 204, 228, 247);
constexpr Color kBorder = MakeArgb(255, 173, 173, 173);
constexpr Color kBorderFocus = MakeArgb(255, 0, 120, 215);
constexpr Color kBoxBorder = MakeArgb(255, 51, 51, 51);
constexpr Color kBoxDisabled = MakeArgb(255, 188, 188, 188);
constexpr Color kBoxFill = MakeArgb(255, 255, 255, 255);
constexpr Color kBoxFillDisabled = MakeArgb(255, 240, 240, 240);
constexpr Color kGroupFrame = MakeArgb(255, 211, 211, 211);
// The tick in DrawCheckBox and the dot in DrawRadio use fixed offsets fitted to this size, so
// change them together.
constexpr int kBoxSize = 13;
constexpr int kBoxTextGap = 4;
constexpr int kGroupTextLeft = 8;
constexpr int kGroupTextPad = 2;

// What the window itself does not hold. Style, text, focus and enabled state are asked of the
// window when needed, so they cannot go stale here.
struct ButtonState {
    bool checked = false;
    bool pressed = false;   // shown pushed in (the mouse or Space holds it)
    bool tracking = false;  // the left button went down on it
    // Kept apart from tracking, so that the key and the mouse each end only the press they began.
    bool spaceDown = false;
    const Font* font = nullptr;  // given by WM_SETFONT, kept by the caller
    std::unique_ptr<Font> ownFont;
    RectF shapedLabel;  // the group box's label its window region was made for
};

// The buttons of this thread (windows belong to their thread).
thread_local std::map<WindowHandle, std::unique_ptr<ButtonState>> t_buttons;

// Null before WM_NCCREATE, after WM_NCDESTROY and on a thread other than the window's. The pointer
// stays good while other buttons come and go, because the map holds the states by unique_ptr.
ButtonState* StateOf(WindowHandle hwnd) {
    auto it = t_buttons.find(hwnd);
    return it == t_buttons.end() ? nullptr : it->second.get();
}

// The type bits hold one number, not separate flags, so compare the result with == and don't test
// single bits.
uint32_t Kind(WindowHandle hwnd) {
    return GetWindowStyle(hwnd) & BS_TYPEMASK;
}

bool IsCheckBox(WindowHandle hwnd) {
    const uint32_t kind = Kind(hwnd);
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool IsRadio(WindowHandle hwnd) {
    const uint32_t kind = Kind(hwnd);
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// A font set by WM_SETFONT wins. The fallback is made on first need and then kept, so the returned
// reference outlives the call.
const Font& FontOf(ButtonState* s) {
    if (s->font) return *s->font;
    if (!s->ownFont) s->ownFont = CreateDialogFont(DialogTemplate());
    return *s->ownFont;
}

Rect ClientOf(WindowHandle hwnd) {
    Rect r;
    GetClientRect(hwnd, &r);
    return r;
}

// Measuring and drawing both take the text from here, so label and focus widths fit what is drawn.
StdString ShownText(WindowHandle hwnd) {
    return StdString(detail::WithoutPrefixes(GetWindowText(hwnd).Str()));
}

// The group box's label: where it stands in the box.
RectF GroupLabel(WindowHandle hwnd, const Font& font) {
    const StdString text = ShownText(hwnd);
    const Canvas& measure = MeasuringCanvas();
    // An empty label still gets the height of a line of text, so the frame's top edge stays where
    // it would be with a label.
    const SizeF size = text.IsEmpty() ? SizeF{0, measure.MeasureText(StdString(u"Ay"), font).height}
                                      : measure.MeasureText(text, font);
    // A text 40 wide gives a label 44 wide, from x = 8 to 52; PaintGroup starts the text at 10,
    // leaving the padding on both sides.
    const float width = text.IsEmpty() ? 0 : size.width + 2 * kGroupTextPad;
    return RectF{static_cast<float>(kGroupTextLeft), 0, width, size.height};
}

// The group box's window is its frame and label only, so it covers
// nothing of what lies inside it. font: the label's (null: the box's own).
void ShapeGroup(WindowHandle hwnd, ButtonState* s, const Font* font = nullptr) {
    const Rect c = ClientOf(hwnd);
    // Without a client area there is nothing to shape; the WM_SIZE that gives the box one comes
    // back here.
    if (c.IsEmpty()) return;
    const RectF label = GroupLabel(hwnd, font ? *font : FontOf(s));
    s->shapedLabel = label;
    const int top = static_cast<int>(label.height / 2);
    // With a client area of 100 by 60 and a label 14 high, top is 7: the area from (0, 7) to (100,
    // 60) less that from (1, 8) to (99, 59) leaves a frame one pixel wide. The label is added
    // last, a pixel larger to make up for the cut fractions.
    Region shape(Rect{0, top, c.right, c.bottom});
    Region inside(Rect{1, top + 1, c.right - 1, c.bottom - 1});
    shape.Subtract(inside);
    shape.Union(Rect::FromXYWH(static_cast<int>(label.x), 0, static_cast<int>(label.width + 1),
                               static_cast<int>(label.height + 1)));
    SetWindowRgn(hwnd, &shape, true);
}

// The automatic radio buttons of the group the button is in, in order.
std::vector<WindowHandle> RadioGroup(WindowHandle hwnd) {
    // Collects siblings in order and starts over at each WS_GROUP until the button itself has been
    // passed; the next WS_GROUP then ends the walk. With A and C and E starting groups among A B C
    // D E, asking for D drops A and B at C, gathers C and D, and stops at E. Other kinds of
    // control inside the group are skipped without ending it.
    std::vector<WindowHandle> group;
    const WindowHandle parent = GetParent(hwnd);
    if (!parent) return {hwnd};
    bool inGroup = false;
    for (WindowHandle sibling : GetChildren(parent)) {
        const bool starts = (GetWindowStyle(sibling) & WS_GROUP) != 0;
        if (starts) {
            if (inGroup) break;
            group.clear();
        }
        if (Kind(sibling) == BS_AUTORADIOBUTTON && IsRadio(sibling)) group.push_back(sibling);
        if (sibling == hwnd) inGroup = true;
    }
    return group;
}

// The check changes before the parent hears of the click, so a handler that asks for it gets the
// new value. The kinds that are not automatic only notify and leave the check to the parent.
// Notifying comes last because the handler may destroy the button, and s with it; callers must not
// use s afterwards either.
void Click(WindowHandle hwnd, ButtonState* s) {
    if (Kind(hwnd) == BS_AUTOCHECKBOX) {
        s->checked = !s->checked;
        InvalidateRect(hwnd, nullptr, false);
    } else if (Kind(hwnd) == BS_AUTORADIOBUTTON) {
        for (WindowHandle other : RadioGroup(hwnd))
            if (other != hwnd) SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
        // Clicking a radio button that is already checked repaints nothing but still notifies the
        // parent.
        if (!s->checked) {
            s->checked = true;
            InvalidateRect(hwnd, nullptr, false);
        }
    }
    detail::NotifyParent(hwnd, BN_CLICKED);
}

void SetPressed(WindowHandle hwnd, ButtonState* s, bool pressed) {
    // Mouse moves and key repeats call this again and again; only a real change costs a repaint.
    if (s->pressed == pressed) return;
    s->pressed = pressed;
    InvalidateRect(hwnd, nullptr, false);
}

void DrawFocus(Canvas* canvas, const RectF& around) {
    // A dotted line as the system's focus rectangle: every other pixel.
    const Color dots = MakeArgb(255, 0, 0, 0);
    for (float x = around.x; x < around.Right(); x += 2) {
        canvas->FillRect(RectF{x, around.y, 1, 1}, dots);
        canvas->FillRect(RectF{x, around.Bottom() - 1, 1, 1}, dots);
    }
    for (float y = around.y; y < around.Bottom(); y += 2) {
        canvas->FillRect(RectF{around.x, y, 1, 1}, dots);
        canvas->FillRect(RectF{around.Right() - 1, y, 1, 1}, dots);
    }
}

void PaintPush(WindowHandle hwnd, ButtonState* s, Canvas* canvas, const RectF& all, bool enabled, bool focused) {
    canvas->FillRect(all, s->pressed ? kFacePressed : kFace);
    // A default button has the strong border even without the focus; the dotted rectangle shows
    // only with it.
    const bool strong = focused || Kind(hwnd) == BS_DEFPUSHBUTTON;
    // A line one pixel wide is centred on its coordinates, so the half pixel puts it on whole
    // pixels: at a width of 80 it runs from 0.5 to 79.5 and fills columns 0 and 79.
    canvas->DrawRectangle(RectF{0.5f, 0.5f, all.width - 1, all.height - 1}, 1, strong ? kBorderFocus : kBorder);
    TextFormat format;
    format.horizontal = TextAlign::kCenter;
    format.vertical = TextAlign::kCenter;
    format.noWrap = true;
    format.endEllipsis = true;
    canvas->DrawText(ShownText(hwnd), FontOf(s), enabled ? kText : kDisabledText, all, format);
    if (focused) DrawFocus(canvas, RectF{3, 3, all.width - 6, all.height - 6});
}

// A round mark of the check box's size and colours, a dot when checked.
void DrawRadio(Canvas* canvas, const Rect& box, bool checked, bool enabled, bool pressed) {
    const RectF r(box);
    GraphicsPath ring;
    ring.AddArc(r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1, 0, 360);
    ring.CloseFigure();
    canvas->FillPath(ring, !enabled ? kBoxFillDisabled : pressed ? kFacePressed : kBoxFill);
    canvas->DrawPath(ring, 1, enabled ? kBoxBorder : kBoxDisabled);
    if (!checked) return;
    GraphicsPath dot;
    // In a box 13 wide at 0 the dot spans 3.5 to 9.5, centred on 6.5 like the ring, which spans
    // 0.5 to 12.5.
    dot.AddArc(r.x + 3.5f, r.y + 3.5f, r.width - 7, r.height - 7, 0, 360);
    dot.CloseFigure();
    canvas->FillPath(dot, enabled ? kText : kBoxDisabled);
}

void PaintCheck(WindowHandle hwnd, ButtonState* s, Canvas* canvas, const RectF& all, const CtlColorStatic& colors,
                bool enabled, bool focused) {
    // The font of the parent's answer goes before the button's own, here as in PaintGroup.
    const Font& font = colors.font ? *colors.font : FontOf(s);
    // A height of 20 puts the box at (20 - 13) / 2 = 3. Below 13 the top can turn negative, and
    // the box is cut off above and below.
    const int top = (static_cast<int>(all.height) - kBoxSize) / 2;
    if (IsRadio(hwnd))
        DrawRadio(canvas, Rect::FromXYWH(0, top, kBoxSize, kBoxSize), s->checked, enabled, s->pressed);
    else
        detail::DrawCheckBox(canvas, Rect::FromXYWH(0, top, kBoxSize, kBoxSize), s->checked, enabled, s->pressed);
    const float textLeft = static_cast<float>(kBoxSize + kBoxTextGap);
    TextFormat format;
    format.vertical = TextAlign::kCenter;
    format.noWrap = true;
    const StdString text = ShownText(hwnd);
    // A button narrower than the box and its gap, 17 pixels, would otherwise get a negative text
    // width.
    const RectF layout{textLeft, 0, std::max(0.0f, all.width - textLeft), all.height};
    canvas->DrawText(text, font, enabled ? colors.text : kDisabledText, layout, format);
    if (focused && !text.IsEmpty()) {
        const Canvas& measure = MeasuringCanvas();
        const SizeF size = measure.MeasureText(text, font);
        const float h = std::min(all.height, size.height + 2);
        DrawFocus(canvas, RectF{textLeft - 1, (all.height - h) / 2, std::min(layout.width, size.width + 2), h});
    }
}

void PaintGroup(WindowHandle hwnd, ButtonState* s, Canvas* canvas, const RectF& all, const CtlColorStatic& colors,
                bool enabled) {
    const Font& font = colors.font ? *colors.font : FontOf(s);
    const RectF label = GroupLabel(hwnd, font);
    // A font of the parent's answer may make the label another size.
    if (label.width != s->shapedLabel.width || label.height != s->shapedLabel.height) ShapeGroup(hwnd, s, &font);
    // Must round as ShapeGroup does, since a line drawn beside the window region would not show: a
    // label 15 high gives 7 in both.
    const float top = static_cast<float>(static_cast<int>(label.height / 2));
    canvas->DrawRectangle(RectF{0.5f, top + 0.5f, all.width - 1, all.height - top - 1}, 1, kGroupFrame);
    if (label.width <= 0) return;
    // Covers the stretch of frame behind the text; without a text the return above leaves the top
    // line whole.
    canvas->FillRect(label, colors.background);
    TextFormat format;
    format.noWrap = true;
    canvas->DrawText(ShownText(hwnd), font, enabled ? colors.text : kDisabledText,
                     RectF{label.x + kGroupTextPad, 0, label.width, label.height}, format);
}

void Paint(WindowHandle hwnd, ButtonState* s) {
    const uint32_t kind = Kind(hwnd);
    // Check and group boxes ask for their colours before the paint begins,
    // as statics do.
    CtlColorStatic colors;
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) colors = detail::AskStaticColors(hwnd, kText);
    PaintStruct ps;
    Canvas* canvas = BeginPaint(hwnd, &ps);
    if (!canvas) return;
    const Rect c = ClientOf(hwnd);
    const RectF all{0, 0, static_cast<float>(c.Width()), static_cast<float>(c.Height())};
    const bool enabled = IsWindowEnabled(hwnd);
    const bool focused = GetFocus() == hwnd;
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) {
        PaintPush(hwnd, s, canvas, all, enabled, focused);
    } else {
        // A transparent answer shows the parent's background, with a plain fill when that cannot
        // be drawn. Push buttons skip this because PaintPush fills the whole area itself.
        if (!colors.transparent || !DrawParentBackground(hwnd, canvas)) canvas->Clear(colors.background);
        if (kind == BS_GROUPBOX)
            PaintGroup(hwnd, s, canvas, all, colors, enabled);
        else
            PaintCheck(hwnd, s, canvas, all, colors, enabled, focused);
    }
    EndPaint(hwnd, &ps);
}

int64_t ButtonProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_NCCREATE) {
        // Made before the default handling, so that messages sent during it already find a state.
        t_buttons[hwnd] = std::make_unique<ButtonState>();
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ButtonState* s = StateOf(hwnd);
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    const bool group = Kind(hwnd) == BS_GROUPBOX;
    switch (message) {
        // s is gone after the erase, and messages that still follow take the default path above.
        case WM_NCDESTROY: t_buttons.erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SIZE:
            if (group) ShapeGroup(hwnd, s);
            return 0;
        case WM_SETTEXT: {
            // The default handling stores the new text first, because ShapeGroup measures the text
            // it reads back from the window.
            const int64_t r = DefWindowProc(hwnd, message, wParam, lParam);
            if (group) ShapeGroup(hwnd, s);
            InvalidateRect(hwnd, nullptr, false);
            return r;
        }
        case WM_SETFONT:
            // A null font returns the button to its own fallback font. The caller must keep a
            // given font alive for as long as it is set here.
            s->font = reinterpret_cast<const Font*>(static_cast<uintptr_t>(wParam));
            DefWindowProc(hwnd, message, wParam, lParam);
            if (group) ShapeGroup(hwnd, s);
            InvalidateRect(hwnd, nullptr, false);
            return 0;
        case WM_NCHITTEST:
            // As the system's: a group box leaves the mouse to what lies
            // under it.
            return group ? HTTRANSPARENT : HTCLIENT;
        case WM_GETDLGCODE: return 0;
        case BM_GETCHECK: return s->checked ? static_cast<int64_t>(BST_CHECKED) : static_cast<int64_t>(BST_UNCHECKED);
        case BM_SETCHECK:
            // A value other than BST_CHECKED counts as unchecked. The parent is not notified and
            // the rest of a radio group is left alone, which lets Click clear the others through
            // this message.
            if (IsCheckBox(hwnd) && s->checked != (wParam == BST_CHECKED)) {
                s->checked = wParam == BST_CHECKED;
                InvalidateRect(hwnd, nullptr, false);
            }
            return 0;
        case BM_CLICK:
            if (!group && IsWindowEnabled(hwnd)) Click(hwnd, s);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (group) return 0;
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // Moving the focus runs other handlers, which may destroy this button, so the state is
            // looked up again before use.
            s = StateOf(hwnd);
            if (!s) return 0;
            s->tracking = true;
            // With the capture, moves and the release reach the button even outside it; otherwise
            // a release elsewhere would leave it pushed in.
            SetCapture(hwnd);
            SetPressed(hwnd, s, true);
            return 0;
        case WM_MOUSEMOVE:
            // Dragging off the button shows it released and dragging back pushes it in again, as
            // tracking lasts until the release.
            if (s->tracking) SetPressed(hwnd, s, ClientOf(hwnd).Contains(Point{GetXLParam(lParam), GetYLParam(lParam)}));
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking) return 0;
            // Tracking and the pushed look end before the capture is released, so the
            // WM_CAPTURECHANGED this brings finds nothing left to change. The click comes last,
            // when its handler can already use the mouse, for instance in a dialog it opens.
            s->tracking = false;
            const bool inside = ClientOf(hwnd).Contains(Point{GetXLParam(lParam), GetYLParam(lParam)});
            SetPressed(hwnd, s, false);
            if (GetCapture() == hwnd) ReleaseCapture();
            if (inside) Click(hwnd, s);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture to another window ends the press without a click.
            s->tracking = false;
            SetPressed(hwnd, s, false);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && !group) {
                s->spaceDown = true;
                SetPressed(hwnd, s, true);
            }
            return 0;
        case WM_KEYUP:
            // A Space that went down in another control and comes up here is no click.
            if (wParam == VK_SPACE && s->spaceDown) {
                s->spaceDown = false;
                SetPressed(hwnd, s, false);
                Click(hwnd, s);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The key's release will go to the window that has the focus by then, so the press is
            // given up without a click.
            if (message == WM_KILLFOCUS && s->spaceDown) {
                s->spaceDown = false;
                SetPressed(hwnd, s, false);
            }
            InvalidateRect(hwnd, nullptr, false);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, false); return 0;
        case WM_DESCRIBESTATE:
            if (IsCheckBox(hwnd)) {
                // Appends to the string lParam points to, with a leading space to part it from
                // what is already there; a null pointer is ignored.
                if (auto* out = reinterpret_cast<std::string*>(lParam)) out->append(s->checked ? " checked" : " unchecked");
            }
            return 0;
        // Reports the background as done, since Paint covers the client area itself; erasing first
        // would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: Paint(hwnd, s); return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace button_control

// Sets just this button: checking a radio button this way does not uncheck the others of its
// group. False means the dialog has no such control.
bool CheckDlgButton(WindowHandle dialog, int id, uint64_t check) {
    WindowHandle button = GetDlgItem(dialog, id);
    if (!button) return false;
    SendMessage(button, BM_SETCHECK, check, 0);
    return true;
}

// A missing control gives the same answer as an unchecked one.
uint64_t IsDlgButtonChecked(WindowHandle dialog, int id) {
    WindowHandle button = GetDlgItem(dialog, id);
    if (!button) return BST_UNCHECKED;
    return static_cast<uint64_t>(SendMessage(button, BM_GETCHECK, 0, 0));
}

namespace detail {

void DrawCheckBox(Canvas* canvas, const Rect& box, bool checked, bool enabled, bool pressed) {
    using namespace button_control;
    const RectF r(box);
    // Disabled goes before pressed, so a disabled box never shows the pressed colour.
    canvas->FillRect(r, !enabled ? kBoxFillDisabled : pressed ? kFacePressed : kBoxFill);
    canvas->DrawRectangle(RectF{r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1}, 1, enabled ? kBoxBorder : kBoxDisabled);
    if (!checked) return;
    const Color mark = enabled ? kText : kBoxDisabled;
    // A tick of two strokes.
    canvas->DrawLine(PointF{r.x + 3, r.y + 6.5f}, PointF{r.x + 5.5f, r.y + 9.5f}, 2, mark);
    canvas->DrawLine(PointF{r.x + 5, r.y + 9.5f}, PointF{r.x + 10, r.y + 3}, 2, mark);
}

WindowClass ButtonClass() {
    // With CS_DBLCLKS the second press of a quick pair arrives as WM_LBUTTONDBLCLK; ButtonProc
    // treats it as another press, so two fast clicks count as two.
    return ControlClass(kButtonClassName, &button_control::ButtonProc, CS_DBLCLKS);
}

}  // namespace detail

}  // namespace gui
