/*
 * Gives each thread its message loop and carries messages between threads. A process-wide table
 * maps a window to its thread's queue; posts and sends find the queue there and wake the owner
 * through an eventfd, and a sender then waits on its item's atomic state while answering sends
 * made to its own thread. Take sets the loop's order: sent messages, posted ones, X input, quit,
 * paints, timers. Windows, timers and input belong to the thread's own ThreadState and are used
 * without a lock, while the queue's lists need the queue's mutex. Where both locks are held, the
 * table's is taken first.
 */
#include "platform/gui/MessageLoop.h"

#include <cairo.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/gui/GuiThread.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "platform/WindowMessage.h"
#include "utils/core/Log.h"

namespace gui {

namespace detail {

uint32_t NowMs() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The time is the moment of this call. A posted message is therefore stamped when the loop takes
// it, not when it was posted.
Msg MakeMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, Point screen) {
    Msg m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = NowMs();
    m.pt = screen;
    return m;
}

// The constructing thread becomes the owner, and Deliver compares against it to tell a direct call
// from a queued one. The queue must be made on the thread that will read it.
ThreadQueue::ThreadQueue() : owner(std::this_thread::get_id()) {
    // Non-blocking, so that DrainWake on a counter of 0 returns at once instead of hanging the
    // loop.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) LOG_ERROR("message queue: eventfd failed, error %d", errno);
}

ThreadQueue::~ThreadQueue() {
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// Wakes add up in the eventfd's counter and one read clears them all. A wake says only that there
// is something to look at, not how many items there are.
void ThreadQueue::Wake() {
    uint64_t one = 1;
    ssize_t n = write(m_wakeFd, &one, sizeof one);
    (void)n;  // a full counter wakes the reader all the same
}

// Call it before looking at the queue: a wake arriving after the read then leaves the descriptor
// readable, and the next poll returns at once.
void ThreadQueue::DrainWake() {
    uint64_t v = 0;
    ssize_t n = read(m_wakeFd, &v, sizeof v);
    (void)n;
}

// Allocated once and not deleted, so that threads and static objects still ending at process exit
// find a live mutex.
std::mutex& TableMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Hold TableMutex() for every access, and for as long as an iterator or reference into the map is
// in use.
std::unordered_map<WindowHandle, TableEntry>& Table() {
    static auto* t = new std::unordered_map<WindowHandle, TableEntry>;
    return *t;
}

namespace {
// Made by the first State() call of a thread and destroyed when the thread ends, which runs
// ~ThreadState there.
thread_local std::unique_ptr<ThreadState> t_state;

// Posts and sends of plat:: to a window of this process take the loop's
// way.
class Router : public plat::LocalWindowRouter {
public:
    Route Post(WindowHandle window, const plat::WindowMessage& m) override {
        {
            // The lock ends with this block because PostToWindow takes the same mutex, which is
            // not recursive. A window that goes away in between gives kFailed, not kNotMine.
            std::lock_guard<std::mutex> g(TableMutex());
            if (!Table().count(window)) return Route::kNotMine;
        }
        return PostToWindow(window, m.msg, m.wParam, m.lParam) ? Route::kDone : Route::kFailed;
    }
    Route Send(WindowHandle window, const plat::WindowMessage& m, int64_t* result, int timeoutMs) override {
        return SendToWindow(window, m.msg, m.wParam, m.lParam, m.copyData ? &m.data : nullptr, m.dwData, false,
                            timeoutMs, result);
    }
    bool Owns(WindowHandle window) override {
        std::lock_guard<std::mutex> g(TableMutex());
        return Table().count(window) != 0;
    }
};

// Defined before its installer: statics are destroyed in reverse order, so the pointer held by
// plat:: is cleared before the router itself goes.
Router g_router;
struct RouterInstaller {
    RouterInstaller() { plat::SetLocalWindowRouter(&g_router); }
    ~RouterInstaller() { plat::SetLocalWindowRouter(nullptr); }
} g_routerInstaller;

// Acts only on an item that is still running. If the sender gave up meanwhile, the state is
// kAbandoned, the exchange fails and nobody is woken. The result must be stored before this call,
// since the sender reads it as soon as it sees kDone.
void Complete(const std::shared_ptr<SentItem>& item, int state) {
    int running = SentItem::kRunning;
    if (item->state.compare_exchange_strong(running, state)) {
        if (item->sender) item->sender->Wake();
    }
}

// The copy-data bytes are copied into the item, because a sender that times out may free its
// buffer while the item is still queued or running. A plain lParam is carried as a number only;
// what it may point to is not copied.
void FillSentItem(SentItem* item, WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam,
                  const std::string* copyData, uint64_t dwData, bool remote) {
    item->hwnd = hwnd;
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    item->remote = remote;
    if (copyData) {
        item->copyData = true;
        item->dwData = dwData;
        item->data = *copyData;
    }
}

// Runs on the window's thread. A function item comes first, then a window command, which goes past
// the window procedure; everything else reaches the procedure.
int64_t RunOne(ThreadState* ts, SentItem& item) {
    if (item.call) return item.call();
    if (item.message == plat::kWindowCommandMessage && !item.copyData)
        return ApplyWindowCommand(item.hwnd, item.wParam, item.lParam);
    // Lives on this stack frame and points into the item's own bytes, so the receiving procedure
    // may use both only until it returns.
    CopyDataStruct cds;
    int64_t lParam = item.lParam;
    if (item.copyData) {
        cds.dwData = item.dwData;
        cds.cbData = static_cast<uint32_t>(item.data.size());
        cds.lpData = item.data.data();
        lParam = static_cast<int64_t>(reinterpret_cast<intptr_t>(&cds));
    }
    // A counter rather than a flag: a handler may run a nested loop that dispatches another remote
    // message, and the inner end must not clear the outer mark.
    if (item.remote) ++ts->remoteDispatchDepth;
    int64_t r = CallProc(item.hwnd, item.message, item.wParam, lParam);
    if (item.remote) --ts->remoteDispatchDepth;
    return r;
}
}  // namespace

ThreadState::ThreadState() : queue(std::make_shared<ThreadQueue>()) {}

// The order matters: DestroyOnThreadExit runs while the queue and the X connection still exist,
// then the queue is closed, and the connection goes last. Other threads may hold the queue by
// shared_ptr beyond this point, hence the closed flag they check under its mutex.
ThreadState::~ThreadState() {
    DestroyOnThreadExit(this);
    {
        std::lock_guard<std::mutex> g(queue->mutex);
        queue->closed = true;
        // Senders still waiting get kFailed and a wake, otherwise one without a time limit would
        // wait for ever. Items already abandoned fail the exchange and are just dropped.
        for (auto& item : queue->sent) {
            int queued = SentItem::kQueued;
            if (item->state.compare_exchange_strong(queued, SentItem::kFailed) && item->sender) item->sender->Wake();
        }
        queue->sent.clear();
        queue->posted.clear();
    }
    if (x) {
        // cairo's uploads still in flight are settled before the connection goes.
        if (x->cairoDevice) {
            cairo_device_finish(x->cairoDevice);
            cairo_device_destroy(x->cairoDevice);
        }
        // Cursors, input method and colormap are freed through the connection, so all of this
        // comes before XCloseDisplay.
        for (auto& c : x->cursors) XFreeCursor(x->dpy, c.second);
        if (x->xim) XCloseIM(x->xim);
        if (x->argbColormap) XFreeColormap(x->dpy, x->argbColormap);
        XCloseDisplay(x->dpy);
    }
}

ThreadState* State() {
    if (!t_state) t_state = std::make_unique<ThreadState>();
    return t_state.get();
}

// Null both for an unknown window and for one of another thread. It does not create the thread's
// state, so it can be asked on a thread that has none.
WindowObject* Local(WindowHandle hwnd) {
    if (!t_state || hwnd == 0) return nullptr;
    auto it = t_state->windows.find(hwnd);
    return it == t_state->windows.end() ? nullptr : it->second.get();
}

// For calls that only the window's own thread may make. A window of another thread is logged as a
// misuse; a handle that is not in the table just gives null.
WindowObject* Owned(WindowHandle hwnd, const char* op) {
    WindowObject* w = Local(hwnd);
    if (w) return w;
    bool elsewhere = false;
    {
        std::lock_guard<std::mutex> g(TableMutex());
        elsewhere = Table().count(hwnd) != 0;
    }
    if (elsewhere) LOG_ERROR("%s refused: window [%u] belongs to another thread", op, hwnd);
    return nullptr;
}

// Answers 0 when the window is not this thread's or has no procedure. The procedure may destroy
// its own window, so w is not touched after the call.
int64_t CallProc(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    WindowObject* w = Local(hwnd);
    if (!w || !w->proc) return 0;
    ThreadState* ts = t_state.get();
    ++ts->dispatchDepth;
    int64_t r = w->proc(hwnd, message, wParam, lParam);
    --ts->dispatchDepth;
    return r;
}

// A depth above 0 means a window procedure is still on the stack, perhaps running a nested loop,
// and may be using what lies in the graveyard. Clearing waits until the outermost one has
// returned.
void FlushGraveyard(ThreadState* ts) {
    if (ts->dispatchDepth == 0) ts->graveyard.clear();
}

// Items are taken one by one under the lock but run without it, so a handler may itself send, post
// or enter this function again; the nested call goes on with the next item.
void RunSentMessages(ThreadState* ts) {
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard<std::mutex> g(ts->queue->mutex);
            while (!ts->queue->sent.empty()) {
                item = ts->queue->sent.front();
                ts->queue->sent.pop_front();
                int queued = SentItem::kQueued;
                // Claims the item. Sender and receiver both exchange from kQueued, so exactly one
                // wins: either the message runs or the sender has given it up before it started.
                if (item->state.compare_exchange_strong(queued, SentItem::kRunning)) break;
                item.reset();  // given up by its sender
            }
        }
        if (!item) return;
        // The window may have been destroyed after the send was queued; the sender then gets a
        // failure instead of an answer of 0.
        if (!Local(item->hwnd)) {
            Complete(item, SentItem::kFailed);
            continue;
        }
        item->result = RunOne(ts, *item);
        Complete(item, SentItem::kDone);
    }
}

bool PostToWindow(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, bool remote) {
    // Held until the item is queued, so the window's entry cannot leave the table between the
    // lookup and the push.
    std::lock_guard<std::mutex> g(TableMutex());
    auto it = Table().find(hwnd);
    if (it == Table().end()) return false;
    std::shared_ptr<ThreadQueue> q = it->second.queue;
    {
        std::lock_guard<std::mutex> qg(q->mutex);
        if (q->closed) return false;
        q->posted.push_back(PostedItem{hwnd, message, wParam, lParam, remote});
    }
    q->Wake();
    return true;
}

namespace {

// Hands a filled item to the window's thread and waits for its answer; on
// the window's own thread it runs at once.
plat::LocalWindowRouter::Route Deliver(const std::shared_ptr<SentItem>& item, int timeoutMs, int64_t* result) {
    using Route = plat::LocalWindowRouter::Route;
    WindowHandle hwnd = item->hwnd;
    std::shared_ptr<ThreadQueue> target;
    bool queued = false;
    {
        std::lock_guard<std::mutex> g(TableMutex());
        auto it = Table().find(hwnd);
        if (it == Table().end()) return Route::kNotMine;
        target = it->second.queue;
        if (target->owner != std::this_thread::get_id()) {
            // Set before the push: the receiver may finish the item at once and needs the sender's
            // queue to wake it.
            item->sender = State()->queue;
            std::lock_guard<std::mutex> qg(target->mutex);
            if (target->closed) return Route::kFailed;
            target->sent.push_back(item);
            queued = true;
        }
    }
    // Both locks are released by now, so the procedure can send and post freely. The time limit
    // has no effect here, and items already queued for this thread do not go first.
    if (!queued) {
        // The window's own thread: its procedure answers at once.
        int64_t r = RunOne(State(), *item);
        if (result) *result = r;
        return Route::kDone;
    }
    target->Wake();
    ThreadState* ts = State();
    // A negative limit means waiting without end; the deadline is then computed but never looked
    // at.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int state = item->state.load();
        if (state == SentItem::kDone) {
            if (result) *result = item->result;
            return Route::kDone;
        }
        if (state == SentItem::kFailed) {
            LOG_ERROR("SendMessage to window [%u] failed: the window closed without answer, msg %u", hwnd,
                      item->message);
            return Route::kFailed;
        }
        int waitMs = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Giving up must not lose an answer that arrives at this moment. A queued item is
            // abandoned and will not run; a running one goes on to its end, but its result is
            // dropped. If both exchanges fail, the item has just become kDone or kFailed, and the
            // next round reads that.
            if (left <= 0) {
                int expected = SentItem::kQueued;
                if (!item->state.compare_exchange_strong(expected, SentItem::kAbandoned)) {
                    expected = SentItem::kRunning;
                    if (!item->state.compare_exchange_strong(expected, SentItem::kAbandoned)) continue;
                }
                LOG_ERROR("SendMessage to window [%u] failed: no answer within %d ms, msg %u", hwnd, timeoutMs,
                          item->message);
                return Route::kFailed;
            }
            waitMs = static_cast<int>(left);
        }
        // Messages sent to this thread meanwhile are answered, so two
        // threads sending to each other do not wait for ever.
        pollfd p{ts->queue->WakeFd(), POLLIN, 0};
        // Only the queue's descriptor is watched: during a send the thread answers sent messages,
        // but handles no posted messages, X input, paints or timers.
        int r = poll(&p, 1, waitMs);
        if (r > 0) ts->queue->DrainWake();
        RunSentMessages(ts);
    }
}

}  // namespace

plat::LocalWindowRouter::Route SendToWindow(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam,
                                            const std::string* copyData, uint64_t dwData, bool remote,
                                            int timeoutMs, int64_t* result) {
    auto item = std::make_shared<SentItem>();
    FillSentItem(item.get(), hwnd, message, wParam, lParam, copyData, dwData, remote);
    return Deliver(item, timeoutMs, result);
}

// Runs the function on the window's thread under the rules of a send. After a time-out it may
// still be running there, so what it captures must not depend on the caller's stack frame. With
// kNotMine it was not run at all.
plat::LocalWindowRouter::Route CallOnWindowThread(WindowHandle hwnd, std::function<int64_t()> call, int timeoutMs,
                                                  int64_t* result) {
    auto item = std::make_shared<SentItem>();
    item->hwnd = hwnd;
    item->call = std::move(call);
    return Deliver(item, timeoutMs, result);
}

// Call it on the window's own thread, since it goes through the queue of State(). Senders learn of
// the failure now instead of at their time limit. An item already running has left the list and is
// not affected.
void FailQueuedSends(WindowHandle hwnd) {
    std::shared_ptr<ThreadQueue> q = State()->queue;
    std::lock_guard<std::mutex> g(q->mutex);
    for (auto it = q->sent.begin(); it != q->sent.end();) {
        if ((*it)->hwnd == hwnd) {
            int queued = SentItem::kQueued;
            if ((*it)->state.compare_exchange_strong(queued, SentItem::kFailed) && (*it)->sender)
                (*it)->sender->Wake();
            it = q->sent.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// A visible window of this thread waiting for its paint, parents first.
WindowObject* FindPaint(ThreadState* ts, WindowObject* w) {
    // A hidden window ends the search of its whole branch. One with nothing to paint or an empty
    // rectangle is passed over, but its children are still searched.
    if (!w || !VisibleChain(w)) return nullptr;
    if (w->update && !w->update->IsEmpty() && !w->rect.IsEmpty()) return w;
    for (WindowHandle c : w->children) {
        if (WindowObject* found = FindPaint(ts, Local(c))) return found;
    }
    return nullptr;
}

// The update region is left as it is, so the same window is reported again on every round until
// something empties its region.
bool TakePaint(ThreadState* ts, Msg* out) {
    for (WindowHandle top : ts->topLevels) {
        if (WindowObject* w = FindPaint(ts, Local(top))) {
            *out = MakeMessage(w->handle, WM_PAINT, 0, 0);
            return true;
        }
    }
    return false;
}

// Takes the timer that has been due longest; of two due at the same time, the earlier in the list.
// Without remove it stays due and is found again.
bool TakeTimer(ThreadState* ts, Msg* out, bool remove) {
    auto now = Clock::now();
    Timer* best = nullptr;
    for (Timer& t : ts->timers) {
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
    }
    if (!best) return false;
    *out = MakeMessage(best->hwnd, WM_TIMER, best->id, 0);
    // Counted from now, not from the missed time, so late ticks are not made up: with an interval
    // of 100, due at 1000 and taken at 1350, the next is due at 1450.
    if (remove) best->due = now + std::chrono::milliseconds(best->interval);
    return true;
}

// Milliseconds until the next timer or hover check, in poll's terms: -1 for none, 0 when one is
// already due.
int NextDeadlineMs(ThreadState* ts) {
    auto now = Clock::now();
    bool any = false;
    Clock::time_point next;
    for (const Timer& t : ts->timers) {
        if (!any || t.due < next) next = t.due;
        any = true;
    }
    if (ts->tracking.hover) {
        if (!any || ts->tracking.hoverDue < next) next = ts->tracking.hoverDue;
        any = true;
    }
    if (!any) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    // The cast cuts fractions off, so one is added: with 2.4 ms left, a wait of 2 would end early
    // and the loop would spin until the time came; 3 ends after it.
    return ms <= 0 ? 0 : static_cast<int>(ms + 1);
}

// Blocks until the X connection or the queue has something, or the next
// timer is due; false on time-out of the caller's limit.
bool WaitForWork(ThreadState* ts, int limitMs) {
    int waitMs = NextDeadlineMs(ts);
    // The shorter of the two waits, where -1 is endless: a timer in 30 with a limit of 50 gives
    // 30, no timer with a limit of 50 gives 50, and a limit of -1 leaves the timer's wait.
    if (limitMs >= 0 && (waitMs < 0 || limitMs < waitMs)) waitMs = limitMs;
    pollfd fds[2];
    int n = 0;
    fds[n++] = pollfd{ts->queue->WakeFd(), POLLIN, 0};
    if (ts->x) {
        // Requests still buffered must reach the server before the sleep, or their replies never
        // come. Events that Xlib has already read from the socket would not make poll return, so
        // they are checked for separately.
        XFlush(ts->x->dpy);
        if (XEventsQueued(ts->x->dpy, QueuedAlready) > 0) return true;
        fds[n++] = pollfd{ConnectionNumber(ts->x->dpy), POLLIN, 0};
    }
    int r = poll(fds, static_cast<nfds_t>(n), waitMs);
    if (r > 0 && (fds[0].revents & POLLIN)) ts->queue->DrainWake();
    // Also true when poll is interrupted by a signal; a caller must look again for work rather
    // than count on some.
    return r != 0;
}

// Looks only at queues, input, the quit flag and the X connection. Due timers and paints are not
// counted; WaitMessage finds those through Take.
bool Pending(ThreadState* ts) {
    {
        std::lock_guard<std::mutex> g(ts->queue->mutex);
        if (!ts->queue->posted.empty() || !ts->queue->sent.empty()) return true;
    }
    if (!ts->input.empty() || ts->quit) return true;
    if (ts->x && XPending(ts->x->dpy) > 0) return true;
    return false;
}

void ApplyPostedInvalidate(const PostedItem& p) {
    WindowObject* w = Local(p.hwnd);
    if (!w) return;
    // Bit 0 of lParam asks for erasing, bit 1 for the whole window; with bit 1 set, the rectangle
    // in wParam is not read.
    bool erase = (p.lParam & 1) != 0;
    if (p.lParam & 2) {
        Invalidate(w, nullptr, erase);
        return;
    }
    // wParam packs the rectangle as four signed 16-bit numbers, lowest first. The cast through
    // int16_t keeps negative coordinates: 0xFFFB becomes -5, not 65531.
    auto part = [&](int shift) { return static_cast<int>(static_cast<int16_t>((p.wParam >> shift) & 0xFFFF)); };
    Region area(Rect{part(0), part(16), part(32), part(48)});
    Invalidate(w, &area, erase);
}

// Another program asked the window to come to the front: it shows itself
// and takes the focus, as the system's raise would have done from outside.
void ApplyPostedRaise(const PostedItem& p) {
    if (!Local(p.hwnd)) return;
    ShowWindow(p.hwnd, SW_SHOW);
    SetForegroundWindow(p.hwnd);
}

// One round of the loop's order; true when *out was filled.
bool Take(ThreadState* ts, Msg* out, bool remove, bool* quit) {
    *quit = false;
    FlushGraveyard(ts);
    RunSentMessages(ts);
    for (;;) {
        std::unique_lock<std::mutex> g(ts->queue->mutex);
        if (ts->queue->posted.empty()) break;
        // A copy, because the entry is popped and the lock released before the request is carried
        // out; its handlers may post to this very queue.
        PostedItem p = ts->queue->posted.front();
        if (p.message == kInvalidateMessage) {
            ts->queue->posted.pop_front();
            g.unlock();
            ApplyPostedInvalidate(p);
            continue;
        }
        if (p.message == plat::kRaiseWindowMessage) {
            ts->queue->posted.pop_front();
            g.unlock();
            ApplyPostedRaise(p);
            continue;
        }
        // Only a command with a window is carried out here; one posted to the thread itself is
        // handed out like any other message.
        if (p.message == plat::kWindowCommandMessage && p.hwnd) {
            ts->queue->posted.pop_front();
            g.unlock();
            if (Local(p.hwnd)) ApplyWindowCommand(p.hwnd, p.wParam, p.lParam);
            continue;
        }
        {
            if (remove) ts->queue->posted.pop_front();
            g.unlock();
            *out = MakeMessage(p.hwnd, p.message, p.wParam, p.lParam);
            out->remote = p.remote;
            *quit = p.message == WM_QUIT;
            return true;
        }
    }
    // One X event at a time, so that what a message's handler changes
    // (capture, focus) applies to the events after it.
    while (ts->input.empty() && ts->x && XPending(ts->x->dpy) > 0) ProcessXEvents(ts, true);
    CheckHover(ts);
    if (!ts->input.empty()) {
        *out = ts->input.front();
        if (remove) ts->input.pop_front();
        return true;
    }
    // Comes after posted messages and input, so what was waiting before PostQuitMessage is still
    // handed out first. The exit code is sign-extended into wParam: -1 turns into all ones, and a
    // cast back to int gives -1 again.
    if (ts->quit) {
        *out = MakeMessage(0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(ts->quitCode)), 0);
        if (remove) ts->quit = false;
        *quit = true;
        return true;
    }
    // A paint ignores remove, since it is not a queued entry but follows from the window's update
    // region.
    if (TakePaint(ts, out)) return true;
    return TakeTimer(ts, out, remove);
}

}  // namespace
}  // namespace detail

using namespace detail;

// False means WM_QUIT, with *msg filled in so that the caller can read the exit code from wParam.
// The wait has no limit of its own, but still ends when a timer or hover check is due.
bool GetMessage(Msg* msg) {
    ThreadState* ts = State();
    for (;;) {
        bool quit = false;
        if (Take(ts, msg, true, &quit)) {
            ts->messageTime = msg->time;
            return !quit;
        }
        WaitForWork(ts, -1);
    }
}

// Unlike GetMessage, this answers true for WM_QUIT as well; the caller must check the message
// itself, as MessageBox does.
bool PeekMessage(Msg* msg, uint32_t removeFlags) {
    ThreadState* ts = State();
    bool quit = false;
    if (!Take(ts, msg, (removeFlags & PM_REMOVE) != 0, &quit)) return false;
    ts->messageTime = msg->time;
    return true;
}

// Looks only through posted messages and input, so a quit, paints and timers do not come out of
// here, whatever the range.
bool PeekMessage(Msg* msg, WindowHandle hwnd, uint32_t first, uint32_t last, uint32_t removeFlags) {
    ThreadState* ts = State();
    FlushGraveyard(ts);
    RunSentMessages(ts);
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    auto fits = [&](WindowHandle target, uint32_t message) {
        // An exact match: a message of a child window or of the thread itself (window 0) does not
        // fit a given window. The range includes both ends, and 0 to 0 stands for all messages.
        if (hwnd && target != hwnd) return false;
        return (first == 0 && last == 0) || (message >= first && message <= last);
    };
    {
        std::lock_guard<std::mutex> g(ts->queue->mutex);
        auto& posted = ts->queue->posted;
        for (auto it = posted.begin(); it != posted.end(); ++it) {
            // The layer's own requests are carried out by the loop, never handed out.
            if (it->message == kInvalidateMessage || it->message == plat::kRaiseWindowMessage ||
                it->message == plat::kWindowCommandMessage || it->message == WM_QUIT)
                continue;
            if (!fits(it->hwnd, it->message)) continue;
            *msg = MakeMessage(it->hwnd, it->message, it->wParam, it->lParam);
            msg->remote = it->remote;
            if (remove) posted.erase(it);
            ts->messageTime = msg->time;
            return true;
        }
    }
    // What the X server sent so far becomes input first.
    while (ts->x && XPending(ts->x->dpy) > 0) ProcessXEvents(ts, true);
    // The input list belongs to this thread, so it is walked without the queue's lock, unlike the
    // posted messages above.
    for (auto it = ts->input.begin(); it != ts->input.end(); ++it) {
        if (!fits(it->hwnd, it->message)) continue;
        *msg = *it;
        if (remove) ts->input.erase(it);
        ts->messageTime = msg->time;
        return true;
    }
    return false;
}

// True means there is something to look at, not that PeekMessage will return a message: a queued
// repaint request counts too and is used up inside the loop. A limit of 0 looks once without
// sleeping, a negative one waits without end.
bool WaitMessage(int timeoutMs) {
    ThreadState* ts = State();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        RunSentMessages(ts);
        if (Pending(ts)) return true;
        // Nothing is removed here; the caller's next look finds the same message again.
        Msg probe;
        bool quit = false;
        if (Take(ts, &probe, false, &quit)) return true;
        int left = -1;
        if (timeoutMs >= 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0) return false;
            left = static_cast<int>(ms);
        }
        WaitForWork(ts, left);
    }
}

bool WaitWhileAnsweringSends(const std::function<bool()>& done, int timeoutMs) {
    // A short slice: done() is another thread's state, which does not wake
    // this one.
    constexpr int kSliceMs = 5;
    ThreadState* ts = State();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Before done(), because answering a sent message may be the very thing that makes it
        // true. done() is also asked before the time limit, so even a limit of 0 asks it once.
        RunSentMessages(ts);
        if (done()) return true;
        int waitMs = kSliceMs;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            // The slice never goes past the deadline: with 40 ms left it is 5, with 3 left it is
            // 3.
            waitMs = static_cast<int>(std::min<int64_t>(left, kSliceMs));
        }
        // A post that wakes this wait stays queued: the loop looks at the
        // queue before it waits again.
        pollfd p{ts->queue->WakeFd(), POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0) ts->queue->DrainWake();
    }
}

// Call it before DispatchMessage. What it makes goes to the front of the input, ahead of later
// keys, while the key message itself is still the caller's to dispatch.
bool TranslateMessage(const Msg& msg) {
    ThreadState* ts = State();
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && !ts->keysDown[VK_CONTROL] && !ts->keysDown[VK_SHIFT]) {
        // As the system's: F1 asks for help (WM_KEYF1, then WM_HELP).
        Msg help = msg;
        help.message = WM_KEYF1;
        help.wParam = 0;
        help.lParam = 0;
        help.keyTextLength = 0;
        ts->input.push_front(help);
        return true;
    }
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.keyTextLength == 0) return false;
    uint32_t charMessage = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // From last to first, since each one is pushed to the front: for the text "ab", b goes in
    // first and then a before it, so the loop hands out a, b.
    for (int i = msg.keyTextLength - 1; i >= 0; --i) {
        Msg c = msg;
        c.message = charMessage;
        c.wParam = msg.keyText[i];
        c.keyTextLength = 0;
        ts->input.push_front(c);
    }
    return true;
}

int64_t DispatchMessage(const Msg& msg) {
    // A message of the thread itself has no procedure to go to; the loop's owner must handle it
    // before dispatching.
    if (msg.hwnd == 0) return 0;
    ThreadState* ts = State();
    ts->messageTime = msg.time;
    // The timer may have been killed between taking the message and this call; its owner must not
    // get a tick after KillTimer.
    if (msg.message == WM_TIMER) {
        bool live = false;
        for (const Timer& t : ts->timers) live = live || (t.hwnd == msg.hwnd && t.id == msg.wParam);
        if (!live) return 0;
    }
    if (msg.remote) ++ts->remoteDispatchDepth;
    const int64_t result = CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (msg.remote) --ts->remoteDispatchDepth;
    return result;
}

// Stays true for messages handled inside such a dispatch, also those that this program sends
// itself meanwhile.
bool IsMessageFromOtherProgram() {
    return State()->remoteDispatchDepth > 0;
}

bool PostMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    // Window 0 means the calling thread's own queue; there is no way here to name another thread.
    if (hwnd == 0) {
        // A message for the thread itself, as the system's loop has them.
        ThreadState* ts = State();
        {
            std::lock_guard<std::mutex> g(ts->queue->mutex);
            ts->queue->posted.push_back(PostedItem{0, message, wParam, lParam});
        }
        ts->queue->Wake();
        return true;
    }
    return plat::PostMessage(hwnd, message, wParam, lParam);
}

// A failed send and an answer of 0 look the same here; use SendMessageTimeout where the difference
// matters.
int64_t SendMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    int64_t result = 0;
    if (!SendMessageTimeout(hwnd, message, wParam, lParam, plat::kDefaultSendTimeoutMs, &result)) return 0;
    return result;
}

bool SendMessageTimeout(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, int timeoutMs,
                        int64_t* result) {
    int64_t r = 0;
    auto route = SendToWindow(hwnd, message, wParam, lParam, nullptr, 0, false, timeoutMs, &r);
    // Only a window unknown to this process is passed on to plat::. A send that failed or timed
    // out inside the process is not tried again there, and *result is then left as it was.
    if (route == plat::LocalWindowRouter::Route::kNotMine)
        return plat::SendMessage(hwnd, message, wParam, lParam, result, timeoutMs);
    if (route != plat::LocalWindowRouter::Route::kDone) return false;
    if (result) *result = r;
    return true;
}

// Sets a flag instead of queuing a message, so a second call before the loop sees it just replaces
// the exit code. It ends the loop of the calling thread only.
void PostQuitMessage(int exitCode) {
    ThreadState* ts = State();
    ts->quit = true;
    ts->quitCode = exitCode;
}

uint32_t GetMessageTime() {
    return State()->messageTime;
}

uint64_t SetTimer(WindowHandle hwnd, uint64_t id, uint32_t intervalMs) {
    WindowObject* w = Owned(hwnd, "SetTimer");
    if (!w) {
        if (hwnd == 0) LOG_ERROR("SetTimer refused: no window");
        return 0;
    }
    ThreadState* ts = State();
    // Held between 10 ms and 0x7FFFFFFF: an interval of 0 becomes 10, so a timer cannot be due on
    // every round and keep the loop busy.
    uint32_t interval = std::max<uint32_t>(10, std::min<uint32_t>(intervalMs, 0x7FFFFFFF));
    auto due = Clock::now() + std::chrono::milliseconds(interval);
    // A timer with the same window and id is restarted with the new interval, so the pair stays
    // unique in the list, as KillTimer relies on when it stops at the first match.
    for (Timer& t : ts->timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            return id ? id : 1;
        }
    }
    ts->timers.push_back(Timer{hwnd, id, interval, due});
    // Success is never 0, also for timer id 0 (as the system answers).
    return id ? id : 1;
}

// Takes the id given to SetTimer, not its answer: a timer set with id 0 was answered with 1 but is
// listed, and killed, under 0.
bool KillTimer(WindowHandle hwnd, uint64_t id) {
    if (!Owned(hwnd, "KillTimer")) return false;
    ThreadState* ts = State();
    for (auto it = ts->timers.begin(); it != ts->timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            ts->timers.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace gui
