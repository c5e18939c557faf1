// The update-check window object of the main dialog: no check runs and no
// window is shown yet.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgCheck {
public:
    DlgCheck() = default;
    gui::WindowHandle GetHwnd() const { return 0; }
    void Show() {}
    void Hide() {}
};
