// The desktop's proxy, which the server's upgrade downloads and the shell's
// login take when the user chose the system's proxy: the proxy variables of
// the session, as the desktop and its programs set them.
#pragma once

#include <string>

// https_proxy, else http_proxy, as "host:port" (scheme, user information and
// path left out, so no credential is ever kept); empty when neither is set.
std::string ReadDesktopProxy();
// http_proxy, else HTTP_PROXY, reduced the same way: the proxy the desktop
// gives plain HTTP downloads.
std::string ReadDesktopHttpProxy();
// The address before the last ":" of such a text and the port text after
// it; false, with the log line "Init, Read proxy from regedit error." for an
// empty text or "Init, proxy IP:[%s] is error." when no ":" follows its
// first character (both Info), and the outputs untouched.
bool SplitProxyText(const std::string& proxy, std::string* address, std::string* port);
