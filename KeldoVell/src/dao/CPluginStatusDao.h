// The plug-in status store: it keeps no records yet, and its refresh,
// upgrade completion and release do nothing.
#pragma once

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class CPluginStatusDao {
public:
    static CPluginStatusDao* GetInstance();

    void Init(gui::WindowHandle mainWindow) { m_hMainWnd = mainWindow; }
    void Release() {}
    void UpdateAfterTask(const StdString&, int, const StdString&) {}
    void StartRefresh() {}
    void StartCompleteUpgrade() {}
    // 1585 and 1586 of the cloud backup.
    void WriteDesktopIconFile() {}
    void RestoreDesktopIcons(const std::string&) {}

private:
    gui::WindowHandle m_hMainWnd = 0;
};
