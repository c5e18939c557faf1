// The add and edit dialog of the item boxes (catalogs, files, folders and
// web addresses). Until it is built it ends at once, cancelled.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class DesktopADDDlg {
public:
    // parent: the box that owns the dialog.
    explicit DesktopADDDlg(gui::WindowHandle parent) : m_hParent(parent) {}
    // IDCANCEL.
    int64_t DoModal();
    void EndDialog(int64_t result);
    // The skin's pictures again.
    void ReloadSkin();

private:
    gui::WindowHandle m_hParent = 0;
};
