/*
 * Pages and edits the children of one open catalog, working directly on that catalog's own list.
 * SetCatalog comes first: it stores the catalog with the tab's manager, and Repaginate then works
 * out the pages from the number of children and of grid cells. An insert or removal turns page and
 * position into an index in the child list, changes the list and repaginates. A removed child goes
 * either to the caller or through DeleteItem to the tab's manager. The grid has to be laid out
 * beforehand, since Repaginate changes nothing while there are no cells.
 */
#include "KeldoMiniDesktop/src/dao/PageChildMgrD.h"

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/WindowMessage.h"

namespace {
// To the desktop's main window: a child removed (wParam its id).
constexpr uint32_t kMsgChildRemoved = 2326;
}  // namespace

CPageChildMgrD::CPageChildMgrD(const gui::Rect& box) : CPageMgrBaseD(box, 1, std::string(), std::string(), std::string()) {
    m_rcItems = gui::Rect{};
    m_nRowGap = 10;
    m_nColGap = 40;
}

bool CPageChildMgrD::AddItem(std::unique_ptr<CBaseItemD>& item, int page, int position, bool) {
    return InsertItemAt(item, page, position);
}

bool CPageChildMgrD::RemoveItem(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed) {
    return RemoveItemAt(position, page, notify, removed);
}

CPageMgrBaseD::Iterator CPageChildMgrD::ListBegin() {
    return m_pCatalog ? m_pCatalog->m_lstChildren.begin() : m_lstNone.begin();
}

CPageMgrBaseD::Iterator CPageChildMgrD::ListEnd() {
    return m_pCatalog ? m_pCatalog->m_lstChildren.end() : m_lstNone.end();
}

void CPageChildMgrD::Repaginate() {
    const int cells = CellCount();
    if (!m_pCatalog || cells == 0) return;
    const int n = static_cast<int>(m_pCatalog->m_lstChildren.size());
    m_mapPageCount.clear();
    // Rounds up: 13 children in 6 cells give (13 + 5) / 6 = 3 pages of 6, 6 and 1; 12 give two
    // full pages and 0 give none.
    m_nPageCount = (n + cells - 1) / cells;
    for (int page = 1; page <= m_nPageCount; ++page)
        m_mapPageCount[page] = page < m_nPageCount || n % cells == 0 ? cells : n % cells;
}

void CPageChildMgrD::UpdateCatalogBadges() {
    CountCatalogBadge(m_pCatalog);
}

bool CPageChildMgrD::InsertItemAt(std::unique_ptr<CBaseItemD>& item, int page, int position) {
    if (!item || !m_pCatalog) return false;
    ItemList& children = m_pCatalog->m_lstChildren;
    item->m_nParentId = m_pCatalog->m_nId;
    if (page < 1 || position < 1 || children.empty()) {
        Iterator at = children.empty() ? children.end() : std::prev(children.end());
        children.insert(at, std::move(item));
    } else {
        // A 1-based index into the whole list: with 6 cells, position 2 of page 3 is child 14. It
        // must name an existing child, as the insert goes in front of one.
        const int index = position + (page - 1) * CellCount();
        if (index > static_cast<int>(children.size())) return false;
        m_nLastInsert = position;
        Iterator at = std::next(children.begin(), index - 1);
        // Passes children that cannot be dragged, but stops at id 0, the add tile, so the new item
        // does not land behind it. m_nLastInsert moves along and ends as the position really used,
        // counted from the start of the page.
        while (at != children.end() && !(*at)->m_bDrag && (*at)->m_nId != 0) {
            ++at;
            ++m_nLastInsert;
        }
        children.insert(at, std::move(item));
    }
    Repaginate();
    return true;
}

bool CPageChildMgrD::RemoveItemAt(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed) {
    if (!m_pCatalog || position < 1 || page < 1) return false;
    ItemList& children = m_pCatalog->m_lstChildren;
    const int index = (page - 1) * CellCount() + position;
    if (index > static_cast<int>(children.size())) return false;
    Iterator it = std::next(children.begin(), index - 1);
    std::unique_ptr<CBaseItemD> item = std::move(*it);
    children.erase(it);
    if (notify) {
        // The id is read while the item is still owned here; further down it is moved away.
        NotifyItemDeleted(item->m_nId);
        plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgChildRemoved, static_cast<uint64_t>(item->m_nId),
                          0);
    }
    Repaginate();
    if (removed)
        *removed = std::move(item);
    else
        DeleteItem(std::move(item));
    return true;
}

void CPageChildMgrD::SetCatalog(CCatalogItemD* catalog, CPageMgrBaseD* owner) {
    m_pCatalog = catalog;
    m_pOwner = catalog ? owner : nullptr;
    m_mapPageCount.clear();
    m_nPageCount = 0;
    // Page numbers of the previous catalog mean nothing for the new one, so the box starts again
    // at page 1.
    m_nCurPage = 1;
    Repaginate();
}

bool CPageChildMgrD::IsCounted(Iterator) {
    return true;
}

void CPageChildMgrD::Retire(std::unique_ptr<CBaseItemD> item) {
    // The tab's picture thread may be building its picture.
    if (m_pOwner)
        m_pOwner->DeleteItem(std::move(item));
    else
        CPageMgrBaseD::Retire(std::move(item));
}
