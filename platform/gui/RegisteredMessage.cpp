/*
 * Maps lower-cased names to message numbers in one table shared by the whole process, filled on
 * first request under a lock.
 */
#include "platform/gui/RegisteredMessage.h"

#include <map>
#include <mutex>

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace gui {

uint32_t RegisterWindowMessage(const StdString& name) {
    if (name.IsEmpty()) return 0;
    static std::mutex mutex;
    static std::map<StdString, uint32_t> numbers;
    StdString key = ToLowerCopy(name);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = numbers.find(key);
    if (it != numbers.end()) return it->second;
    // Entries are never erased, so the table's size is the next free offset: the third name gets
    // 0xC000 + 2 = 0xC002.
    uint32_t next = kFirstRegisteredMessage + static_cast<uint32_t>(numbers.size());
    if (next > kLastRegisteredMessage) {
        LOG_ERROR("RegisterWindowMessage failed for [%s]: every registered message number is taken",
                  WideToUtf8(name).c_str());
        return 0;
    }
    numbers.emplace(key, next);
    return next;
}

}  // namespace gui
