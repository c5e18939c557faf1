// The window messages and copy-data codes of KeldoWisp's main window (class
// and title "KeldoWisp"), by the numbers its senders use: the shell, the
// server, a second start of KeldoWisp, the program's own windows and its
// refresh thread. Plain numbers, never registered messages. The three the
// shell sends by its own names (1128, 1145, 2326) are in ShellMessages.h.
#pragma once

#include <cstdint>

#include "utils/ShellMessages.h"

// --- window messages to the main window ---
constexpr uint32_t WISP_MSG_SHOW_SETTINGS = 1125;       // wParam the settings tab
constexpr uint32_t WISP_MSG_NEW_TASK = 1126;
constexpr uint32_t WISP_MSG_REPAIR_SHORTCUT = 1130;
constexpr uint32_t WISP_MSG_ADD_BATCH_REPEATS = 1136;
constexpr uint32_t WISP_MSG_ADD_OFFERED_ITEMS = 1137;
constexpr uint32_t WISP_MSG_ADD_PAGE_REPEATS = 1138;
constexpr uint32_t WISP_MSG_SETTINGS_SAVED = 1147;      // lParam 1 keeps the tip frame
constexpr uint32_t WISP_MSG_HIDE_TIP_FRAME = 1148;
constexpr uint32_t WISP_MSG_SETTINGS_SPEED_PAGE = 1149;  // to the settings window
constexpr uint32_t WISP_MSG_TASKS_REFRESHED = 2024;
constexpr uint32_t WISP_MSG_SHOW_WINDOW = 2025;         // wParam SW_HIDE, SW_SHOWNORMAL or SW_SHOW
constexpr uint32_t WISP_MSG_RESTART_TASK = 2034;        // wParam a task id block (HeapBlocks.h)
constexpr uint32_t TIPFRAME_MSG_REFRESH = 2044;         // to the tip frame
constexpr uint32_t WISP_MSG_FRAME_FRONT = 2327;         // to the new-task windows
constexpr uint32_t WISP_MSG_SHOW_LAST_TASK = 2328;
constexpr uint32_t WISP_MSG_TIPS_TIMEOUT = 2329;
constexpr uint32_t WISP_MSG_START_LIMIT_TIMEOUT = 2330;
constexpr uint32_t WISP_MSG_SHOW_PAGE_REPEATS = 2338;
constexpr uint32_t WISP_MSG_SHOW_BATCH_REPEATS = 2339;
constexpr uint32_t WISP_MSG_REMOVE_ITEM = 2340;         // wParam the list container, lParam a task id block
constexpr uint32_t WISP_MSG_BRING_TO_FRONT = 2341;
constexpr uint32_t WISP_MSG_SPEED_LIMIT_SETTINGS = 2342;
constexpr uint32_t WISP_MSG_CONTINUE_TASK = 2343;       // wParam a task id block
constexpr uint32_t WISP_MSG_SORT_DEFAULT = 2344;
constexpr uint32_t WISP_MSG_SORT_BY_NAME = 2345;
constexpr uint32_t WISP_MSG_SORT_BY_SIZE = 2346;
// The search and resource panes' messages; 2418 and 2423 are sent by the
// window to itself, wParam a narrow URL valid during the call.
constexpr uint32_t WISP_MSG_TASK_URL_ADDED = 2418;
constexpr uint32_t WISP_MSG_REBIND_PAGING = 2419;
constexpr uint32_t WISP_MSG_CLEAR_ADD_TIP = 2420;       // timer 4
constexpr uint32_t WISP_MSG_SEARCH_POLL = 2421;         // timer 5
constexpr uint32_t WISP_MSG_SHOW_RESOURCE_TAB = 2422;   // posted by the tip frame's menu
constexpr uint32_t WISP_MSG_TASK_URL_REMOVED = 2423;
// The task commands of the list menus and bars: wParam the list container,
// lParam a task id block (HeapBlocks.h), 0 for 3025; posted, except the
// first task of a delete or download again, which is sent.
constexpr uint32_t WISP_CMD_CLEAR_DUSTBIN = 3025;
constexpr uint32_t WISP_CMD_COPY_LINK = 3026;
constexpr uint32_t WISP_CMD_DELETE = 3027;
constexpr uint32_t WISP_CMD_DELETE_PRECONFIG = 3028;
constexpr uint32_t WISP_CMD_MOVE_TO_DUSTBIN = 3029;
constexpr uint32_t WISP_CMD_OPEN_FILE = 3030;
constexpr uint32_t WISP_CMD_OPEN_FOLDER = 3031;
constexpr uint32_t WISP_CMD_PAUSE = 3032;
constexpr uint32_t WISP_CMD_REDOWNLOAD = 3033;
constexpr uint32_t WISP_CMD_REDOWNLOAD_NOALERT = 3034;
constexpr uint32_t WISP_CMD_RESTORE = 3035;
constexpr uint32_t WISP_CMD_START = 3036;
constexpr uint32_t WISP_CMD_RELOAD = 3037;
constexpr uint32_t WISP_MSG_SAVE_TASKS = 3038;
constexpr uint32_t WISP_CMD_TASK_DETAILS = 3039;

// --- copy-data codes to the main window ---
// By wParam:
constexpr uint64_t WISP_CD_WEB_TASK = 1;
constexpr uint64_t WISP_CD_BROWSER_URLS = 2;
constexpr uint64_t WISP_CD_BATCH_XML = 1133;
constexpr uint64_t WISP_CD_BATCH_FILE = 1132;
constexpr uint64_t WISP_CD_LIB_TASK = 1134;
constexpr uint64_t WISP_CD_LIB_LOAD_RESULT = 1139;
constexpr uint64_t WISP_CD_UNZIP_RESULT = 1135;
constexpr uint64_t WISP_CD_URL_PARAMS = 11124;
constexpr uint64_t WISP_CD_LOGIN_NAME = 1131;
constexpr uint64_t WISP_CD_PUSH_DATA = 1360;
// By dwData (WISP_CD_SERVER_ADDRESS 1127 and WISP_CD_SKIN_SET 1129 are in
// ShellMessages.h):
constexpr uint64_t WISP_CD_SKIN_PREVIEW = 2127;
constexpr uint64_t WISP_CD_SKIN_COMMIT = 2125;
constexpr uint64_t WISP_CD_SKIN_CANCEL = 2126;

// --- to the shell's main window (class KELDO_VELL_CLASS_NAME) ---
constexpr uint32_t VELL_MSG_WISP_STARTED = WM_VELL_WISP_STARTED;       // 1146
constexpr uint32_t VELL_MSG_WISP_INIT_DONE = WM_VELL_SEND_WISP_SETTINGS;  // 2228
constexpr uint32_t VELL_MSG_RELOGIN = WM_VELL_RELOGIN;                  // 4036, wParam 1
constexpr uint32_t VELL_MSG_SKIN_SETTINGS = WM_VELL_SKIN_SETTINGS_PAGE;  // 4124
// WM_VELL_LOGIN (4028) keeps the shell's name.

constexpr const char16_t* kVellClassName = u"KELDO_VELL_CLASS_NAME";
constexpr const char16_t* kWispClassName = u"KeldoWisp";
