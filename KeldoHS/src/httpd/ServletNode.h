// The servlet plug-in interface: what a plug-in library exports and the
// list of servlet nodes it hands to the server. The texts are the standard
// library's narrow strings, so a plug-in must be built with the same
// compiler and runtime as the server, and link keldo_httpd for the servlet
// base.
#pragma once

#include <string>

#include "httpd/ServletRegistry.h"

// One servlet class the plug-in offers; the list stays owned by the plug-in.
struct ServletNode {
    std::string m_strPath;       // UTF-8 request path, e.g. "/demo.cgi"
    std::string m_strReadOnly;   // read-only flag text, as in servlet.ini
    std::string m_strInitIndex;  // index flag text, as in servlet.ini
    std::string m_strClassName;  // UTF-8 servlet class name
    ServletCreateFunc m_pCreate = nullptr;
    ServletNode* m_pNext = nullptr;
};

// The exports, looked up by name after the library is loaded.
extern "C" {
typedef void (*InitLanguageAndHwndFunc)(const char* language, unsigned int hwnd);
typedef void (*InitResourceFunc)(const char* homeFolder);
typedef void (*InitServerIpAndPortFunc)(const char* address, int port);
typedef ServletNode* (*GetFunDataHeadFunc)();
typedef void (*OnProcBeforeDestroyFunc)();
typedef void (*OnResourceDestroyFunc)();
}
