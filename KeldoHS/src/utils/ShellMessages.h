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
// The named events (plat::NamedEvent) of such a login, made by the shell's
// login dialog.
constexpr const char VELL_LOGIN_EVENT[] = "check_login_mutex";
constexpr const char VELL_CLOSE_EVENT[] = "check_close_mutex";
constexpr uint32_t WM_VELL_PATH_SETTINGS = 4122;  // opens the shell's settings on the path page

// The shell's other messages: what the tray menu, the desktop programs,
// KeldoWisp, KeldoGuide, a second start and the shell's own windows and
// threads send to its main window. None carries a pointer across programs.
constexpr uint32_t WM_VELL_WISP_STARTED = 1146;         // KeldoWisp at its start
constexpr uint32_t WM_VELL_CLOUD_TEXT = 1579;           // wParam code, lParam a handed-over text's number
constexpr uint32_t WM_VELL_CLOUD_RESULT = 1580;         // wParam code
constexpr uint32_t WM_VELL_CLOUD_EXPORT = 1581;         // export the base configuration
constexpr uint32_t WM_VELL_CLOUD_EXPORTED = 1582;       // wParam result, lParam a handed-over text's number
constexpr uint32_t WM_VELL_CLOUD_IMPORT = 1583;         // wParam a handed-over folder's number
constexpr uint32_t WM_VELL_CLOUD_IMPORTED = 1584;       // wParam result
constexpr uint32_t WM_VELL_CLOUD_ICONS_BACKUP = 1585;
constexpr uint32_t WM_VELL_CLOUD_ICONS_RESTORE = 1586;  // wParam a handed-over path's number
constexpr uint32_t WM_VELL_MENU_UPGRADE = 1587;         // tray menu items, 1587 to 1599
constexpr uint32_t WM_VELL_MENU_LIB_UPGRADE = 1588;
constexpr uint32_t WM_VELL_MENU_WISP = 1589;
constexpr uint32_t WM_VELL_MENU_CLOUD = 1590;
constexpr uint32_t WM_VELL_MENU_GUIDE = 1591;
constexpr uint32_t WM_VELL_MENU_SETTINGS = 1592;
constexpr uint32_t WM_VELL_MENU_FEEDBACK = 1593;
constexpr uint32_t WM_VELL_MENU_HOME_LOCALHOST = 1594;
constexpr uint32_t WM_VELL_MENU_HOME = 1595;
constexpr uint32_t WM_VELL_MENU_ABOUT = 1596;
constexpr uint32_t WM_VELL_MENU_HELP = 1597;
constexpr uint32_t WM_VELL_MENU_EXIT = 1598;
constexpr uint32_t WM_VELL_MENU_LOGIN = 1599;
constexpr uint32_t WM_VELL_SHOW_SEARCH_BOX = 2112;
constexpr uint32_t WM_VELL_OPEN_PLUGIN_MANAGER = 2114;  // wParam plug-in code
constexpr uint32_t WM_VELL_TRAY = 2125;                 // the tray icon's callback
constexpr uint32_t WM_VELL_SHOW_MAIN = 2126;            // wParam 0 show, else minimise and hide
constexpr uint32_t WM_VELL_LOAD_ASSO_FILE = 2127;       // a second start handed over keldovellfile.tmp
constexpr uint32_t WM_VELL_OPEN_HOME = 2128;
constexpr uint32_t WM_VELL_PROBE = 2129;                // answered 0
constexpr uint32_t WM_VELL_SETTINGS_CHANGED = 2130;
constexpr uint32_t WM_VELL_LOGGED_IN = 2131;
constexpr uint32_t WM_VELL_LOGGED_IN_AGAIN = 2132;
constexpr uint32_t WM_VELL_SEND_WISP_SETTINGS = 2228;
constexpr uint32_t WM_VELL_TO_BIG_DESKTOP = 2234;
constexpr uint32_t WM_VELL_TO_SMALL_DESKTOP = 2235;
constexpr uint32_t WM_VELL_PLUGIN_DELETED = 2237;       // wParam plug-in number
constexpr uint32_t WM_VELL_PLUGIN_REFRESH = 2238;
constexpr uint32_t WM_VELL_PRODUCT_NAMES = 2239;
constexpr uint32_t WM_VELL_MSGMANAGER_FORWARD = 2240;
constexpr uint32_t WM_VELL_OPEN_DESKTOP = 2243;
constexpr uint32_t WM_VELL_SWITCH_AUTORUN = 2824;       // wParam switch
constexpr uint32_t WM_VELL_SWITCH_DESKTOP_LINK = 2825;
constexpr uint32_t WM_VELL_SUPPORT_SETTINGS = 2826;
constexpr uint32_t WM_VELL_SWITCH_QUICK_LAUNCH = 2827;
constexpr uint32_t WM_VELL_HIDE_MAIN = 3025;
constexpr uint32_t WM_VELL_EXIT = 3026;                 // stop everything, exit 0
constexpr uint32_t WM_VELL_DESKTOP_SETTINGS = 4025;
constexpr uint32_t WM_VELL_OPEN_SERVER_PAGE = 4026;     // wParam 1 /index.cgi, 2 /supportBulletin.cgi
constexpr uint32_t WM_VELL_DESKTOP_EXIT = 4027;
constexpr uint32_t WM_VELL_LAUNCH_LOGIN = 4034;
constexpr uint32_t WM_VELL_LOGIN_TO_DESKTOP = 4035;
constexpr uint32_t WM_VELL_RESTART_RELOGIN = 4037;      // restart the shell with "ReloginRestart"
constexpr uint32_t WM_VELL_RESTART = 4038;
constexpr uint32_t WM_VELL_SKIN_SETTINGS_PAGE = 4124;   // 4123 the path page, as 4122
constexpr uint32_t WM_VELL_PATH_SETTINGS_PAGE = 4123;
constexpr uint32_t WM_VELL_UPDATE_CHECK = 4126;         // wParam 1 show, else hide
constexpr uint32_t WM_VELL_UPDATE_CHECK_DONE = 4127;
// The shell's own: the outcome of a check the user asked for (wParam 1 no
// update needed, 2 the seed was not fetched) for the check window.
constexpr uint32_t WM_VELL_UPDATE_CHECK_STATE = 4132;
constexpr uint32_t WM_VELL_CONFIG_PLUGIN = 4128;        // wParam 0 added, 1 removed, 2 upgraded
constexpr uint32_t WM_VELL_PORTAL_CHANGED = 5025;
constexpr uint32_t WM_VELL_START_CONTINUATION = 5026;
constexpr uint32_t WM_VELL_GUIDE_ASKS_LOGIN = 5027;     // lParam returned with 5028
constexpr uint32_t WM_VELL_GUIDE_LOGIN_STATE = 5028;    // to the guide: wParam 1 logged in
constexpr uint32_t WM_VELL_USE_BIG_DESKTOP = 5030;
constexpr uint32_t WM_VELL_USE_SMALL_DESKTOP = 5031;
constexpr uint32_t WM_VELL_SMALL_DESKTOP_UP = 5032;
constexpr uint32_t WM_VELL_BIG_DESKTOP_UP = 5033;       // lParam its window
constexpr uint32_t WM_VELL_PLUGIN_UPGRADE_DONE = 6030;
constexpr uint32_t WM_VELL_LOGIN_REFRESH = 6125;        // also the timer's id
constexpr uint32_t WM_VELL_LIBRARY_REFRESH = 10025;
constexpr uint32_t WM_VELL_DESKTOP_FEEDBACK = 11040;
constexpr uint32_t WM_VELL_DESKTOP_CLOUD = 11041;
constexpr uint32_t WM_VELL_CLOUD_BACKUP_VIEW = 11044;
constexpr uint32_t WM_VELL_CLOUD_RECOVERY_VIEW = 11045;
constexpr uint32_t WM_VELL_DESKTOP_MESSAGES = 11046;
constexpr uint32_t WM_VELL_DESKTOP_ONEKEYHIDE = 11047;

// What the shell sends the desktop programs and KeldoWisp.
constexpr uint32_t WM_DESKTOP_SHOW = 2324;
constexpr uint32_t WM_DESKTOP_TOPMOST = 2325;
constexpr uint32_t WM_DESKTOP_ONEKEYHIDE = 2834;
constexpr uint32_t WM_DESKTOP_STARTED = 4037;
constexpr uint32_t WM_DESKTOP_ENGINEER = 4038;
constexpr uint32_t WM_DESKTOP_ENABLE = 4125;            // wParam 1 enable, 0 disable
constexpr uint32_t WM_DESKTOP_MESSAGES_OPENED = 4129;
constexpr uint32_t WISP_MSG_LIFT_START_LIMIT = 1145;
constexpr uint32_t WISP_MSG_QUIT = 1128;
constexpr uint32_t WISP_MSG_ACTIVATE = 2326;
constexpr uint32_t MSGMANAGER_ADD_ITEM = 1331;          // wParam a narrow item text (inside the shell)

// The shell's other copy-data codes (the message's wParam) and records
// (dwData).
constexpr int VELL_CD_CLEAR_DOC_CONFIG = 2040;          // "true" or another text
constexpr int VELL_CD_OPEN_TOOL_URL = 2041;             // name "#" URL
constexpr int VELL_CD_SKIN_PREVIEW = 2042;
constexpr int VELL_CD_MSGMANAGER_FOREGROUND = 2049;
constexpr int VELL_COPYDATA_GUIDE_OPTIONS = 99;           // the guide's five options, UTF-16 lines
constexpr int VELL_CD_SERVER_MESSAGE = 15;              // a message type of KeldoHS for the reminder
constexpr uint64_t VELL_RECORD_DESKTOP_MESSAGE = 2;     // a message record the desktop may show too
constexpr uint64_t VELL_RECORD_DESKTOP_TEXT3 = 13000;
constexpr uint64_t VELL_RECORD_DESKTOP_TEXT2 = 13001;
constexpr uint64_t VELL_RECORD_INTERFACE = 13002;
constexpr uint64_t WISP_CD_SERVER_ADDRESS = 1127;
constexpr uint64_t WISP_CD_SKIN_SET = 1129;
constexpr uint64_t MSGMANAGER_CD_SHOW = 4130;
constexpr uint64_t MSGMANAGER_CD_FORWARD = 4131;

// Copy-data codes.
constexpr int VELL_CD_RESTART = 101;            // restart request, no text
constexpr int VELL_CD_UPGRADE_TIMES = 6;        // last upgrade and push times, "key=value" lines
constexpr int VELL_CD_SOFTWARE_VERSION = 2036;  // "\n" and the software's version
constexpr int VELL_CD_PACKAGE_IMPORT = 2039;    // the reply to a package to import

// The shell's start-up splash and its owner.
constexpr uint32_t WM_VELL_SPLASH_READY = 2032;  // sent by the splash to its owner once it is set up
constexpr uint32_t WM_VELL_SPLASH_SHOW = 5029;   // to the splash: a parked splash moves onto the screen
