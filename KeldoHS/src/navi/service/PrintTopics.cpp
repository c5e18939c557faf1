/*
 * Keeps one process-wide set of ids that a setter replaces and a getter copies out. Both hold the
 * same mutex, so a reader gets a complete set, never one half replaced.
 */
#include "navi/service/PrintTopics.h"

#include <mutex>

namespace {

std::mutex& IdsLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

PrintTopics* PrintTopics::GetInstance() {
    static PrintTopics instance;
    return &instance;
}

bool PrintTopics::GetNaviSearchTopics(std::set<std::string>& ids, const StdString& /*libId*/,
                                      const StdString& /*libVersion*/, const StdString& /*positions*/) {
    std::lock_guard<std::mutex> guard(IdsLock());
    ids = m_ids;
    return true;
}

void PrintTopics::PutNaviSearchTopics(const std::set<std::string>& ids) {
    std::lock_guard<std::mutex> guard(IdsLock());
    m_ids = ids;
}
