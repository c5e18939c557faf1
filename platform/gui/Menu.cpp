/*
 * Keeps pop-up menus as per-thread records behind integer handles and runs them as a modal loop
 * over pop-up windows. The editing calls change the records only; TrackPopupMenu measures a menu,
 * opens a window for it as the first level, takes the mouse capture and feeds mouse and key
 * messages to the tracker until it is done. Each open sub-menu adds a level to the tracker's
 * stack, and closing takes levels off its end, so the last level is the deepest. The window
 * procedure finds that tracker through a thread-local pointer, for painting and for input that a
 * nested loop dispatched. Owner-drawn rows are measured and drawn by messages to the owner window.
 */
#include "platform/gui/Menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Paint.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

// Not file-local by an anonymous namespace: the files of a unity batch
// would share its names.
namespace popup_menu {

constexpr Color kBack = MakeArgb(255, 238, 238, 238);
constexpr Color kFrame = MakeArgb(255, 151, 151, 151);
constexpr Color kText = MakeArgb(255, 0, 0, 0);
constexpr Color kGreyText = MakeArgb(255, 160, 160, 160);
constexpr Color kMarkBack = MakeArgb(255, 51, 153, 255);
constexpr Color kMarkText = MakeArgb(255, 255, 255, 255);
constexpr Color kSeparator = MakeArgb(255, 200, 200, 200);
// The frame around the rows (the owner's drawing of a row may reach into
// its top edge, as the system's menus allow).
constexpr int kFrameWidth = 3;
// Added to the width of a sub-menu row when it is measured, and kept free at the right of the text
// in every text row when it is drawn.
constexpr int kArrowWidth = 12;
// An odd height centres the line: 7 / 2 = 3 puts it three pixels below the row's top, with three
// left under it.
constexpr int kSeparatorHeight = 7;
constexpr int kMinTextRowHeight = 22;
// What an owner-drawn row gets beyond the width its owner measured: the
// check mark's room, which the owners' drawing counts on (their label
// ends that far before the row's right edge).
constexpr int kOwnerDrawCheckWidth = 14;

// One row of a menu. With MF_POPUP in the flags, sub holds the sub-menu and id stays 0; without
// it, id holds the command and sub stays 0.
struct Entry {
    uint32_t flags = 0;
    uint32_t id = 0;
    MenuHandle sub = 0;
    StdString text;
    uint64_t data = 0;
};

struct MenuRecord {
    std::vector<Entry> entries;
};

// The table belongs to the thread, so a handle means something only on the thread that created it.
// A map also keeps a record in place while other menus are added or erased, so a pointer from Find
// lasts until its own menu is destroyed.
thread_local std::map<MenuHandle, MenuRecord> t_menus;
// Starts at 1 because 0 stands for no menu, as in the answer of GetSubMenu.
thread_local MenuHandle t_nextMenu = 1;

// One open menu of the tracking: its pop-up and its rows' rectangles.
struct Level {
    MenuHandle menu = 0;
    WindowHandle window = 0;
    // Set once when the level opens; hit tests and the placing of sub-menus rely on it instead of
    // asking the window.
    Rect screen;
    // Row i belongs to entry i of the menu as it was when the level opened. Edits made meanwhile
    // do not lay the rows out again, so painting and listing check both lengths.
    std::vector<Rect> rows;  // client coordinates
    // The highlighted row, -1 for none.
    int marked = -1;
};

// The state of one run of TrackPopupMenu. The flag hasChoice stands apart from chosen because a
// command may have the id 0, which would otherwise look like a menu closed without a choice.
struct Tracker {
    WindowHandle owner = 0;
    uint32_t flags = 0;
    std::vector<Level> levels;
    bool done = false;
    uint32_t chosen = 0;
    bool hasChoice = false;
};

// Points at a local variable of the running TrackPopupMenu and is null outside it, so it also
// answers whether a menu is open on this thread.
thread_local Tracker* t_tracker = nullptr;

MenuRecord* Find(MenuHandle menu) {
    auto it = t_menus.find(menu);
    return it == t_menus.end() ? nullptr : &it->second;
}

// The font is made at the first call on each thread and kept until the thread ends. Measuring and
// drawing both use it, which keeps the row widths right for the text.
const Font& TextFont() {
    static thread_local std::unique_ptr<Font> font = CreateFontFromStyle(GetDefaultSansFace(), 12, 0);
    return *font;
}

// The index of the row the position names: by position, or the row of
// the command in this menu (not its sub-menus); -1 for none.
int RowOf(MenuRecord* m, uint32_t position, uint32_t flags) {
    if (flags & MF_BYPOSITION) return position < m->entries.size() ? static_cast<int>(position) : -1;
    for (size_t i = 0; i < m->entries.size(); ++i)
        if (!(m->entries[i].flags & (MF_POPUP | MF_SEPARATOR)) && m->entries[i].id == position) return static_cast<int>(i);
    return -1;
}

// Fills an entry from the arguments of the editing calls; item is a menu handle with MF_POPUP and
// a command id without it. It fails for a sub-menu that does not exist, and callers check this
// before they touch the menu, so a failed call leaves the rows as they were.
bool MakeEntry(uint32_t flags, uint64_t item, const StdString& text, uint64_t itemData, Entry* out) {
    // MF_BYPOSITION tells how the caller names a row and is no property of the entry, so it is not
    // stored.
    out->flags = flags & ~MF_BYPOSITION;
    out->text = text;
    out->data = itemData;
    if (flags & MF_POPUP) {
        out->sub = static_cast<MenuHandle>(item);
        if (!Find(out->sub)) return false;
    } else {
        out->id = static_cast<uint32_t>(item);
    }
    return true;
}

bool IsGrey(const Entry& e) { return (e.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

Size MeasureEntry(MenuHandle menu, const Entry& e, WindowHandle owner) {
    // Tested before MF_OWNERDRAW, so an owner is never asked for the size of a separator;
    // PaintLevel tests in the same order.
    if (e.flags & MF_SEPARATOR) return Size{0, kSeparatorHeight};
    Size size;
    if (e.flags & MF_OWNERDRAW) {
        MeasureItemStruct mis;
        mis.menu = menu;
        mis.itemId = e.id;
        mis.itemData = e.data;
        // SendMessage returns after the owner has handled the message, so the owner can write the
        // size straight into this local structure.
        SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<int64_t>(&mis));
        size = Size{static_cast<int>(mis.itemWidth) + kOwnerDrawCheckWidth, static_cast<int>(mis.itemHeight)};
    } else {
        const Canvas& measure = MeasuringCanvas();
        SizeF text = measure.MeasureText(e.text, TextFont());
        // The 40 covers the 24 pixels before the text and the 12 kept for the arrow in PaintLevel,
        // with 4 to spare. A text 100 wide gives a row of 140, of which 140 - 24 - 12 = 104 remain
        // for the text.
        size = Size{static_cast<int>(text.width) + 40, std::max(kMinTextRowHeight, static_cast<int>(text.height) + 8)};
    }
    if (e.flags & MF_POPUP) size.cx += kArrowWidth;
    return size;
}

// Measures all rows first, since each gets the width of the widest, then stacks them inside the
// frame. Rows 22, 7 and 22 high and 140 wide get the tops 3, 25 and 32, and the window becomes 146
// by 57. The menu must exist; both ways into OpenLevel check that beforehand.
void Layout(Level* level, WindowHandle owner, Size* size) {
    MenuRecord* m = Find(level->menu);
    level->rows.clear();
    int width = 0;
    int y = kFrameWidth;
    std::vector<Size> sizes;
    // The loop runs over the live entries while owners answer WM_MEASUREITEM, so a handler must
    // not add or remove rows of this menu.
    for (const Entry& e : m->entries) {
        sizes.push_back(MeasureEntry(level->menu, e, owner));
        width = std::max(width, sizes.back().cx);
    }
    for (const Size& s : sizes) {
        level->rows.push_back(Rect{kFrameWidth, y, kFrameWidth + width, y + s.cy});
        y += s.cy;
    }
    *size = Size{width + 2 * kFrameWidth, y + kFrameWidth};
}

// Where a pop-up of the size goes for the wanted corner: kept on the
// monitor, to the other side of the point (or of the row beside) when it
// does not fit.
Point Place(Point want, Size size, int flipX, int flipY) {
    MonitorInfo mon;
    if (!GetMonitorInfoFromPoint(want, MONITOR_DEFAULTTONEAREST, &mon)) return want;
    const Rect& area = mon.monitor;
    Point p = want;
    // On a monitor ending at 1920, a menu 146 wide wanted at 1900 would reach 2046; with flipX
    // 1900 it goes to 1754 and ends at the point instead.
    if (p.x + size.cx > area.right) p.x = flipX - size.cx;
    if (p.y + size.cy > area.bottom) p.y = flipY - size.cy;
    // The clamp to the left and top edges is applied last, so a menu larger than the monitor shows
    // its beginning and loses its end.
    p.x = std::max(area.left, std::min(p.x, area.right - size.cx));
    p.y = std::max(area.top, std::min(p.y, area.bottom - size.cy));
    return p;
}

// Opens one more level on top of the stack. It returns false, with the stack unchanged, for a menu
// without rows or when no window could be made. Success may move the levels in memory, so
// references to a level taken earlier must not be used after it.
bool OpenLevel(Tracker* t, MenuHandle menu, Point want, int flipX, int flipY) {
    Level level;
    level.menu = menu;
    Size size;
    Layout(&level, t->owner, &size);
    if (level.rows.empty()) return false;
    Point at = Place(want, size, flipX, flipY);
    level.window = CreateWindowEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupMenuClassName, StdString(),
                                  WS_POPUP, at.x, at.y, size.cx, size.cy, GetAncestor(t->owner, GA_ROOT), nullptr,
                                  nullptr);
    if (!level.window) return false;
    level.screen = Rect::FromXYWH(at.x, at.y, size.cx, size.cy);
    // The level is on the stack before the window is shown, because PaintLevel finds what to draw
    // by looking for its window there.
    t->levels.push_back(level);
    ShowWindow(level.window, SW_SHOWNA);
    return true;
}

// Here keep is a number of levels, not an index: levelIndex + 1 leaves that level open and closes
// those above it. Callers pass at least 1, so the first level, which holds the mouse capture,
// stays until the tracking ends.
void CloseLevelsAbove(Tracker* t, size_t keep) {
    while (t->levels.size() > keep) {
        WindowHandle w = t->levels.back().window;
        // Taken off the stack before the window is destroyed, so messages sent during the
        // destruction no longer find the level.
        t->levels.pop_back();
        if (GetCapture() == w) ReleaseCapture();
        DestroyWindow(w);
    }
}

void Mark(Tracker* t, size_t levelIndex, int row) {
    Level& level = t->levels[levelIndex];
    if (level.marked == row) return;
    level.marked = row;
    InvalidateRect(level.window, nullptr, false);
}

// Makes the levels above this one match its marked row: whatever was open there closes, even when
// the new row has no sub-menu, and then the row's own sub-menu opens unless it is grey. Keys ask
// for the first row to be marked; the mouse does not.
void OpenSubMenuOfMark(Tracker* t, size_t levelIndex, bool markFirst) {
    CloseLevelsAbove(t, levelIndex + 1);
    Level& level = t->levels[levelIndex];
    if (level.marked < 0) return;
    const Entry& e = Find(level.menu)->entries[static_cast<size_t>(level.marked)];
    if (!(e.flags & MF_POPUP) || IsGrey(e) || !Find(e.sub)) return;
    const Rect row = level.rows[static_cast<size_t>(level.marked)].Offset(level.screen.left, level.screen.top);
    // The sub-menu starts one frame width above the row, so its first row lines up with it: a row
    // at 100 gives a window at 97 whose rows begin at 100. When flipped upwards, its last row ends
    // level with the row's bottom. Sideways it overlaps the parent by the frame width.
    if (!OpenLevel(t, e.sub, Point{level.screen.right - kFrameWidth, row.top - kFrameWidth}, level.screen.left + kFrameWidth,
                   row.bottom + kFrameWidth))
        return;
    // Marks by index, since opening the level may have moved the stack and left the reference
    // above invalid.
    if (markFirst) Mark(t, t->levels.size() - 1, 0);
}

// The open menu and row under a screen point; false outside every menu.
bool HitTest(Tracker* t, Point screen, size_t* levelIndex, int* row) {
    // The deepest level is asked first because a sub-menu overlaps its parent and has to win
    // there. Over the frame the answer is true with row -1.
    for (size_t i = t->levels.size(); i-- > 0;) {
        const Level& level = t->levels[i];
        if (!level.screen.Contains(screen)) continue;
        *levelIndex = i;
        *row = -1;
        Point client{screen.x - level.screen.left, screen.y - level.screen.top};
        for (size_t r = 0; r < level.rows.size(); ++r)
            if (level.rows[r].Contains(client)) *row = static_cast<int>(r);
        return true;
    }
    return false;
}

// Acts on a row as a click would: a sub-menu row opens, a command ends the tracking with its id,
// and a grey row or a separator does nothing and leaves the menu open. The row must be a valid
// index into the entries.
void Choose(Tracker* t, size_t levelIndex, int row) {
    const Entry& e = Find(t->levels[levelIndex].menu)->entries[static_cast<size_t>(row)];
    if (e.flags & MF_POPUP) {
        Mark(t, levelIndex, row);
        OpenSubMenuOfMark(t, levelIndex, false);
        return;
    }
    if (IsGrey(e) || (e.flags & MF_SEPARATOR)) return;
    t->chosen = e.id;
    t->hasChoice = true;
    t->done = true;
}

// Wheel and non-client messages carry screen coordinates already; the other mouse messages carry
// client coordinates of their window and are converted. If that cannot be done, the position
// stored with the message serves.
Point ScreenPointOf(const Msg& msg) {
    if (msg.message == WM_MOUSEWHEEL || msg.message == WM_MOUSEHWHEEL ||
        (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK))
        return Point{GetXLParam(msg.lParam), GetYLParam(msg.lParam)};
    Point p{GetXLParam(msg.lParam), GetYLParam(msg.lParam)};
    if (!msg.hwnd || !ClientToScreen(msg.hwnd, &p)) return msg.pt;
    return p;
}

bool IsMouseMessage(uint32_t message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCRBUTTONDBLCLK);
}

void OnMouse(Tracker* t, const Msg& msg) {
    const Point screen = ScreenPointOf(msg);
    size_t levelIndex = 0;
    int row = -1;
    const bool inside = HitTest(t, screen, &levelIndex, &row);
    switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            if (!inside) return;
            // Over the frame or outside the menus nothing changes, so the mark and an open
            // sub-menu survive the pointer's way from one to the other.
            if (row < 0) return;
            // The marked row's sub-menu is open already; without this, every small move over the
            // row would close and reopen it.
            if (t->levels[levelIndex].marked == row && t->levels.size() > levelIndex + 1) return;
            Mark(t, levelIndex, row);
            OpenSubMenuOfMark(t, levelIndex, false);
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            // A press outside ends the tracking without a choice. A press inside does nothing,
            // because rows are chosen when the button is released.
            if (!inside) t->done = true;
            return;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            if (inside && row >= 0) Choose(t, levelIndex, row);
            return;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            if (inside && row >= 0 && (t->flags & TPM_RIGHTBUTTON)) Choose(t, levelIndex, row);
            return;
        default: return;
    }
}

// Moves the mark of the deepest level and skips separators, though not grey rows. With three rows
// and a separator in the middle, Down goes from 0 over 1 to 2, then by (2 + 1 + 3) % 3 back to 0.
// With no mark yet, Down starts at the first row and Up at the last.
void MoveMark(Tracker* t, int step) {
    const size_t li = t->levels.size() - 1;
    Level& level = t->levels[li];
    const auto& entries = Find(level.menu)->entries;
    const int count = static_cast<int>(entries.size());
    int row = level.marked;
    // At most one step per row, so a menu of nothing but separators cannot loop for ever.
    for (int n = 0; n < count; ++n) {
        // Adding count keeps the left side from going negative, where % would give a negative
        // index: Up from 0 of 3 rows is (0 - 1 + 3) % 3 = 2.
        row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
        if (!(entries[static_cast<size_t>(row)].flags & MF_SEPARATOR)) break;
    }
    Mark(t, li, row);
}

// Keys act on the deepest open level. Left and Escape close one sub-menu at a time; on the first
// level Left does nothing and Escape ends the tracking.
void OnKey(Tracker* t, uint32_t vk) {
    const size_t li = t->levels.size() - 1;
    switch (vk) {
        case VK_DOWN: MoveMark(t, 1); return;
        case VK_UP: MoveMark(t, -1); return;
        case VK_RIGHT: OpenSubMenuOfMark(t, li, true); return;
        case VK_LEFT:
            if (li > 0) CloseLevelsAbove(t, li);
            return;
        case VK_ESCAPE:
            if (li > 0)
                CloseLevelsAbove(t, li);
            else
                t->done = true;
            return;
        case VK_RETURN: {
            const int row = t->levels[li].marked;
            if (row < 0) return;
            const Entry& e = Find(t->levels[li].menu)->entries[static_cast<size_t>(row)];
            // Choose would open the sub-menu without a mark; from the keyboard its first row is
            // marked, so that the next key has a row to start from.
            if (e.flags & MF_POPUP)
                OpenSubMenuOfMark(t, li, true);
            else
                Choose(t, li, row);
            return;
        }
        default: return;
    }
}

void PaintLevel(WindowHandle hwnd) {
    PaintStruct ps;
    Canvas* canvas = BeginPaint(hwnd, &ps);
    if (!canvas) return;
    // The tracker is cleared before the windows are destroyed, so a late paint may find no level;
    // it then draws the background and frame only.
    Tracker* t = t_tracker;
    const Level* level = nullptr;
    if (t)
        for (const Level& l : t->levels)
            if (l.window == hwnd) level = &l;
    Rect client;
    GetClientRect(hwnd, &client);
    canvas->Clear(kBack);
    MenuRecord* m = level ? Find(level->menu) : nullptr;
    for (size_t i = 0; m && i < m->entries.size() && i < level->rows.size(); ++i) {
        const Entry& e = m->entries[i];
        const Rect& row = level->rows[i];
        const bool marked = level->marked == static_cast<int>(i);
        if (e.flags & MF_SEPARATOR) {
            const float y = static_cast<float>(row.top + row.Height() / 2);
            canvas->DrawLine(PointF{static_cast<float>(row.left + 2), y}, PointF{static_cast<float>(row.right - 2), y}, 1,
                             kSeparator);
            continue;
        }
        if (e.flags & MF_OWNERDRAW) {
            DrawItemStruct dis;
            dis.menu = level->menu;
            dis.itemId = e.id;
            dis.itemState = (marked ? ODS_SELECTED : 0) | ((e.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                            ((e.flags & MF_DISABLED) ? ODS_DISABLED : 0);
            dis.hwndItem = hwnd;
            dis.canvas = canvas;
            dis.rcItem = row;
            dis.itemData = e.data;
            SendMessage(t->owner, WM_DRAWITEM, 0, reinterpret_cast<int64_t>(&dis));
            // Drops a clip the owner may have left on the shared canvas, which would otherwise cut
            // off the arrow, the later rows and the frame.
            canvas->ResetClip();
        } else {
            if (marked) canvas->FillRect(RectF(row), kMarkBack);
            TextFormat format;
            format.noWrap = true;
            format.vertical = TextAlign::kCenter;
            const Color color = IsGrey(e) ? kGreyText : (marked ? kMarkText : kText);
            canvas->DrawText(e.text, TextFont(), color,
                             RectF{static_cast<float>(row.left + 24), static_cast<float>(row.top),
                                   static_cast<float>(row.Width() - 24 - kArrowWidth), static_cast<float>(row.Height())},
                             format);
        }
        if (e.flags & MF_POPUP) {
            // The arrow of a sub-menu row: a small triangle pointing right.
            const float cx = static_cast<float>(row.right - kArrowWidth / 2 - 2);
            const float cy = static_cast<float>(row.top + row.Height() / 2);
            // The marked text colour suits only the highlight drawn here; an owner-drawn row has
            // its owner's background, so its arrow keeps the plain text colour.
            const Color color = IsGrey(e) ? kGreyText : (marked && !(e.flags & MF_OWNERDRAW) ? kMarkText : kText);
            // Four columns one pixel wide, 7, 5, 3 and 1 high, each starting one pixel lower than
            // the last, make the triangle.
            for (int col = 0; col < 4; ++col)
                canvas->FillRect(RectF{cx - 2 + static_cast<float>(col), cy - 3.5f + static_cast<float>(col), 1,
                                       7 - 2 * static_cast<float>(col)},
                                 color);
        }
    }
    // The frame last: an owner's row may reach into it.
    canvas->DrawRectangle(RectF{0.5f, 0.5f, static_cast<float>(client.Width()) - 1, static_cast<float>(client.Height()) - 1}, 1,
                          kFrame);
    EndPaint(hwnd, &ps);
}

int64_t PopupProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        // Reports the background as erased, since PaintLevel clears the whole canvas itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintLevel(hwnd); return 0;
        case WM_MOUSEACTIVATE: return 3;  // MA_NOACTIVATE
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the menus close.
            if (t_tracker && !t_tracker->levels.empty() && t_tracker->levels.front().window == hwnd) t_tracker->done = true;
            return 0;
        case WM_DESCRIBESTATE:
            if (auto* out = reinterpret_cast<std::string*>(lParam)) out->append(" menu");
            return 0;
        default:
            // Input that another loop (a nested wait) dispatched still
            // reaches the tracking.
            if (t_tracker && IsMouseMessage(message)) {
                Msg msg;
                msg.hwnd = hwnd;
                msg.message = message;
                msg.wParam = wParam;
                msg.lParam = lParam;
                // Supplies the position that ScreenPointOf falls back on when it cannot convert
                // the message's own coordinates.
                GetCursorPos(&msg.pt);
                OnMouse(t_tracker, msg);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace popup_menu


MenuHandle CreatePopupMenu() {
    MenuHandle h = popup_menu::t_nextMenu++;
    popup_menu::t_menus[h] = popup_menu::MenuRecord{};
    return h;
}

// Destroys the menu with all sub-menus below it, so a sub-menu belongs to the menu it was put
// into. The sub-menu handles are copied first because erasing the record frees its entries.
// Erasing before the recursion also makes it end if a menu is reached a second time.
bool DestroyMenu(MenuHandle menu) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m) return false;
    std::vector<MenuHandle> subs;
    for (const popup_menu::Entry& e : m->entries)
        if (e.flags & MF_POPUP) subs.push_back(e.sub);
    popup_menu::t_menus.erase(menu);
    for (MenuHandle sub : subs) DestroyMenu(sub);
    return true;
}

bool IsMenu(MenuHandle menu) { return popup_menu::Find(menu) != nullptr; }

bool AppendMenu(MenuHandle menu, uint32_t flags, uint64_t item, const StdString& text, uint64_t itemData) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    popup_menu::Entry e;
    if (!m || !popup_menu::MakeEntry(flags, item, text, itemData, &e)) return false;
    m->entries.push_back(e);
    return true;
}

bool InsertMenu(MenuHandle menu, uint32_t position, uint32_t flags, uint64_t item, const StdString& text,
                uint64_t itemData) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    popup_menu::Entry e;
    if (!m || !popup_menu::MakeEntry(flags, item, text, itemData, &e)) return false;
    int row = popup_menu::RowOf(m, position, flags);
    // A position past the end appends: in a menu of 3 rows, position 10 inserts at 3. A command id
    // that is not in this menu fails instead.
    if (row < 0) {
        if (!(flags & MF_BYPOSITION)) return false;
        row = static_cast<int>(m->entries.size());
    }
    m->entries.insert(m->entries.begin() + row, e);
    return true;
}

bool ModifyMenu(MenuHandle menu, uint32_t position, uint32_t flags, uint64_t item, const StdString& text,
                uint64_t itemData) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    popup_menu::Entry e;
    if (!m || !popup_menu::MakeEntry(flags, item, text, itemData, &e)) return false;
    const int row = popup_menu::RowOf(m, position, flags);
    if (row < 0) return false;
    // The whole entry is replaced; a grey state or item data that should stay must be passed
    // again.
    m->entries[static_cast<size_t>(row)] = e;
    return true;
}

bool DeleteMenu(MenuHandle menu, uint32_t position, uint32_t flags) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m) return false;
    const int row = popup_menu::RowOf(m, position, flags);
    if (row < 0) return false;
    // A copy, because the erase below destroys the entry while its sub-menu handle is still
    // needed.
    const popup_menu::Entry e = m->entries[static_cast<size_t>(row)];
    m->entries.erase(m->entries.begin() + row);
    if (e.flags & MF_POPUP) DestroyMenu(e.sub);
    return true;
}

// Sets or clears the grey state and returns the previous bits, or -1 when there is no such row. A
// command id is looked for in this menu's own rows first, then in its sub-menus in row order down
// to the first match; a position counts in this menu only.
int EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t enable) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m) return -1;
    const int row = popup_menu::RowOf(m, item, enable);
    if (row >= 0) {
        popup_menu::Entry& e = m->entries[static_cast<size_t>(row)];
        const int before = static_cast<int>(e.flags & (MF_GRAYED | MF_DISABLED));
        // Both bits are cleared before the wanted ones are set, so passing neither enables the
        // row.
        e.flags = (e.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
        // Repaints every open level, so that a change made during the tracking shows at once.
        if (popup_menu::t_tracker)
            for (const popup_menu::Level& level : popup_menu::t_tracker->levels) InvalidateRect(level.window, nullptr, false);
        return before;
    }
    if (enable & MF_BYPOSITION) return -1;
    std::vector<MenuHandle> subs;
    for (const popup_menu::Entry& e : m->entries)
        if (e.flags & MF_POPUP) subs.push_back(e.sub);
    for (MenuHandle sub : subs) {
        const int before = EnableMenuItem(sub, item, enable);
        if (before >= 0) return before;
    }
    return -1;
}

int GetMenuItemCount(MenuHandle menu) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    return m ? static_cast<int>(m->entries.size()) : -1;
}

// The wider result keeps -1 apart from every 32-bit id: the id 0xFFFFFFFF comes back as
// 4294967295. A sub-menu row has no command and gives -1 too.
int64_t GetMenuItemID(MenuHandle menu, int position) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->entries.size())) return -1;
    const popup_menu::Entry& e = m->entries[static_cast<size_t>(position)];
    return (e.flags & MF_POPUP) ? -1 : static_cast<int64_t>(e.id);
}

MenuHandle GetSubMenu(MenuHandle menu, int position) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->entries.size())) return 0;
    const popup_menu::Entry& e = m->entries[static_cast<size_t>(position)];
    return (e.flags & MF_POPUP) ? e.sub : 0;
}

// Returns the row's stored flags, widened so that -1 can only mean not found. It searches
// sub-menus by command id as EnableMenuItem does.
int64_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags) {
    popup_menu::MenuRecord* m = popup_menu::Find(menu);
    if (!m) return -1;
    const int row = popup_menu::RowOf(m, item, flags);
    if (row >= 0) return m->entries[static_cast<size_t>(row)].flags;
    if (flags & MF_BYPOSITION) return -1;
    for (const popup_menu::Entry& e : m->entries)
        if (e.flags & MF_POPUP) {
            const int64_t state = GetMenuState(e.sub, item, flags);
            if (state >= 0) return state;
        }
    return -1;
}

// Runs the menu and returns when it has closed. A choice gives the command id with TPM_RETURNCMD
// and 1 without it; everything else gives 0, so with TPM_RETURNCMD a command needs an id other
// than 0 to be told from no choice. Only one menu can be tracked at a time on a thread.
int64_t TrackPopupMenu(MenuHandle menu, uint32_t flags, int x, int y, WindowHandle owner) {
    if (popup_menu::t_tracker || !popup_menu::Find(menu) || popup_menu::Find(menu)->entries.empty() || !IsWindow(owner)) return 0;
    popup_menu::Tracker tracker;
    tracker.owner = owner;
    tracker.flags = flags;
    popup_menu::t_tracker = &tracker;
    if (!popup_menu::OpenLevel(&tracker, menu, Point{x, y}, x, y)) {
        popup_menu::t_tracker = nullptr;
        return 0;
    }
    // With the capture, mouse input outside the menus still arrives here, which is how a press
    // elsewhere closes them. Losing it ends the tracking through WM_CAPTURECHANGED.
    SetCapture(tracker.levels.front().window);
    bool quit = false;
    int quitCode = 0;
    Msg msg;
    while (!tracker.done) {
        // The quit message was meant for the loop outside; its code is kept and posted again once
        // the menus are closed.
        if (!GetMessage(&msg)) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (popup_menu::IsMouseMessage(msg.message)) {
            popup_menu::OnMouse(&tracker, msg);
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            popup_menu::OnKey(&tracker, static_cast<uint32_t>(msg.wParam));
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR ||
                   msg.message == WM_SYSCHAR) {
            // The menu's keys go nowhere else.
        } else {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
        // The message just handled may have destroyed the owner or the first pop-up, so both are
        // checked before the next wait.
        if (!IsWindow(owner)) tracker.done = true;
        if (!tracker.levels.empty() && !IsWindow(tracker.levels.front().window)) tracker.done = true;
    }
    WindowHandle first = tracker.levels.empty() ? 0 : tracker.levels.front().window;
    // Cleared before the capture is released and the windows go, so the messages these steps cause
    // do not reach a tracker that is ending.
    popup_menu::t_tracker = nullptr;
    if (first && GetCapture() == first) ReleaseCapture();
    for (size_t i = tracker.levels.size(); i-- > 0;)
        if (IsWindow(tracker.levels[i].window)) DestroyWindow(tracker.levels[i].window);
    if (quit) PostQuitMessage(quitCode);
    if (!tracker.hasChoice) return 0;
    // Posted rather than sent, so the owner handles the command from its message loop, after this
    // call has closed the menus.
    if (!(flags & TPM_NONOTIFY) && !(flags & TPM_RETURNCMD) && IsWindow(owner))
        PostMessage(owner, WM_COMMAND, tracker.chosen, 0);
    return (flags & TPM_RETURNCMD) ? static_cast<int64_t>(tracker.chosen) : 1;
}

// Only raises the flag: the windows close when the tracking loop has finished the message in hand,
// not before this returns.
bool EndMenu() {
    if (!popup_menu::t_tracker) return false;
    popup_menu::t_tracker->done = true;
    return true;
}

bool IsMenuTracked() { return popup_menu::t_tracker != nullptr; }

// Copies the rows of all open levels, the first level's first, with their rectangles in screen
// coordinates. The list is empty when no menu is tracked and does not follow later changes.
std::vector<TrackedMenuRow> GetTrackedMenuRows() {
    std::vector<TrackedMenuRow> rows;
    if (!popup_menu::t_tracker) return rows;
    for (size_t li = 0; li < popup_menu::t_tracker->levels.size(); ++li) {
        const popup_menu::Level& level = popup_menu::t_tracker->levels[li];
        popup_menu::MenuRecord* m = popup_menu::Find(level.menu);
        for (size_t i = 0; m && i < m->entries.size() && i < level.rows.size(); ++i) {
            const popup_menu::Entry& e = m->entries[i];
            TrackedMenuRow row;
            row.menu = level.menu;
            row.level = static_cast<int>(li);
            row.position = static_cast<int>(i);
            row.id = (e.flags & MF_POPUP) ? -1 : static_cast<int64_t>(e.id);
            row.flags = e.flags;
            row.marked = level.marked == static_cast<int>(i);
            row.itemData = e.data;
            row.text = e.text;
            row.screen = level.rows[i].Offset(level.screen.left, level.screen.top);
            rows.push_back(row);
        }
    }
    return rows;
}

namespace detail {
WindowClass PopupMenuClass() {
    WindowClass cls;
    cls.name = StdString(kPopupMenuClassName);
    cls.proc = &popup_menu::PopupProc;
    cls.cursor = LoadCursor(IDC_ARROW);
    return cls;
}
}  // namespace detail

}  // namespace gui
