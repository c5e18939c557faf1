// The URLs offered for download (page items and the key-filtered view of
// them the multi-URL window shows) and the offered items that the task list
// holds already (page repeats and batch repeats), shared by the main window
// and the multi-URL and repeated-task windows. Every operation holds the
// store's one re-entrant lock; list results are copies.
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
    // The shown items become the page items whose URL or file name holds
    // the key, compared in lower case (an empty key keeps all); true when
    // any is shown.
    bool FilterShownItems(const StdString& key);
    // The selected flag of the page item of that number; the shown items
    // become a copy of the page items (the filter is dropped). False when
    // no item has the number.
    bool SetItemSelected(const std::string& number, bool selected);
    // The selected shown items whose URL a stored task has (byte for byte,
    // any category) become the page repeats, once per URL, and leave the
    // shown items; the repeats flag tells whether there were any.
    void CheckPageRepeats();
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
    // Whether a task of the task store has the URL (system text).
    static bool IsStoredUrl(const StdString& url);

    std::recursive_mutex m_lock;
    std::vector<MultiTaskItem> m_shown;
    std::vector<MultiTaskItem> m_page;
    std::vector<MultiTaskItem> m_pageRepeats;
    std::vector<MultiTaskItem> m_batchRepeats;
    bool m_hasRepeats = false;
    int m_repeatMode = 3;
};
