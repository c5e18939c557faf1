#include "KeldoVell/src/dao/PluginStoreThread.h"

#include <system_error>

#include "platform/gui/MessageLoop.h"

PluginStoreThread::~PluginStoreThread() {
    Join();
}

bool PluginStoreThread::Start(std::function<void()> body) {
    Join();
    // Started again from its own body: the running thread goes on alone.
    if (m_thread.joinable()) m_thread.detach();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        m_thread = std::thread([ended, body = std::move(body)] {
            body();
            ended->store(true);
        });
    } catch (const std::system_error&) {
        m_ended.reset();
        return false;
    }
    m_ended = ended;
    return true;
}

bool PluginStoreThread::WaitForEnd(int waitMs) {
    if (!m_ended) return true;
    const std::shared_ptr<std::atomic<bool>> ended = m_ended;
    return gui::WaitWhileAnsweringSends([&ended] { return ended->load(); }, waitMs);
}

void PluginStoreThread::Join() {
    if (!m_thread.joinable()) return;
    // A thread never joins itself: its handle is joined by the next start
    // or by the store.
    if (IsCurrentThread()) return;
    WaitForEnd(-1);
    m_thread.join();
    m_ended.reset();
}
