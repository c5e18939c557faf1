// What one login attempt hands to the online-service client: the account
// and, when the attempt goes through a proxy, the proxy and its account
// (narrow system text). The passwords are wiped when the record goes.
#pragma once

#include <cstdint>
#include <string>

struct LoginRequest {
    std::string strUserName;
    std::string strPassword;
    std::string strProxyAddr;
    int32_t nProxyPort = 80;
    std::string strProxyUser;
    std::string strProxyPassword;

    LoginRequest() = default;
    LoginRequest(const LoginRequest&) = delete;
    LoginRequest& operator=(const LoginRequest&) = delete;
    ~LoginRequest() {
        Wipe(strPassword);
        Wipe(strProxyPassword);
    }

    // The text's bytes overwritten with zeros where they lie, then emptied.
    static void Wipe(std::string& secret) {
        volatile char* p = secret.empty() ? nullptr : &secret[0];
        for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
        secret.clear();
    }
};
