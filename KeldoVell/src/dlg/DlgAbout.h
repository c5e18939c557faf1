// The about dialog: made at each opening and shown modally; there is no
// window yet, so the opening ends at once.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgAbout {
public:
    explicit DlgAbout(gui::WindowHandle owner) : m_hOwner(owner) {}
    // The dialog's result.
    int ShowModal();

private:
    gui::WindowHandle m_hOwner = 0;
};
