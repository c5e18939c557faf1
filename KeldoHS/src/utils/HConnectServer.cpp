#include "utils/HConnectServer.h"

#include <mutex>

namespace {
std::mutex g_agentLock;
std::string g_agentOs, g_agentBrowser, g_agentSoftware, g_agentLanguage;
}  // namespace

void HConnectServer::SetUserAgentValues(const std::string& osType, const std::string& browserType,
                                        const std::string& software, const std::string& language) {
    std::lock_guard<std::mutex> g(g_agentLock);
    g_agentOs = osType;
    g_agentBrowser = browserType;
    g_agentSoftware = software;
    g_agentLanguage = language;
}

std::string HConnectServer::GetUserAgent(const std::string& clientTag) {
    std::lock_guard<std::mutex> g(g_agentLock);
    return "Mozilla/4.0 (" + g_agentSoftware + "; " + clientTag + "; " + g_agentLanguage + "; (" + g_agentOs + "; " +
           g_agentBrowser + "))";
}
