#include "TeamRoom/utils/ServerConfig.h"

#include "TeamRoom/utils/GlobalResource.h"
#include "ameliorate/dao/AmeliorateManage.h"
#include "httpd/Config.h"
#include "utils/HSocket.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

ServerConfig* ServerConfig::GetInstance() {
    return Singleton<ServerConfig>::GetInstance();
}

// Freed when the library goes (it holds no thread).
static Singleton<ServerConfig>::ReleaseAtExit g_serverConfigRelease;

void ServerConfig::SetAddress(const std::string& ip) {
    if (ip.empty()) return;
    std::lock_guard<std::mutex> g(m_lock);
    m_strIp = ip;
}

void ServerConfig::SetPort(int port) {
    std::lock_guard<std::mutex> g(m_lock);
    m_nPort = port;
}

std::string ServerConfig::GetIp() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strIp;
}

int ServerConfig::GetPort() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nPort;
}

bool ServerConfig::PostFeatureUse(const std::string& module, const std::string& function) const {
    // Inside the server that loaded the plug-in the event goes straight to
    // its usage log, as /postMessage.cgi would write it: a request to the
    // server itself for every page would cost more than the page.
    const std::string serverRoot = Config::GetInstance()->GetRootPath();
    if (!serverRoot.empty() && serverRoot == TeamRoomGlobalResource::GetInstance()->GetRoot()) {
        AmeliorateManage::GetInstance()->RecordModuleFeature2(SysToWide(module), SysToWide(function));
        return true;
    }
    SendRequestToHS(GetIp(), GetPort(), "/postMessage.cgi?message=feature2&module=" + module + "&fun=" + function);
    return true;
}
