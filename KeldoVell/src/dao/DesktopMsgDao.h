// What the shell keeps for the desktop window while none is registered:
// message records (copy-data, dwData 2) and the texts of records 13000 and
// 13001. Start hands the kept records to the registered desktop window, in
// order, each as the copy-data it came as; the texts are kept only.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class DesktopMsgDao {
public:
    // Beyond this many kept records a new one is dropped.
    static constexpr size_t kMaxQueued = 1024;

    static DesktopMsgDao* GetInstance();

    // type 3 (record 13000) or 2 (record 13001).
    void AddText(int type, const std::string& text);
    void AddCopyData(uint64_t code, uint64_t dwData, const std::string& bytes);
    // Delivers every kept record to the registered desktop window (none
    // while no window is registered).
    void Start();
    // Stops delivering; kept records stay.
    void Exit();
    size_t QueuedRecords() const;
    size_t QueuedTexts() const;
    // Forgets everything kept.
    void Clear();

private:
    struct Record {
        uint64_t code = 0;
        uint64_t dwData = 0;
        std::string bytes;
    };
    mutable std::mutex m_mutex;
    std::deque<Record> m_records;
    std::deque<std::pair<int, std::string>> m_texts;
};
