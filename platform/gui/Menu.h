// Pop-up menus of the window layer: menus of entries (a command, a
// sub-menu, a separator; drawn by the layer from a text, or by the owner
// window when owner-drawn) and TrackPopupMenu, which shows one as frameless
// pop-ups that never take the focus, in a nested modal loop.
//
// While a menu is tracked the mouse is captured by it: a row under the
// mouse is marked, a sub-menu row opens its sub-menu beside it, a release
// of the left button on an enabled command row chooses it, and a press
// outside every open menu closes them all. Up and Down move the mark
// (keys of any window of the thread), Right and Enter open a marked
// sub-menu, Left and Escape close the innermost menu, Enter chooses a
// marked command. Greyed rows are marked but never chosen.
//
// Owner-drawn rows: before showing, the owner gets WM_MEASUREITEM with a
// MeasureItemStruct (item data and id filled in; it sets width and
// height, and the row is that high and the width and a check mark's room
// wide, 14 pixels); at each paint it gets WM_DRAWITEM with a DrawItemStruct whose
// canvas is the menu's, valid during the call. The layer draws the frame,
// separators and the arrow of a sub-menu row.
//
// Menus belong to the thread that made them; every call comes from it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/Window.h"
#include "utils/core/StdString.h"

namespace gui {

class Canvas;

using MenuHandle = uint32_t;  // 0: none

constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_ENABLED = 0x0000;
constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_OWNERDRAW = 0x0100;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_SEPARATOR = 0x0800;

constexpr uint32_t TPM_LEFTBUTTON = 0x0000;
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr uint32_t TPM_NONOTIFY = 0x0080;
constexpr uint32_t TPM_RETURNCMD = 0x0100;

constexpr uint32_t WM_DRAWITEM = 0x002B;     // lParam: DrawItemStruct*
constexpr uint32_t WM_MEASUREITEM = 0x002C;  // lParam: MeasureItemStruct*

constexpr uint32_t ODT_MENU = 1;
constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_GRAYED = 0x0002;
constexpr uint32_t ODS_DISABLED = 0x0004;

// The class of the menus' pop-ups (registered by the layer).
constexpr char16_t kPopupMenuClassName[] = u"KeldoPopupMenu";

struct MeasureItemStruct {
    uint32_t ctlType = ODT_MENU;
    MenuHandle menu = 0;  // the menu of the row
    uint32_t itemId = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uint64_t itemData = 0;
};

struct DrawItemStruct {
    uint32_t ctlType = ODT_MENU;
    MenuHandle menu = 0;  // the menu of the row
    uint32_t itemId = 0;
    uint32_t itemAction = ODA_DRAWENTIRE;
    uint32_t itemState = 0;  // ODS_*
    WindowHandle hwndItem = 0;  // the menu's pop-up
    Canvas* canvas = nullptr;
    Rect rcItem;  // in the pop-up's client coordinates
    uint64_t itemData = 0;
};

MenuHandle CreatePopupMenu();
// Destroys the menu and its sub-menus.
bool DestroyMenu(MenuHandle menu);
bool IsMenu(MenuHandle menu);

// item: the command id, or for MF_POPUP the sub-menu (which the menu then
// owns). text: the label of a drawn row; itemData: what an owner-drawn row
// hands its owner.
bool AppendMenu(MenuHandle menu, uint32_t flags, uint64_t item, const StdString& text, uint64_t itemData = 0);
// Before the row at `position` (MF_BYPOSITION; past the end appends) or
// before the row of that command (MF_BYCOMMAND).
bool InsertMenu(MenuHandle menu, uint32_t position, uint32_t flags, uint64_t item, const StdString& text,
                uint64_t itemData = 0);
// Replaces the row, found as InsertMenu finds it.
bool ModifyMenu(MenuHandle menu, uint32_t position, uint32_t flags, uint64_t item, const StdString& text,
                uint64_t itemData = 0);
bool DeleteMenu(MenuHandle menu, uint32_t position, uint32_t flags);
// MF_ENABLED, MF_GRAYED or MF_DISABLED, with MF_BYCOMMAND (searching the
// sub-menus too) or MF_BYPOSITION; the row's state before, -1 for none.
int EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t enable);
int GetMenuItemCount(MenuHandle menu);
// The command id of the row; -1 for a sub-menu row or none.
int64_t GetMenuItemID(MenuHandle menu, int position);
MenuHandle GetSubMenu(MenuHandle menu, int position);
// The row's MF_* flags; -1 for none.
int64_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags);

// Shows the menu with its top left corner at the screen point (moved to
// stay on the owner's monitor) and tracks it until a row is chosen or the
// menu closed. The chosen command's WM_COMMAND is posted to the owner
// unless TPM_NONOTIFY; the answer is the command id with TPM_RETURNCMD
// (0 for none), else whether a command was chosen. 0 when the menu is
// empty, unknown, or a menu is already tracked.
int64_t TrackPopupMenu(MenuHandle menu, uint32_t flags, int x, int y, WindowHandle owner);
// Closes the tracked menus; false when none is tracked.
bool EndMenu();
bool IsMenuTracked();

// The rows of the open menus, outermost first (for tests and people).
struct TrackedMenuRow {
    MenuHandle menu = 0;
    int level = 0;       // 0: the tracked menu, 1: its open sub-menu, ...
    int position = 0;
    int64_t id = -1;     // -1 for a sub-menu row
    uint32_t flags = 0;  // MF_*
    bool marked = false;
    uint64_t itemData = 0;
    StdString text;
    Rect screen;
};
std::vector<TrackedMenuRow> GetTrackedMenuRows();

namespace detail {
WindowClass PopupMenuClass();
}  // namespace detail

}  // namespace gui
