// What windowed tests stand on: an X display (Xvfb), real input through
// xdotool, the loop pumped while waiting, and screenshots saved as PNG
// under build/gui-screenshots/ for a person to look at.
//
// The display is the Xvfb that the CTest set-up step started for this test
// program (the file KELDO_TEST_DISPLAY_FILE names holds ":N pid"), or, when
// the program runs alone, one Xvfb -displayfd of its own started before the
// first test and ended after the last. DISPLAY is set for the process, so
// the window layer, xdotool, xprop and xrandr all use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"

struct _XDisplay;

namespace plat {
class ChildProcess;
}

namespace guitest {

// The harness's own X connection (never the window layer's).
_XDisplay* HarnessDisplay();
std::string DisplayName();

// Runs the loop of this thread (sent, posted, input, paint, timers) until
// done() holds or the time is up; the last answer of done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the loop for what is there now and what the X server still sends
// for the requests made so far (a round trip), without waiting for more.
void PumpPending();

// Runs a tool (xdotool, xprop, xrandr) on the display while this thread's
// loop keeps running; true when it ends with status 0 within the time.
bool RunTool(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 30000);
bool Xdotool(const std::vector<std::string>& args);
// The first visible window whose name matches the pattern, waiting for it
// within the time; 0 when none came. A window that goes while the tool walks
// the tree ends that walk with an X error, so the search is made again.
unsigned long WaitForVisibleWindowNamed(const std::string& pattern, int timeoutMs);

// Moves the pointer to a screen point (waiting until it is there) and
// clicks, presses or releases a button.
bool MoveMouse(int x, int y);
bool Click(int button, int repeat = 1, int delayMs = 40);
bool MouseDown(int button);
bool MouseUp(int button);

// Gives the characters keys of their own in the keyboard map, so that
// xdotool types them without remapping keys while the window reads them.
bool BindCharacters(const std::u32string& chars);

// X state of a window as the server sees it.
bool IsShownOnScreen(unsigned long xwin);
bool HasXFocus(unsigned long xwin);
// Screen position of an X window's origin.
gui::Point XWindowOrigin(unsigned long xwin);

// The window manager's close request (WM_DELETE_WINDOW) for an X window.
bool SendDeleteWindow(unsigned long xwin);

// Pixels as 0xRRGGBB of the screen (the root window).
uint32_t ScreenPixel(int x, int y);
// The pixels of a screen area the same way, row by row; empty when the
// area is not on the screen.
std::vector<uint32_t> ScreenPixels(const gui::Rect& area);
// Saves the screen area as build/<folder>/<name>.png; the path.
std::string SaveScreenshot(const std::string& name, const gui::Rect& area,
                           const std::string& folder = "gui-screenshots");
// Saves an X window (with its children) the same way.
std::string SaveWindowScreenshot(const std::string& name, unsigned long xwin,
                                 const std::string& folder = "gui-screenshots");

// The depth of an X window, and a pixel of it as 0xAARRGGBB (alpha 0xFF
// for a window without alpha).
int WindowDepth(unsigned long xwin);
uint32_t WindowPixel(unsigned long xwin, int x, int y);

// Saves DescribeWindows() of this thread as build/gui-screenshots/<name>.scene;
// the path.
std::string SaveScene(const std::string& name);

// Cardinal values of a window property (empty when it is not there).
std::vector<unsigned long> ReadCardinals(unsigned long xwin, const char* property);

// Every window of the screen's tree that carries the X property.
std::vector<unsigned long> XWindowsWithProperty(const char* property);
// The X window of a window of the window layer (of any process), found by
// the handle it carries while the loop runs; 0 when it did not appear
// within the time.
unsigned long XWindowOfHandle(plat::WindowHandle window, int timeoutMs = 60000);
// An X window's place on the screen (0 size when it is gone).
gui::Rect XWindowRect(unsigned long xwin);

// _NET_WORKAREA set by xprop, and removed again.
bool SetWorkArea(const gui::Rect& area);
bool ClearWorkArea();

// Takes the compositing manager's selection of screen 0 for the harness's
// connection, so the window layer takes the screen as composited.
bool ClaimCompositingManager();
void ReleaseCompositingManager();

// An Xvfb of that size besides the harness's, for a program the test
// starts on it (DISPLAY=Name()); empty Name() when it could not start. It
// ends with the object.
class OwnScreen {
public:
    OwnScreen(int width, int height);
    ~OwnScreen();
    OwnScreen(const OwnScreen&) = delete;
    OwnScreen& operator=(const OwnScreen&) = delete;
    const std::string& Name() const { return m_name; }
    // Makes it the harness's display until the object ends: the helpers
    // above, the tools they run and the programs started after it (DISPLAY)
    // work on this screen. The test's own windows stay on the harness's.
    bool Use();

private:
    std::unique_ptr<plat::ChildProcess> m_server;
    std::string m_name;
    _XDisplay* m_dpy = nullptr;
    _XDisplay* m_previousDpy = nullptr;
    std::string m_previousName;
};

}  // namespace guitest
