// The desktop window's place on the screen: its starting rectangle, the
// window state it saves, and its berth at a screen edge.
#pragma once

#include "platform/gui/GuiTypes.h"

class CDesktopMainDlg;
class WindowState;

// 384 x 656 on a screen of at least 1440 x 900, else 312 x 540; 50 pixels
// from the right edge, centred from top to bottom.
gui::Rect DefaultDesktopRect(int screenWidth, int screenHeight);
// The starting rectangle on a screen of that size from the saved state
// (complete: Load found its four numbers). A saved size out of range gives
// the default; a berthed window keeps its size and is moved onto the
// screen; a free one keeps each saved axis that fits, else the default's.
gui::Rect InitialDesktopRect(const WindowState& state, bool complete, int screenWidth, int screenHeight);
// The starting rectangle from the window state file on this screen.
gui::Rect GetInitialRect(const CDesktopMainDlg& dialog);
// The window's rectangle, berth, tab and page into the window state, which
// is saved; a failure is logged.
void SaveWindowState(const CDesktopMainDlg& dialog);
// The saved berth's point for re-docking at start-up (berth 1 to 4).
gui::Point SavedBerthPoint(const WindowState& state);
