// The address of KeldoHS that the plug-in reports its usage events to, set
// once when the server tells the plug-in its address and port.
#pragma once

#include <mutex>
#include <string>

// The module name of the plug-in's usage events.
inline constexpr char kUsageModule[] = "teamRoom";

class ServerConfig {
public:
    static ServerConfig* GetInstance();

    // An empty address is not stored.
    void SetAddress(const std::string& ip);
    void SetPort(int port);
    std::string GetIp() const;
    int GetPort() const;

    // One usage event: inside the KeldoHS that loaded the plug-in recorded in
    // its usage log directly (the record /postMessage.cgi's "feature2" makes),
    // elsewhere "/postMessage.cgi?message=feature2&module=...&fun=..." sent
    // to KeldoHS, the reply not looked at. Always true.
    bool PostFeatureUse(const std::string& module, const std::string& function) const;

private:
    template <class>
    friend class Singleton;
    ServerConfig() = default;

    mutable std::mutex m_lock;
    std::string m_strIp;
    int m_nPort = 0;
};
