// Tray icons: Shell_NotifyIcon adds, changes and removes a window's icons
// in the desktop's tray, and the icon's mouse input comes back to the
// window as its callback message (wParam: the icon's id; lParam:
// WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, WM_RBUTTONUP or WM_RBUTTONDBLCLK), posted.
//
// Two kinds of tray host it:
// - A StatusNotifierItem host: when org.kde.StatusNotifierWatcher is on
//   the session bus, each icon is an item registered with it over D-Bus
//   (its pictures, tool tip and title); the host's Activate is a left click
//   (WM_LBUTTONDOWN, WM_LBUTTONUP), its ContextMenu a right click
//   (WM_RBUTTONDOWN, WM_RBUTTONUP) at the position it gives;
//   SecondaryActivate and Scroll do nothing. The session bus is the one
//   DBUS_SESSION_BUS_ADDRESS names (set but empty: none), else the user's
//   bus socket $XDG_RUNTIME_DIR/bus when it exists; a bus is never started.
// - Otherwise an X tray manager (the owner of _NET_SYSTEM_TRAY_S<screen>):
//   each icon is a window docked into it over XEmbed, in the manager's
//   visual when it offers one with alpha (_NET_SYSTEM_TRAY_VISUAL), else
//   over the tray's own background. It paints the icon scaled to the size
//   the manager gives it, shows the tip (tooltips_class32, Tooltip.h) once
//   the mouse rests on it, and reports real presses, releases and moves.
//
// An add fails while neither is there. When a host appears (a manager's
// MANAGER announcement, a watcher taking its name), when the manager goes
// (or dies) or the watcher leaves, the icons move to the best host there
// is and every top-level window of the process gets the registered message
// "TaskbarCreated" (RegisterWindowMessage), as when the system's task bar
// starts again: a program that adds its icon again then finds it there. An
// icon that no host holds keeps its record until NIM_DELETE.
//
// The icons live on a thread of the layer's own with its own X connection
// (the D-Bus side runs GLib's main loop on one more thread), so they keep
// painting and answering while the caller's thread is busy; any thread
// may call Shell_NotifyIcon.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"

namespace gui {

class Image;

constexpr uint32_t NIM_ADD = 0x00000000;
constexpr uint32_t NIM_MODIFY = 0x00000001;
constexpr uint32_t NIM_DELETE = 0x00000002;

constexpr uint32_t NIF_MESSAGE = 0x00000001;  // uCallbackMessage is valid
constexpr uint32_t NIF_ICON = 0x00000002;  // hIcon is valid
constexpr uint32_t NIF_TIP = 0x00000004;  // szTip is valid

constexpr int kNotifyTipUnits = 128;

// One icon's record: hWnd and uID name the icon.
struct NotifyIconData {
    WindowHandle hWnd = 0;
    uint32_t uID = 0;
    uint32_t uFlags = 0;  // NIF_*: which of the fields below count
    uint32_t uCallbackMessage = 0;  // posted to hWnd; 0 or no NIF_MESSAGE: no input reaches hWnd
    const Image* hIcon = nullptr;  // copied: the caller may free it after the call
    char16_t szTip[kNotifyTipUnits] = {};  // null-terminated; the first 127 units count
};

// NIM_ADD: a new icon, true once a host holds it; false (and nothing kept)
// while no host is there. An add of an icon that is there already replaces
// its record and answers as NIM_MODIFY (icons outlive a host's restart, so
// the add a program makes on "TaskbarCreated" finds its icon in place).
// NIM_MODIFY: changes the fields uFlags names; true when a host holds the
// icon (false for an unknown icon; the record of an icon no host holds is
// still changed). NIM_DELETE: removes the icon; false for an unknown one.
// Without a display (and without a bus) every add fails.
bool Shell_NotifyIcon(uint32_t message, const NotifyIconData* data);

// The screen position of the mouse event behind the tray callback message
// posted last: the pointer at an icon's press, release or move, or the
// position the StatusNotifierItem host gave with Activate or ContextMenu.
// A window reads it where the system's programs read the cursor position
// on a tray callback (the host's menu position over D-Bus is not where
// the pointer is). False before any callback was posted.
bool GetNotifyIconMessagePos(Point* point);

// The icons as text, one line per icon: window, id, host ("xembed" with
// the icon's X window, its size and the manager's window, "sni" with the
// item's bus name, or "none"), for tests and people.
std::string DescribeNotifyIcons();

}  // namespace gui
