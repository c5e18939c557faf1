// The search box: no window is made yet.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgSearchBack {
public:
    DlgSearchBack() = default;
    // Made and shown on first use, shown again later.
    void Show() { m_bCreated = true; }
    bool IsCreated() const { return m_bCreated; }
    gui::WindowHandle GetHwnd() const { return 0; }
    // Its pictures from the current skin ("SetSearch", "SearchClose",
    // "checkboxselect", "checkboxunselect").
    void Reskin() {}

private:
    bool m_bCreated = false;
};
