// One request of the online-service client.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

struct WinInetRequest {
    std::string strUrl;
    int32_t nPort = 80;  // used when the URL names no port
    StdString strMethod = u"GET";
    std::string strData;  // form data, sent with every method
    std::string strReserved1;
    std::string strReserved2;
    // "HTTP" or "HTTPS"; "HTTPS" (or an https URL) means TLS.
    StdString strScheme;
    std::string strClientTag;  // goes into the User-Agent
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
};
