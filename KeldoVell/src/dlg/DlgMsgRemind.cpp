#include "KeldoVell/src/dlg/DlgMsgRemind.h"

bool DlgMsgRemind::HoldsMessageOfType(const StdString& type) const {
    std::lock_guard<std::mutex> g(m_mutex);
    for (const MsgRecord& r : m_records)
        if (r.GetTypeText() == type) return true;
    return false;
}

void DlgMsgRemind::AddRecord(const MsgRecord& record) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_records.push_back(record);
}

std::vector<MsgRecord> DlgMsgRemind::Records() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_records;
}
