// The one-key-hide tip dialog: asks before the desktop hides. Until it is
// built it ends at once with IDCANCEL, so the desktop stays.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class CHideDesktopDlg {
public:
    explicit CHideDesktopDlg(gui::WindowHandle parent) : m_hParent(parent) {}
    int64_t DoModal();

private:
    gui::WindowHandle m_hParent = 0;
};
