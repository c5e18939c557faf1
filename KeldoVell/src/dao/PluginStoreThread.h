// One of the plug-in status store's own threads (the refresh, the upgrade
// completion, the built-in downloads, the desktop icon restore and its
// check): a std::thread that the store keeps and joins, with the mark of
// its end, so that a caller can tell whether it still runs without waiting
// and a wait can answer the messages it sends meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class PluginStoreThread {
public:
    PluginStoreThread() = default;
    // Joins a thread that is still there: a store's threads end with it.
    ~PluginStoreThread();
    PluginStoreThread(const PluginStoreThread&) = delete;
    PluginStoreThread& operator=(const PluginStoreThread&) = delete;

    // Joins the earlier thread (which must have ended or be about to), then
    // runs body on a new one. False when no thread could be made.
    bool Start(std::function<void()> body);
    // A thread was started and its body has not returned.
    bool IsRunning() const { return m_ended && !m_ended->load(); }
    // Waits for the body's end while the calling thread answers the
    // messages sent to its windows (the thread may send to them); after
    // waitMs (-1: no limit) false, the thread left running.
    bool WaitForEnd(int waitMs);
    // WaitForEnd without a limit, then the join.
    void Join();
    // Whether this is the thread that is running now.
    bool IsCurrentThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_ended;
};
