/*
 * Polls one skin's download at a time on a worker, then applies the skin. Follow records the index
 * and raises the generation; Run takes a snapshot of both and passes it to RunOne, which stops
 * polling once the generation has moved on or the running flag has fallen. Follow and Run share
 * m_bQueued under the lock to agree on who handles a new choice.
 */
#include "KeldoVell/src/dlg/SkinDLMonitor.h"

#include <chrono>

#include "KeldoVell/src/dao/SkinDownloadDao.h"
#include "KeldoVell/src/dlg/DlgSkinSetting.h"

bool SkinDLMonitor::Follow(int index) {
    std::lock_guard<std::mutex> g(m_lock);
    m_nFollowed = index;
    ++m_nGeneration;
    m_bRunning = true;
    m_bCancelled = false;
    m_wake.notify_all();
    if (m_bQueued) return false;
    m_bQueued = true;
    return true;
}

void SkinDLMonitor::Stop() {
    m_bRunning = false;
    m_wake.notify_all();
    const int index = m_nFollowed;
    if (index >= 0) m_pPage->Downloads()->PauseDownload(m_pPage->GetRecord(index));
}

void SkinDLMonitor::Cancel() {
    std::lock_guard<std::mutex> g(m_lock);
    m_bCancelled = true;
    m_bRunning = false;
    m_wake.notify_all();
}

void SkinDLMonitor::Run() {
    for (;;) {
        int index = -1;
        unsigned generation = 0;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_bCancelled) {
                m_bQueued = false;
                return;
            }
            index = m_nFollowed;
            generation = m_nGeneration;
        }
        if (index >= 0 && Current(generation)) RunOne(index, generation);
        // A skin chosen meanwhile is followed by this same run.
        std::lock_guard<std::mutex> g(m_lock);
        // Tested and cleared under the lock that Follow takes: a skin chosen just now either makes
        // this loop go round again or finds m_bQueued false and has a new run queued.
        if (m_bCancelled || generation == m_nGeneration) {
            m_bQueued = false;
            return;
        }
    }
}

void SkinDLMonitor::RunOne(int index, unsigned generation) {
    SkinDownloadDao* downloads = m_pPage->Downloads();
    SkinDto skin = m_pPage->GetRecord(index);
    // 1.
    if (downloads->NeedsDownload(skin)) {
        while (Current(generation)) {
            const bool going = downloads->QueryDownload(skin);
            m_pPage->PutRecord(index, skin);
            m_pPage->RedrawSkin(index);
            if (!going) break;
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait_for(g, std::chrono::milliseconds(kPollMs),
                            [&] { return m_bCancelled || !Current(generation); });
        }
    }
    // 2.
    if (Current(generation)) m_pPage->ApplyFollowedSkin(index);
}
