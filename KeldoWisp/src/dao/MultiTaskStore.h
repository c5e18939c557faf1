// The URLs offered for download (page items and the shown view of them)
// and the offered items that the task list holds already (page repeats and
// batch repeats). A stand-in for what the browser and repeated-task windows
// need: the lists and the repeat check of batch items; the filter and the
// page repeat check come with those windows.
#pragma once

#include <mutex>
#include <vector>

#include "KeldoWisp/src/dao/MultiTaskItem.h"

class MultiTaskStore {
public:
    static MultiTaskStore* GetInstance();

    // Numbered after the last page item; a URL there already is not added
    // again. The shown items become a copy of the page items.
    void AddPageItem(MultiTaskItem item);
    // The page items replaced, numbered 1, 2, ...; false for an empty list.
    bool SetPageItems(const std::vector<MultiTaskItem>& items);
    // True (and the item kept once among the batch repeats) when a stored
    // task has the item's URL, byte for byte.
    bool CheckBatchItemRepeat(const MultiTaskItem& item);
    void ClearPageRepeats();
    void ClearBatchRepeats();
    void ClearPageItems();
    std::vector<MultiTaskItem> CopyShownItems();
    std::vector<MultiTaskItem> CopyPageRepeats();
    std::vector<MultiTaskItem> CopyBatchRepeats();
    bool HasRepeats();
    int GetRepeatMode();
    void SetRepeatMode(int mode);

private:
    std::recursive_mutex m_lock;
    std::vector<MultiTaskItem> m_shown;
    std::vector<MultiTaskItem> m_page;
    std::vector<MultiTaskItem> m_pageRepeats;
    std::vector<MultiTaskItem> m_batchRepeats;
    bool m_hasRepeats = false;
    int m_repeatMode = 3;
};
