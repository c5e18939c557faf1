#include "KeldoVell/src/dlg/CloudBackupManager.h"

#include "utils/Singleton.h"

CloudBackupManager* CloudBackupManager::GetInstance() {
    return Singleton<CloudBackupManager>::GetInstance();
}

uint64_t CloudBackupManager::HandOver(const std::string& text) {
    std::lock_guard<std::mutex> g(m_handedLock);
    const uint64_t id = m_nextHanded++;
    m_handed[id] = text;
    return id;
}

bool CloudBackupManager::TakeHandedOver(uint64_t id, std::string* text) {
    std::lock_guard<std::mutex> g(m_handedLock);
    auto it = m_handed.find(id);
    if (it == m_handed.end()) return false;
    *text = it->second;
    m_handed.erase(it);
    return true;
}
