// The manager that runs the cloud backups and recoveries for the main
// window: no worker runs yet.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/gui/GuiTypes.h"

class CloudBackupManager {
public:
    static CloudBackupManager* GetInstance();
    void Start(gui::WindowHandle mainWindow) { m_hMainWnd = mainWindow; }
    void Stop() {}
    // The results the main window hands it (1579, 1580, 1582, 1584).
    void OnMessage(uint32_t, uint64_t, int64_t) {}

    // The texts its requests 1583 and 1586 hand the main window: the
    // message carries the number HandOver gave, never a pointer, so that a
    // message of another program cannot make the shell read its memory.
    // Any thread. TakeHandedOver gives each text once; false for a number
    // it did not give.
    uint64_t HandOver(const std::string& text);
    bool TakeHandedOver(uint64_t id, std::string* text);

private:
    gui::WindowHandle m_hMainWnd = 0;
    std::mutex m_handedLock;
    std::map<uint64_t, std::string> m_handed;
    uint64_t m_nextHanded = 1;
};
