// The address of KeldoHS for the usage reports. A stand-in: it keeps the
// address; nothing is reported yet.
#pragma once

#include <mutex>
#include <string>

class HsServerAddress {
public:
    static HsServerAddress* GetInstance();
    void Set(const std::string& host, int port);

private:
    std::mutex m_lock;
    std::string m_host;
    int m_port = 0;
};
