#include "utils/DesktopProxy.h"

#include <cstdlib>
#include <initializer_list>

#include "utils/StrUtils.h"
#include "utils/core/Log.h"

namespace {

// The host and port of a proxy address: the scheme, everything up to the
// last "@" (user information) and the path left out.
std::string HostAndPort(std::string text) {
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) text.erase(0, scheme + 3);
    const size_t at = text.rfind('@');
    if (at != std::string::npos) text.erase(0, at + 1);
    const size_t path = text.find_first_of("/?#");
    if (path != std::string::npos) text.erase(path);
    StrTrim(text);
    return text;
}

// The first of the variables that is set, reduced to host and port.
std::string FirstProxyVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value && *value) return HostAndPort(value);
    }
    return std::string();
}

}  // namespace

std::string ReadDesktopProxy() {
    return FirstProxyVariable({"https_proxy", "http_proxy"});
}

std::string ReadDesktopHttpProxy() {
    return FirstProxyVariable({"http_proxy", "HTTP_PROXY"});
}

bool SplitProxyText(const std::string& proxy, std::string* address, std::string* port) {
    if (proxy.empty()) {
        LOG_INFO("Init, Read proxy from regedit error.");
        return false;
    }
    const size_t colon = proxy.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        LOG_INFO("Init, proxy IP:[%s] is error.", proxy.c_str());
        return false;
    }
    *address = proxy.substr(0, colon);
    *port = proxy.substr(colon + 1);
    return true;
}
