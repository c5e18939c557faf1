// The tray menu window: it cannot be made yet, so a right click on the
// tray icon shows nothing.
#pragma once

#include <memory>

#include "platform/gui/GuiTypes.h"

class DlgTrayMenu {
public:
    // Null when the window cannot be made.
    static std::unique_ptr<DlgTrayMenu> Create(gui::WindowHandle owner);

    void SetBigDesktopInUse(bool inUse) { m_bBig = inUse; }
    void SetSmallDesktopInUse(bool inUse) { m_bSmall = inUse; }
    void ShowAt(gui::Point) {}
    void EnableUpgradeLibrary() {}
    void ShowUser() {}

private:
    DlgTrayMenu() = default;
    bool m_bBig = false;
    bool m_bSmall = false;
};
