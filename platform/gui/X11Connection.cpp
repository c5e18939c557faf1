// Opening a thread's X connection: Xlib in thread-safe mode, errors logged
// instead of ending the process, a UTF-8 character type for the input
// method, the atoms the layer uses and the visuals.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include "platform/gui/GuiThread.h"
#include "utils/core/Log.h"

namespace gui {
namespace detail {

namespace {

// Xlib's default error handler ends the process; returning from this one lets the program go on,
// and Xlib ignores the value returned. Requests are buffered, so an error can arrive well after
// the call that caused it: the request code and resource id in the log identify the culprit, not
// the place the program has reached. A handler must not send requests on the display itself.
int OnXError(::Display* dpy, XErrorEvent* e) {
    char text[256] = {0};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    LOG_ERROR("X error %d (%s), request %d.%d, resource 0x%lx", static_cast<int>(e->error_code), text,
              static_cast<int>(e->request_code), static_cast<int>(e->minor_code), e->resourceid);
    return 0;
}

// Xlib ends the process once this handler returns, so the log line is the last thing done here.
int OnXIoError(::Display* dpy) {
    LOG_ERROR("the X connection to [%s] was lost; the program ends", DisplayString(dpy));
    return 0;
}

// Runs once per process, before the first connection is opened here, because XInitThreads has to
// come before other Xlib calls. The handlers and the locale it sets hold for every thread.
void SetUpProcess() {
    XInitThreads();
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIoError);
    // The input method hands out text in the character type of the
    // locale; typed Chinese needs a UTF-8 one.
    const char* codeset = nl_langinfo(CODESET);
    // A process that never called setlocale runs in the "C" locale, whose codeset is not UTF-8,
    // and so takes this branch. Only LC_CTYPE changes; number and date formats stay as they were.
    if (!codeset || strcmp(codeset, "UTF-8") != 0) {
        if (!setlocale(LC_CTYPE, "C.UTF-8")) LOG_WARN("no UTF-8 character type; typed text may lose characters");
    }
    if (!XSupportsLocale()) LOG_WARN("Xlib does not support the locale [%s]", setlocale(LC_CTYPE, nullptr));
    // The empty string takes the modifiers from the XMODIFIERS environment variable. This follows
    // setlocale because modifiers are checked against the current locale.
    if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
}

std::once_flag g_setUpOnce;

}  // namespace

// Gives a bare connection that is not kept in any ThreadState, so the caller has to close it. With
// DISPLAY unset or empty it returns null without logging and before the process-wide setup has
// run.
Display* OpenPlainDisplay() {
    const char* name = getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    std::call_once(g_setUpOnce, SetUpProcess);
    return XOpenDisplay(nullptr);
}

// Opens the thread's connection on first use and returns the same one afterwards. ts owns the
// result. After a failure ts->x is still empty, so the next call tries again.
X11* Connection(ThreadState* ts) {
    if (ts->x) return ts->x.get();
    std::call_once(g_setUpOnce, SetUpProcess);
    ::Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = getenv("DISPLAY");
        LOG_ERROR("no X display can be opened (DISPLAY [%s]); windowed programs need an X display or Xvfb",
                  name ? name : "");
        return nullptr;
    }
    auto x = std::make_unique<X11>();
    x->dpy = dpy;
    x->screen = DefaultScreen(dpy);
    x->root = RootWindow(dpy, x->screen);
    x->visual = DefaultVisual(dpy, x->screen);
    x->depth = DefaultDepth(dpy, x->screen);
    x->colormap = DefaultColormap(dpy, x->screen);
    XVisualInfo vinfo;
    // A 32-bit TrueColor visual leaves 8 bits beside the colour for alpha. A window whose visual
    // differs from its parent's needs a colormap made for that visual, or its creation fails with
    // BadMatch.
    if (XMatchVisualInfo(dpy, x->screen, 32, TrueColor, &vinfo)) {
        x->argbVisual = vinfo.visual;
        x->argbColormap = XCreateColormap(dpy, x->root, vinfo.visual, AllocNone);
    }
    int eventBase = 0, errorBase = 0;
    x->hasShape = XShapeQueryExtension(dpy, &eventBase, &errorBase);
    // randrEvent is the extension's event base: a screen change arrives as event type randrEvent +
    // RRScreenChangeNotify.
    x->hasRandr = XRRQueryExtension(dpy, &x->randrEvent, &errorBase);
    // The work area's changes reach the windows as WM_SETTINGCHANGE.
    XSelectInput(dpy, x->root, PropertyChangeMask);
    if (x->hasRandr) XRRSelectInput(dpy, x->root, RRScreenChangeNotifyMask);
    Bool supported = False;
    // With this, a held key gives repeated KeyPress events and one KeyRelease at the end, instead
    // of a release before each repeat.
    XkbSetDetectableAutoRepeat(dpy, True, &supported);

    // The selection a compositing manager owns is named per screen: screen 0 gives
    // "_NET_WM_CM_S0". The string must live until XInternAtoms has run, since names keeps a
    // pointer into it.
    std::string cm = "_NET_WM_CM_S" + std::to_string(x->screen);
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_ICON",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_DEMANDS_ATTENTION",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_WM_WINDOW_TYPE_TOOLTIP",
                           "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_STRUT",
                           "_NET_WM_STRUT_PARTIAL",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTED",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_WM_MOVERESIZE",
                           cm.c_str(),
                           "_NET_WM_PID",
                           "_NET_WM_WINDOW_OPACITY",
                           "_KELDO_WINDOW_HANDLE"};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom atoms[kCount];
    // Interns the whole list together instead of waiting for the server once per name. False means
    // that names the server does not know yet are created.
    XInternAtoms(dpy, const_cast<char**>(names), kCount, False, atoms);
    Atom* fields[] = {&x->wmProtocols,           &x->wmDeleteWindow,
                      &x->netWmPing,             &x->netWmName,
                      &x->utf8String,            &x->netWmIcon,
                      &x->netWmState,            &x->netWmStateAbove,
                      &x->netWmStateMaxVert,     &x->netWmStateMaxHorz,
                      &x->netWmStateSkipTaskbar, &x->netWmStateDemandsAttention,
                      &x->netWorkarea,
                      &x->netCurrentDesktop,     &x->motifWmHints,
                      &x->netWmWindowType,       &x->netWmWindowTypeNormal,
                      &x->netWmWindowTypeUtility, &x->netWmWindowTypeTooltip,
                      &x->netWmWindowTypeDock,   &x->netWmStrut,
                      &x->netWmStrutPartial,
                      &x->netActiveWindow,       &x->netSupported,
                      &x->netSupportingWmCheck,  &x->netWmMoveresize,
                      &x->netWmCmS,              &x->netWmPid,
                      &x->netWmWindowOpacity,    &x->keldoHandle};
    // This checks the counts only. names and fields are matched by position, so a new atom must go
    // at the same place in both, or the atoms after it land in the wrong fields.
    static_assert(sizeof fields / sizeof fields[0] == kCount, "one field per atom");
    for (int i = 0; i < kCount; ++i) *fields[i] = atoms[i];

    x->xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    // The input method named by the modifiers may not be running, so a second try uses Xlib's
    // built-in one. If that fails too, xim stays null and the connection is still usable.
    if (!x->xim) {
        XSetLocaleModifiers("@im=none");
        x->xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    if (!x->xim) LOG_WARN("no X input method; keys type Latin-1 and Unicode key symbols only");
    ts->x = std::move(x);
    return ts->x.get();
}

// Opens the connection if the thread has none yet. The server is asked on each call, so the answer
// follows a compositing manager that starts or stops; no owner means none is running.
bool CompositingActive(ThreadState* ts) {
    X11* x = Connection(ts);
    if (!x) return false;
    return XGetSelectionOwner(x->dpy, x->netWmCmS) != 0;
}

}  // namespace detail
}  // namespace gui
