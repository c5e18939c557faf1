// The cloud backup window object of the main dialog: no window is made
// yet.
#pragma once

#include "platform/gui/GuiTypes.h"

class DlgCloudBackup {
public:
    DlgCloudBackup() = default;
    gui::WindowHandle GetHwnd() const { return 0; }
    void Show() {}
    // 11044: the backup view; 11045: the recovery view.
    void ShowView(bool recovery) { m_bRecovery = recovery; }

private:
    bool m_bRecovery = false;
};
