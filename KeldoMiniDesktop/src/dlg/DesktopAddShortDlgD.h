// The add-shortcut popup of the add tile (a file, a folder or a web
// address). Until it is built it ends at once, cancelled.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class DesktopAddShortDlgD {
public:
    explicit DesktopAddShortDlgD(gui::WindowHandle parent) : m_hParent(parent) {}
    // Runs at the screen point; IDCANCEL.
    int64_t DoModal(const gui::Point& at);
    void Cancel();
    void ReloadSkin();

private:
    gui::WindowHandle m_hParent = 0;
};
