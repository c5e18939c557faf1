/*
 * Turns a module and function name into a usage-event request for the server address that
 * SetServer stored, with one mutex guarding host and port.
 */
#include "KeldoVell/src/dao/FeatureReporter.h"

#include "utils/HSocket.h"
#include "utils/Singleton.h"
#include "utils/core/StringConvert.h"

FeatureReporter* FeatureReporter::GetInstance() {
    return Singleton<FeatureReporter>::GetInstance();
}

void FeatureReporter::SetServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!host.empty()) m_strHost = host;
    m_nPort = port;
}

bool FeatureReporter::Send(const StdString& module, const StdString& fun) const {
    std::string host;
    int port = 0;
    {
        // Host and port are copied together, and the lock is free again before the request goes
        // out.
        std::lock_guard<std::mutex> g(m_mutex);
        host = m_strHost;
        port = m_nPort;
    }
    const std::string path = "/postMessage.cgi?message=feature2&module=" + SysText(module) + "&fun=" + SysText(fun);
    ::SendRequestToHS(host, port, path);
    return true;
}
