// A small X tray manager for the tray icon tests: takes
// _NET_SYSTEM_TRAY_S0, announces itself (MANAGER on the root window),
// embeds the icons that ask to dock over XEmbed into a strip of its own
// and writes one line per event to standard output:
//
//   ready OWNER STRIP        the selection is ours (window ids in hex)
//   dock ICON VERSION FLAGS  an icon was embedded (its _XEMBED_INFO)
//   refused ICON             a dock request of a window without _XEMBED_INFO
//   mapped ICON / unmapped ICON
//   undock ICON              the icon window went or left the strip
//   lost                     another manager took the tray (then it ends)
//
// Options: --size N (the icons' side, 24), --visual (offers a 32-bit
// visual in _NET_SYSTEM_TRAY_VISUAL), --background RRGGBB (the strip's
// colour, 336699), --forge (only sends a MANAGER announcement naming a
// window of its own without taking the tray, writes "forged" and ends).
// SIGTERM ends it cleanly; a kill -9 is a crashed tray.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnTerm(int) {
    g_stop = 1;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

void Say(const char* what, unsigned long window, const std::string& more = std::string()) {
    std::printf("%s 0x%lx%s\n", what, window, more.c_str());
    std::fflush(stdout);
}

// A client message of format 32 with the time and four numbers.
void SendClientMessage(Display* dpy, Window to, Window about, Atom type, long mask, long l1, long l2, long l3 = 0) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = about;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(dpy, to, False, mask, &ev);
}

}  // namespace

int main(int argc, char** argv) {
    int size = 24;
    bool offerVisual = false;
    bool forge = false;
    unsigned long background = 0x336699;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (a == "--visual") {
            offerVisual = true;
        } else if (a == "--forge") {
            forge = true;
        } else if (a == "--background" && i + 1 < argc) {
            background = std::strtoul(argv[++i], nullptr, 16);
        } else {
            std::fprintf(stderr, "usage: %s [--size N] [--visual] [--background RRGGBB] [--forge]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGTERM, OnTerm);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "traymanager_double: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    Atom manager = XInternAtom(dpy, "MANAGER", False);
    Atom xembed = XInternAtom(dpy, "_XEMBED", False);
    Atom xembedInfo = XInternAtom(dpy, "_XEMBED_INFO", False);
    Atom trayVisual = XInternAtom(dpy, "_NET_SYSTEM_TRAY_VISUAL", False);
    Atom orientation = XInternAtom(dpy, "_NET_SYSTEM_TRAY_ORIENTATION", False);

    XSetWindowAttributes a{};
    a.background_pixel = background;
    a.override_redirect = True;
    a.event_mask = SubstructureNotifyMask;
    Window strip = XCreateWindow(dpy, root, 100, 100, static_cast<unsigned>(size * 8), static_cast<unsigned>(size), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask,
                                 &a);
    XStoreName(dpy, strip, "traymanager_double");
    XMapWindow(dpy, strip);
    Window owner = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
    if (forge) {
        SendClientMessage(dpy, root, root, manager, StructureNotifyMask, static_cast<long>(selection),
                          static_cast<long>(owner));
        XSync(dpy, False);
        Say("forged", owner);
        XCloseDisplay(dpy);
        return 0;
    }
    XSelectInput(dpy, owner, StructureNotifyMask);
    long horizontal = 0;
    XChangeProperty(dpy, owner, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&horizontal), 1);
    if (offerVisual) {
        XVisualInfo info;
        if (XMatchVisualInfo(dpy, screen, 32, TrueColor, &info)) {
            unsigned long id = info.visualid;
            XChangeProperty(dpy, owner, trayVisual, XA_VISUALID, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&id), 1);
        }
    }
    XSetSelectionOwner(dpy, selection, owner, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != owner) {
        std::fprintf(stderr, "traymanager_double: the tray selection cannot be taken\n");
        return 1;
    }
    SendClientMessage(dpy, root, root, manager, StructureNotifyMask, static_cast<long>(selection),
                      static_cast<long>(owner));
    XSync(dpy, False);
    char stripId[32];
    std::snprintf(stripId, sizeof stripId, " 0x%lx", strip);
    Say("ready", owner, stripId);

    std::vector<Window> icons;
    auto forget = [&](Window w) {
        for (size_t i = 0; i < icons.size(); ++i) {
            if (icons[i] == w) {
                icons.erase(icons.begin() + static_cast<long>(i));
                Say("undock", w);
                return;
            }
        }
    };
    while (!g_stop) {
        if (XPending(dpy) == 0) {
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, 200);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
            case ClientMessage: {
                if (ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) break;
                Window icon = static_cast<Window>(ev.xclient.data.l[2]);
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                long version = -1, flags = 0;
                if (XGetWindowProperty(dpy, icon, xembedInfo, 0, 2, False, AnyPropertyType, &type, &format, &count,
                                       &after, &data) == Success &&
                    data && count == 2 && format == 32) {
                    version = reinterpret_cast<long*>(data)[0];
                    flags = reinterpret_cast<long*>(data)[1];
                }
                if (data) XFree(data);
                if (version < 0) {
                    Say("refused", icon);
                    break;
                }
                XSelectInput(dpy, icon, StructureNotifyMask);
                XAddToSaveSet(dpy, icon);
                XReparentWindow(dpy, icon, strip, static_cast<int>(icons.size()) * size, 0);
                XResizeWindow(dpy, icon, static_cast<unsigned>(size), static_cast<unsigned>(size));
                // XEMBED_EMBEDDED_NOTIFY with the embedder.
                SendClientMessage(dpy, icon, icon, xembed, NoEventMask, 0, 0, static_cast<long>(strip));
                if (flags & 1) XMapRaised(dpy, icon);
                XSync(dpy, False);
                icons.push_back(icon);
                Say("dock", icon, " " + std::to_string(version) + " " + std::to_string(flags));
                break;
            }
            case MapNotify:
                if (ev.xmap.event == strip) Say("mapped", ev.xmap.window);
                break;
            case UnmapNotify:
                if (ev.xunmap.event == strip) Say("unmapped", ev.xunmap.window);
                break;
            case DestroyNotify:
                forget(ev.xdestroywindow.window);
                break;
            case ReparentNotify:
                if (ev.xreparent.parent != strip) forget(ev.xreparent.window);
                break;
            case SelectionClear:
                Say("lost", owner);
                g_stop = 1;
                break;
            default:
                break;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
