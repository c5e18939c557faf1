#include "KeldoVell/src/dao/DesktopMsgDao.h"

#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "platform/WindowMessage.h"
#include "utils/Singleton.h"

DesktopMsgDao* DesktopMsgDao::GetInstance() {
    return Singleton<DesktopMsgDao>::GetInstance();
}

void DesktopMsgDao::AddText(int type, const std::string& text) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_texts.size() < kMaxQueued) m_texts.emplace_back(type, text);
}

void DesktopMsgDao::AddCopyData(uint64_t code, uint64_t dwData, const std::string& bytes) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_records.size() < kMaxQueued) m_records.push_back(Record{code, dwData, bytes});
}

void DesktopMsgDao::Start() {
    const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHwnd();
    if (!desktop) return;
    std::deque<Record> records;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        records.swap(m_records);
    }
    // Sent without the lock: the desktop may take its time to answer.
    for (const Record& r : records) plat::SendCopyData(desktop, r.code, r.dwData, r.bytes);
}

void DesktopMsgDao::Exit() {}

size_t DesktopMsgDao::QueuedRecords() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_records.size();
}

size_t DesktopMsgDao::QueuedTexts() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_texts.size();
}

void DesktopMsgDao::Clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_records.clear();
    m_texts.clear();
}
