/*
 * Implements a text box window class, single-line or multi-line, that edits UTF-16 text held per
 * window in thread-local state. EditProc creates the state at WM_NCCREATE, drops it at
 * WM_NCDESTROY and hands the messages in between to the helpers above it. Typing, pasting, cutting
 * and deleting go through ReplaceSelection, while caret moves by key or mouse change anchor and
 * caret and then scroll the view to the caret. A multi-line box works from a cached list of
 * wrapped lines, which LayoutLines rebuilds on demand once linesValid has been cleared.
 */
#include "platform/gui/Edit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "utils/core/StringConvert.h"

namespace gui {

namespace {

const Color kBackground = GetSysColor(COLOR_WINDOW);
const Color kTextColor = GetSysColor(COLOR_WINDOWTEXT);
constexpr Color kSelectionBack = MakeArgb(255, 51, 153, 255);
constexpr Color kSelectionText = MakeArgb(255, 255, 255, 255);
const Color kReadOnlyBackground = GetSysColor(COLOR_BTNFACE);
const Color kDisabledText = GetSysColor(COLOR_GRAYTEXT);

float F(int v) {
    return static_cast<float>(v);
}

// Positions are indexes of UTF-16 units from 0 to text.size(). The selection is the range between
// anchor and caret, in either order; equal values mean no selection.
struct EditState {
    std::u16string text;
    int anchor = 0;  // the fixed end of the selection
    int caret = 0;   // the moving end, where the caret stands
    // Counted in UTF-16 units, so a surrogate pair uses up two. Lowering it does not shorten text
    // already in the box.
    int limit = kEditDefaultLimit;
    bool modified = false;
    bool focused = false;
    bool selecting = false;  // a left press drags the selection
    int leftMargin = 0;
    int rightMargin = 0;
    float scroll = 0;            // text pixels scrolled out at the left
    // ES_MULTILINE: the lines as [start, end) of the text, made again when
    // the text, the font or the width change; the first line shown.
    std::vector<std::pair<int, int>> lines;
    // Code that changes the text, the font or the size must clear this. LayoutLines returns at
    // once while it is set, and stale ranges could then reach past the end of a shorter text.
    bool linesValid = false;
    int topLine = 0;
    const Font* font = nullptr;  // given by WM_SETFONT, kept by the caller
    std::unique_ptr<Font> ownFont;
};

// The boxes of this thread; the window's user data stays free for a class
// that takes the procedure over.
thread_local std::map<WindowHandle, std::unique_ptr<EditState>> t_edits;

// Null before WM_NCCREATE, after WM_NCDESTROY and for a window of another thread, since the map is
// thread-local. The pointer stays good while other boxes come and go, but not past its own
// WM_NCDESTROY, so fetch it again after a call that may close the window.
EditState* StateOf(WindowHandle hwnd) {
    auto it = t_edits.find(hwnd);
    return it == t_edits.end() ? nullptr : it->second.get();
}

bool IsPassword(WindowHandle hwnd) {
    return (GetWindowStyle(hwnd) & ES_PASSWORD) != 0;
}
bool IsReadOnly(WindowHandle hwnd) {
    return (GetWindowStyle(hwnd) & ES_READONLY) != 0;
}
// ES_NUMBER takes digits only.
bool Refuses(WindowHandle hwnd, const std::u16string& text) {
    // Char and Paste ask this before they insert; WM_SETTEXT and EM_REPLACESEL do not, so a
    // program can still put other characters into a number box.
    if (!(GetWindowStyle(hwnd) & ES_NUMBER)) return false;
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < u'0' || c > u'9'; });
}

const Font& FontOf(EditState* s) {
    if (s->font) return *s->font;
    if (!s->ownFont) s->ownFont = CreateFontFromStyle(GetDefaultSansFace(), 12, 0);
    return *s->ownFont;
}

// What the box shows: the text, or one password character per character.
std::u16string Shown(WindowHandle hwnd, const EditState* s) {
    // One mask character stands for each UTF-16 unit, so an index into the shown text is the same
    // index into s->text and the caret arithmetic needs no second mapping.
    if (!IsPassword(hwnd)) return s->text;
    return std::u16string(s->text.size(), kPasswordChar);
}

// The x of the caret before unit i of the shown text, in text pixels.
float TextX(const std::u16string& shown, const Font& font, int i) {
    if (i <= 0) return 0;
    return MeasuringCanvas().MeasureText(StdString(shown.substr(0, static_cast<size_t>(i))), font).width;
}

float LineHeight(const Font& font) {
    return MeasuringCanvas().MeasureText(StdString(u"Ay"), font).height;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Positions never split a surrogate pair.
int Fix(const EditState* s, int pos) {
    // Values below 0 or past the end are first brought to the nearest end. With a pair at units 1
    // and 2, position 2 lies inside it and becomes 1.
    int n = static_cast<int>(s->text.size());
    pos = std::max(0, std::min(pos, n));
    if (pos > 0 && pos < n && IsLowSurrogate(s->text[static_cast<size_t>(pos)])) --pos;
    return pos;
}
int Prev(const EditState* s, int pos) {
    if (pos <= 0) return 0;
    --pos;
    if (pos > 0 && IsLowSurrogate(s->text[static_cast<size_t>(pos)])) --pos;
    return pos;
}
// Steps over both halves of a pair: with one at units 1 and 2, it goes from 1 to 3, and Prev goes
// from 3 back to 1. At the end it returns n unchanged, so a loop stepping with it needs its own
// exit.
int Next(const EditState* s, int pos) {
    int n = static_cast<int>(s->text.size());
    if (pos >= n) return n;
    ++pos;
    if (pos < n && IsLowSurrogate(s->text[static_cast<size_t>(pos)])) ++pos;
    return pos;
}

int SelStart(const EditState* s) {
    return std::min(s->anchor, s->caret);
}
int SelEnd(const EditState* s) {
    return std::max(s->anchor, s->caret);
}

// The client area left for the text.
float VisibleWidth(WindowHandle hwnd, const EditState* s) {
    Rect rc;
    GetClientRect(hwnd, &rc);
    return std::max(0.0f, static_cast<float>(rc.Width() - s->leftMargin - s->rightMargin));
}

// Scrolls so the caret stays in view, and puts the input method's spot at
// the caret.
void FollowCaretLines(WindowHandle hwnd, EditState* s);
bool IsMultiLine(WindowHandle hwnd);

void FollowCaret(WindowHandle hwnd, EditState* s) {
    if (IsMultiLine(hwnd)) return FollowCaretLines(hwnd, s);
    const Font& font = FontOf(s);
    std::u16string shown = Shown(hwnd, s);
    float caretX = TextX(shown, font, s->caret);
    float total = TextX(shown, font, static_cast<int>(shown.size()));
    float width = VisibleWidth(hwnd, s);
    if (total <= width) {
        s->scroll = 0;
    } else {
        // Scrolls just far enough to show the caret. With width 100, total 250 and scroll 0, a
        // caret at 130 gives scroll 30. The clamp then holds it between 0 and 150, so no blank
        // space opens behind the end of the text.
        if (caretX < s->scroll) s->scroll = caretX;
        if (caretX > s->scroll + width) s->scroll = caretX - width;
        s->scroll = std::max(0.0f, std::min(s->scroll, total - width));
    }
    // An update to a box without the focus must not pull the spot away from the box being typed
    // in.
    if (s->focused) {
        Rect rc;
        GetClientRect(hwnd, &rc);
        float line = LineHeight(font);
        int bottom = static_cast<int>((F(rc.Height()) + line) / 2);
        SetInputMethodSpot(hwnd, Point{static_cast<int>(F(s->leftMargin) + caretX - s->scroll), bottom});
    }
    InvalidateRect(hwnd, nullptr, false);
}


// --- ES_MULTILINE ---

constexpr int kScrollBarWidth = 14;
constexpr Color kScrollTrack = MakeArgb(255, 234, 234, 234);
constexpr Color kScrollThumb = MakeArgb(255, 172, 172, 172);
constexpr int kWheelLines = 3;

bool IsMultiLine(WindowHandle hwnd) {
    return (GetWindowStyle(hwnd) & ES_MULTILINE) != 0;
}
bool HasScrollBar(WindowHandle hwnd) {
    return (GetWindowStyle(hwnd) & WS_VSCROLL) != 0;
}

float WidthOf(const std::u16string& text, int start, int end, const Font& font) {
    if (end <= start) return 0;
    return MeasuringCanvas()
        .MeasureText(StdString(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))), font)
        .width;
}

float LinesWidth(WindowHandle hwnd, const EditState* s) {
    // The scroll bar is drawn inside the client area, so its strip is taken off the wrap width
    // even when there is nothing to scroll. The minimum of 1 keeps the width positive in a very
    // narrow box.
    return std::max(1.0f, VisibleWidth(hwnd, s) - (HasScrollBar(hwnd) ? F(kScrollBarWidth) : 0));
}

// Splits the text at each line feed and wraps each piece to the width. The ranges leave out the
// line feed and a carriage return before it: "ab\r\ncd" gives [0, 2) and [4, 6). An empty text, or
// one ending in a line feed, still gets an empty last line, so the list is not empty afterwards
// and the caret has a line to stand on.
void LayoutLines(WindowHandle hwnd, EditState* s) {
    if (s->linesValid) return;
    s->lines.clear();
    const Font& font = FontOf(s);
    const std::u16string& t = s->text;
    const int n = static_cast<int>(t.size());
    const float width = LinesWidth(hwnd, s);
    int pos = 0;
    for (;;) {
        int br = pos;
        while (br < n && t[static_cast<size_t>(br)] != u'\n') ++br;
        int end = br;
        if (end > pos && t[static_cast<size_t>(end - 1)] == u'\r') --end;
        int start = pos;
        if (start == end) s->lines.emplace_back(start, end);
        while (start < end) {
            // The longest part that fits (at least one character).
            int lo = Next(s, start), hi = end;
            // A binary search for the longest part that fits, where lo is the best end so far and
            // hi the upper bound. In "aaa bbb" with room for 5 characters, lo 1 and hi 7 first try
            // 4, which fits, then 6, which does not, then 5, where the search ends.
            if (WidthOf(t, start, hi, font) > width) {
                while (lo < hi) {
                    int mid = Fix(s, lo + (hi - lo + 1) / 2);
                    // Fix can pull mid back to lo when it falls inside a surrogate pair; stepping
                    // on to the next character keeps the search moving.
                    if (mid <= lo) mid = Next(s, lo);
                    if (WidthOf(t, start, mid, font) <= width)
                        lo = mid;
                    else
                        hi = Prev(s, mid);
                }
            } else {
                lo = end;
            }
            int cut = lo;
            // The blank stays on the upper line: in "aaa bbb" a cut at 5 moves back to 4, giving
            // [0, 4) and [4, 7). Without a blank the word is split where the room ends. Either way
            // cut lies past start, so the outer loop advances.
            if (cut < end) {
                // At the last blank when there is one.
                for (int i = cut; i > start; --i) {
                    if (t[static_cast<size_t>(i - 1)] == u' ') {
                        cut = i;
                        break;
                    }
                }
            }
            s->lines.emplace_back(start, cut);
            start = cut;
        }
        if (br >= n) break;
        pos = br + 1;
    }
    s->linesValid = true;
}

int VisibleLines(WindowHandle hwnd, EditState* s) {
    Rect rc;
    GetClientRect(hwnd, &rc);
    return std::max(1, static_cast<int>(F(rc.Height()) / LineHeight(FontOf(s))));
}

int MaxTopLine(WindowHandle hwnd, EditState* s) {
    LayoutLines(hwnd, s);
    return std::max(0, static_cast<int>(s->lines.size()) - VisibleLines(hwnd, s));
}

void ScrollTo(WindowHandle hwnd, EditState* s, int top) {
    top = std::max(0, std::min(top, MaxTopLine(hwnd, s)));
    if (top == s->topLine) return;
    s->topLine = top;
    InvalidateRect(hwnd, nullptr, false);
}

// The line that holds the position (the later one at a wrap).
int LineOf(WindowHandle hwnd, EditState* s, int pos) {
    LayoutLines(hwnd, s);
    int found = 0;
    for (size_t i = 0; i < s->lines.size(); ++i)
        if (s->lines[i].first <= pos) found = static_cast<int>(i);
    return found;
}

// Finds the position on the line whose x is nearest by measuring each one in turn. The lines must
// be laid out and the index valid. With characters 10 wide, x 14 gives distances 14, 4 and 6 and
// so the second position; on a tie the earlier one stays.
int PositionInLine(EditState* s, int line, float x) {
    const Font& font = FontOf(s);
    const auto range = s->lines[static_cast<size_t>(line)];
    int best = range.first;
    float bestDistance = -1;
    for (int i = range.first; i <= range.second; i = Next(s, i)) {
        float d = std::abs(WidthOf(s->text, range.first, i, font) - x);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
        // Needed because Next returns the same value at the end of the text, where the loop
        // condition would hold forever.
        if (i >= range.second) break;
    }
    return best;
}

int PositionAtPoint(WindowHandle hwnd, EditState* s, int x, int y) {
    LayoutLines(hwnd, s);
    if (s->lines.empty()) return 0;
    int line = s->topLine + static_cast<int>(std::floor(F(y) / LineHeight(FontOf(s))));
    line = std::max(0, std::min(line, static_cast<int>(s->lines.size()) - 1));
    return PositionInLine(s, line, F(x - s->leftMargin));
}

void FollowCaretLines(WindowHandle hwnd, EditState* s) {
    const int line = LineOf(hwnd, s, s->caret);
    const int visible = VisibleLines(hwnd, s);
    if (line < s->topLine) s->topLine = line;
    if (line >= s->topLine + visible) s->topLine = line - visible + 1;
    // Also corrects topLine when the text got shorter or the window taller, which the two tests
    // above do not notice.
    s->topLine = std::max(0, std::min(s->topLine, MaxTopLine(hwnd, s)));
    InvalidateRect(hwnd, nullptr, false);
}

// The scroll bar's thumb in client coordinates (empty without one).
Rect ThumbRect(WindowHandle hwnd, EditState* s) {
    if (!HasScrollBar(hwnd)) return Rect{};
    Rect rc;
    GetClientRect(hwnd, &rc);
    LayoutLines(hwnd, s);
    const int total = std::max(1, static_cast<int>(s->lines.size()));
    const int visible = std::min(total, VisibleLines(hwnd, s));
    // The thumb's share of the height is the visible share of the lines, but at least 16 pixels.
    // For 200 pixels and 10 of 40 lines visible it is 50 high, which leaves 150 of room; topLine
    // 15 out of at most 30 then puts it at 75. When all lines fit, maxTop is 0 and the thumb stays
    // at the top.
    const int height = std::max(16, rc.Height() * visible / total);
    const int room = std::max(0, rc.Height() - height);
    const int maxTop = MaxTopLine(hwnd, s);
    const int top = maxTop ? room * s->topLine / maxTop : 0;
    return Rect{rc.right - kScrollBarWidth, top, rc.right, top + height};
}

void PaintLines(WindowHandle hwnd, EditState* s, Canvas* canvas, const Rect& rc, Color textColor) {
    LayoutLines(hwnd, s);
    const Font& font = FontOf(s);
    const float line = LineHeight(font);
    const float left = F(s->leftMargin);
    canvas->SetClip(RectF{left, 0, LinesWidth(hwnd, s), F(rc.Height())});
    TextFormat format;
    format.noWrap = true;
    const int start = SelStart(s), end = SelEnd(s);
    const int visible = VisibleLines(hwnd, s) + 1;
    for (int i = s->topLine; i < static_cast<int>(s->lines.size()) && i < s->topLine + visible; ++i) {
        const auto range = s->lines[static_cast<size_t>(i)];
        const float y = F(i - s->topLine) * line;
        const std::u16string text = s->text.substr(static_cast<size_t>(range.first),
                                                   static_cast<size_t>(range.second - range.first));
        canvas->DrawText(StdString(text), font, textColor,
                         RectF{left, y, WidthOf(s->text, range.first, range.second, font) + 2, line}, format);
        const int a = std::max(start, range.first), b = std::min(end, range.second);
        if (a < b) {
            const float x0 = left + WidthOf(s->text, range.first, a, font);
            const float x1 = left + WidthOf(s->text, range.first, b, font);
            // Painted over the text already drawn, so the selected part has to be drawn again in
            // its own colour.
            canvas->FillRect(RectF{x0, y, x1 - x0, line}, kSelectionBack);
            canvas->DrawText(StdString(s->text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a))), font,
                             kSelectionText, RectF{x0, y, x1 - x0 + 2, line}, format);
        }
        // At a wrap the caret's position passes the range test of both lines; LineOf settles on
        // the later one, so the caret is drawn once.
        if (s->focused && s->caret >= range.first && s->caret <= range.second && LineOf(hwnd, s, s->caret) == i) {
            const float x = left + WidthOf(s->text, range.first, s->caret, font);
            canvas->FillRect(RectF{std::floor(x), y, 1.0f, line}, textColor);
        }
    }
    canvas->ResetClip();
    if (HasScrollBar(hwnd)) {
        canvas->FillRect(RectF{F(rc.right - kScrollBarWidth), 0, F(kScrollBarWidth), F(rc.Height())}, kScrollTrack);
        const Rect thumb = ThumbRect(hwnd, s);
        canvas->FillRect(RectF{F(thumb.left + 3), F(thumb.top + 1), F(thumb.Width() - 6), F(thumb.Height() - 2)},
                         kScrollThumb);
    }
}

// Up, Down, Page Up, Page Down and Ctrl+Home/End of a multi-line box;
// false for other keys.
bool LineKey(WindowHandle hwnd, EditState* s, uint32_t vk, bool shift, bool control) {
    LayoutLines(hwnd, s);
    if (s->lines.empty()) return false;
    const int last = static_cast<int>(s->lines.size()) - 1;
    const int line = LineOf(hwnd, s, s->caret);
    const Font& font = FontOf(s);
    const float x = WidthOf(s->text, s->lines[static_cast<size_t>(line)].first, s->caret, font);
    const int page = std::max(1, VisibleLines(hwnd, s) - 1);
    int target = line;
    // Stays -1 for the vertical keys, which find pos from target and x below; Ctrl+Home and
    // Ctrl+End set it directly.
    int pos = -1;
    switch (vk) {
        case VK_UP: target = line - 1; break;
        case VK_DOWN: target = line + 1; break;
        case VK_PRIOR: target = line - page; break;
        case VK_NEXT: target = line + page; break;
        case VK_HOME:
            if (!control) return false;
            pos = 0;
            break;
        case VK_END:
            if (!control) return false;
            pos = static_cast<int>(s->text.size());
            break;
        default: return false;
    }
    if (pos < 0) {
        target = std::max(0, std::min(target, last));
        pos = PositionInLine(s, target, x);
        if (vk == VK_PRIOR) ScrollTo(hwnd, s, s->topLine - page);
        if (vk == VK_NEXT) ScrollTo(hwnd, s, s->topLine + page);
    }
    s->anchor = shift ? s->anchor : pos;
    s->caret = pos;
    FollowCaretLines(hwnd, s);
    return true;
}

// Brings both ends into the text and off the middle of surrogate pairs before storing them, so
// callers may pass raw positions.
void Select(WindowHandle hwnd, EditState* s, int anchor, int caret) {
    s->anchor = Fix(s, anchor);
    s->caret = Fix(s, caret);
    FollowCaret(hwnd, s);
}

// Replaces the selection with text (cut to the limit); false when nothing
// changed. user: typed or pasted, which read-only refuses and which marks the
// box modified.
bool ReplaceSelection(WindowHandle hwnd, EditState* s, std::u16string text, bool user) {
    if (user && IsReadOnly(hwnd)) return false;
    int start = SelStart(s);
    int end = SelEnd(s);
    // What the limit leaves once the selection is gone: limit 10 and 8 units of text, 3 of them
    // selected, leave 10 - (8 - 3) = 5. A text still over the limit leaves 0.
    size_t room = static_cast<size_t>(std::max(0, s->limit - (static_cast<int>(s->text.size()) - (end - start))));
    if (text.size() > room) {
        text.resize(room);
        // The cut may fall inside a surrogate pair; its lone first half is then dropped too.
        if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
        detail::NotifyParent(hwnd, EN_MAXTEXT);
    }
    if (text.empty() && start == end) return false;
    s->text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    s->linesValid = false;
    int caret = start + static_cast<int>(text.size());
    s->anchor = s->caret = caret;
    if (user) s->modified = true;
    // The parent hears EN_UPDATE before the box scrolls and asks for a repaint, and EN_CHANGE
    // after that. At both the new text and caret are already in place.
    detail::NotifyParent(hwnd, EN_UPDATE);
    FollowCaret(hwnd, s);
    detail::NotifyParent(hwnd, EN_CHANGE);
    return true;
}

// Returns true only when SetClipboardText does. The cut paths delete the selection on that result,
// so a failed copy leaves the text in the box.
bool Copy(WindowHandle hwnd, EditState* s) {
    // A password never leaves its box.
    if (IsPassword(hwnd) || SelStart(s) == SelEnd(s)) return false;
    return SetClipboardText(
        StdString(s->text.substr(static_cast<size_t>(SelStart(s)), static_cast<size_t>(SelEnd(s) - SelStart(s)))));
}

void Paste(WindowHandle hwnd, EditState* s) {
    StdString text;
    if (IsReadOnly(hwnd) || !GetClipboardText(&text)) return;
    // One line: the clipboard's text up to its first line break.
    std::u16string line = text.Str();
    size_t br = IsMultiLine(hwnd) ? std::u16string::npos : line.find_first_of(u"\r\n");
    if (br != std::u16string::npos) line.resize(br);
    // All or nothing: in a number box a pasted "12a" inserts nothing, not "12".
    if (Refuses(hwnd, line)) return;
    ReplaceSelection(hwnd, s, line, true);
}

int PositionAt(WindowHandle hwnd, EditState* s, int clientX) {
    const Font& font = FontOf(s);
    std::u16string shown = Shown(hwnd, s);
    // Turns the client x into a text pixel by taking off the margin and adding what has scrolled
    // out, the reverse of the origin used in Paint.
    float x = F(clientX - s->leftMargin) + s->scroll;
    int best = 0;
    float bestDistance = -1;
    for (int i = 0; i <= static_cast<int>(shown.size()); i = Next(s, i)) {
        float d = std::abs(TextX(shown, font, i) - x);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
        if (i == static_cast<int>(shown.size())) break;
    }
    return best;
}

// The position under a mouse message's point: on its line in a multi-line
// box, along the one line otherwise.
int PositionAtMouse(WindowHandle hwnd, EditState* s, int64_t lParam) {
    return IsMultiLine(hwnd) ? PositionAtPoint(hwnd, s, GetXLParam(lParam), GetYLParam(lParam))
                             : PositionAt(hwnd, s, GetXLParam(lParam));
}

// 0 blank, 1 punctuation, 2 a word's character.
int CharKind(char16_t c) {
    if (c == u' ' || c == u'\t' || c == 0x3000) return 0;
    if (c < 0x80 && !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'))
        return 1;
    // This takes in the non-ASCII units other than U+3000, so both halves of a surrogate pair are
    // of one kind and a word's edge does not fall between them.
    return 2;
}

void SelectWord(WindowHandle hwnd, EditState* s, int pos) {
    int n = static_cast<int>(s->text.size());
    if (n == 0) return;
    if (IsPassword(hwnd)) return Select(hwnd, s, 0, n);  // no words to show in a password
    // A click past the end gives position n, which has no character; the last one is taken
    // instead.
    int at = std::min(pos, n - 1);
    int kind = CharKind(s->text[static_cast<size_t>(at)]);
    // Grows both ways over characters of one kind: in "foo  bar" position 1 selects [0, 3), and
    // position 3 selects the two blanks, [3, 5).
    int start = at, end = at + 1;
    while (start > 0 && CharKind(s->text[static_cast<size_t>(start - 1)]) == kind) --start;
    while (end < n && CharKind(s->text[static_cast<size_t>(end)]) == kind) ++end;
    Select(hwnd, s, start, end);
}

void KeyDown(WindowHandle hwnd, EditState* s, uint32_t vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    if (IsMultiLine(hwnd) && LineKey(hwnd, s, vk, shift, control)) return;
    int n = static_cast<int>(s->text.size());
    // With Shift the anchor stays and the selection stretches to pos; without it both ends meet at
    // pos. With 2 to 6 selected and no Shift, Left goes to 2 and Right to 6, whichever end the
    // caret is at.
    auto moveTo = [&](int pos) {
        if (!shift && SelStart(s) != SelEnd(s) && (vk == VK_LEFT || vk == VK_RIGHT))
            pos = vk == VK_LEFT ? SelStart(s) : SelEnd(s);  // an arrow collapses the selection to its side
        Select(hwnd, s, shift ? s->anchor : pos, pos);
    };
    switch (vk) {
        case VK_LEFT: moveTo(Prev(s, s->caret)); return;
        case VK_RIGHT: moveTo(Next(s, s->caret)); return;
        case VK_HOME: moveTo(0); return;
        case VK_END: moveTo(n); return;
        case VK_DELETE:
            // Checked here as well as in ReplaceSelection, because the caret is moved below to
            // select the character to delete; a read-only box would be left with that selection.
            if (IsReadOnly(hwnd)) return;
            if (shift) {  // Shift+Delete cuts
                if (Copy(hwnd, s)) ReplaceSelection(hwnd, s, u"", true);
                return;
            }
            // Selects the character after the caret, a surrogate pair as a whole. At the end of
            // the text the range stays empty and ReplaceSelection changes nothing.
            if (SelStart(s) == SelEnd(s)) s->caret = Next(s, s->caret);
            ReplaceSelection(hwnd, s, u"", true);
            return;
        case VK_INSERT:
            if (control) Copy(hwnd, s);
            if (shift) Paste(hwnd, s);
            return;
        default: return;
    }
}

void Char(WindowHandle hwnd, EditState* s, char16_t c) {
    switch (c) {
        case 3:  // Ctrl+C
            Copy(hwnd, s);
            return;
        case 24:  // Ctrl+X
            if (!IsReadOnly(hwnd) && Copy(hwnd, s)) ReplaceSelection(hwnd, s, u"", true);
            return;
        case 22:  // Ctrl+V
            Paste(hwnd, s);
            return;
        case 8:  // Backspace
            if (IsReadOnly(hwnd)) return;
            // The mirror of Delete: the anchor moves back over one character, and at position 0
            // nothing is deleted.
            if (SelStart(s) == SelEnd(s)) s->anchor = Prev(s, s->caret);
            ReplaceSelection(hwnd, s, u"", true);
            return;
        default:
            if (c < 0x20 || c == 0x7F) return;  // other control characters type nothing
            if (Refuses(hwnd, std::u16string(1, c))) return;
            ReplaceSelection(hwnd, s, std::u16string(1, c), true);
            return;
    }
}

void Paint(WindowHandle hwnd, EditState* s) {
    PaintStruct ps;
    Canvas* canvas = BeginPaint(hwnd, &ps);
    if (!canvas) return;
    Rect rc;
    GetClientRect(hwnd, &rc);
    bool enabled = IsWindowEnabled(hwnd);
    bool readOnly = IsReadOnly(hwnd) || !enabled;
    // The parent may choose the colours (a class over this one answers its
    // reflection).
    const CtlColorStatic colors =
        readOnly ? detail::AskControlColors(hwnd, WM_CTLCOLORSTATIC, enabled ? kTextColor : kDisabledText,
                                            kReadOnlyBackground)
                 : detail::AskControlColors(hwnd, WM_CTLCOLOREDIT, kTextColor, kBackground);
    canvas->FillRect(RectF{0, 0, static_cast<float>(rc.Width()), static_cast<float>(rc.Height())}, colors.background);
    if (IsMultiLine(hwnd)) {
        PaintLines(hwnd, s, canvas, rc, colors.text);
        canvas->ResetClip();
        SendMessage(hwnd, WM_NCPAINT, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(canvas)), 0);
        EndPaint(hwnd, &ps);
        return;
    }
    const Font& font = FontOf(s);
    std::u16string shown = Shown(hwnd, s);
    float line = LineHeight(font);
    float top = (F(rc.Height()) - line) / 2;
    float origin = F(s->leftMargin) - s->scroll;
    canvas->SetClip(
        RectF{static_cast<float>(s->leftMargin), 0, VisibleWidth(hwnd, s), static_cast<float>(rc.Height())});
    TextFormat format;
    format.noWrap = true;
    float total = TextX(shown, font, static_cast<int>(shown.size()));
    canvas->DrawText(StdString(shown), font, colors.text, RectF{origin, top, total + 2, line}, format);
    int start = SelStart(s), end = SelEnd(s);
    // A single-line box without the focus keeps its selection but does not show it.
    if (start != end && s->focused) {
        float x0 = origin + TextX(shown, font, start);
        float x1 = origin + TextX(shown, font, end);
        canvas->FillRect(RectF{x0, top, x1 - x0, line}, kSelectionBack);
        canvas->DrawText(StdString(shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))), font,
                         kSelectionText, RectF{x0, top, x1 - x0 + 2, line}, format);
    }
    if (s->focused) {
        float x = origin + TextX(shown, font, s->caret);
        canvas->FillRect(RectF{std::floor(x), top, 1.0f, line}, colors.text);
    }
    // A class over this one may draw its frame over the edge.
    canvas->ResetClip();
    SendMessage(hwnd, WM_NCPAINT, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(canvas)), 0);
    EndPaint(hwnd, &ps);
}

int64_t EditProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<EditState>();
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        if (cs && cs->name) state->text = cs->name;
        state->anchor = state->caret = 0;
        t_edits[hwnd] = std::move(state);
        return 1;
    }
    EditState* s = StateOf(hwnd);
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY: t_edits.erase(hwnd); return 0;
        case WM_SETTEXT: {
            const auto* text = reinterpret_cast<const char16_t*>(lParam);
            std::u16string t = text ? text : u"";
            if (static_cast<int>(t.size()) > s->limit) t.resize(static_cast<size_t>(s->limit));
            s->text = t;
            s->linesValid = false;
            s->topLine = 0;
            s->anchor = s->caret = 0;
            s->modified = false;
            s->scroll = 0;
            detail::NotifyParent(hwnd, EN_UPDATE);
            FollowCaret(hwnd, s);
            detail::NotifyParent(hwnd, EN_CHANGE);
            return 1;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            // wParam counts the terminating zero: a buffer of 5 takes at most 4 units and the
            // zero. A count of 0 has to leave here, as wParam - 1 would wrap round to a huge
            // number.
            if (!buffer || wParam == 0) return 0;
            size_t n = std::min<size_t>(s->text.size(), static_cast<size_t>(wParam - 1));
            std::copy(s->text.begin(), s->text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
            buffer[n] = 0;
            return static_cast<int64_t>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<int64_t>(s->text.size());
        case WM_SETFONT:
            // Just the pointer is kept, so the font must live as long as the box uses it. A zero
            // wParam brings back the default font of FontOf.
            s->font = reinterpret_cast<const Font*>(wParam);
            s->linesValid = false;
            FollowCaret(hwnd, s);
            if (lParam) InvalidateRect(hwnd, nullptr, false);
            return 0;
        case WM_GETFONT: return static_cast<int64_t>(reinterpret_cast<intptr_t>(s->font));
        case EM_LIMITTEXT:
            s->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<uint64_t>(wParam, 0x7FFFFFFE));
            return 0;
        case EM_GETLIMITTEXT: return s->limit;
        case EM_SETSEL: {
            int n = static_cast<int>(s->text.size());
            int start = static_cast<int>(static_cast<int64_t>(wParam));
            int end = static_cast<int>(lParam);
            if (start == -1) {
                Select(hwnd, s, s->caret, s->caret);
                return 1;
            }
            // A negative or too large end means the end of the text, so 0 and -1 select
            // everything. start becomes the anchor and end the caret, which may lie before it.
            if (end < 0 || end > n) end = n;
            if (start < 0 || start > n) start = n;
            Select(hwnd, s, start, end);
            return 1;
        }
        case EM_GETSEL: {
            auto start = static_cast<uint32_t>(SelStart(s));
            auto end = static_cast<uint32_t>(SelEnd(s));
            if (wParam) *reinterpret_cast<uint32_t*>(wParam) = start;
            if (lParam) *reinterpret_cast<uint32_t*>(lParam) = end;
            // The packed result has 16 bits for each end: 3 and 7 give 3 + 7 * 65536 = 458755.
            // Ends above 65535 are capped there, while the two out pointers get the full values.
            return static_cast<int64_t>((std::min<uint32_t>(start, 0xFFFF)) | (std::min<uint32_t>(end, 0xFFFF) << 16));
        }
        case EM_SETMODIFY: s->modified = wParam != 0; return 0;
        case EM_GETMODIFY: return s->modified ? 1 : 0;
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN) s->leftMargin = static_cast<int>(LoWord(static_cast<uint64_t>(lParam)));
            if (wParam & EC_RIGHTMARGIN) s->rightMargin = static_cast<int>(HiWord(static_cast<uint64_t>(lParam)));
            FollowCaret(hwnd, s);
            return 0;
        case EM_GETMARGINS: return MakeLParam(s->leftMargin, s->rightMargin);
        case EM_SETREADONLY: {
            uint32_t style = GetWindowStyle(hwnd);
            style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
            SetWindowLongPtr(hwnd, GWL_STYLE, style);
            InvalidateRect(hwnd, nullptr, false);
            return 1;
        }
        case EM_REPLACESEL: {
            const auto* text = reinterpret_cast<const char16_t*>(lParam);
            // Passing false lets a program change a read-only box and leaves the modified flag
            // alone. A null text deletes the selection.
            ReplaceSelection(hwnd, s, text ? text : u"", false);
            return 0;
        }
        case WM_COPY: Copy(hwnd, s); return 0;
        case WM_CUT:
            if (!IsReadOnly(hwnd) && Copy(hwnd, s)) ReplaceSelection(hwnd, s, u"", true);
            return 0;
        case WM_PASTE: Paste(hwnd, s); return 0;
        case WM_CLEAR: ReplaceSelection(hwnd, s, u"", true); return 0;
        case WM_SETFOCUS:
            s->focused = true;
            FollowCaret(hwnd, s);
            detail::NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            s->selecting = false;
            InvalidateRect(hwnd, nullptr, false);
            detail::NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN: KeyDown(hwnd, s, static_cast<uint32_t>(wParam)); return 0;
        case WM_CHAR: Char(hwnd, s, static_cast<char16_t>(wParam)); return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            s = StateOf(hwnd);  // the focus change may have closed the box
            if (!s) return 0;
            if (IsMultiLine(hwnd) && HasScrollBar(hwnd)) {
                Rect rc;
                GetClientRect(hwnd, &rc);
                // The bar is part of the client area. A press on it returns before the text
                // handling below, so it moves neither caret nor selection.
                if (GetXLParam(lParam) >= rc.right - kScrollBarWidth) {
                    // Above or below the thumb: a page.
                    const Rect thumb = ThumbRect(hwnd, s);
                    const int page = std::max(1, VisibleLines(hwnd, s) - 1);
                    if (GetYLParam(lParam) < thumb.top) ScrollTo(hwnd, s, s->topLine - page);
                    if (GetYLParam(lParam) >= thumb.bottom) ScrollTo(hwnd, s, s->topLine + page);
                    return 0;
                }
            }
            int pos = PositionAtMouse(hwnd, s, lParam);
            Select(hwnd, s, (wParam & MK_SHIFT) ? s->anchor : pos, pos);
            s->selecting = true;
            // With the capture, moves and the button's release still arrive when the pointer has
            // left the window, so the drag can go on and end there.
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->selecting)
                Select(hwnd, s, s->anchor, PositionAtMouse(hwnd, s, lParam));
            return 0;
        case WM_LBUTTONUP:
            if (s->selecting) {
                s->selecting = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: s->selecting = false; return 0;
        case WM_LBUTTONDBLCLK:
            SelectWord(hwnd, s, PositionAtMouse(hwnd, s, lParam));
            return 0;
        case WM_SIZE:
            s->linesValid = false;
            FollowCaret(hwnd, s);
            return 0;
        case WM_MOUSEWHEEL:
            if (!IsMultiLine(hwnd)) return DefWindowProc(hwnd, message, wParam, lParam);
            // Multiplying before dividing lets part of a notch count: a third of WHEEL_DELTA
            // scrolls one line, a full one three. A positive delta moves towards the start of the
            // text.
            ScrollTo(hwnd, s, s->topLine - GetWheelDelta(wParam) * kWheelLines / WHEEL_DELTA);
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, false); return 0;
        case WM_DESCRIBESTATE:
            // A password's length only, never its text.
            if (auto* out = reinterpret_cast<std::string*>(lParam)) {
                if (IsPassword(hwnd))
                    out->append(" length=" + std::to_string(s->text.size()));
                else
                    out->append(" text=\"" + WideToUtf8(StdString(s->text)) + "\"");
                if (GetWindowStyle(hwnd) & ES_READONLY) out->append(" readonly");
                if (IsMultiLine(hwnd)) {
                    LayoutLines(hwnd, s);
                    out->append(" lines=" + std::to_string(s->lines.size()) + " top=" + std::to_string(s->topLine));
                }
            }
            return 0;
        // Paint fills the whole client area itself, so there is nothing to erase first.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: Paint(hwnd, s); return 0;
        // Paint sends this with the canvas in wParam, which gives a procedure laid over this one
        // its chance to draw; the box itself adds nothing.
        case WM_NCPAINT: return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

namespace detail {

WindowClass EditClass() {
    WindowClass cls;
    cls.name = StdString(kEditClassName);
    // As in Win32, this style is what makes double clicks arrive as WM_LBUTTONDBLCLK, by which
    // EditProc selects a word.
    cls.style = CS_DBLCLKS;
    cls.proc = &EditProc;
    cls.cursor = LoadCursor(IDC_IBEAM);
    return cls;
}

}  // namespace detail

}  // namespace gui
