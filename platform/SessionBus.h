// The address of the user's session bus, as the desktop's services (the
// tray's StatusNotifierItem watcher, the secret store) are reached: the
// address DBUS_SESSION_BUS_ADDRESS names (set but empty: no bus), else the
// bus socket of $XDG_RUNTIME_DIR. Never an automatically launched bus: a
// program without a session has none.
#pragma once

#include <string>

namespace plat {

// Empty when the session has no bus.
std::string SessionBusAddress();

}  // namespace plat
