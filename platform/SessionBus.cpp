/*
 * Works out the bus address from the environment at each call, naming the fallback socket only if
 * it exists.
 */
#include "platform/SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace plat {

std::string SessionBusAddress() {
    if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS")) return address;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::string();
    std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::string();
    // Reserved characters would break the address syntax; a comma in the path becomes %2c.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

}  // namespace plat
