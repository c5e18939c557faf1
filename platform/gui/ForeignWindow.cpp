// Top-level X windows of any client, found by their titles in the X
// server's window tree (a message box of another program has no handle of
// ours).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/gui/GuiThread.h"
#include "platform/gui/Window.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

using namespace detail;

namespace {

// Frames of a window manager hold the client window a level or two down.
constexpr int kFrameDepthLimit = 3;

bool ReadNetWmName(X11* x, Window w, std::string* out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(x->dpy, w, x->netWmName, 0, 4096, False, x->utf8String, &type, &format, &count, &after,
                                 &data) == Success &&
              data && type == x->utf8String && format == 8;
    if (ok) out->assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return ok;
}

bool ReadWmName(X11* x, Window w, std::string* out) {
    XTextProperty text{};
    if (!XGetWMName(x->dpy, w, &text) || !text.value) return false;
    char** list = nullptr;
    int n = 0;
    bool ok = Xutf8TextPropertyToTextList(x->dpy, &text, &list, &n) >= Success && n > 0 && list;
    if (ok) out->assign(list[0]);
    if (list) XFreeStringList(list);
    XFree(text.value);
    return ok;
}

bool ForeignTitleOf(X11* x, Window w, std::string* title) {
    return ReadNetWmName(x, w, title) || ReadWmName(x, w, title);
}

struct FoundWindow {
    Window window = 0;
    bool viewable = false;
};

// Looks at a window and, when it has no title (a frame), at its children;
// the later (higher) windows of a level replace the earlier ones, a
// viewable one is never replaced by one that is not.
void SearchTitled(X11* x, Window w, const StdString& wanted, int depth, FoundWindow* found) {
    std::string title;
    if (ForeignTitleOf(x, w, &title)) {
        if (!Utf8ToStdString(title).EqualsIgnoreCase(wanted)) return;
        XWindowAttributes a{};
        bool viewable = XGetWindowAttributes(x->dpy, w, &a) && a.map_state == IsViewable;
        if (viewable || !found->viewable) *found = FoundWindow{w, viewable};
        return;
    }
    if (depth >= kFrameDepthLimit) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x->dpy, w, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) SearchTitled(x, children[i], wanted, depth + 1, found);
    if (children) XFree(children);
}

}  // namespace

bool ActivateWindowByTitle(const StdString& title) {
    X11* x = Connection(State());
    if (!x) return false;
    FoundWindow found;
    // Windows may go while they are read: their errors are only logged.
    XGrabServer(x->dpy);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x->dpy, x->root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) SearchTitled(x, children[i], title, 1, &found);
        if (children) XFree(children);
    }
    XUngrabServer(x->dpy);
    if (!found.window) {
        LOG_WARN("no window titled [%s] to bring to the front", WideToUtf8(title).c_str());
        XFlush(x->dpy);
        return false;
    }
    if (WindowManagerRuns(x)) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = found.window;
        ev.xclient.message_type = x->netActiveWindow;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;  // as a pager asks: the user wants it in front
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(x->dpy, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XRaiseWindow(x->dpy, found.window);
        if (found.viewable) XSetInputFocus(x->dpy, found.window, RevertToParent, CurrentTime);
    }
    XSync(x->dpy, False);
    return true;
}

}  // namespace gui
