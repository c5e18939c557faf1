// The account and proxy settings of one online-service client, as the
// account library gives them (narrow texts, GBK).
#pragma once

#include <cstdint>
#include <string>

struct WinInetSettings {
    std::string strUserName;
    std::string strPassword;
    // 1 and 2: through the HTTP proxy below (callers pass 2 for a configured
    // proxy, 0 otherwise); any non-zero value applies the proxy credentials.
    int32_t nProxyType = 0;
    std::string strProxyUrl;  // host name or IP address
    int32_t nProxyPort = 80;
    std::string strProxyUserName;
    std::string strProxyPassword;
};
