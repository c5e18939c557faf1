// The D-Bus side of the tray icons (internal to NotifyIcon.cpp): items of
// the StatusNotifierItem protocol registered with the session bus's
// org.kde.StatusNotifierWatcher, through GDBus. GLib's main loop runs on a
// thread of its own with a context of its own; every bus call and every
// item object lives on it, the callers wait for what they asked. The
// host's calls of an item reach its window as posted callback messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

namespace gui {

class Image;

namespace detail {

// What one item shows and whom its input reaches.
struct TrayItemState {
    WindowHandle hWnd = 0;
    uint32_t uID = 0;
    uint32_t callbackMessage = 0;  // 0: nothing is posted
    StdString tip;
    const Image* icon = nullptr;  // read during Add and Update only
};

// Posts one callback message for a tray icon and keeps its screen
// position for GetNotifyIconMessagePos (NotifyIcon.cpp).
void PostTrayCallback(WindowHandle hWnd, uint32_t callbackMessage, uint32_t uID, uint32_t mouseMessage, Point screen);

class StatusNotifierItems {
public:
    StatusNotifierItems();
    ~StatusNotifierItems();  // Stop
    StatusNotifierItems(const StatusNotifierItems&) = delete;
    StatusNotifierItems& operator=(const StatusNotifierItems&) = delete;

    // Connects to the bus and starts the loop's thread; false (logged) when
    // the bus cannot be reached. watcherChanged runs on the loop's thread
    // whenever the watcher comes or goes after the start.
    bool Start(const std::string& address, std::function<void(bool present)> watcherChanged);
    bool WatcherPresent() const;
    // Registers an item with the watcher under a bus name of its own (its
    // name in *busName); false when the watcher refuses or does not answer.
    bool Add(uint64_t key, const TrayItemState& state, std::string* busName);
    // Shows the new state; the flags say what changed.
    void Update(uint64_t key, const TrayItemState& state, bool iconChanged, bool tipChanged);
    // Removes the item from the bus (its name goes).
    void Remove(uint64_t key);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace detail
}  // namespace gui
