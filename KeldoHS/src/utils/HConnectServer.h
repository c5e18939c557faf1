// The text rules shared by the exchanges with the online services. Built so
// far: the User-Agent of the online-service client.
#pragma once

#include <string>

class HConnectServer {
public:
    // The values the refresh-data page stores for every later agent text.
    static void SetUserAgentValues(const std::string& osType, const std::string& browserType,
                                   const std::string& software, const std::string& language);
    static std::string GetUserAgent(const std::string& clientTag);
};
