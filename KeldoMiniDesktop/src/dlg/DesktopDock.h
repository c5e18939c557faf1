// The desktop window's place on the screen: its starting rectangle, the
// window state it saves, and its berth at a screen edge. The docking and
// sliding come with the dock window; until then a saved berth does nothing
// and the state stays in memory.
#pragma once

#include "platform/gui/GuiTypes.h"

class CDesktopMainDlg;

// 384 x 656 on a screen of at least 1440 x 900, else 312 x 540; 50 pixels
// from the right edge, centred from top to bottom.
gui::Rect DefaultDesktopRect(int screenWidth, int screenHeight);
// The starting rectangle: the saved one when it is whole and fits, else
// the default.
gui::Rect GetInitialRect(const CDesktopMainDlg& dialog);
// The window's rectangle, berth, tab and page into the window state, which
// is saved; a failure is logged.
void SaveWindowState(const CDesktopMainDlg& dialog);
// Docks the window again at a saved berth (1 to 4).
void DockAtPoint(CDesktopMainDlg& dialog, int berth);
