// The state behind windows and message loops (internal to the window
// layer): per-thread queues and X connections, the process's window
// table, and the window records. Only the layer's own sources include it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/MessageWindow.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Region.h"
#include "platform/gui/Window.h"
#include "utils/core/StdString.h"

struct _cairo_surface;
struct _cairo_device;

namespace gui {

class Cursor;
class Image;
class Font;

namespace detail {

using Clock = std::chrono::steady_clock;

// Milliseconds of the monotonic clock, as message times.
uint32_t NowMs();
// A message stamped with the time and the mouse position.
Msg MakeMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, Point screen = Point{});

class ThreadQueue;

// A message sent to a window of another thread; the sender waits for it.
struct SentItem {
    enum State { kQueued, kRunning, kDone, kFailed, kAbandoned };
    WindowHandle hwnd = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool copyData = false;
    uint64_t dwData = 0;
    std::string data;
    bool remote = false;  // forwarded from the window's endpoint
    // A call of the layer carried out on the window's thread instead of a
    // message (only this process makes them; a copy of the arguments).
    std::function<int64_t()> call;
    std::atomic<int> state{kQueued};
    int64_t result = 0;
    std::shared_ptr<ThreadQueue> sender;
};

struct PostedItem {
    WindowHandle hwnd = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool remote = false;  // posted by another program through the window's endpoint
};

// What other threads hand a thread: posts and sends, and a wake-up.
class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void Wake();
    void DrainWake();
    int WakeFd() const { return m_wakeFd; }

    std::mutex mutex;
    std::deque<PostedItem> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::thread::id owner;
    bool closed = false;  // the thread has ended

private:
    int m_wakeFd = -1;
};

// The X connection of one thread.
struct X11 {
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    Visual* argbVisual = nullptr;
    Colormap argbColormap = 0;
    XIM xim = nullptr;
    bool hasShape = false;
    bool hasRandr = false;
    int randrEvent = 0;
    std::map<unsigned int, ::Cursor> cursors;  // by X font shape
    _cairo_device* cairoDevice = nullptr;  // cairo's state of the connection, finished before it closes
    // Atoms.
    Atom wmProtocols = 0, wmDeleteWindow = 0, netWmPing = 0, netWmName = 0, utf8String = 0, netWmIcon = 0,
         netWmState = 0, netWmStateAbove = 0, netWmStateMaxVert = 0, netWmStateMaxHorz = 0,
         netWmStateSkipTaskbar = 0, netWmStateDemandsAttention = 0, netWorkarea = 0, netCurrentDesktop = 0, motifWmHints = 0, netWmWindowType = 0,
         netWmWindowTypeNormal = 0, netWmWindowTypeUtility = 0, netWmWindowTypeTooltip = 0, netWmWindowTypeDock = 0,
         netWmStrut = 0, netWmStrutPartial = 0, netActiveWindow = 0,
         netSupported = 0, netSupportingWmCheck = 0, netWmMoveresize = 0, netWmCmS = 0, netWmPid = 0,
         netWmWindowOpacity = 0, keldoHandle = 0;
    // The CLIPBOARD selection (Clipboard.cpp): an unmapped window of ours
    // owns it and receives the answers; the text we hold, while we own it.
    Window selectionWindow = 0;
    Atom clipboard = 0, targets = 0, selectionProperty = 0;
    bool ownsClipboard = false;
    std::string clipboardText;  // UTF-8
};

struct Timer {
    WindowHandle hwnd = 0;
    uint64_t id = 0;
    uint32_t interval = 0;
    Clock::time_point due;
};

// One window, owned by its thread's state.
struct WindowObject {
    WindowHandle handle = 0;
    std::thread::id thread;
    StdString className;
    uint32_t classStyle = 0;
    const Cursor* classCursor = nullptr;
    ModuleInstance instance = nullptr;
    WndProc proc = nullptr;
    int64_t userData = 0;
    int64_t id = 0;
    // Read by other threads under the table lock.
    std::atomic<uint32_t> style{0};
    std::atomic<uint32_t> exStyle{0};
    std::atomic<WindowHandle> parent{0};  // the parent of a child
    std::atomic<WindowHandle> owner{0};  // the owner of a top-level window
    std::vector<WindowHandle> children;  // z-order, top first
    Rect rect;  // screen coordinates (top-level) or the parent's client coordinates (child)
    bool maximized = false;
    bool minimized = false;
    Rect restoreRect;
    StdString title;
    Window xwin = 0;
    Window frameParent = 0;  // the window manager's frame, when reparented
    unsigned long lastConfigureSerial = 0;  // the request of our last move or size
    bool argb = false;
    bool mapped = false;
    bool viewable = false;
    bool activateOnMap = false;
    bool demandsAttention = false;  // FlashWindow
    bool grabOnMap = false;  // the capture's pointer grab waits for the map
    bool overrideRedirect = false;
    std::optional<Region> update;
    bool erase = false;
    _cairo_surface* back = nullptr;
    _cairo_surface* xsurface = nullptr;
    bool backPainted = false;
    std::unique_ptr<Canvas> paintCanvas;  // between BeginPaint and EndPaint
    Region paintArea;
    std::optional<Region> windowRegion;
    Region alphaShape;  // the shape from alpha of a layered window without compositing
    bool alphaShaped = false;
    uint8_t layeredAlpha = 255;
    bool hasColorKey = false;
    uint32_t colorKey = 0;  // 0xRRGGBB of pixels shown as transparent
    std::unique_ptr<plat::MessageWindow> endpoint;
    plat::ReservedHandle reserved;
    const Image* bigIcon = nullptr;
    const Image* smallIcon = nullptr;
    const Font* font = nullptr;
    const Cursor* shownCursor = nullptr;  // defined on the X window
    XIC xic = nullptr;
    WindowHandle focusChild = 0;  // top-level: the child that has the focus
    MinMaxInfo minMax;
    bool ownMaxTrack = false;  // minMax.maxTrackSize is the window's own, not its monitor's
    int dockEdge = -1;    // a dock window's screen edge (0 left, 1 top, 2 right, 3 bottom)
    int dockStrip = 0;    // the pixels it reserves there
    bool dockTypeDue = false;  // its X window type lags dockEdge until the layer's move ends
    bool restateOnMap = false;  // mapped again for a new type: its state is asked for once it shows
    bool destroying = false;
    bool createDone = false;
};

// Mouse tracking of TrackMouseEvent.
struct Tracking {
    WindowHandle leave = 0;
    WindowHandle hover = 0;
    uint32_t hoverTime = 0;
    Point hoverOrigin;  // client coordinates
    Clock::time_point hoverDue;
};

struct LastClick {
    WindowHandle hwnd = 0;
    unsigned int button = 0;
    Time time = 0;
    Point screen;
    bool valid = false;
};

struct MoveState {
    WindowHandle hwnd = 0;
    Point offset;  // pointer minus window origin
    // Sizing (SC_SIZE + edge, 1 left ... 8 bottom-right); 0 moves.
    int edge = 0;
    Rect start;    // the window's rectangle when the sizing began
    Point origin;  // the pointer then
};

struct ThreadState {
    ThreadState();
    ~ThreadState();

    std::shared_ptr<ThreadQueue> queue;
    std::unique_ptr<X11> x;
    std::deque<Msg> input;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    std::unordered_map<WindowHandle, std::unique_ptr<WindowObject>> windows;
    std::unordered_map<Window, WindowHandle> byXid;
    std::vector<WindowHandle> topLevels;  // creation order
    WindowHandle focus = 0;
    WindowHandle active = 0;
    WindowHandle capture = 0;
    WindowHandle pointerWindow = 0;
    Tracking tracking;
    LastClick lastClick;
    std::bitset<256> keysDown;
    std::bitset<256> keysToggled;
    MoveState move;
    const Cursor* cursor = nullptr;
    uint32_t messageTime = 0;
    int remoteDispatchDepth = 0;
    // Procedures running on this thread; windows destroyed meanwhile stay
    // in the graveyard (code up the stack may hold them) until it is 0.
    int dispatchDepth = 0;
    std::vector<std::unique_ptr<WindowObject>> graveyard;
    bool compositing = false;
    Clock::time_point compositingCheckedAt;
    bool compositingChecked = false;
    // Events of X windows that are not the layer's windows (the tray icons'
    // own windows, the root window), seen first: true takes the event.
    std::function<bool(XEvent*)> foreignEvents;
};

// This thread's state, made on first use.
ThreadState* State();
// This thread's X connection, opened on first use; null (logged) when no
// display can be opened.
X11* Connection(ThreadState* ts);
// A short-lived connection of no thread's (for a look at the desktop's
// settings), after the process's Xlib set-up; null without a display. The
// caller closes it.
Display* OpenPlainDisplay();

// The window of this thread, or null (also for a window of another thread).
WindowObject* Local(WindowHandle hwnd);
// As Local, logging the refused call when the window is another thread's.
WindowObject* Owned(WindowHandle hwnd, const char* op);

// The process's window table.
struct TableEntry {
    std::shared_ptr<ThreadQueue> queue;
    WindowObject* window = nullptr;  // read only under the table lock
};
std::mutex& TableMutex();
std::unordered_map<WindowHandle, TableEntry>& Table();

// Runs every message other threads sent to this thread.
void RunSentMessages(ThreadState* ts);
// Posts into a window's queue from anywhere; false when it is gone.
bool PostToWindow(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, bool remote = false);
// Sends to a window of this process; kNotMine when it is not one.
plat::LocalWindowRouter::Route SendToWindow(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam,
                                            const std::string* copyData, uint64_t dwData, bool remote,
                                            int timeoutMs, int64_t* result);
// Runs the call on the thread of a window of another thread of this
// process, as a message sent there (its answer in *result; the caller
// answers what is sent to it meanwhile, so two threads calling into each
// other's windows both go on), directly on the window's own thread;
// kNotMine when no thread of this process has the window.
plat::LocalWindowRouter::Route CallOnWindowThread(WindowHandle hwnd, std::function<int64_t()> call, int timeoutMs,
                                                  int64_t* result);
// Fails the sends still queued for a window that is going away.
void FailQueuedSends(WindowHandle hwnd);

// Calls the window's procedure (0 when it is gone).
int64_t CallProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// Frees destroyed windows once no procedure runs on this thread.
void FlushGraveyard(ThreadState* ts);

// A posted message the loop handles itself: an invalidation asked by
// another thread (wParam: left, top, right, bottom as 16-bit values;
// lParam bit 0: erase, bit 1: the whole client area).
constexpr uint32_t kInvalidateMessage = 0x03FE;

// Carries out plat::kWindowCommandMessage on a window of this thread (what
// another program asked of it); the call's result.
int64_t ApplyWindowCommand(WindowHandle hwnd, uint64_t wParam, int64_t lParam);
// A window manager runs on the screen (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns(X11* x);

// X events of this thread into messages: false when none was waiting.
bool ProcessXEvents(ThreadState* ts, bool oneOnly);
void HandleXEvent(ThreadState* ts, XEvent* ev);
// Hover timers and the like that are due.
void CheckHover(ThreadState* ts);
// The selection events of the clipboard's owner window (Clipboard.cpp).
void AnswerSelectionRequest(X11* x, XSelectionRequestEvent* request);
void SelectionCleared(X11* x, XSelectionClearEvent* clear);

// Window helpers shared by the sources.
// One pointer motion of the layer's own move or sizing (ts->move).
void TrackMove(ThreadState* ts, Point screen);
// The end of the layer's own move or sizing (the button let go).
void EndMove(ThreadState* ts);
// Asks the window manager for a mapped window's states (above, maximized...).
void RestateMapped(X11* x, WindowObject* w);
Point ScreenOrigin(const WindowObject* w);  // the client origin in screen coordinates
WindowObject* TopLevelOf(WindowObject* w);
bool IsTopLevel(const WindowObject* w);
bool VisibleChain(const WindowObject* w);
void ApplyShape(ThreadState* ts, WindowObject* w);
void CopyToWindow(ThreadState* ts, WindowObject* w, const Region& area);
void EnsureBackBuffer(WindowObject* w);
void DropBackBuffer(WindowObject* w);
// The input context and cairo's surface of the X window, before it goes.
void ReleaseXWindowState(WindowObject* w);
void Invalidate(WindowObject* w, const Region* area, bool erase);
void MarkActive(ThreadState* ts, WindowHandle top, bool active);
// The X pointer grab of a capture on the window's X window: the X answer.
int GrabCapturePointer(ThreadState* ts, WindowObject* w);
void DestroyOnThreadExit(ThreadState* ts);
bool CompositingActive(ThreadState* ts);

}  // namespace detail
}  // namespace gui
