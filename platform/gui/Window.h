// Windows of the window layer: classes with a window procedure, child,
// top-level and frameless pop-up windows as X windows, and their state.
//
// Threads: a window belongs to the thread that created it; that thread's X
// connection and message loop (MessageLoop.h) run it, and every call below
// that changes a window must come from that thread (a call from another
// thread is refused and logged), except ShowWindow, EnableWindow,
// SetForegroundWindow, SetWindowPos, MoveWindow, SetWindowRgn,
// GetWindowRect and GetClientRect (and the dialog calls of Dialog.h): from
// another thread of the process these run on the window's own thread, as a
// message sent there that the caller waits for. While it waits the caller
// answers what is sent to it, so a window thread that is itself waiting in
// a send to the caller answers it and both go on; a window thread that
// waits for the caller in any other way (a join, a lock) holds the call up
// to plat::kDefaultSendTimeoutMs, after which it fails and is logged (wait
// with WaitWhileAnsweringSends instead). Reading calls (IsWindow,
// IsWindowVisible, IsWindowEnabled, GetParent, GetWindow) may come from any
// thread, and messages may be posted or sent from anywhere (MessageLoop.h).
//
// Other programs' windows: ShowWindow, EnableWindow, SetForegroundWindow
// and SetWindowPos (MoveWindow) on the handle of a top-level window of
// another program post it plat::kWindowCommandMessage, which that
// program's window layer carries out on the window's thread, as
// plat::RaiseWindow does; the call never waits, so it answers true once
// posted (ShowWindow and EnableWindow false: what the window was before is
// not known here).
//
// Handles come from the message-window id space: a top-level window also
// owns an endpoint, found by class name and title (plat::FindWindow) and
// reached by other programs; child windows are reached inside the process.
//
// Geometry: a window has no non-client area of its own (a window manager's
// frame lies outside it), so its window rectangle is its client area, in
// screen coordinates for a top-level window and in the parent's client
// coordinates for a child.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

namespace gui {

class Cursor;
class Region;

// A window class: its name (compared without letter case), style bits
// (CS_*), procedure, module and cursor. Classes are process-wide.
struct WindowClass {
    StdString name;
    uint32_t style = 0;
    WndProc proc = nullptr;
    ModuleInstance instance = nullptr;
    const Cursor* cursor = nullptr;  // the class's cursor over the client area; null leaves it
};

enum class RegisterResult { kRegistered, kAlreadyExists, kInvalid };
// A class of that name registered before is kept as it is (kAlreadyExists).
RegisterResult RegisterClass(const WindowClass& windowClass);
// The class of that name, with the procedure a class of its own may take
// over (and call for what it leaves) as a superclass does.
bool GetClassInfo(const StdString& name, WindowClass* out);
bool UnregisterClass(const StdString& name);
StdString GetClassName(WindowHandle hwnd);

// Creates a window of a registered class and sends, in the system's order,
// WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
// WM_SIZE and WM_MOVE, then shows it when the style has WS_VISIBLE. parent
// is the parent of a WS_CHILD window and the owner of any other. 0 when the
// class is unknown, a WS_CHILD window has no parent, or WM_NCCREATE answers
// 0 / WM_CREATE answers -1 (the window is then destroyed again).
// CW_USEDEFAULT places a top-level window where the window manager puts
// it, and sizes it 640 x 480.
WindowHandle CreateWindowEx(uint32_t exStyle, const StdString& className, const StdString& title, uint32_t style,
                            int x, int y, int width, int height, WindowHandle parent, ModuleInstance instance,
                            void* createParams);
// Tests only: called with the new top-level window's handle between the
// moment other programs can find it and the moment it takes messages
// (nullptr: nothing). Set and cleared on the creating thread.
void SetCreationPauseForTest(std::function<void(WindowHandle)> pause);
// Destroys the window, its owned windows and its children: WM_DESTROY goes
// to the window and then to its children, WM_NCDESTROY to the children and
// then to the window. Its timers, capture, focus and endpoint go with it.
bool DestroyWindow(WindowHandle hwnd);

// The default handling: WM_CLOSE destroys the window, SC_CLOSE sends
// WM_CLOSE, HTCAPTION presses move the window, WM_SETCURSOR applies the
// class cursor, WM_MOUSEWHEEL of a child goes to its parent, WM_PAINT
// validates, the text and icon messages keep the title and the icons.
int64_t DefWindowProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
int64_t CallWindowProc(WndProc proc, WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

// A window of this process that has not been destroyed.
bool IsWindow(WindowHandle hwnd);
// The window slots: GWLP_USERDATA (the owner's value), GWLP_WNDPROC (the
// procedure, as a number), GWLP_ID, GWL_STYLE, GWL_EXSTYLE. Set returns the
// old value; 0 for a window that is gone.
int64_t GetWindowLongPtr(WindowHandle hwnd, int index);
int64_t SetWindowLongPtr(WindowHandle hwnd, int index, int64_t value);
// The GWL_STYLE slot as the style bits it holds.
inline uint32_t GetWindowStyle(WindowHandle hwnd) {
    return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
WndProc GetWindowProc(WindowHandle hwnd);
WndProc SetWindowProc(WindowHandle hwnd, WndProc proc);

WindowHandle GetParent(WindowHandle hwnd);  // the parent of a child, the owner of another window
WindowHandle GetWindow(WindowHandle hwnd, uint32_t relation);  // GW_OWNER, GW_CHILD, GW_HWNDNEXT, GW_HWNDPREV
WindowHandle GetAncestor(WindowHandle hwnd, uint32_t kind);  // GA_PARENT, GA_ROOT, GA_ROOTOWNER
std::vector<WindowHandle> GetChildren(WindowHandle hwnd);  // in z-order, top first

// Visible when it and all its ancestors have WS_VISIBLE.
bool IsWindowVisible(WindowHandle hwnd);
bool IsWindowEnabled(WindowHandle hwnd);
// WM_ENABLE goes to the window when the state changes; a disabled window
// gets no mouse or key input. Returns whether it was disabled before.
bool EnableWindow(WindowHandle hwnd, bool enable);
// SW_* as the system's; SW_SHOWNORMAL, SW_SHOW and SW_RESTORE activate a
// top-level window (it gets the X focus once mapped), SW_SHOWNA and
// SW_SHOWNOACTIVATE do not. Returns whether it was visible before.
bool ShowWindow(WindowHandle hwnd, int command);
bool IsZoomed(WindowHandle hwnd);
bool IsIconic(WindowHandle hwnd);

// Moves, sizes and restacks as SWP_* say; WM_MOVE and WM_SIZE follow a
// change, WM_GETMINMAXINFO precedes a size change of a top-level window and
// its minimum size goes to the window manager.
bool SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, int x, int y, int width, int height, uint32_t flags);
bool MoveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint);
// Makes a top-level window a dock window at a screen edge (0 left, 1 top,
// 2 right, 3 bottom) that reserves strip pixels of the work area at that
// edge along the window's extent, as it stands now; edge -1 makes it a
// normal window that reserves nothing. A shown window keeps its place.
bool SetDockEdge(WindowHandle hwnd, int edge, int strip);
bool GetWindowRect(WindowHandle hwnd, Rect* rect);  // screen coordinates
bool GetClientRect(WindowHandle hwnd, Rect* rect);  // origin 0, 0
bool ClientToScreen(WindowHandle hwnd, Point* point);
bool ScreenToClient(WindowHandle hwnd, Point* point);
// The visible window of this thread under a screen point (deepest child).
WindowHandle WindowFromPoint(Point screen);

// The title goes through WM_SETTEXT and WM_GETTEXT, so a class that keeps
// its own text (an edit box) answers them; the default keeps the title,
// shows it in the window manager's frame and renames the endpoint.
bool SetWindowText(WindowHandle hwnd, const StdString& text);
StdString GetWindowText(WindowHandle hwnd);
int GetWindowTextLength(WindowHandle hwnd);

// The keyboard focus: the X focus is on the focused window's top-level
// window; the layer keeps which of its windows has it (WM_KILLFOCUS to the
// old one, WM_SETFOCUS to the new one). Returns the window that had it.
WindowHandle SetFocus(WindowHandle hwnd);
WindowHandle GetFocus();
// The top-level window of this thread that has the X focus, or 0.
WindowHandle GetActiveWindow();
bool SetForegroundWindow(WindowHandle hwnd);
// Asks for the user's attention to the window's top-level window
// (_NET_WM_STATE_DEMANDS_ATTENTION: a window list or task bar flashes it)
// while it is not the active window; false takes the request back. Returns
// whether it asked before.
bool FlashWindow(WindowHandle hwnd, bool invert);
// Brings the top-level X window of that title (of any X client, found in
// the X server's window tree by _NET_WM_NAME, else WM_NAME, compared
// without letter case; the top-most of several, a viewable one first) to
// the front: with a window manager through _NET_ACTIVE_WINDOW, without one
// by raising it and giving it the input focus. False (logged) when no
// window has the title.
bool ActivateWindowByTitle(const StdString& title);

// Mouse capture: every mouse message of this thread goes to the window
// (an X pointer grab) until ReleaseCapture; WM_CAPTURECHANGED goes to the
// window that loses it.
WindowHandle SetCapture(WindowHandle hwnd);
bool ReleaseCapture();
WindowHandle GetCapture();

// Leave and hover tracking: WM_MOUSELEAVE once the mouse leaves the
// window, WM_MOUSEHOVER once it rests within the hover rectangle for the
// hover time (0 and HOVER_DEFAULT take the system hover time). One-shot:
// each message ends its tracking.
struct TrackMouseEventInfo {
    uint32_t flags = 0;  // TME_*
    WindowHandle hwnd = 0;
    uint32_t hoverTime = HOVER_DEFAULT;
};
bool TrackMouseEvent(const TrackMouseEventInfo& info);

// The state of a key at the message being handled: negative when down,
// bit 0 for a toggled key.
int16_t GetKeyState(uint32_t virtualKey);
bool GetCursorPos(Point* point);

// The window's shape (XShape): null restores the whole rectangle. The
// region is copied.
bool SetWindowRgn(WindowHandle hwnd, const Region* region, bool redraw);

// Layered windows (WS_EX_LAYERED): UpdateLayeredWindow shows the window's
// back buffer (painted through BeginPaint/EndPaint or GetBackBufferCanvas)
// with its per-pixel alpha times constantAlpha; position and size move and
// size the window first when given. With a compositing manager the window
// is translucent; without one, pixels of alpha 0 are cut out of its shape.
bool UpdateLayeredWindow(WindowHandle hwnd, const Point* screenPosition, const Size* size, uint8_t constantAlpha);
bool SetLayeredWindowAttributes(WindowHandle hwnd, uint8_t alpha, uint32_t flags);
// The same with the system's colour key: with LWA_COLORKEY, pixels of the
// colour (a COLORREF, 0x00BBGGRR) become transparent when the window is
// shown (alpha 0 with a compositing manager, cut out of its shape without
// one), so the window's other pixels and its children show alone.
bool SetLayeredWindowAttributes(WindowHandle hwnd, uint32_t colorKey, uint8_t alpha, uint32_t flags);
// Whether this thread's screen has a compositing manager.
bool IsCompositingActive();

// The caret spot of the X input method (its candidate window follows it),
// in the window's client coordinates.
bool SetInputMethodSpot(WindowHandle hwnd, Point client);

// This thread's windows as text, one line per window, children indented
// under their parents in z-order: handle, class, title, screen rectangle,
// state words (visible, hidden, disabled, maximized, minimized, layered,
// active, focus, capture), a child's id ("id=N"), the words the window
// answers to WM_DESCRIBESTATE (a check box's "checked", a combo box's
// selection, a list's items) and the X window id. For tests and people.
std::string DescribeWindows();

// Sends what this thread asked of the X server and waits until the server
// has done it (other X clients then see it).
void FlushDisplay();

// The X window id behind a window (for tests and people: xdotool, xprop);
// 0 when there is none.
unsigned long GetXWindowId(WindowHandle hwnd);

}  // namespace gui
