// A small XSETTINGS manager for the file-icon tests: takes
// _XSETTINGS_S<screen> and keeps the settings on its window, as a
// desktop's settings daemon does:
//
//   xsettings_double THEME            Net/IconThemeName is THEME (beside an
//                                     integer and a colour setting)
//   xsettings_double THEME --broken   the same, with its last setting cut
//                                     short of the length it declares
//   xsettings_double THEME --msb      written most significant byte first
//
// Writes "ready" once the selection is its own; SIGTERM ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnTerm(int) {
    g_stop = 1;
}

class Writer {
public:
    explicit Writer(bool msb) : m_msb(msb) {}
    void Card8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void Card16(uint16_t v) {
        if (m_msb) {
            Card8(static_cast<uint8_t>(v >> 8));
            Card8(static_cast<uint8_t>(v));
        } else {
            Card8(static_cast<uint8_t>(v));
            Card8(static_cast<uint8_t>(v >> 8));
        }
    }
    void Card32(uint32_t v) {
        for (int i = 0; i < 4; ++i) Card8(static_cast<uint8_t>(v >> (m_msb ? 24 - 8 * i : 8 * i)));
    }
    void Padded(const std::string& s) {
        m_out += s;
        while (m_out.size() % 4) m_out.push_back('\0');
    }
    void Name(uint8_t type, const std::string& name) {
        Card8(type);
        Card8(0);
        Card16(static_cast<uint16_t>(name.size()));
        Padded(name);
        Card32(0);  // serial of the last change
    }
    std::string& Bytes() { return m_out; }

private:
    bool m_msb;
    std::string m_out;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: xsettings_double THEME [--broken] [--msb]\n");
        return 2;
    }
    const std::string theme = argv[1];
    bool broken = false, msb = false;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--broken") == 0) broken = true;
        if (strcmp(argv[i], "--msb") == 0) msb = true;
    }
    signal(SIGTERM, OnTerm);
    signal(SIGINT, OnTerm);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "xsettings_double: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), -10, -10, 1, 1, 0, 0, 0);
    const Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    const Atom selection = XInternAtom(dpy, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);

    Writer w(msb);
    w.Card8(msb ? 1 : 0);
    w.Card8(0);
    w.Card8(0);
    w.Card8(0);
    w.Card32(1);  // serial
    w.Card32(3);  // settings
    w.Name(0, "Net/DoubleClickTime");
    w.Card32(400);
    w.Name(2, "Gtk/Colour");
    for (int i = 0; i < 4; ++i) w.Card16(0xFFFF);
    w.Name(1, "Net/IconThemeName");
    w.Card32(static_cast<uint32_t>(broken ? theme.size() + 4096 : theme.size()));
    w.Padded(theme);
    XChangeProperty(dpy, window, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(w.Bytes().data()), static_cast<int>(w.Bytes().size()));
    XSetSelectionOwner(dpy, selection, window, CurrentTime);
    XSync(dpy, False);
    if (XGetSelectionOwner(dpy, selection) != window) {
        fprintf(stderr, "xsettings_double: the selection is another's\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    const int fd = ConnectionNumber(dpy);
    while (!g_stop) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == SelectionClear) g_stop = 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 200);
    }
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return 0;
}
