// The worker task of the skin page: follows the download of the chosen
// skin (a query every 500 ms, its cell redrawn each time) and applies the
// skin once its archive is there, unpacking it first when its folder is
// missing. Choosing another skin redirects it (Follow); Stop pauses the
// followed download. One per page; it runs on the page's worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "utils/task/Runnable.h"

class DlgSkinSetting;

class SkinDLMonitor : public Runnable {
public:
    static constexpr int kPollMs = 500;

    explicit SkinDLMonitor(DlgSkinSetting* page) : m_pPage(page) {}

    // The skin (its index in the page's list) to follow from now on; true
    // when the monitor is not queued and must be put on the worker.
    bool Follow(int index);
    // Ends the following and pauses the followed download.
    void Stop();
    // The index followed, -1 for none.
    int GetFollowed() const { return m_nFollowed; }
    bool IsRunning() const { return m_bRunning; }
    // Wakes a poll's wait at once (the page goes).
    void Cancel();

    void Run() override;

private:
    // One followed skin to its end; false when a newer Follow came.
    void RunOne(int index, unsigned generation);
    bool Current(unsigned generation) const { return m_bRunning && m_nGeneration == generation; }

    DlgSkinSetting* m_pPage;
    std::atomic<int> m_nFollowed{-1};
    std::atomic<bool> m_bRunning{false};
    std::atomic<unsigned> m_nGeneration{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bQueued = false;
    bool m_bCancelled = false;
};
