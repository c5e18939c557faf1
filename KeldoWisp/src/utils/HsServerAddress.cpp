/*
 * Keeps one host and port for the process, written and copied out together so that a reader gets a
 * matching pair.
 */
#include "KeldoWisp/src/utils/HsServerAddress.h"

HsServerAddress* HsServerAddress::GetInstance() {
    static HsServerAddress address;
    return &address;
}

void HsServerAddress::Set(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(m_lock);
    m_host = host;
    m_port = port;
}

void HsServerAddress::Get(std::string& host, int& port) const {
    std::lock_guard<std::mutex> g(m_lock);
    host = m_host;
    port = m_port;
}
