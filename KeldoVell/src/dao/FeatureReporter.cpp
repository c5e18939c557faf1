#include "KeldoVell/src/dao/FeatureReporter.h"

#include "utils/Singleton.h"

FeatureReporter* FeatureReporter::GetInstance() {
    return Singleton<FeatureReporter>::GetInstance();
}

void FeatureReporter::SetServer(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_strHost = host;
    m_nPort = port;
}

void FeatureReporter::Send(const StdString&, const StdString&) const {}
