/*
 * Keeps a desktop tab's items in one ordered list and cuts it into pages by counting: a page is a
 * run of counted entries as long as the grid has cells. The operations change the list first and
 * then call Repaginate, which rebuilds the counts per page; in batch mode the positional insert
 * and remove leave that to a later call. PageBegin and PageEnd go by m_nCurPage, so code that
 * works on another page sets it for a while. Removed items go through DeleteItem, because the
 * picture thread may still hold plain pointers to them.
 */
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"

#include <system_error>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/FileIcon.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPageAppMgrSource = "src/dao/PageAppMgrD";
// The group space's catalog, which is no target of the add and move
// dialogs.
constexpr int kGroupCatalogId = 10;
// Bounds the work of PreloadCurrentPage: of a catalog's children, only the first four get their
// pictures at once.
constexpr int kPreloadedChildren = 4;

void RetitleAddTiles(ItemList& list, const StdString& title) {
    for (std::unique_ptr<CBaseItemD>& item : list) {
        if (IsAddTile(item.get())) item->m_strTitle = title;
        if (CCatalogItemD* catalog = AsCatalog(item.get())) RetitleAddTiles(catalog->m_lstChildren, title);
    }
}

// Lists a catalog before its children, to any depth. The pointers stay good when an item is moved
// to another list, since only its unique_ptr moves; they end with the item itself.
void CollectItems(ItemList& list, std::vector<CBaseItemD*>* items) {
    for (std::unique_ptr<CBaseItemD>& item : list) {
        items->push_back(item.get());
        if (CCatalogItemD* catalog = AsCatalog(item.get())) CollectItems(catalog->m_lstChildren, items);
    }
}

// The entry of the id taken out of the list; null when it has none.
std::unique_ptr<CBaseItemD> TakeOut(ItemList& list, int id) {
    CPageMgrBaseD::Iterator it = CPageMgrBaseD::FindInList(list, id);
    if (it == list.end()) return nullptr;
    // The item is moved out before the erase, which would otherwise destroy it together with its
    // list entry.
    std::unique_ptr<CBaseItemD> item = std::move(*it);
    list.erase(it);
    return item;
}

// Into a catalog by a move: in front of its last child when it has more
// than one, else at its front.
void PutIntoCatalog(CCatalogItemD* catalog, std::unique_ptr<CBaseItemD> item) {
    item->m_nParentId = catalog->m_nId;
    ItemList& children = catalog->m_lstChildren;
    // With one child the front is the same place as in front of the last. The branch is there for
    // an empty catalog, where std::prev(end()) has no element to step back to.
    if (children.size() > 1)
        children.insert(std::prev(children.end()), std::move(item));
    else
        children.push_front(std::move(item));
}

}  // namespace

CPageAppMgrD::CPageAppMgrD(const gui::Rect& box, int tabId, const std::string& tabName, const std::string& dataFile,
                           const std::string& privateFile)
    : CPageMgrBaseD(box, tabId, tabName, dataFile, privateFile),
      m_strItemRoot(SysToWide(ResourceD::GetInstance()->GetDataRoot())) {
    m_nLastInsert = -1;
    SetPageRect(box);
}

// Setting the stop flag before the join lets the thread leave after the picture it is building
// instead of working through the rest. The thread must be joined in any case: destroying a
// joinable std::thread ends the program.
CPageAppMgrD::~CPageAppMgrD() {
    // The thread may still hold pointers to the items: it ends first.
    m_bInitStop.store(true);
    JoinInitThread();
    FreeRetired();
    m_lstItems.clear();
}

// ---- the virtual operations ----

bool CPageAppMgrD::AddItem(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before) {
    return InsertItemAt(item, page, position, before);
}

bool CPageAppMgrD::RemoveItem(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed) {
    return RemoveItemAt(position, page, notify, removed);
}

std::vector<CatalogTarget> CPageAppMgrD::GetCatalogList() const {
    return m_vecCatalogs;
}

// Sets only the measures, for example a box from 0,0 to 800,600 gives an item area from y 65 to y
// 504. The pages are not cut again here, so Repaginate has to follow when the grid changes.
void CPageAppMgrD::SetPageRect(const gui::Rect& rect) {
    m_rcBox = rect;
    m_rcItems = gui::Rect{rect.left, rect.top + 65, rect.right, rect.bottom - 96};
    m_nRowGap = 5;
    m_nColGap = 8;
}

// Walks the whole list and counts anew, so it corrects whatever counts were kept by hand before.
// With 12 cells and 25 counted entries the pages get 12, 12 and 1. A tab without counted entries
// still has page 1, with count 0. The current page is only ever lowered, to the last page.
void CPageAppMgrD::Repaginate() {
    m_mapPageCount.clear();
    const int cells = CellCount();
    int page = 1;
    int onPage = 0;
    for (Iterator it = m_lstItems.begin(); it != m_lstItems.end(); ++it) {
        if (!IsCounted(it)) continue;
        // Without a grid yet, everything stands on one page.
        if (cells > 0 && onPage >= cells) {
            ++page;
            onPage = 0;
        }
        m_mapPageCount[page] = ++onPage;
    }
    m_nPageCount = static_cast<int>(m_mapPageCount.size());
    if (m_nPageCount == 0) {
        m_nPageCount = 1;
        m_mapPageCount[1] = 0;
    }
    if (m_nCurPage > m_nPageCount) m_nCurPage = m_nPageCount;
}

void CPageAppMgrD::BuildCatalogList() {
    m_vecCatalogs.clear();
    // The tab itself comes first under id 0, the same 0 that MoveItem and PlaceInCatalog take for
    // the top level.
    m_vecCatalogs.emplace_back(0, StdString(GbkToWString(m_strTabName)));
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems)
        if (AsCatalog(item.get()) && item->m_nId != kGroupCatalogId) m_vecCatalogs.emplace_back(item->m_nId, item->m_strTitle);
}

// A parent key is looked for among the top-level catalogs only, and the first one that has it
// decides the result.
bool CPageAppMgrD::RemoveByKey(const std::string& key, const std::string& parentKey) {
    if (parentKey.empty()) return RemoveFromListByKey(m_lstItems, key);
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) {
        CCatalogItemD* catalog = AsCatalog(item.get());
        if (catalog && catalog->m_strKey == parentKey) return RemoveFromListByKey(catalog->m_lstChildren, key);
    }
    return false;
}

// ---- pages ----

bool CPageAppMgrD::InsertItemAt(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before) {
    // On a false return the item is still the caller's, since it is moved from only at the insert
    // in step 3.
    if (!item) return false;
    const int cells = CellCount();
    int p = page;
    int q = position;
    // 1. No position: after the last item, past the pages that are full.
    if (q == -1) {
        // A full page is passed only when its last counted entry is a real item. When that entry
        // is an add tile the search stops, and the new item goes in front of the tile. The shown
        // page moves along with p.
        while (cells > 0 && PageItemCount(p) >= cells) {
            Iterator last = CountedAt(CountBefore(p) + PageItemCount(p) - 1);
            if (last == m_lstItems.end() || IsAddTile(last->get())) break;
            ++p;
            ++m_nCurPage;
        }
        q = std::max(PageItemCount(p), 0);
    }
    // 2.
    const int index = CountBefore(p) + q;
    // Starts as the position asked for and grows by one for each fixed entry stepped over below,
    // so it ends as the position really used.
    m_nLastInsert = q;
    // 3. In front of the entry at that index, past the fixed ones.
    bool inserted = false;
    // The index is 1-based over the whole tab, while CountedAt counts from 0: with 12 entries
    // before page 2, position 3 gives index 15 and CountedAt(14). An index below 1 or past the end
    // finds no entry, and nothing is inserted.
    Iterator at = index >= 1 ? CountedAt(index - 1) : m_lstItems.end();
    if (at != m_lstItems.end()) {
        // With before, the entry left of the gap is tested instead of the one right of it; both
        // iterators advance together, so that distance holds. Without it, two fixed entries at the
        // place put the item behind both and raise m_nLastInsert by 2.
        Iterator tested = before && at != m_lstItems.begin() ? std::prev(at) : at;
        while (at != m_lstItems.end() && !(*tested)->m_bDrag && !IsAddTile(at->get())) {
            ++at;
            ++tested;
            ++m_nLastInsert;
        }
        m_lstItems.insert(at, std::move(item));
        // Provisional, but CheckPageFull reads this count before Repaginate replaces it, and in a
        // batch it stands until the next Repaginate.
        ++m_mapPageCount[p];
        inserted = true;
    }
    // 4.
    if (!m_bBatch) {
        CheckPageFull(p);
        const int pagesBefore = m_nPageCount;
        Repaginate();
        // The view follows to the next page when the insert made a new page and that page holds
        // more than one entry. A lone entry there, such as an add tile pushed over, does not turn
        // the page.
        if (m_nPageCount > pagesBefore && PageItemCount(p + 1) > 1) ++p;
        if (p >= 1 && p <= m_nPageCount) m_nCurPage = p;
    }
    // 5.
    BuildCatalogList();
    return inserted;
}

// The position is turned into a running number over all entries that are not add tiles, and the
// list is walked to it: with 12 entries before the page, position 3 is the 15th. A position below
// 1 or past the end changes nothing and returns false.
bool CPageAppMgrD::RemoveItemAt(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed) {
    const int index = CountBefore(page) + position;
    if (position < 1) return false;
    int k = 0;
    Iterator it = m_lstItems.begin();
    for (; it != m_lstItems.end(); ++it) {
        if (IsAddTile(it->get())) continue;
        if (++k == index) break;
    }
    if (it == m_lstItems.end()) return false;
    std::unique_ptr<CBaseItemD> item = std::move(*it);
    m_lstItems.erase(it);
    auto count = m_mapPageCount.find(page);
    // Kept by hand because in a batch no Repaginate follows to count again.
    if (count != m_mapPageCount.end() && count->second > 0) --count->second;
    if (notify) {
        // Announced and remembered while the item is still held here; below it passes to the
        // caller or to DeleteItem.
        NotifyItemDeleted(item->m_nId);
        RememberRemoved(item.get());
    }
    if (!m_bBatch) Repaginate();
    if (removed)
        *removed = std::move(item);
    else
        DeleteItem(std::move(item));
    return true;
}

bool CPageAppMgrD::RemoveItemById(int id) {
    Iterator it = id >= 0 ? FindInList(m_lstItems, id) : m_lstItems.end();
    const bool found = it != m_lstItems.end();
    if (found) {
        std::unique_ptr<CBaseItemD> item = std::move(*it);
        m_lstItems.erase(it);
        if (CCatalogItemD* catalog = AsCatalog(item.get())) {
            // The children are taken out one by one and handed to DeleteItem on their own, so a
            // child the picture thread still uses can outlive the catalog. They are announced
            // before the catalog is.
            while (!catalog->m_lstChildren.empty()) {
                std::unique_ptr<CBaseItemD> child = std::move(catalog->m_lstChildren.front());
                catalog->m_lstChildren.pop_front();
                // The add tile is nothing the shell keeps.
                if (!IsAddTile(child.get())) NotifyItemDeleted(child->m_nId);
                RememberRemoved(child.get());
                DeleteItem(std::move(child));
            }
        }
        NotifyItemDeleted(item->m_nId);
        RememberRemoved(item.get());
        DeleteItem(std::move(item));
    }
    Repaginate();
    BuildCatalogList();
    return found;
}

// The ids 0 and -1 are not remembered. The level is cut to a whole number before the comparison,
// so 3000.5 also puts the id into m_setDeletedItems, while 3001 does not.
void CPageAppMgrD::RememberRemoved(const CBaseItemD* item) {
    if (!item || item->m_nId == 0 || item->m_nId == -1) return;
    m_setRemovedIds.insert(item->m_nId);
    if (static_cast<int>(item->m_dLevel) == 3000) m_setDeletedItems.insert(item->m_nId);
}

// The catalogs are looked up before TakeOut, so an unknown or wrong catalog leaves the item where
// it was. An item whose id is the target's is refused, since a catalog would otherwise be put
// among its own children and be lost from the tab.
bool CPageAppMgrD::MoveItem(int sourceCatalog, int targetCatalog, int itemId) {
    bool moved = false;
    if (targetCatalog == 0) {
        // 1. Out of a catalog, in front of the top list's add tile.
        CCatalogItemD* source = AsCatalog(FindTopItem(sourceCatalog));
        if (std::unique_ptr<CBaseItemD> item = source ? TakeOut(source->m_lstChildren, itemId) : nullptr) {
            item->m_nParentId = 0;
            AppendBeforeAddTile(m_lstItems, std::move(item));
            moved = true;
        }
    } else if (itemId != targetCatalog) {
        CCatalogItemD* target = AsCatalog(FindTopItem(targetCatalog));
        if (sourceCatalog != 0) {
            // 2. Between two catalogs.
            CCatalogItemD* source = AsCatalog(FindTopItem(sourceCatalog));
            if (target && source) {
                if (std::unique_ptr<CBaseItemD> item = TakeOut(source->m_lstChildren, itemId)) {
                    PutIntoCatalog(target, std::move(item));
                    moved = true;
                }
            }
        } else if (target) {
            // 3. From the top level into a catalog.
            if (std::unique_ptr<CBaseItemD> item = TakeOut(m_lstItems, itemId)) {
                PutIntoCatalog(target, std::move(item));
                moved = true;
            }
        }
    }
    // Must come before the page is chosen below, which needs the new page count.
    Repaginate();
    // What left a catalog stands on the last page, which is shown.
    if (moved && targetCatalog == 0) m_nCurPage = m_nPageCount;
    if (moved) BuildCatalogList();
    return moved;
}

// The empty-catalog test lets the where functions step back from end() or read back() without a
// check of their own. On false the item stays with the caller.
template <class Where>
bool CPageAppMgrD::PlaceInCatalog(int catalogId, std::unique_ptr<CBaseItemD>& item, Where where) {
    if (!item) return false;
    if (catalogId == 0) {
        InsertOnFirstPage(std::move(item));
        return true;
    }
    bool placed = false;
    CCatalogItemD* catalog = AsCatalog(FindTopItem(catalogId));
    if (catalog && !catalog->m_lstChildren.empty()) {
        Iterator at = where(catalog->m_lstChildren, *item);
        item->m_nParentId = catalogId;
        catalog->m_lstChildren.insert(at, std::move(item));
        placed = true;
    }
    Repaginate();
    return placed;
}

bool CPageAppMgrD::AddItemToCatalog(int catalogId, std::unique_ptr<CBaseItemD>& item) {
    // At the item's position, else in front of a final add tile.
    return PlaceInCatalog(catalogId, item, [](ItemList& children, const CBaseItemD& added) {
        // m_nPos is 1-based: among four children, 1 means the front and 4 in front of the last,
        // while 0 or 5 falls through to the end rule.
        if (added.m_nPos > 0 && added.m_nPos <= static_cast<int>(children.size()))
            return std::next(children.begin(), added.m_nPos - 1);
        return IsAddTile(children.back().get()) ? std::prev(children.end()) : children.end();
    });
}

bool CPageAppMgrD::InsertItemByLevel(int parentId, std::unique_ptr<CBaseItemD>& item) {
    // At the level, but never behind the last child.
    return PlaceInCatalog(parentId > 0 ? parentId : 0, item, [](ItemList& children, const CBaseItemD& added) {
        Iterator at = LevelPosition(children, added.m_dLevel);
        return at == children.end() ? std::prev(children.end()) : at;
    });
}

// Page 1 is made current because PageEnd goes by m_nCurPage. The page shown before is restored
// afterwards if it still exists; otherwise page 1 stays.
void CPageAppMgrD::InsertOnFirstPage(std::unique_ptr<CBaseItemD> item) {
    const int noted = m_nCurPage;
    m_nCurPage = 1;
    CheckPageFull(1);
    Iterator end = PageEnd();
    Iterator at = end == m_lstItems.begin() ? m_lstItems.begin() : std::prev(end);
    item->m_nParentId = 0;
    m_lstItems.insert(at, std::move(item));
    Repaginate();
    m_nCurPage = noted <= m_nPageCount ? noted : m_nCurPage;
}

// Acts on a full page only. With 12 cells, 11 items and the add tile fill the page and the tile is
// shown; with 12 items, an add tile directly behind them is hidden. m_nCurPage is borrowed for
// PageEnd and put back.
void CPageAppMgrD::CheckPageFull(int page) {
    const int cells = CellCount();
    if (cells <= 0 || PageItemCount(page) < cells) return;
    const int noted = m_nCurPage;
    m_nCurPage = page;
    Iterator end = PageEnd();
    if (end != m_lstItems.begin()) {
        Iterator last = std::prev(end);
        if (IsAddTile(last->get())) {
            (*last)->m_bHided = false;
        } else {
            Iterator after = std::next(last);
            if (after != m_lstItems.end() && IsAddTile(after->get())) (*after)->m_bHided = true;
        }
    }
    m_nCurPage = noted;
}

void CPageAppMgrD::RefreshAddTitles() {
    RetitleAddTiles(m_lstItems, ResourceD::GetInstance()->GetString(u"desktop.title.short.add"));
}

// Also makes the start page, lowered to the last page if need be, the current one. The pictures
// are built on the calling thread, before the call returns.
void CPageAppMgrD::PreloadCurrentPage() {
    if (m_nStartPage > m_nPageCount) m_nStartPage = m_nPageCount;
    m_nCurPage = m_nStartPage;
    for (Iterator it = PageBegin(), end = PageEnd(); it != end; ++it) {
        (*it)->EnsureImage();
        CCatalogItemD* catalog = AsCatalog(it->get());
        if (!catalog) continue;
        int n = 0;
        for (std::unique_ptr<CBaseItemD>& child : catalog->m_lstChildren) {
            if (n++ == kPreloadedChildren) break;
            child->EnsureImage();
        }
    }
}

// True when some entry before the page's first one may change its position. As a side effect it
// notes the id of the page's first entry in m_nFirstIdOfPage.
bool CPageAppMgrD::CanMoveToPreviousPage() {
    if (m_nCurPage <= 1) return false;
    Iterator first = PageBegin();
    if (first == m_lstItems.end()) return false;
    m_nFirstIdOfPage = (*first)->m_nId;
    for (Iterator it = m_lstItems.begin(); it != first; ++it)
        if ((*it)->m_bChangePosition) return true;
    return false;
}

void CPageAppMgrD::AddToRemovedIds(int id) {
    if (id != 0 && id != -1) m_setRemovedIds.insert(id);
}

void CPageAppMgrD::Undelete(int id) {
    m_setRemovedIds.erase(id);
}

// The whole top level is searched before any catalog, so a top-level item wins over a child with
// the same key. Children of nested catalogs are not reached, unlike in ContainsKey.
CBaseItemD* CPageAppMgrD::FindByKey(const std::string& key) {
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems)
        if (item->m_strKey == key) return item.get();
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) {
        CCatalogItemD* catalog = AsCatalog(item.get());
        if (!catalog) continue;
        for (std::unique_ptr<CBaseItemD>& child : catalog->m_lstChildren)
            if (child->m_strKey == key) return child.get();
    }
    return nullptr;
}

CBaseItemD* CPageAppMgrD::FindByKeyUnder(const std::string& parentKey, const std::string& key) {
    if (parentKey.empty()) {
        for (std::unique_ptr<CBaseItemD>& item : m_lstItems)
            if (item->m_strKey == key) return item.get();
        return nullptr;
    }
    CCatalogItemD* parent = AsCatalog(FindByKey(parentKey));
    if (!parent) return nullptr;
    for (std::unique_ptr<CBaseItemD>& child : parent->m_lstChildren)
        if (child->m_strKey == key) return child.get();
    return nullptr;
}

bool CPageAppMgrD::ContainsKey(const std::string& key) {
    std::vector<CBaseItemD*> items;
    CollectItems(m_lstItems, &items);
    for (CBaseItemD* item : items)
        if (item->m_strKey == key) return true;
    return false;
}

// ---- the picture thread ----

void CPageAppMgrD::StartInitThread() {
    {
        std::lock_guard<std::mutex> hold(m_retireLock);
        if (m_bPicturesLoading) return;
    }
    // A thread that has finished is still joinable, and assigning a new one over it would end the
    // program.
    if (m_hInitThread.joinable()) m_hInitThread.join();
    FreeRetired();
    // The icon themes are read here, on the window thread, once: the
    // thread then finds them ready.
    gui::IconThemeNames();
    std::vector<CBaseItemD*> items;
    CollectItems(m_lstItems, &items);
    m_bInitStop.store(false);
    {
        std::lock_guard<std::mutex> hold(m_retireLock);
        // Set before the thread exists, so there is no moment in which it runs while the flag says
        // that no pictures are being built.
        m_bPicturesLoading = true;
    }
    try {
        m_hInitThread = std::thread(&CPageAppMgrD::InitThreadProc, this, std::move(items));
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> hold(m_retireLock);
            // Without a thread nothing else would clear the flag, and later starts would return at
            // the test at the top.
            m_bPicturesLoading = false;
        }
        Log::Write(Log::kError, kPageAppMgrSource, __LINE__, "Create Init Thread failed! GetLastError:[%d]",
                   e.code().value());
    }
}

// Works on its own copy of the pointers, so the window thread may change the lists meanwhile. The
// stop flag is tested between items; after a stop the part below still runs.
void CPageAppMgrD::InitThreadProc(std::vector<CBaseItemD*> items) {
    for (CBaseItemD* item : items) {
        if (m_bInitStop.load()) break;
        item->EnsureImage();
    }
    // What the window thread took out meanwhile is freed here, once no
    // picture of it is being built any more.
    std::vector<std::unique_ptr<CBaseItemD>> retired;
    {
        std::lock_guard<std::mutex> hold(m_retireLock);
        // Flag and list change under one lock: whoever takes it next sees either a running thread
        // or one that has already collected its retired items.
        m_bPicturesLoading = false;
        retired.swap(m_vecRetired);
    }
}

bool CPageAppMgrD::IsInitThreadRunning() const {
    std::lock_guard<std::mutex> hold(m_retireLock);
    return m_bPicturesLoading;
}

void CPageAppMgrD::JoinInitThread() {
    if (m_hInitThread.joinable()) m_hInitThread.join();
}
