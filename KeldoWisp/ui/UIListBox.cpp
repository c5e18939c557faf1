/*
 * Keeps a sorted list of entries and shows it as fixed-height rows with scroll bars it lays out,
 * hits and paints itself. GetBars is the base of all geometry: scroll limits, thumbs, hit parts
 * and painting derive from it on each call, so nothing has to be refreshed when the box or the
 * entries change. Mouse events become a part of the control, and the part becomes a selection, a
 * drag or a call to ScrollTo, which clamps both offsets. Changes to entries or selection end in
 * UpdateText, which mirrors them into the control's text and state word.
 */
#include "ui/UIListBox.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "ui/UIControlFactory.h"
#include "ui/UIGroupBox.h"
#include "ui/UIManager.h"
#include "ui/UIResourceCache.h"
#include "utils/Jquery.h"

namespace {

bool CreateListBoxForTag(TiXmlElement* e, UIControl* parent, UIControl** out) {
    if (Jquery::GetNodeValue(e) != "listbox") return false;
    *out = new UIListBox(parent);
    return true;
}

// Registers the creator while the program's static objects are set up, before any call from here
// is needed.
UIControlFactory::Registration g_listBox(&CreateListBoxForTag);

constexpr gui::Color kGround = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kText = gui::MakeArgb(255, 34, 34, 34);
constexpr gui::Color kSelectedGround = gui::MakeArgb(255, 56, 121, 217);
constexpr gui::Color kSelectedText = gui::MakeArgb(255, 255, 255, 255);
constexpr gui::Color kBarGround = gui::MakeArgb(255, 240, 242, 245);
constexpr gui::Color kThumb = gui::MakeArgb(255, 193, 200, 210);
constexpr gui::Color kArrow = gui::MakeArgb(255, 96, 104, 116);
constexpr int kMinThumb = 12;
constexpr int kStepPixels = 20;

// Letter case aside first, so "a" and "B" sort as a person expects; then by
// code unit, so the order is total.
bool SortsBefore(const StdString& a, const StdString& b) {
    StdString la = a, lb = b;
    la.ToLower();
    lb.ToLower();
    if (la != lb) return la < lb;
    return a < b;
}

// A negative size becomes 0, so a control smaller than its borders or bars yields empty
// rectangles.
UIRect Rect(int x, int y, int w, int h) {
    UIRect r;
    r.x = x;
    r.y = y;
    r.width = std::max(0, w);
    r.height = std::max(0, h);
    return r;
}

// A small filled triangle pointing the way the arrow scrolls.
void PaintArrow(gui::Canvas& canvas, const UIRect& r, int dx, int dy) {
    const float cx = static_cast<float>(r.x) + static_cast<float>(r.width) / 2;
    const float cy = static_cast<float>(r.y) + static_cast<float>(r.height) / 2;
    // Four one-pixel lines of 7, 5, 3 and 1 pixels, from 1.5 behind the centre to 1.5 ahead of it
    // in the direction of dx or dy; the shortest is the tip.
    for (int i = 0; i < 4; ++i) {
        const float half = static_cast<float>(3 - i);
        const float off = static_cast<float>(i) - 1.5f;
        if (dx == 0)
            canvas.FillRect(gui::RectF(cx - half - 0.5f, cy + off * static_cast<float>(dy), 2 * half + 1, 1), kArrow);
        else
            canvas.FillRect(gui::RectF(cx + off * static_cast<float>(dx), cy - half - 0.5f, 1, 2 * half + 1), kArrow);
    }
}

}  // namespace

UIListBox::UIListBox(UIControl* parent) : UIControl(parent) {}

UIRect UIListBox::EstimateSize() {
    // The entries are rows, not a text to measure.
    StdString entries;
    // Swapping hides the text from the base without copying it; the second swap must follow before
    // returning, or the entries' text would be lost.
    std::swap(entries, m_text);
    UIRect box = UIControl::EstimateSize();
    std::swap(entries, m_text);
    return box;
}

// Has to run after each change of m_entries or m_selected, since neither the text nor the state
// word follows by itself.
void UIListBox::UpdateText() {
    std::u16string text;
    for (const StdString& e : m_entries) {
        if (!text.empty()) text += u'\n';
        text += e.Str();
    }
    m_text = StdString(text);
    // The low 16 bits are kept. Selection 2 puts 3 in the top half, and kNoSelection (-1) puts 0
    // there.
    m_state = (m_state & 0xFFFFu) | (static_cast<uint32_t>(m_selected + 1) << 16);
    Invalidate();
}

int UIListBox::AddString(const StdString& text) {
    // upper_bound places a text equal to existing entries after them.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), text, SortsBefore);
    const int index = static_cast<int>(at - m_entries.begin());
    m_entries.insert(at, text);
    // The selection stays with its entry, not its index: with entry 2 selected, an insertion at 2
    // moves the selection to 3.
    if (m_selected >= index) ++m_selected;
    UpdateText();
    return index;
}

bool UIListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_entries.erase(m_entries.begin() + index);
    // Deleting the selected entry clears the selection; deleting one before it moves the index
    // down by one.
    if (m_selected == index)
        m_selected = kNoSelection;
    else if (m_selected > index)
        --m_selected;
    // The shorter list may allow less scrolling, so the present offsets are clamped again.
    ScrollTo(m_scrollX, m_scrollY);
    UpdateText();
    return true;
}

void UIListBox::ResetContent() {
    m_entries.clear();
    m_selected = kNoSelection;
    m_scrollX = m_scrollY = 0;
    UpdateText();
}

// An index outside the list clears the selection. No "selchange" is sent from here; the click in
// DoEvent sends it.
void UIListBox::SetCurSel(int index) {
    m_selected = index >= 0 && index < GetCount() ? index : kNoSelection;
    UpdateText();
}

void UIListBox::SetTopIndex(int index) {
    ScrollTo(m_scrollX, std::max(0, index) * kRowHeight);
}

// A row partly scrolled off still counts as the top one: an offset of 20 gives 20 / 18 = 1.
int UIListBox::GetTopIndex() const {
    return m_scrollY / kRowHeight;
}

void UIListBox::SetHorizontalExtent(int pixels) {
    m_extent = std::max(0, pixels);
    // A smaller extent may leave m_scrollX beyond the new limit.
    ScrollTo(m_scrollX, m_scrollY);
    Invalidate();
}

int UIListBox::MeasureEntry(const StdString& text) {
    return MeasureText(text).cx;
}

UIListBox::Bars UIListBox::GetBars() const {
    const UIStyle& s = m_style;
    const int left = m_box.x + s.borderLeft.width, top = m_box.y + s.borderTop.width;
    const int width = m_box.width - s.borderLeft.width - s.borderRight.width;
    const int height = m_box.height - s.borderTop.width - s.borderBottom.width;
    // Each bar may bring the other: decide both together.
    bool vertical = ContentHeight() > height;
    bool horizontal = m_extent > width - (vertical ? kBarSize : 0);
    // With an inside of 100 by 90, five rows (90 pixels) need no vertical bar, but an extent of
    // 120 brings the horizontal one. That leaves 76 pixels of height, so the vertical bar appears
    // after all. The horizontal bar needs no second look, as less width cannot make it go away.
    if (!vertical && horizontal) vertical = ContentHeight() > height - kBarSize;
    Bars bars;
    const int innerW = width - (vertical ? kBarSize : 0), innerH = height - (horizontal ? kBarSize : 0);
    bars.inner = Rect(left, top, innerW, innerH);
    if (vertical) bars.vertical = Rect(left + innerW, top, kBarSize, innerH);
    if (horizontal) bars.horizontal = Rect(left, top + innerH, innerW, kBarSize);
    return bars;
}

int UIListBox::MaxScrollY() const {
    return std::max(0, ContentHeight() - GetBars().inner.height);
}

int UIListBox::MaxScrollX() const {
    return std::max(0, m_extent - GetBars().inner.width);
}

// Callers may pass any offset, also a negative one or one past the end, and rely on the clamping
// here.
void UIListBox::ScrollTo(int x, int y) {
    m_scrollX = std::clamp(x, 0, MaxScrollX());
    m_scrollY = std::clamp(y, 0, MaxScrollY());
    Invalidate();
}

// Example: a bar 118 high has a track of 118 - 28 = 90. With 20 rows (360 pixels) and 118 shown,
// the thumb is 90 * 118 / 360 = 29 high and can travel 61. The scroll limit is 242, so an offset
// of 121 puts the thumb 30 pixels below the track's start.
UIListBox::Thumb UIListBox::VerticalThumb(const Bars& bars) const {
    Thumb t;
    const UIRect& b = bars.vertical;
    if (b.IsEmpty()) return t;
    const int track = b.height - 2 * kBarSize;
    const int content = std::max(1, ContentHeight());
    // The lower bound drops to the track's length when that is under kMinThumb, because std::clamp
    // needs its bounds in order. A negative track then gives a travel of 0 and an empty rectangle.
    const int size = std::clamp(track * bars.inner.height / content, std::min(kMinThumb, track), track);
    t.travel = track - size;
    const int max = MaxScrollY();
    const int offset = max > 0 ? t.travel * m_scrollY / max : 0;
    t.rect = Rect(b.x + 1, b.y + kBarSize + offset, b.width - 2, size);
    return t;
}

// Works as VerticalThumb does, with the extent in place of the rows' height.
UIListBox::Thumb UIListBox::HorizontalThumb(const Bars& bars) const {
    Thumb t;
    const UIRect& b = bars.horizontal;
    if (b.IsEmpty()) return t;
    const int track = b.width - 2 * kBarSize;
    const int content = std::max(1, m_extent);
    const int size = std::clamp(track * bars.inner.width / content, std::min(kMinThumb, track), track);
    t.travel = track - size;
    const int max = MaxScrollX();
    const int offset = max > 0 ? t.travel * m_scrollX / max : 0;
    t.rect = Rect(b.x + kBarSize + offset, b.y + 1, size, b.height - 2);
    return t;
}

// The arrows are tested first, then the thumb; what remains of the bar is the page area before or
// after the thumb. The border and the corner between two bars give kNone.
UIListBox::Part UIListBox::PartAt(int x, int y) const {
    const Bars bars = GetBars();
    if (bars.vertical.Contains(x, y)) {
        const UIRect& b = bars.vertical;
        if (y < b.y + kBarSize) return Part::kUp;
        if (y >= b.y + b.height - kBarSize) return Part::kDown;
        const Thumb t = VerticalThumb(bars);
        // The thumb is one pixel narrower than the bar on each side. Testing at b.x + 1 instead of
        // the mouse's x makes a press on the bar's edge count as well.
        if (t.rect.Contains(b.x + 1, y)) return Part::kVThumb;
        return y < t.rect.y ? Part::kUpPage : Part::kDownPage;
    }
    if (bars.horizontal.Contains(x, y)) {
        const UIRect& b = bars.horizontal;
        if (x < b.x + kBarSize) return Part::kLeft;
        if (x >= b.x + b.width - kBarSize) return Part::kRight;
        const Thumb t = HorizontalThumb(bars);
        if (t.rect.Contains(x, b.y + 1)) return Part::kHThumb;
        return x < t.rect.x ? Part::kLeftPage : Part::kRightPage;
    }
    return bars.inner.Contains(x, y) ? Part::kRows : Part::kNone;
}

// A page is the visible inside, without overlap. Parts that do not scroll, such as kNone, fall to
// the default and change nothing.
void UIListBox::Step(Part part) {
    const Bars bars = GetBars();
    switch (part) {
        case Part::kUp: ScrollTo(m_scrollX, m_scrollY - kRowHeight); break;
        case Part::kDown: ScrollTo(m_scrollX, m_scrollY + kRowHeight); break;
        case Part::kUpPage: ScrollTo(m_scrollX, m_scrollY - bars.inner.height); break;
        case Part::kDownPage: ScrollTo(m_scrollX, m_scrollY + bars.inner.height); break;
        case Part::kLeft: ScrollTo(m_scrollX - kStepPixels, m_scrollY); break;
        case Part::kRight: ScrollTo(m_scrollX + kStepPixels, m_scrollY); break;
        case Part::kLeftPage: ScrollTo(m_scrollX - bars.inner.width, m_scrollY); break;
        case Part::kRightPage: ScrollTo(m_scrollX + bars.inner.width, m_scrollY); break;
        default: break;
    }
}

void UIListBox::DoEvent(UIEvent& event) {
    const int x = event.ptMouse.x, y = event.ptMouse.y;
    switch (event.type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK: {
            const Part part = PartAt(x, y);
            const Bars bars = GetBars();
            if (part == Part::kRows) {
                // Adding the offset turns the mouse position into one in the whole list: with the
                // inside at 10, a press at 50 and an offset of 18, (50 - 10 + 18) / 18 gives row
                // 3. Below the last row the index reaches GetCount() and the click is ignored.
                const int index = (y - bars.inner.y + m_scrollY) / kRowHeight;
                if (index < GetCount() && index != m_selected) {
                    // The selection is set before the notification, so a receiver reads the new
                    // one.
                    SetCurSel(index);
                    if (m_manager) m_manager->SendNotify(this, u"selchange");
                }
            } else if (part == Part::kVThumb) {
                m_dragging = part;
                // Remembers where on the thumb the press fell, so the thumb does not jump under
                // the mouse when the drag begins.
                m_dragAnchor = y - VerticalThumb(bars).rect.y;
            } else if (part == Part::kHThumb) {
                m_dragging = part;
                m_dragAnchor = x - HorizontalThumb(bars).rect.x;
            } else {
                Step(part);
            }
            break;
        }
        case UIEVENT_MOUSEMOVE:
            if (m_dragging == Part::kVThumb) {
                const Bars bars = GetBars();
                const Thumb t = VerticalThumb(bars);
                const int offset = y - m_dragAnchor - (bars.vertical.y + kBarSize);
                // Reverses the thumb's formula: with a travel of 61 and a limit of 242, a thumb 30
                // pixels along gives 242 * 30 / 61 = 119. A thumb without travel is skipped, which
                // also avoids dividing by 0.
                if (t.travel > 0) ScrollTo(m_scrollX, MaxScrollY() * std::clamp(offset, 0, t.travel) / t.travel);
            } else if (m_dragging == Part::kHThumb) {
                const Bars bars = GetBars();
                const Thumb t = HorizontalThumb(bars);
                const int offset = x - m_dragAnchor - (bars.horizontal.x + kBarSize);
                if (t.travel > 0) ScrollTo(MaxScrollX() * std::clamp(offset, 0, t.travel) / t.travel, m_scrollY);
            }
            break;
        case UIEVENT_BUTTONUP: m_dragging = Part::kNone; break;
        case UIEVENT_SCROLLWHEEL:
            // One wheel event moves 3 * 18 = 54 pixels: towards the end when wParam is 1, back for
            // any other value.
            ScrollTo(m_scrollX, m_scrollY + (event.wParam == 1 ? 1 : -1) * kWheelRows * kRowHeight);
            // Kept here: the page behind the list does not scroll.
            return;
        default: break;
    }
    UIControl::DoEvent(event);
}

void UIListBox::PaintBar(gui::Canvas& canvas, const UIRect& bar, const Thumb& thumb, bool vertical) {
    canvas.FillRect(bar.ToRectF(), kBarGround);
    canvas.FillRect(thumb.rect.ToRectF(), kThumb);
    if (vertical) {
        PaintArrow(canvas, Rect(bar.x, bar.y, bar.width, kBarSize), 0, -1);
        PaintArrow(canvas, Rect(bar.x, bar.y + bar.height - kBarSize, bar.width, kBarSize), 0, 1);
    } else {
        PaintArrow(canvas, Rect(bar.x, bar.y, kBarSize, bar.height), -1, 0);
        PaintArrow(canvas, Rect(bar.x + bar.width - kBarSize, bar.y, kBarSize, bar.height), 1, 0);
    }
}

void UIListBox::Paint(gui::Canvas& canvas) {
    if (!m_manager || m_visible.IsEmpty() || m_style.IsHidden()) return;
    const Bars bars = GetBars();
    canvas.SetClip(m_visible.ToRectF());
    canvas.FillRect(m_box.ToRectF(), kGround);
    UIFont effective = GetFont();
    gui::Font* font = m_manager->GetTextFont(effective);
    // A row scrolled halfway must not run over the border or the bars. The clip is widened again
    // below before the bars are drawn.
    canvas.IntersectClip(bars.inner.ToRectF());
    const int first = m_scrollY / kRowHeight;
    for (int i = first; i < GetCount(); ++i) {
        // The first row may start above the inside: an offset of 20 makes row 1 the first, at 18 -
        // 20 = -2.
        const int top = bars.inner.y + i * kRowHeight - m_scrollY;
        if (top >= bars.inner.y + bars.inner.height) break;
        const gui::RectF row(static_cast<float>(bars.inner.x), static_cast<float>(top),
                             static_cast<float>(bars.inner.width), static_cast<float>(kRowHeight));
        const bool selected = i == m_selected;
        if (selected) canvas.FillRect(row, kSelectedGround);
        // Without a font the selected row's ground is still drawn.
        if (!font) continue;
        gui::TextFormat format;
        format.vertical = gui::TextAlign::kCenter;
        format.noWrap = true;
        // Laid out as wide as the extent wants, so it can be scrolled into view.
        const float width = static_cast<float>(std::max(bars.inner.width, m_extent) + MeasureEntry(m_entries[static_cast<size_t>(i)]));
        // The text moves left with m_scrollX, while the selected ground stays as wide as the
        // inside.
        canvas.DrawText(m_entries[static_cast<size_t>(i)], *font, selected ? kSelectedText : kText,
                        gui::RectF(row.x + kTextIndent - static_cast<float>(m_scrollX), row.y, width, row.height),
                        format);
    }
    canvas.SetClip(m_visible.ToRectF());
    if (!bars.vertical.IsEmpty()) PaintBar(canvas, bars.vertical, VerticalThumb(bars), true);
    if (!bars.horizontal.IsEmpty()) PaintBar(canvas, bars.horizontal, HorizontalThumb(bars), false);
    // Neither bar covers the corner where they meet, so it is filled here.
    if (!bars.vertical.IsEmpty() && !bars.horizontal.IsEmpty())
        canvas.FillRect(Rect(bars.vertical.x, bars.horizontal.y, kBarSize, kBarSize).ToRectF(), kBarGround);
    // The border the style gives, inside the box (the style's own painting
    // would put its right and bottom lines just outside).
    if (m_style.borderLeft.width > 0) {
        // The left border stands for all four sides, in colour as in whether there is a frame.
        const std::string& color = m_style.borderLeft.color;
        UIGroupBox::PaintFrame(canvas, m_box, UIResourceCache::GetInstance()->GetColor(color.empty() ? "#808080" : color));
    }
    canvas.ResetClip();
}
