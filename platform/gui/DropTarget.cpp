/*
 * Receives files dragged from other X11 programs over the XDND protocol and hands them to the
 * window as WM_DROPFILES with a drop handle. DragAcceptFiles marks a window as a target;
 * HandleDropEvent then follows the drag by the source's client messages, keeping one visit per
 * target window and thread. A drop asks for the URI list and returns, and the work goes on when
 * the SelectionNotify event brings the answer. The decoded paths wait in a table shared by all
 * threads under a mutex, where the query functions read them until DragFinish removes them.
 */
#include "platform/gui/DropTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/gui/GuiThread.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"

namespace gui {

// Not file-local by an anonymous namespace: the files of a unity batch
// would share its names.
namespace drop_target {

// The version written into XdndAware for sources to read. HandleDropEvent accepts sources from
// version 3 on.
constexpr long kXdndVersion = 5;

// Atom numbers are given out by the X server, so a set belongs to the connection it was made on.
struct Atoms {
    Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0, selection = 0,
         typeList = 0, actionCopy = 0, uriList = 0, property = 0;
};

// A drag over one of our windows, from its XdndEnter to its drop or leave.
struct Visit {
    // Later messages must name this same window, or they are ignored.
    Window source = 0;
    bool uriList = false;  // the source offers text/uri-list
    Point screen;          // of the last XdndPosition
    // Until this is set, a SelectionNotify for the window is not taken as the answer to a drop.
    bool dropping = false; // the list was asked for
};

struct DropRecord {
    std::vector<std::string> paths;
    Point client;
};

// Keyed by the target's X window, so a window has at most one visit, and a new XdndEnter replaces
// the old one.
thread_local std::map<Window, Visit> t_visits;

// Guards both the table of drops and g_nextDrop; the handles may be queried on another thread than
// the one that took the drop.
std::mutex& DropMutex() {
    static std::mutex m;
    return m;
}
std::map<DropHandle, DropRecord>& Drops() {
    // Allocated once and never deleted, so the table can still be used while other static objects
    // are destroyed at exit.
    static auto* drops = new std::map<DropHandle, DropRecord>;
    return *drops;
}
// Counts up from 1 and is changed under DropMutex.
DropHandle g_nextDrop = 1;

// Keeps the atoms for the thread's connection and asks the server for them again when the Display
// pointer differs. With False, XInternAtom creates names the server does not know yet.
const Atoms& AtomsOf(detail::X11* x) {
    static thread_local Atoms atoms;
    static thread_local Display* made = nullptr;
    if (made != x->dpy) {
        atoms.aware = XInternAtom(x->dpy, "XdndAware", False);
        atoms.enter = XInternAtom(x->dpy, "XdndEnter", False);
        atoms.position = XInternAtom(x->dpy, "XdndPosition", False);
        atoms.status = XInternAtom(x->dpy, "XdndStatus", False);
        atoms.leave = XInternAtom(x->dpy, "XdndLeave", False);
        atoms.drop = XInternAtom(x->dpy, "XdndDrop", False);
        atoms.finished = XInternAtom(x->dpy, "XdndFinished", False);
        atoms.selection = XInternAtom(x->dpy, "XdndSelection", False);
        atoms.typeList = XInternAtom(x->dpy, "XdndTypeList", False);
        atoms.actionCopy = XInternAtom(x->dpy, "XdndActionCopy", False);
        atoms.uriList = XInternAtom(x->dpy, "text/uri-list", False);
        atoms.property = XInternAtom(x->dpy, "KELDO_XDND_DROP", False);
        made = x->dpy;
    }
    return atoms;
}

// Sends one XDND answer. The protocol wants the target window in the first value; the meaning of
// the other four depends on the message type.
void SendToSource(detail::X11* x, Window source, Atom type, Window target, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = x->dpy;
    ev.xclient.window = source;
    ev.xclient.message_type = type;
    // With format 32 Xlib takes the values as longs, even where a long has 64 bits.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(target);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(x->dpy, source, False, NoEventMask, &ev);
    // Without the flush the message could wait in Xlib's buffer while the source waits for it.
    XFlush(x->dpy);
}

// The source gives up to three types in the message itself, in values 2 to 4; bit 0 of value 1
// tells that there are more.
bool OffersUriList(detail::X11* x, const Atoms& a, const XClientMessageEvent& cm) {
    const Window source = static_cast<Window>(cm.data.l[0]);
    if (cm.data.l[1] & 1) {
        // More than three types: the list is on the source's window.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        // Reads up to 256 atoms; a type further down the list is not seen. Xlib returns format 32
        // items as longs, which is why the data can be read as an array of Atom.
        if (XGetWindowProperty(x->dpy, source, a.typeList, 0, 256, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == a.uriList;
        }
        if (data) XFree(data);
        return found;
    }
    for (int i = 2; i <= 4; ++i)
        if (static_cast<Atom>(cm.data.l[i]) == a.uriList) return true;
    return false;
}

std::string HostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so a name that was cut still ends in zero. On
    // failure the empty name leaves "localhost" and URIs without a host as the ones accepted.
    if (gethostname(name, sizeof(name) - 1) != 0) return std::string();
    return name;
}

// The value of a hexadecimal digit in either case, or -1 for another character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Ends the drop for the source: accepted or not.
void Finish(detail::X11* x, const Atoms& a, Window target, Window source, bool accepted) {
    // Value 1 tells whether the drop was accepted and value 2 the action done; a refused drop
    // names no action.
    SendToSource(x, source, a.finished, target, accepted ? 1 : 0, accepted ? static_cast<long>(a.actionCopy) : 0, 0, 0);
}

// Second half of a drop, run when the source has answered: reads the list from the window's
// property, ends the visit, tells the source the result and posts WM_DROPFILES. When present is
// false there is nothing to read, the list stays empty and the drop is refused.
void OnListRead(detail::ThreadState* ts, detail::WindowObject* w, Visit* visit, bool present) {
    detail::X11* x = ts->x.get();
    const Atoms& a = AtomsOf(x);
    std::string list;
    bool tooLong = false;
    if (present) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // One unit more than the limit tells a longer list.
        const long units = static_cast<long>(kMaxDropListBytes / 4 + 1);
        if (XGetWindowProperty(x->dpy, w->xwin, a.property, 0, units, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 8) {
            if (count > kMaxDropListBytes || after > 0)
                tooLong = true;
            else
                list.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data) XFree(data);
        // XGetWindowProperty deletes the property only when it was read to its end, so a list with
        // bytes left over must be removed here.
        if (tooLong) XDeleteProperty(x->dpy, w->xwin, a.property);
    }
    // Copied out before the erase below, which destroys the visit the pointer leads to.
    const Window source = visit->source;
    const Point screen = visit->screen;
    t_visits.erase(w->xwin);
    if (tooLong) {
        LOG_WARN("A file drop on window [%u] was refused: its list is longer than %zu bytes", w->handle,
                 kMaxDropListBytes);
        Finish(x, a, w->xwin, source, false);
        return;
    }
    DropRecord record;
    record.paths = PathsOfUriList(list, HostName());
    // From screen to window coordinates: a drop at (500, 300) on a window whose corner is at (420,
    // 260) becomes (80, 40).
    record.client = Point{screen.x - w->rect.left, screen.y - w->rect.top};
    const bool any = !record.paths.empty();
    // The source is answered at once and does not wait until the window has handled the message.
    Finish(x, a, w->xwin, source, any);
    if (!any) return;
    DropHandle handle = 0;
    {
        // The record must be in the table before the message is posted, since the receiver looks
        // it up by handle. The lock ends before PostMessage.
        std::lock_guard<std::mutex> g(DropMutex());
        handle = g_nextDrop++;
        Drops()[handle] = std::move(record);
    }
    PostMessage(w->handle, WM_DROPFILES, handle, 0);
}

}  // namespace drop_target

std::vector<std::string> PathsOfUriList(const std::string& list, const std::string& hostName) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        // After a last line without a line break this lies past the end, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // In a URI list, lines starting with "#" are comments.
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 5, "file:") != 0) continue;
        std::string rest = line.substr(5);
        if (rest.compare(0, 2, "//") == 0) {
            const size_t slash = rest.find('/', 2);
            if (slash == std::string::npos) continue;
            const std::string host = rest.substr(2, slash - 2);
            if (!host.empty() && host != "localhost" && host != hostName) continue;
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != '/') continue;
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            // Both digits must lie inside the text, so "%4" at the end is bad and the whole path
            // is dropped.
            const int hi = i + 2 < rest.size() ? drop_target::HexValue(rest[i + 1]) : -1;
            const int lo = i + 2 < rest.size() ? drop_target::HexValue(rest[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                bad = true;
                break;
            }
            // Each escape gives one byte: "%C3%A9" becomes the bytes 0xC3 and 0xA9, two bytes that
            // form one character in UTF-8.
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // A path holding a zero byte names no file.
        if (bad || path.find('\0') != std::string::npos) continue;
        paths.push_back(path);
    }
    return paths;
}

// Adds or removes the XdndAware property by which sources recognise a target. False when the
// window is not found, has no X window, or the thread has no connection. Accepting twice just
// writes the property again.
bool DragAcceptFiles(WindowHandle hwnd, bool accept) {
    detail::ThreadState* ts = detail::State();
    detail::WindowObject* w = detail::Local(hwnd);
    detail::X11* x = ts ? detail::Connection(ts) : nullptr;
    if (!w || !x || !w->xwin) return false;
    const drop_target::Atoms& a = drop_target::AtomsOf(x);
    if (accept) {
        // Held in a long because Xlib reads format 32 data as longs.
        const long version = drop_target::kXdndVersion;
        XChangeProperty(x->dpy, w->xwin, a.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(x->dpy, w->xwin, a.aware);
    }
    XFlush(x->dpy);
    return true;
}

// Answers the path's length in bytes and copies the path if a place for it is given, so a null
// path asks for the length alone. An unknown handle or an index past the end gives 0.
uint32_t DragQueryFile(DropHandle drop, uint32_t index, std::string* path) {
    std::lock_guard<std::mutex> g(drop_target::DropMutex());
    auto it = drop_target::Drops().find(drop);
    if (it == drop_target::Drops().end()) return 0;
    const auto& paths = it->second.paths;
    // Tested ahead of the range check, so that this value is not taken for an index.
    if (index == kDragQueryCount) return static_cast<uint32_t>(paths.size());
    if (index >= paths.size()) return 0;
    if (path) *path = paths[index];
    return static_cast<uint32_t>(paths[index].size());
}

bool DragQueryPoint(DropHandle drop, Point* client) {
    std::lock_guard<std::mutex> g(drop_target::DropMutex());
    auto it = drop_target::Drops().find(drop);
    if (it == drop_target::Drops().end()) return false;
    if (client) *client = it->second.client;
    return true;
}

// Ends the life of the handle: later queries with it find nothing. An unknown handle, or one
// already finished, does no harm.
void DragFinish(DropHandle drop) {
    std::lock_guard<std::mutex> g(drop_target::DropMutex());
    drop_target::Drops().erase(drop);
}

namespace detail {

// True means the event belonged to drag and drop and needs no other handling, even if it was
// ignored; false leaves it to the caller.
bool HandleDropEvent(ThreadState* ts, _XEvent* event) {
    using namespace drop_target;
    XEvent* ev = reinterpret_cast<XEvent*>(event);
    X11* x = ts->x.get();
    if (!x) return false;
    const Atoms& a = AtomsOf(x);
    if (ev->type == SelectionNotify) {
        const XSelectionEvent& se = ev->xselection;
        // Answers for other selections, such as the clipboard, are not consumed here.
        if (se.selection != a.selection) return false;
        auto it = t_visits.find(se.requestor);
        auto w = ts->byXid.find(se.requestor);
        // An answer that no drop is waiting for, or whose window is gone, is swallowed.
        if (it == t_visits.end() || !it->second.dropping || w == ts->byXid.end()) return true;
        WindowObject* object = Local(w->second);
        if (!object) {
            t_visits.erase(it);
            return true;
        }
        // A source that could not convert the list answers with no property, which the comparison
        // turns into false.
        OnListRead(ts, object, &it->second, se.property == a.property);
        return true;
    }
    if (ev->type != ClientMessage) return false;
    const XClientMessageEvent& cm = ev->xclient;
    const Atom type = cm.message_type;
    if (type != a.enter && type != a.position && type != a.leave && type != a.drop) return false;
    auto found = ts->byXid.find(cm.window);
    WindowObject* w = found == ts->byXid.end() ? nullptr : Local(found->second);
    if (!w) return true;
    const Window source = static_cast<Window>(cm.data.l[0]);
    if (type == a.enter) {
        Visit visit;
        visit.source = source;
        // The top byte of value 1 is the source's version: 0x05000001 means version 5 with more
        // than three types. An older source still gets a visit, but its drag is refused in the
        // status answers.
        visit.uriList = (cm.data.l[1] >> 24) >= 3 && OffersUriList(x, a, cm);
        t_visits[w->xwin] = visit;
        return true;
    }
    auto it = t_visits.find(w->xwin);
    // Ignores messages without an XdndEnter before them and those from a source other than the one
    // that entered.
    if (it == t_visits.end() || it->second.source != source) return true;
    Visit& visit = it->second;
    if (type == a.position) {
        // Both screen coordinates share one value, x in the upper 16 bits: 0x01F4012C is (500,
        // 300). The last one stored serves as the drop point.
        visit.screen = Point{static_cast<int>((cm.data.l[2] >> 16) & 0xFFFF), static_cast<int>(cm.data.l[2] & 0xFFFF)};
        const bool accept = visit.uriList && IsWindowEnabled(w->handle);
        // An empty rectangle: every move is told.
        SendToSource(x, source, a.status, w->xwin, accept ? 3 : 2, 0, 0, accept ? static_cast<long>(a.actionCopy) : 0);
    } else if (type == a.leave) {
        t_visits.erase(it);
    } else if (type == a.drop) {
        // Checked again, as the window may have been disabled since the last position; the source
        // must hear the refusal to end its drag.
        if (!visit.uriList || !IsWindowEnabled(w->handle)) {
            Finish(x, a, w->xwin, source, false);
            t_visits.erase(it);
            return true;
        }
        // The visit stays in the map after this, since OnListRead needs its source and point when
        // the answer arrives.
        visit.dropping = true;
        // Asks the source to write the list into the window's property, with the time from the
        // drop message so that the request refers to this drag.
        XConvertSelection(x->dpy, a.selection, a.uriList, a.property, w->xwin, static_cast<Time>(cm.data.l[2]));
        XFlush(x->dpy);
    }
    return true;
}

}  // namespace detail

}  // namespace gui
