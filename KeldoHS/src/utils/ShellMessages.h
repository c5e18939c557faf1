// The messages KeldoHS sends to the shell's main window (the parent window
// of its command line), by the numbers the shell expects. Posted and sent
// messages carry wParam and lParam as noted; a copy-data message carries
// its code (and the text, where noted).
#pragma once

#include <cstdint>

// Posted or sent window messages.
constexpr uint32_t WM_VELL_HS_STARTED = 2025;     // wParam 0 running, non-zero failed
constexpr uint32_t WM_VELL_HS_PORT = 2026;        // wParam the HTTP port, once it is known
constexpr uint32_t WM_VELL_PUSH_INTERVAL = 2028;  // wParam the push reminder interval in hours, 0 off
constexpr uint32_t WM_VELL_LOAD_STEP = 2029;      // wParam 1: lParam libraries just loaded; 2: lParam a direct step
constexpr uint32_t WM_VELL_LOAD_TOTAL = 2030;     // wParam 1, lParam the number of libraries
constexpr uint32_t WM_VELL_LOAD_STAGE = 2031;     // wParam 1 libraries, 2 plug-ins
constexpr uint32_t WM_VELL_ACTIVATE_WISP = 2113;  // brings the download assistant to the front
constexpr uint32_t WM_VELL_LOGIN = 4028;          // shows the shell's login window (ShellLoginWindow.h)
constexpr uint32_t WM_VELL_OPEN_SETTINGS = 4032;  // opens the shell's settings window
constexpr uint32_t WM_VELL_RELOGIN = 4036;        // the shell logs in again
// WM_VELL_LOGIN's wParam for a login that a page waits for: the shell
// signals the event "check_login_mutex" after a login, "check_close_mutex"
// when the dialog closed without one. lParam is the requesting window.
constexpr uint64_t VELL_LOGIN_FOR_REQUESTER = 80;
constexpr uint32_t WM_VELL_PATH_SETTINGS = 4122;  // opens the shell's settings on the path page

// Copy-data codes.
constexpr int VELL_CD_RESTART = 101;            // restart request, no text
constexpr int VELL_CD_UPGRADE_TIMES = 6;        // last upgrade and push times, "key=value" lines
constexpr int VELL_CD_SOFTWARE_VERSION = 2036;  // "\n" and the software's version
constexpr int VELL_CD_PACKAGE_IMPORT = 2039;    // the reply to a package to import

// The shell's start-up splash and its owner.
constexpr uint32_t WM_VELL_SPLASH_READY = 2032;  // sent by the splash to its owner once it is set up
constexpr uint32_t WM_VELL_SPLASH_SHOW = 5029;   // to the splash: a parked splash moves onto the screen
