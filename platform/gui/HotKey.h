// Global hot keys of a window: WM_HOTKEY is posted to it (wParam the id,
// lParam the modifiers in the low word and the key in the high word) when
// the combination is pressed anywhere on the display.
//
// On X they come from XInput2's raw key events on the root window, which
// every client may watch without a grab: the keys keep reaching whatever
// window has the focus. A combination of modifiers without a key (Ctrl
// alone, as the search box's double press counts it) is posted once per
// press of one of its modifier keys, repeats not counted. Registering
// fails (false, logged) when the display has no XInput2 or the id is in
// use for the window, and for any combination but modifiers alone, the
// only ones known here. Every call comes from the window's thread.
//
// Global atoms (GlobalAddAtom and the like) are the names' process-wide
// numbers from 0xC000 up, counted per name.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

namespace gui {

constexpr uint32_t WM_HOTKEY = 0x0312;
constexpr uint32_t MOD_ALT = 0x0001;
constexpr uint32_t MOD_CONTROL = 0x0002;
constexpr uint32_t MOD_SHIFT = 0x0004;

bool RegisterHotKey(WindowHandle hwnd, int id, uint32_t modifiers, uint32_t virtualKey);
bool UnregisterHotKey(WindowHandle hwnd, int id);

// 0 when the name is empty.
uint16_t GlobalAddAtom(const StdString& name);
// 0 when the name has no atom.
uint16_t GlobalFindAtom(const StdString& name);
// Lowers the atom's count, freeing it at 0; answers 0 as the system does.
uint16_t GlobalDeleteAtom(uint16_t atom);

namespace detail {
// True when the event was a raw key event of the hot keys (taken).
bool HandleHotKeyEvent(void* xevent);
}  // namespace detail

}  // namespace gui
