// A file manager's side of an XDND drag, for tests: owns XdndSelection,
// moves the pointer to the point, finds the XdndAware window under it and
// drags a text/uri-list there (enter, position, drop), hands the list over
// when asked, and prints the target's answers:
//
//   xdnd_source X Y [--pad BYTES] URI...
//
// "status accept=0|1" for XdndStatus, then "finished accepted=0|1" for
// XdndFinished; exit 0 once finished, 2 when no aware window is under the
// point, 3 when the target does not answer within 30 s. --pad puts a
// comment line of that many bytes in front of the URIs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

Display* dpy = nullptr;
Window self = 0;

Atom A(const char* name) { return XInternAtom(dpy, name, False); }

bool IsAware(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool aware = XGetWindowProperty(dpy, w, A("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                                          &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return aware;
}

Window AwareWindowAt(int x, int y) {
    Window root = DefaultRootWindow(dpy), from = root, child = 0;
    int cx = 0, cy = 0;
    for (int depth = 0; depth < 16; ++depth) {
        if (!XTranslateCoordinates(dpy, root, from, x, y, &cx, &cy, &child) || !child) break;
        if (IsAware(child)) return child;
        from = child;
    }
    return 0;
}

void Send(Window target, Atom type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(self);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &ev);
    XFlush(dpy);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xdnd_source X Y [--pad BYTES] URI...\n");
        return 1;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    std::string list;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--pad") == 0 && i + 1 < argc) {
            list += "# " + std::string(static_cast<size_t>(atol(argv[++i])), 'x') + "\r\n";
            continue;
        }
        list += std::string(argv[i]) + "\r\n";
    }
    self = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = A("XdndSelection"), uriList = A("text/uri-list"), copy = A("XdndActionCopy");
    XSetSelectionOwner(dpy, selection, self, CurrentTime);
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    const Window target = AwareWindowAt(x, y);
    if (!target) {
        printf("no aware window\n");
        return 2;
    }
    Send(target, A("XdndEnter"), 5L << 24, static_cast<long>(uriList), 0, 0);
    Send(target, A("XdndPosition"), 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(dpy)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == A("XdndStatus") && !dropped) {
            printf("status accept=%ld\n", ev.xclient.data.l[1] & 1);
            fflush(stdout);
            dropped = true;
            Send(target, A("XdndDrop"), 0, CurrentTime, 0, 0);
        } else if (ev.type == SelectionRequest) {
            XSelectionRequestEvent& rq = ev.xselectionrequest;
            XEvent answer{};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = rq.requestor;
            answer.xselection.selection = rq.selection;
            answer.xselection.target = rq.target;
            answer.xselection.time = rq.time;
            answer.xselection.property = None;
            if (rq.target == uriList && rq.property != None) {
                XChangeProperty(dpy, rq.requestor, rq.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                answer.xselection.property = rq.property;
            }
            XSendEvent(dpy, rq.requestor, False, NoEventMask, &answer);
            XFlush(dpy);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == A("XdndFinished")) {
            printf("finished accepted=%ld\n", ev.xclient.data.l[1] & 1);
            return 0;
        }
    }
    printf("no answer\n");
    return 3;
}
