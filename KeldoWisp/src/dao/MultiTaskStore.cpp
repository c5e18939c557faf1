/*
 * Keeps the URLs offered for download and finds those the task store already holds. m_page is the
 * full list and m_shown the part on view, rebuilt from m_page by adding, filtering and selecting;
 * CheckPageRepeats then moves repeats from m_shown to m_pageRepeats. Batch items are checked one
 * at a time into a list of their own. The repeat checks take the task store's lock while holding
 * m_lock, so code that holds the task lock must not call them.
 */
#include "KeldoWisp/src/dao/MultiTaskStore.h"

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "utils/core/StringConvert.h"

MultiTaskStore* MultiTaskStore::GetInstance() {
    static MultiTaskStore store;
    return &store;
}

// A URL already on the page is not added again, but the shown list is reset to the whole page
// either way.
void MultiTaskStore::AddPageItem(MultiTaskItem item) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    bool known = false;
    for (const MultiTaskItem& i : m_page) known = known || i.url == item.url;
    if (!known) {
        // Numbers continue from the last item: after 3 comes 4, and an empty page starts at 1.
        const int last = m_page.empty() ? 0 : m_page.back().number.ToInt(0);
        item.number = DecimalText(last + 1);
        m_page.push_back(item);
    }
    m_shown = m_page;
}

// Replaces the page and numbers it from 1. An empty list clears both lists and returns false.
bool MultiTaskStore::SetPageItems(const std::vector<MultiTaskItem>& items) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_page = items;
    for (size_t i = 0; i < m_page.size(); ++i) m_page[i].number = DecimalText(static_cast<int64_t>(i) + 1);
    m_shown = m_page;
    return !items.empty();
}

// Filters from m_page each time, so a new key does not narrow the previous result. The key is
// looked for in URL and file name regardless of case, and an empty key shows the whole page.
bool MultiTaskStore::FilterShownItems(const StdString& key) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const StdString lowerKey = ToLowerCopy(key);
    m_shown.clear();
    for (const MultiTaskItem& i : m_page)
        if (lowerKey.IsEmpty() || ToLowerCopy(i.url).Find(lowerKey) >= 0 || ToLowerCopy(i.fileName).Find(lowerKey) >= 0)
            m_shown.push_back(i);
    return !m_shown.empty();
}

// The choice is stored in m_page so that it survives later filters. The shown list becomes the
// whole page again, even when the number is not found.
bool MultiTaskStore::SetItemSelected(const std::string& number, bool selected) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const StdString wide = SysToWide(number);
    bool found = false;
    for (MultiTaskItem& i : m_page) {
        if (i.number != wide) continue;
        i.selected = selected;
        found = true;
        break;
    }
    m_shown = m_page;
    return found;
}

// Compares the exact URL text against a fresh copy of the task list, so each call costs a pass
// over the stored tasks.
bool MultiTaskStore::IsStoredUrl(const StdString& url) {
    const std::string narrow = SysText(url);
    for (const DownloadTaskDTO& task : DownloadTaskDao::GetInstance()->GetAllTasks())
        if (task.GetUrl() == narrow) return true;
    return false;
}

void MultiTaskStore::CheckPageRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_pageRepeats.clear();
    for (const MultiTaskItem& i : m_shown) {
        if (!i.selected || !IsStoredUrl(i.url)) continue;
        // A URL that occurs twice among the shown items is listed once.
        bool listed = false;
        for (const MultiTaskItem& r : m_pageRepeats) listed = listed || r.url == i.url;
        if (!listed) m_pageRepeats.push_back(i);
    }
    m_hasRepeats = !m_pageRepeats.empty();
    for (const MultiTaskItem& r : m_pageRepeats) {
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
            if (!it->selected || it->url != r.url) continue;
            // The erase makes the iterator invalid, so the loop has to be left at once. m_page
            // keeps the item, and the next rebuild of m_shown brings it back.
            m_shown.erase(it);
            break;
        }
    }
}

// Returns true for each stored URL, also when it is already listed; m_hasRepeats is not touched,
// as it belongs to the page check.
bool MultiTaskStore::CheckBatchItemRepeat(const MultiTaskItem& item) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!IsStoredUrl(item.url)) return false;
    bool listed = false;
    for (const MultiTaskItem& i : m_batchRepeats) listed = listed || i.url == item.url;
    if (!listed) m_batchRepeats.push_back(item);
    return true;
}

// Leaves m_hasRepeats as the last CheckPageRepeats set it.
void MultiTaskStore::ClearPageRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_pageRepeats.clear();
}

void MultiTaskStore::ClearBatchRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_batchRepeats.clear();
}

// Empties only m_page; the shown items can still be copied until the next rebuild.
void MultiTaskStore::ClearPageItems() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_page.clear();
}

// Returned by value, so the caller can walk the items without the lock.
std::vector<MultiTaskItem> MultiTaskStore::CopyShownItems() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_shown;
}

std::vector<MultiTaskItem> MultiTaskStore::CopyPageRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_pageRepeats;
}

std::vector<MultiTaskItem> MultiTaskStore::CopyBatchRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_batchRepeats;
}

bool MultiTaskStore::HasRepeats() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_hasRepeats;
}

int MultiTaskStore::GetRepeatMode() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_repeatMode;
}

void MultiTaskStore::SetRepeatMode(int mode) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_repeatMode = mode;
}
