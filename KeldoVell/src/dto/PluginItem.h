// One plug-in in the store's lists: its record under a lock of its own.
// Every change and every copy out is made under that lock; readers take a
// copy (GetInfo) and work on it. A change of the task state is told to the
// store's notify window (WM_COPYDATA 1225 with the id) after the lock is
// released, so the window may read the item while it handles it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "KeldoVell/src/dto/PluginInfo.h"
#include "platform/MessageEndpoint.h"

class PluginItem {
public:
    // The copy-data code of the notification.
    static constexpr uint64_t kStatusNotifyCode = 1225;

    // notifyWindow: the store's notify window, read at each notification
    // (0: none); it must outlive the item.
    PluginItem(const PluginInfo& info, const std::atomic<plat::WindowHandle>* notifyWindow);
    PluginItem(const PluginItem&) = delete;
    PluginItem& operator=(const PluginItem&) = delete;

    PluginInfo GetInfo() const;
    void SetInfo(const PluginInfo& info);
    std::string GetId() const;
    int GetTaskState() const;
    // Codes 0, 3, 4, 5, 7 and 8 give the states 0, 6, 4, 5, 7 and 8 (other
    // codes leave the state); the notification follows every call.
    void SetTaskState(int code);
    // hide, and status "noadd" when hidden, else "added".
    void SetHidden(bool hidden);
    // needdownload false and the system item's path.
    void SetInstalled(const std::string& path);
    void SetErrorText(const std::string& text);
    void SetRestart(bool restart);
    void SetVersion(const std::string& version);
    // "downloading" in state 0, "doingtask" in state 7, else status.
    std::string GetStatusText() const;

private:
    mutable std::recursive_mutex m_lock;
    PluginInfo m_info;
    const std::atomic<plat::WindowHandle>* m_notifyWindow;
};
