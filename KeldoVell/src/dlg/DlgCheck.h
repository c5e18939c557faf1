// The update-check window object of the main dialog: no check runs and no
// window is made yet; each call says in the log that it was asked.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgCheck {
public:
    DlgCheck() = default;
    gui::WindowHandle GetHwnd() const { return 0; }
    // Makes the window and starts the check (the first showing).
    void Start();
    void Show();
    void Hide();
};
