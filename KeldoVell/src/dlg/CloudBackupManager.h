// The manager that runs the cloud backups and recoveries for the main
// window: no worker runs yet.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class CloudBackupManager {
public:
    static CloudBackupManager* GetInstance();
    void Start(gui::WindowHandle mainWindow) { m_hMainWnd = mainWindow; }
    void Stop() {}
    // The results the main window hands it (1579, 1580, 1582, 1584).
    void OnMessage(uint32_t, uint64_t, int64_t) {}

private:
    gui::WindowHandle m_hMainWnd = 0;
};
