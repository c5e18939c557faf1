// The plug-in manager window object of the main dialog: no window is made
// yet, so it is never open or visible; an opening says so in the log.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgPluginManager {
public:
    DlgPluginManager() = default;
    gui::WindowHandle GetHwnd() const { return 0; }
    bool IsVisible() const { return false; }
    // Shows the window, made (and centred) when it is not there.
    void Open();
    void CloseWindow() {}
    void BringToFront() {}
};
