/*
 * Runs tooltips as a small state machine driven by timers and by the mouse messages of other
 * windows. A TipState lives in each tooltip window's user data from WM_NCCREATE to WM_NCDESTROY.
 * Mouse input reaches OnToolInput from WatchProc, which replaces a tool window's procedure, or
 * from TTM_RELAYEVENT; it picks the current tool and starts the show timer. When that fires, Show
 * tests the pointer again, fetches the text and lets ShowAt place the pop-up, and a second timer
 * then polls until the pointer has left. Tracked tools skip both timers and are shown by message.
 */
#include "platform/gui/Tooltip.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Font.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"

namespace gui {

namespace {

constexpr uint64_t kShowTimer = 1;
// While a tip shows: whether the pointer is still over its tool.
constexpr uint64_t kLeaveTimer = 2;
constexpr uint32_t kLeaveCheckMs = 100;
constexpr int kPadding = 4;  // between the border and the text
constexpr int kPointerGap = 20;  // the pop-up starts this far below the pointer
constexpr Color kBackground = 0xFFFFFFE1;
constexpr Color kBorder = 0xFF767676;
constexpr Color kTextColor = 0xFF000000;
constexpr double kTextPixels = 12;

// The text stays empty while textOnDemand is set, so what a tip shows has to come from TextOf.
// ShowAt reads text directly, which is why its callers pass a copy of the tool with the text
// filled in.
struct Tool {
    uint32_t flags = 0;
    WindowHandle hwnd = 0;
    uint64_t id = 0;
    Rect rect;
    StdString text;
    bool textOnDemand = false;  // LPSTR_TEXTCALLBACK: asked of the tool's window when it shows
};

// hasCurrent names the tool under the mouse, waiting says that the show timer runs for it, and
// shown that the pop-up is up. The current tool is kept as window and id and looked up each time:
// a pointer into tools would dangle once the vector grows or an entry is erased.
struct TipState {
    WindowHandle self = 0;
    std::vector<Tool> tools;
    int maxWidth = -1;
    // TTM_ACTIVATE: while false no tip shows.
    bool active = true;
    // The tool under the mouse (waiting or shown): its window and id.
    bool hasCurrent = false;
    WindowHandle currentHwnd = 0;
    uint64_t currentId = 0;
    bool waiting = false;
    bool shown = false;
    // A press hid the tip: it comes back only after the mouse left the tool.
    bool suppressed = false;
    // The TTF_TRACK tool shown by TTM_TRACKACTIVATE, and where.
    bool tracking = false;
    Point trackPoint;
    // What Paint draws. It is a copy, so an on-demand text need not outlive the message that
    // supplied it.
    StdString shownText;
    std::unique_ptr<Font> font;
};

// The tool windows a tooltip watches: the procedure each had, and the
// tooltips that watch it. Windows belong to their thread, so does this.
struct Watched {
    WndProc previous = nullptr;
    std::vector<WindowHandle> tooltips;
};
thread_local std::map<WindowHandle, Watched> t_watched;

// Null once WM_NCDESTROY has cleared the user data, so callers test the result before using it.
TipState* StateOf(WindowHandle hwnd) {
    return reinterpret_cast<TipState*>(static_cast<intptr_t>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
}

Tool* FindTool(TipState* s, WindowHandle hwnd, uint64_t id) {
    for (Tool& t : s->tools) {
        if (t.hwnd == hwnd && t.id == id) return &t;
    }
    return nullptr;
}

const Font& TextFont(TipState* s) {
    if (!s->font) s->font = CreateFontFromStyle(StdString(), kTextPixels, 0);
    return *s->font;
}

// Stops both timers and takes the pop-up down but leaves hasCurrent alone, so a press can hide the
// tip while the tool it belongs to stays known. Clearing tracking makes later TTM_TRACKPOSITION
// messages move nothing. shown is cleared before ShowWindow, so messages sent by the hiding find
// the tip already down.
void Hide(TipState* s) {
    KillTimer(s->self, kShowTimer);
    KillTimer(s->self, kLeaveTimer);
    s->waiting = false;
    s->tracking = false;
    if (s->shown) {
        s->shown = false;
        ShowWindow(s->self, SW_HIDE);
    }
}

// The state after the mouse has left a tool: besides hiding the tip it drops the current tool and
// lifts the suppression, so the next move onto a tool may start a new wait.
void Forget(TipState* s) {
    Hide(s);
    s->hasCurrent = false;
    s->suppressed = false;
}

// Walks from the window under the pointer up to the tool's window, so a pointer over a child of
// that window still counts, while another window lying on top does not. The walk ends at the first
// window without WS_CHILD. Being over the window is not enough: the point must also lie in the
// tool's rectangle. screenOut is filled as soon as the pointer is known, even when the answer is
// false.
bool CursorIn(const Tool& tool, Point* screenOut = nullptr) {
    Point screen;
    if (!GetCursorPos(&screen)) return false;
    if (screenOut) *screenOut = screen;
    WindowHandle under = WindowFromPoint(screen);
    bool over = false;
    for (WindowHandle w = under; w; w = GetAncestor(w, GA_PARENT)) {
        if (w == tool.hwnd) {
            over = true;
            break;
        }
        if (!(GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD)) break;
    }
    if (!over) return false;
    Point client = screen;
    ScreenToClient(tool.hwnd, &client);
    return tool.rect.Contains(client);
}

// Records the tool as current even when no wait may start, so that a later press or leave can be
// matched to it. Moves inside one tool do not restart a running wait; the time counts from the
// move that began it. If SetTimer answers 0, waiting stays false and the next move tries again.
void StartWaiting(TipState* s, const Tool& tool) {
    s->hasCurrent = true;
    s->currentHwnd = tool.hwnd;
    s->currentId = tool.id;
    if (!s->active || s->suppressed || s->shown || s->waiting) return;
    s->waiting = SetTimer(s->self, kShowTimer, GetMouseHoverTime()) != 0;
}

// Shows the tool's text below the pointer (above it when there is no room
// below), inside the pointer's monitor.
void ShowAt(TipState* s, const Tool& tool, Point pointer) {
    const Font& font = TextFont(s);
    const Canvas& measure = MeasuringCanvas();
    // The pop-up is wider than its text by twice the padding and two pixels of border: a maximum
    // width of 200 wraps the text at 200 - 8 - 2 = 190. A maximum of 0 or less passes -1, for no
    // limit.
    float wrap = s->maxWidth > 0 ? static_cast<float>(std::max(1, s->maxWidth - 2 * kPadding - 2)) : -1.0f;
    SizeF text = measure.MeasureText(tool.text, font, wrap);
    int width = static_cast<int>(text.width) + 2 * kPadding + 2;
    int height = static_cast<int>(text.height) + 2 * kPadding + 2;
    int x = pointer.x;
    int y = pointer.y + kPointerGap;
    MonitorInfo monitor;
    if (GetMonitorInfoFromPoint(pointer, MONITOR_DEFAULTTONEAREST, &monitor)) {
        const Rect& area = monitor.work;
        // The right edge is corrected first and the left one last, so a tip wider than the work
        // area starts at its left edge and the beginning of the text stays in view. With a right
        // edge of 1920, a tip 100 wide asked for at 1900 moves to 1820.
        if (x + width > area.right) x = area.right - width;
        if (x < area.left) x = area.left;
        // No room below: above the pointer, so it never lies under it.
        if (y + height > area.bottom) y = pointer.y - height - 4;
        if (y < area.top) y = area.top;
    }
    s->shownText = tool.text;
    s->waiting = false;
    s->shown = true;
    SetWindowText(s->self, s->shownText);
    SetWindowPos(s->self, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(s->self, nullptr, false);
    // A tracked tip goes when its owner says so, so only hover tips are polled.
    if (!(tool.flags & TTF_TRACK)) SetTimer(s->self, kLeaveTimer, kLeaveCheckMs);
}

// The tool's text: its own, or what its window answers TTN_GETDISPINFO.
StdString TextOf(TipState* s, const Tool& tool) {
    if (!tool.textOnDemand) return tool.text;
    NmTtDispInfo info;
    info.hdr.hwndFrom = s->self;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFO;
    SendMessage(tool.hwnd, WM_NOTIFY, tool.id, static_cast<int64_t>(reinterpret_cast<intptr_t>(&info)));
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) return StdString(info.lpszText);
    // The window may have filled all 80 units without a terminator; the last one is set to zero
    // before the array is read as a string.
    info.szText[79] = 0;
    return StdString(info.szText);
}

// Runs when the hover time is over. The conditions are tested again because since the wait began
// the tool may have been deleted, the tips switched off or the pointer moved away without a
// message. Clearing waiting on the way out lets a later move start a new wait.
void Show(TipState* s) {
    Tool* tool = s->hasCurrent ? FindTool(s, s->currentHwnd, s->currentId) : nullptr;
    Point pointer;
    if (!tool || !s->active || s->suppressed || !CursorIn(*tool, &pointer)) {
        s->waiting = false;
        return;
    }
    // A copy is shown, because asking the tool's window for its text runs that window's code,
    // which may change the tool list and leave the pointer dangling.
    Tool shown = *tool;
    shown.text = TextOf(s, *tool);
    // The window may have gone while it answered.
    if (shown.text.IsEmpty() || !IsWindow(s->self)) {
        s->waiting = false;
        return;
    }
    ShowAt(s, shown, pointer);
}

void Paint(TipState* s) {
    PaintStruct ps;
    Canvas* c = BeginPaint(s->self, &ps);
    if (c) {
        Rect client;
        GetClientRect(s->self, &client);
        c->FillRect(RectF(client), kBackground);
        c->DrawRectangle(RectF(0, 0, static_cast<float>(client.Width() - 1), static_cast<float>(client.Height() - 1)), 1,
                         kBorder);
        RectF inner(static_cast<float>(kPadding + 1), static_cast<float>(kPadding + 1),
                    static_cast<float>(client.Width() - 2 * kPadding - 2),
                    static_cast<float>(client.Height() - 2 * kPadding - 2));
        c->DrawText(s->shownText, TextFont(s), kTextColor, inner);
    }
    EndPaint(s->self, &ps);
}

// What the watched window's mouse does, before the window itself sees it
// (relayed: what its owner handed over, for every tool of the window).
void OnToolInput(TipState* s, WindowHandle hwnd, uint32_t message, int64_t lParam, bool relayed = false) {
    switch (message) {
        case WM_MOUSEMOVE: {
            Point p{GetXLParam(lParam), GetYLParam(lParam)};
            // Tools are tried in the order they were added, so where two rectangles overlap the
            // earlier one wins. A watched move counts only for TTF_SUBCLASS tools, a relayed one
            // for the others as well, and neither for TTF_TRACK tools.
            const Tool* over = nullptr;
            for (const Tool& t : s->tools) {
                if (t.hwnd == hwnd && (relayed || (t.flags & TTF_SUBCLASS)) && !(t.flags & TTF_TRACK) &&
                    t.rect.Contains(p)) {
                    over = &t;
                    break;
                }
            }
            // Only a current tool of this same window is dropped: a move in one window says
            // nothing about a tool in another.
            if (!over) {
                if (s->hasCurrent && s->currentHwnd == hwnd) Forget(s);
                return;
            }
            if (s->hasCurrent && (s->currentHwnd != over->hwnd || s->currentId != over->id)) Forget(s);
            StartWaiting(s, *over);
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
            // The tool stays current while suppressed is set, so further moves inside it reach
            // StartWaiting and are turned away there. Forget lifts this once the mouse has left.
            if (s->hasCurrent && s->currentHwnd == hwnd) {
                Hide(s);
                s->suppressed = true;
            }
            return;
        case WM_MOUSELEAVE:
            if (s->hasCurrent && s->currentHwnd == hwnd) Forget(s);
            return;
        default:
            return;
    }
}

// Stands in for the procedure of each watched window. The saved procedure and the list of tooltips
// are copied first, because handling the message may change or erase the map entry. At
// WM_NCDESTROY the entry goes before the message is passed on, and the saved procedure still gets
// that last message.
int64_t WatchProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    auto it = t_watched.find(hwnd);
    if (it == t_watched.end()) return DefWindowProc(hwnd, message, wParam, lParam);
    WndProc previous = it->second.previous;
    std::vector<WindowHandle> tooltips = it->second.tooltips;
    for (WindowHandle tip : tooltips) {
        if (TipState* s = IsWindow(tip) ? StateOf(tip) : nullptr) OnToolInput(s, hwnd, message, lParam, false);
    }
    if (message == WM_NCDESTROY) t_watched.erase(hwnd);
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

// There is one entry per window however many tooltips watch it, so the procedure is replaced just
// once. Replacing it again would save WatchProc as its own predecessor, and the passing on would
// never end.
void Watch(WindowHandle tip, WindowHandle hwnd) {
    auto it = t_watched.find(hwnd);
    if (it == t_watched.end()) {
        if (!IsWindow(hwnd)) return;
        Watched w;
        // Only a window of this thread can be watched (another's is refused).
        w.previous = SetWindowProc(hwnd, &WatchProc);
        if (!w.previous) return;
        it = t_watched.emplace(hwnd, w).first;
    }
    auto& tips = it->second.tooltips;
    if (std::find(tips.begin(), tips.end(), tip) == tips.end()) tips.push_back(tip);
}

void Unwatch(WindowHandle tip, WindowHandle hwnd) {
    auto it = t_watched.find(hwnd);
    if (it == t_watched.end()) return;
    auto& tips = it->second.tooltips;
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    if (!tips.empty()) return;
    // Put back only when nobody took the procedure over after us; otherwise
    // the watch stays and passes everything on.
    if (GetWindowProc(hwnd) == &WatchProc) {
        SetWindowProc(hwnd, it->second.previous);
        t_watched.erase(it);
    }
}

// Tells TTM_DELTOOLW whether another tool of the window still needs the watch.
bool UsesTool(const TipState* s, WindowHandle hwnd) {
    for (const Tool& t : s->tools) {
        if (t.hwnd == hwnd && (t.flags & TTF_SUBCLASS)) return true;
    }
    return false;
}

int64_t TooltipProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case WM_NCCREATE: {
            auto* s = new TipState;
            s->self = hwnd;
            SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<int64_t>(reinterpret_cast<intptr_t>(s)));
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        case WM_NCDESTROY: {
            TipState* s = StateOf(hwnd);
            SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
            if (s) {
                // A window with several tools is listed more than once; the later Unwatch calls
                // for it find nothing left to do.
                std::vector<WindowHandle> windows;
                for (const Tool& t : s->tools) windows.push_back(t.hwnd);
                for (WindowHandle w : windows) Unwatch(hwnd, w);
                delete s;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    TipState* s = StateOf(hwnd);
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case TTM_ADDTOOLW:
        case TTM_SETTOOLINFOW: {
            auto* info = reinterpret_cast<const ToolInfo*>(static_cast<intptr_t>(lParam));
            if (!info || !IsWindow(info->hwnd)) return 0;
            // Only a tool added before takes new information.
            if (message == TTM_SETTOOLINFOW && !FindTool(s, info->hwnd, info->id)) return 0;
            Tool tool;
            tool.flags = info->flags;
            tool.hwnd = info->hwnd;
            tool.id = info->id;
            tool.rect = info->rect;
            tool.textOnDemand = info->text == LPSTR_TEXTCALLBACK;
            if (!tool.textOnDemand) tool.text = StdString(info->text);
            if (Tool* old = FindTool(s, tool.hwnd, tool.id)) {
                // Sending the same rectangle and text again leaves a running wait or a shown tip
                // alone; a difference in either drops it. Two on-demand texts are both empty here,
                // so for them only the rectangle counts.
                bool changed = old->rect != tool.rect || old->text != tool.text;
                *old = tool;
                if (changed && s->hasCurrent && s->currentHwnd == tool.hwnd && s->currentId == tool.id) Forget(s);
            } else {
                s->tools.push_back(tool);
            }
            if (tool.flags & TTF_SUBCLASS) {
                Watch(hwnd, tool.hwnd);
                // The mouse may rest there already: no move would start the wait.
                if (CursorIn(tool)) StartWaiting(s, tool);
            }
            return message == TTM_ADDTOOLW ? 1 : 0;
        }
        case TTM_UPDATETIPTEXTW: {
            auto* info = reinterpret_cast<const ToolInfo*>(static_cast<intptr_t>(lParam));
            Tool* tool = info ? FindTool(s, info->hwnd, info->id) : nullptr;
            if (!tool) return 0;
            tool->textOnDemand = info->text == LPSTR_TEXTCALLBACK;
            tool->text = tool->textOnDemand ? StdString() : StdString(info->text);
            // A shown tip of the tool shows the new text at once, or goes
            // when there is none.
            if (s->shown && s->hasCurrent && s->currentHwnd == tool->hwnd && s->currentId == tool->id) {
                StdString text = TextOf(s, *tool);
                if (text.IsEmpty()) {
                    Hide(s);
                } else {
                    s->shownText = text;
                    SetWindowText(s->self, s->shownText);
                    InvalidateRect(s->self, nullptr, false);
                }
            }
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            auto* info = reinterpret_cast<const ToolInfo*>(static_cast<intptr_t>(lParam));
            Tool* tool = info ? FindTool(s, info->hwnd, info->id) : nullptr;
            if (!tool) return 0;
            tool->rect = info->rect;
            // Its owner may move it under a resting pointer after the move
            // it relayed: the wait starts as a move there would start it.
            if (!(tool->flags & TTF_TRACK) && CursorIn(*tool)) {
                if (s->hasCurrent && (s->currentHwnd != tool->hwnd || s->currentId != tool->id)) Forget(s);
                StartWaiting(s, *tool);
            }
            return 0;
        }
        case TTM_DELTOOLW: {
            auto* info = reinterpret_cast<const ToolInfo*>(static_cast<intptr_t>(lParam));
            if (!info) return 0;
            auto it = std::find_if(s->tools.begin(), s->tools.end(),
                                   [info](const Tool& t) { return t.hwnd == info->hwnd && t.id == info->id; });
            if (it == s->tools.end()) return 0;
            // Read before the erase ends the iterator. UsesTool has to run after the erase, or the
            // deleted tool would still count as a user of the watch.
            WindowHandle toolWindow = it->hwnd;
            if (s->hasCurrent && s->currentHwnd == it->hwnd && s->currentId == it->id) Forget(s);
            s->tools.erase(it);
            if (!UsesTool(s, toolWindow)) Unwatch(hwnd, toolWindow);
            return 0;
        }
        case TTM_ACTIVATE:
            s->active = wParam != 0;
            if (!s->active) Forget(s);
            return 0;
        case TTM_RELAYEVENT: {
            auto* relayed = reinterpret_cast<const Msg*>(static_cast<intptr_t>(lParam));
            if (relayed && IsWindow(relayed->hwnd))
                OnToolInput(s, relayed->hwnd, relayed->message, relayed->lParam, true);
            return 0;
        }
        case TTM_TRACKPOSITION:
            s->trackPoint = Point{GetXLParam(lParam), GetYLParam(lParam)};
            if (s->tracking && s->shown) {
                if (Tool* tool = FindTool(s, s->currentHwnd, s->currentId)) {
                    // The text already shown is used again, so following the pointer does not send
                    // TTN_GETDISPINFO at each step.
                    Tool shown = *tool;
                    shown.text = s->shownText;
                    ShowAt(s, shown, s->trackPoint);
                }
            }
            return 0;
        case TTM_TRACKACTIVATE: {
            auto* info = reinterpret_cast<const ToolInfo*>(static_cast<intptr_t>(lParam));
            Tool* tool = info ? FindTool(s, info->hwnd, info->id) : nullptr;
            if (!tool || !(tool->flags & TTF_TRACK)) return 0;
            if (!wParam) {
                if (s->tracking && s->currentHwnd == tool->hwnd && s->currentId == tool->id) Forget(s);
                return 0;
            }
            // The tip now up is dropped first, so an empty text leaves nothing shown. The new tool
            // becomes current only once its text is there.
            Forget(s);
            Tool shown = *tool;
            shown.text = TextOf(s, *tool);
            if (shown.text.IsEmpty() || !IsWindow(hwnd)) return 0;
            s->hasCurrent = true;
            s->currentHwnd = shown.hwnd;
            s->currentId = shown.id;
            ShowAt(s, shown, s->trackPoint);
            s->tracking = true;
            return 0;
        }
        case TTM_SETMAXTIPWIDTH: {
            int old = s->maxWidth;
            s->maxWidth = static_cast<int>(lParam);
            return old;
        }
        case WM_TIMER:
            if (wParam == kShowTimer) {
                // Stopped before Show, so that one wait leads to one attempt.
                KillTimer(hwnd, kShowTimer);
                Show(s);
            } else if (wParam == kLeaveTimer) {
                Tool* tool = s->hasCurrent ? FindTool(s, s->currentHwnd, s->currentId) : nullptr;
                if (!s->shown || s->tracking) {
                    KillTimer(hwnd, kLeaveTimer);
                } else if (!tool || !CursorIn(*tool)) {
                    // The window may see no more of the mouse (it left it).
                    Forget(s);
                }
            }
            return 0;
        case WM_PAINT:
            Paint(s);
            return 0;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // The pointer reached the pop-up itself.
            Hide(s);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

namespace detail {

WindowClass TooltipClass() {
    WindowClass cls;
    cls.name = StdString(TOOLTIPS_CLASS);
    cls.proc = &TooltipProc;
    return cls;
}

}  // namespace detail

}  // namespace gui
