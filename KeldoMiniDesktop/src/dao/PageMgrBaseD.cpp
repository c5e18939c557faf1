/*
 * Keeps a tab's items in one list and derives pages, positions, grid cells and badges from it. The
 * lookups walk it through the virtual ListBegin, ListEnd and IsCounted, so a derived class can put
 * another list under the same code. m_mapPageCount ties list order to pages: CountBefore adds up
 * the earlier pages, and Advance or CountedAt turns the sum into an iterator. Removed items pass
 * through DeleteItem to Retire, which holds them back while pictures are loading. Saving first
 * renumbers the items, then lets each write itself into the tab's document and the user's.
 */
#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"

#include <tinyxml.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CrossItemD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/WindowMessage.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPageMgrBaseSource = "src/dao/PageMgrBaseD";
constexpr uint32_t kMsgItemDeleted = 2237;
// SaveDocument pauses only between attempts, so a save that keeps failing blocks its caller for at
// least three pauses, 600 ms.
constexpr int kSaveAttempts = 4;
constexpr int kSaveRetryMs = 200;
// Levels are doubles. Differences this close count as equal, and then the later item in the list
// wins.
constexpr double kLevelSlack = 1e-6;
const char16_t* const kAddTileIcon = u"\\plugins\\desktop\\img\\add.png";

// The ids that make a tab keep its per-user file.
constexpr int kPrivateFileItemA = 900000;
constexpr int kPrivateFileItemB = 90004;

// Positions renumbered from 1 in list order: catalogs' children (at any
// depth) always, the top level's catalogs not.
void RenumberChildren(ItemList& list) {
    // Each catalog restarts at 1, and a nested catalog takes a number in its parent's list as
    // well.
    int pos = 1;
    for (std::unique_ptr<CBaseItemD>& item : list) {
        item->m_nPos = pos++;
        if (CCatalogItemD* catalog = AsCatalog(item.get())) RenumberChildren(catalog->m_lstChildren);
    }
}

}  // namespace

// Told by class, not by id. A null item gives false, since a dynamic_cast of a null pointer is
// null.
bool IsAddTile(const CBaseItemD* item) {
    return dynamic_cast<const CCrossItemD*>(item) != nullptr;
}

// The pointer is only borrowed: the list goes on owning the item. Null for any other kind and for
// a null item.
CCatalogItemD* AsCatalog(CBaseItemD* item) {
    return dynamic_cast<CCatalogItemD*>(item);
}

CProgressItemD* AsProgressItem(CBaseItemD* item) {
    return dynamic_cast<CProgressItemD*>(item);
}

CPageMgrBaseD::CPageMgrBaseD(const gui::Rect& box, int tabId, const std::string& tabName, const std::string& dataFile,
                             const std::string& privateFile)
    : m_rcBox(box), m_nTabId(tabId), m_strTabName(tabName), m_strDataFile(dataFile), m_strPrivateFile(privateFile) {}

// Frees listed and retired items without looking at m_bPicturesLoading, so a picture thread that
// uses them has to have ended before this runs.
CPageMgrBaseD::~CPageMgrBaseD() {
    m_lstItems.clear();
    std::lock_guard<std::mutex> hold(m_retireLock);
    m_vecRetired.clear();
}

// ---- the virtual operations ----

bool CPageMgrBaseD::Reserved1(int) {
    return true;
}

// Appends at the end and ignores position and flag. On success the caller's pointer is null; a
// page not yet in the map starts at 0 and becomes 1.
bool CPageMgrBaseD::AddItem(std::unique_ptr<CBaseItemD>& item, int page, int, bool) {
    if (!item) return false;
    m_lstItems.push_back(std::move(item));
    ++m_mapPageCount[page];
    return true;
}

bool CPageMgrBaseD::Reserved2(int, int) {
    return true;
}

bool CPageMgrBaseD::RemoveItem(int, int, bool, std::unique_ptr<CBaseItemD>*) {
    return true;
}

void CPageMgrBaseD::Reserved3() {}

// PageBegin and PageEnd form a half-open range. With pages of 12, 12 and 3 items and page 2
// current, they stand after 12 and after 24 counted items.
CPageMgrBaseD::Iterator CPageMgrBaseD::PageBegin() {
    return Advance(CountBefore(m_nCurPage));
}

CPageMgrBaseD::Iterator CPageMgrBaseD::PageEnd() {
    return Advance(CountBefore(m_nCurPage + 1));
}

CPageMgrBaseD::Iterator CPageMgrBaseD::ListBegin() {
    return m_lstItems.begin();
}

CPageMgrBaseD::Iterator CPageMgrBaseD::ListEnd() {
    return m_lstItems.end();
}

std::vector<CatalogTarget> CPageMgrBaseD::GetCatalogList() const {
    return std::vector<CatalogTarget>();
}

bool CPageMgrBaseD::GetCellRect(int cell, CellRect* rect) const {
    gui::Rect bounds;
    if (!GetCellBounds(cell, &bounds)) return false;
    if (rect) *rect = CellRect{bounds.left, bounds.top, bounds.Width(), bounds.Height()};
    return true;
}

// bounds may be null when only the cell's existence matters. LayoutCells numbers cells from 1.
bool CPageMgrBaseD::GetCellBounds(int cell, gui::Rect* bounds) const {
    auto it = m_mapCells.find(cell);
    if (it == m_mapCells.end()) return false;
    if (bounds) *bounds = it->second;
    return true;
}

// The 1-based position among counted items of the list itself; children of catalogs are not looked
// at. An item that is found but not counted gives -1, just as an unknown id does.
int CPageMgrBaseD::GetItemPosition(int id) {
    int position = 0;
    for (Iterator it = ListBegin(); it != ListEnd(); ++it) {
        const bool counted = IsCounted(it);
        if (counted) ++position;
        if ((*it)->m_nId == id) return counted ? position : -1;
    }
    return -1;
}

// Counts every entry, also those IsCounted leaves out, so n differs from GetItemPosition once an
// uncounted add tile stands earlier in the list.
int CPageMgrBaseD::GetItemIdAt(int n) {
    if (n < 1) return -1;
    int k = 0;
    for (Iterator it = ListBegin(); it != ListEnd(); ++it)
        if (++k == n) return (*it)->m_nId;
    return -1;
}

bool CPageMgrBaseD::HitTest(const gui::Point& point, int* cell) const {
    for (const auto& entry : m_mapCells) {
        if (!entry.second.Contains(point)) continue;
        if (cell) *cell = entry.first;
        return true;
    }
    return false;
}

// Takes the offset from the point to get the cell's top left corner: point (300, 200) with offset
// (20, 10) gives left 280 and top 190.
gui::Rect CPageMgrBaseD::CellBoundsAt(const gui::Point& point) const {
    return gui::Rect{point.x - m_nOffsetX, point.y - m_nOffsetY, point.x + g_nCellWidth - m_nOffsetX,
                     point.y + g_nCellHeight - m_nOffsetY};
}

CellRect CPageMgrBaseD::CellRectAt(const gui::Point& point) const {
    return CellRect{point.x - m_nOffsetX, point.y - m_nOffsetY, g_nCellWidth, g_nCellHeight};
}

bool CPageMgrBaseD::LoadItems(const std::string&, const std::string&, const std::string&, bool, bool) {
    return true;
}

bool CPageMgrBaseD::Reserved4(const StdString&, const StdString&) {
    return true;
}

bool CPageMgrBaseD::LoadPrivateXML(const std::string&) {
    return true;
}

void CPageMgrBaseD::Reserved5() {}

// An empty result stands for "no private file": no user, no file name for this tab, or a path that
// was refused. SaveListItemsToDisk then skips the user's file but still writes the tab's data
// file.
std::string CPageMgrBaseD::GetPrivateFilePath(const std::string& root, const std::string& userName) const {
    if (userName.empty() || m_strPrivateFile.empty()) return std::string();
    // The name comes from the shell and becomes a folder: one name, never a
    // way out of userdata/.
    if (!HFile::IsPlainFileName(userName)) {
        Log::Write(Log::kWarning, kPageMgrBaseSource, __LINE__,
                   "CPageMgrBaseD, the user name [%s] is no folder name, the private items are neither read nor written",
                   userName.c_str());
        return std::string();
    }
    const std::string path =
        HFile::ResolveUnder(HFile::AppendSlash(root) + "userdata", userName + "/" + HFile::ToSlashPath(m_strPrivateFile));
    if (path.empty())
        Log::Write(Log::kWarning, kPageMgrBaseSource, __LINE__,
                   "CPageMgrBaseD, the private file [%s] of user [%s] leads out of the user's folder, not used",
                   m_strPrivateFile.c_str(), userName.c_str());
    return path;
}

void CPageMgrBaseD::SaveListItemsToDisk(const std::string& root, const std::string& userName, bool hidden) {
    // Items held back during picture loading are released here if loading has ended, even when
    // nothing else was deleted since.
    FreeRetired();
    // 1.
    TiXmlDocument dataDoc;
    NewDataDocument(&dataDoc);
    TiXmlDocument userDoc;
    const std::string privatePath = GetPrivateFilePath(root, userName);
    // Decides whether items get a user document at all; without one they are handed null for it.
    const bool withUser = !userName.empty() && HFile::IsPlainFileName(userName);
    if (withUser) NewDataDocument(&userDoc);
    // 2.
    int pos = 1;
    // A separate pass, so that all positions are final before the first item is written. At the
    // top level a catalog keeps its m_nPos and uses up no number: shortcut, catalog, shortcut
    // become 1, unchanged, 2.
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) {
        if (!item) continue;
        if (CCatalogItemD* catalog = AsCatalog(item.get()))
            RenumberChildren(catalog->m_lstChildren);
        else
            item->m_nPos = pos++;
    }
    // 3.
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) {
        if (!item) {
            Log::Write(Log::kWarning, kPageMgrBaseSource, __LINE__, "CPageMgrBaseD::SaveListItemsToDisk, The item is null.");
            continue;
        }
        // Both root elements exist at this point because NewDataDocument has put "config" into
        // each document.
        item->SaveItem(dataDoc.RootElement(), withUser ? userDoc.RootElement() : nullptr);
    }
    // 4.
    if (withUser && !privatePath.empty() && !hidden &&
        (FindItem(kPrivateFileItemA) || FindItem(kPrivateFileItemB))) {
        // The user's folder may not exist yet, and SaveDocument needs it for the file it writes
        // beside the target.
        HFile::CreateDirs(HFile::GetDirPart(privatePath));
        SaveDocument(privatePath, userDoc);
    }
    // 5.
    SaveDocument(m_strDataFile, dataDoc);
}

bool CPageMgrBaseD::MergeNewItems(const TiXmlElement*) {
    return true;
}

bool CPageMgrBaseD::UpdateItems(const TiXmlElement*) {
    return true;
}

bool CPageMgrBaseD::RemoveItems(const TiXmlElement*) {
    return true;
}

// position is 1-based on the current page. With 12 items on page 1, position 3 of page 2 is
// counted index 12 + 3 - 1 = 14. If the current page is out of range, PageItemCount gives -1 and
// every position is refused.
CBaseItemD* CPageMgrBaseD::GetItemAt(int position) {
    if (position < 1 || position > PageItemCount(m_nCurPage)) return nullptr;
    Iterator it = CountedAt(CountBefore(m_nCurPage) + position - 1);
    return it == ListEnd() ? nullptr : it->get();
}

// Negative ids are refused, but 0 is not: it finds the first item with id 0, which can be an add
// tile.
CBaseItemD* CPageMgrBaseD::FindTopItem(int id) {
    if (id < 0) return nullptr;
    for (Iterator it = ListBegin(); it != ListEnd(); ++it)
        if ((*it)->m_nId == id) return it->get();
    return nullptr;
}

// The list itself is searched before any catalog, so a top item wins over a child with the same
// id.
CBaseItemD* CPageMgrBaseD::FindItem(int id) {
    if (id < 0) return nullptr;
    if (CBaseItemD* top = FindTopItem(id)) return top;
    for (Iterator it = ListBegin(); it != ListEnd(); ++it)
        if (CCatalogItemD* catalog = AsCatalog(it->get()))
            if (CBaseItemD* found = FindInTree(catalog->m_lstChildren, id)) return found;
    return nullptr;
}

void CPageMgrBaseD::SetPageRect(const gui::Rect&) {}

void CPageMgrBaseD::Repaginate() {}

void CPageMgrBaseD::BuildCatalogList() {}

void CPageMgrBaseD::UpdateCatalogBadges() {
    for (Iterator it = ListBegin(); it != ListEnd(); ++it)
        if (CCatalogItemD* catalog = AsCatalog(it->get())) CountCatalogBadge(catalog);
}

// Moves just past the nth counted item; uncounted ones on the way are passed without using up n.
// With n of 0 it stays at the start, and with too few items it gives ListEnd.
CPageMgrBaseD::Iterator CPageMgrBaseD::Advance(int n) {
    Iterator it = ListBegin();
    for (int passed = 0; it != ListEnd() && passed < n; ++it)
        if (IsCounted(it)) ++passed;
    return it;
}

bool CPageMgrBaseD::RemoveByKey(const std::string&, const std::string&) {
    return false;
}

// Removes the first match in this one list and does not look into catalogs. Pages are not
// recounted here; that is left to the caller.
bool CPageMgrBaseD::RemoveFromListByKey(ItemList& list, const std::string& key) {
    for (Iterator it = list.begin(); it != list.end(); ++it) {
        if ((*it)->m_strKey != key) continue;
        std::unique_ptr<CBaseItemD> item = std::move(*it);
        list.erase(it);
        DeleteItem(std::move(item));
        return true;
    }
    return false;
}

// ---- the rest ----

void CPageMgrBaseD::LayoutCells() {
    // Cleared before the early returns, so an area too small for a cell leaves an empty grid and
    // not the previous one.
    m_mapCells.clear();
    const int width = m_rcItems.right - m_rcItems.left;
    const int height = m_rcItems.bottom - m_rcItems.top;
    const int stepX = g_nCellWidth + m_nColGap;
    const int stepY = g_nCellHeight + m_nRowGap;
    // Keeps the divisions below from a zero step and from negative sizes.
    if (stepX <= 0 || stepY <= 0 || width + m_nColGap < 0 || height + m_nRowGap < 0) return;
    // One gap is added because the last column needs none after it. Width 500, cell 80 and gap 40
    // give a step of 120, 540 / 120 = 4 columns and a spare of 60.
    const int columns = (width + m_nColGap) / stepX;
    const int rows = (height + m_nRowGap) / stepY;
    const int spare = (width + m_nColGap) % stepX;
    if (columns == 0 || rows == 0) return;
    int cell = 1;
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            // Half of the spare width goes to the left, which centres the columns; 60 spare shifts
            // them by 30. Rows start at the top edge, and spare height stays at the bottom.
            // Numbers run row by row, so with 4 columns the second row starts at cell 5.
            const int left = m_rcItems.left + spare / 2 + k * stepX;
            const int top = m_rcItems.top + j * stepY;
            m_mapCells[cell++] = gui::Rect{left, top, left + g_nCellWidth, top + g_nCellHeight};
        }
    }
}

int CPageMgrBaseD::PageItemCount(int page) const {
    // -1 tells a page that does not exist from an existing page without an entry, which gives 0.
    if (page < 1 || page > m_nPageCount) return -1;
    auto it = m_mapPageCount.find(page);
    return it == m_mapPageCount.end() ? 0 : it->second;
}

// Takes ownership and accepts null. Retire is virtual, so the catalog box can pass the item on to
// the manager of its tab.
void CPageMgrBaseD::DeleteItem(std::unique_ptr<CBaseItemD> item) {
    if (item) Retire(std::move(item));
}

void CPageMgrBaseD::Retire(std::unique_ptr<CBaseItemD> item) {
    {
        // The flag is tested and the item stored under one lock, so loading cannot be seen as
        // finished between the two steps. While it runs, the picture thread may still be using the
        // item.
        std::lock_guard<std::mutex> hold(m_retireLock);
        if (m_bPicturesLoading) {
            m_vecRetired.push_back(std::move(item));
            return;
        }
    }
    // Called after the block has released m_retireLock: FreeRetired locks the same mutex, and a
    // std::mutex must not be locked twice by one thread.
    FreeRetired();
    item.reset();
}

void CPageMgrBaseD::FreeRetired() {
    // Declared outside the locked block, so the swapped-out items are destroyed when the function
    // ends, with the lock already released.
    std::vector<std::unique_ptr<CBaseItemD>> done;
    {
        std::lock_guard<std::mutex> hold(m_retireLock);
        if (m_bPicturesLoading) return;
        done.swap(m_vecRetired);
    }
}

size_t CPageMgrBaseD::RetiredCount() const {
    std::lock_guard<std::mutex> hold(m_retireLock);
    return m_vecRetired.size();
}

void CPageMgrBaseD::NotifyItemDeleted(int id) {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kMsgItemDeleted, static_cast<uint64_t>(id), 0);
}

bool CPageMgrBaseD::SaveDocument(const std::string& path, const TiXmlDocument& document) {
    // Having no path is an ordinary failure: no attempt, no pause and no log entry.
    if (path.empty()) return false;
    for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
        // Printed whole, then written beside the file and renamed over it.
        if (Jquery::SaveFile(path, &document)) return true;
        if (attempt < kSaveAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(kSaveRetryMs));
    }
    Log::Write(Log::kError, kPageMgrBaseSource, __LINE__, "CPageMgrBaseD::SaveDocument, Save file is error![%s]",
               path.c_str());
    return false;
}

void CPageMgrBaseD::SaveUserUrlItemsToDisk(TiXmlNode* parent, int tabId) {
    if (!parent) return;
    for (std::unique_ptr<CBaseItemD>& item : m_lstItems) {
        if (!item) {
            Log::Write(Log::kWarning, kPageMgrBaseSource, __LINE__,
                       "CPageMgrBaseD::SaveUserUrlItemsToDisk, The item is null.");
            continue;
        }
        item->SaveUserUrlItem(parent, tabId);
    }
}

void CPageMgrBaseD::NewDataDocument(TiXmlDocument* document) {
    // Makes a used document fit for reuse. TinyXML clones the nodes given to InsertEndChild, so
    // temporaries will do.
    document->Clear();
    document->InsertEndChild(TiXmlDeclaration("1.0", "gb2312", "yes"));
    document->InsertEndChild(TiXmlElement("config"));
}

// Gives the place behind the item whose level is nearest to the given one without exceeding it.
// For levels 1, 2, 2, 5 and level 3, that is behind the second 2. end() has two meanings, behind
// the last item or no item fits, as with level 0.5 here; InsertByKeyParent adjusts that result
// itself.
CPageMgrBaseD::Iterator CPageMgrBaseD::LevelPosition(ItemList& list, double level) {
    if (list.empty()) return list.end();
    // Starting from the distance to the first item means that a level below the first one finds no
    // candidate.
    double best = level - list.front()->m_dLevel;
    Iterator candidate = list.end();
    for (Iterator it = list.begin(); it != list.end(); ++it) {
        if (IsAddTile(it->get())) continue;
        const double difference = level - (*it)->m_dLevel;
        if (difference >= 0 && difference <= best + kLevelSlack) {
            candidate = it;
            best = difference;
        }
    }
    return candidate == list.end() ? list.end() : std::next(candidate);
}

// Inserts by the same nearest-level rule, but puts the item in front when its level is below the
// first one. Level 4 into 2, 4, 4 and an add tile lands behind the second 4 and before the tile.
void CPageMgrBaseD::PlaceByLevel(ItemList& list, std::unique_ptr<CBaseItemD> item, double level) {
    if (list.empty()) {
        list.push_back(std::move(item));
        return;
    }
    const CBaseItemD* first = list.front().get();
    // A tile in first place, or a first item with level -1, also sends the new item to the front,
    // whatever its own level.
    if (IsAddTile(first) || level < first->m_dLevel || first->m_dLevel == -1.0) {
        list.push_front(std::move(item));
        return;
    }
    Iterator candidate = list.end();
    bool found = false;
    double best = 0;
    for (Iterator it = list.begin(); it != list.end(); ++it) {
        if (IsAddTile(it->get())) continue;
        const double difference = level - (*it)->m_dLevel;
        if (difference < 0 || (found && difference > best + kLevelSlack)) continue;
        candidate = it;
        best = difference;
        found = true;
    }
    Iterator at = found ? std::next(candidate) : list.end();
    if (at == list.end() && list.size() > 1 && IsAddTile(list.back().get())) at = std::prev(list.end());
    list.insert(at, std::move(item));
}

void CPageMgrBaseD::AppendBeforeAddTile(ItemList& list, std::unique_ptr<CBaseItemD> item) {
    // Only the last entry is tested; a tile standing elsewhere does not affect the place.
    Iterator at = !list.empty() && IsAddTile(list.back().get()) ? std::prev(list.end()) : list.end();
    list.insert(at, std::move(item));
}

void CPageMgrBaseD::EnsureAddTile(const StdString& root, ItemList& list, int parentId) {
    // Makes repeated calls harmless: a list that already ends in a tile is left alone.
    if (!list.empty() && IsAddTile(list.back().get())) return;
    auto tile = std::make_unique<CCrossItemD>(root);
    tile->m_strTitle = ResourceD::GetInstance()->GetString(u"desktop.title.short.add");
    // Tiles share id 0, so an id lookup cannot tell them apart; the parent id says which list one
    // belongs to.
    tile->m_nId = 0;
    tile->m_nParentId = parentId;
    tile->SetIcon(kAddTileIcon);
    tile->EnsureImage();
    list.push_back(std::move(tile));
}

// A progress item adds at most 1: when it is in the download stage with one of the four statuses,
// or its new count is -1. Other children add their count, a negative one adding 1. Shortcuts with
// 3 and -1 and a waiting download give 3 + 1 + 1 = 5. A nested catalog adds the count it holds at
// that moment, which is not worked out afresh.
void CPageMgrBaseD::CountCatalogBadge(CCatalogItemD* catalog) {
    if (!catalog) return;
    int count = 0;
    for (const std::unique_ptr<CBaseItemD>& child : catalog->m_lstChildren) {
        if (CProgressItemD* tool = AsProgressItem(child.get())) {
            const bool running = tool->m_nStatus == CProgressItemD::kNotDownload ||
                                 tool->m_nStatus == CProgressItemD::kWaiting ||
                                 tool->m_nStatus == CProgressItemD::kDownloading ||
                                 tool->m_nStatus == CProgressItemD::kDownloadError;
            if ((tool->m_nStage == CProgressItemD::kStageDownload && running) || tool->m_nNewCount == -1) ++count;
        } else {
            count += child->m_nNewCount < 0 ? 1 : child->m_nNewCount;
        }
    }
    catalog->m_nNewCount = count;
}

// Searches a whole list before entering its catalogs, so an item beside a catalog is found before
// one inside it with the same id.
CBaseItemD* CPageMgrBaseD::FindInTree(ItemList& list, int id) {
    if (id < 0) return nullptr;
    for (std::unique_ptr<CBaseItemD>& item : list)
        if (item->m_nId == id) return item.get();
    for (std::unique_ptr<CBaseItemD>& item : list)
        if (CCatalogItemD* catalog = AsCatalog(item.get()))
            if (CBaseItemD* found = FindInTree(catalog->m_lstChildren, id)) return found;
    return nullptr;
}

CPageMgrBaseD::Iterator CPageMgrBaseD::FindInList(ItemList& list, int id) {
    for (Iterator it = list.begin(); it != list.end(); ++it)
        if ((*it)->m_nId == id) return it;
    return list.end();
}

// 0 stands for a null element, a missing id or text that does not start with a number; "12abc"
// reads as 12. Callers that need a real id test for more than 0.
int CPageMgrBaseD::ElementId(const TiXmlElement* element) {
    const char* text = element ? element->Attribute("id") : nullptr;
    return text ? static_cast<int>(strtol(text, nullptr, 10)) : 0;
}

// An add tile counts only as the last entry of the list. One with items behind it takes no
// position and no place on a page.
bool CPageMgrBaseD::IsCounted(Iterator it) {
    return !IsAddTile(it->get()) || std::next(it) == ListEnd();
}

// index is 0-based over counted items, so 0 is the first. A negative or too large index gives
// ListEnd, which has to be tested before use.
CPageMgrBaseD::Iterator CPageMgrBaseD::CountedAt(int index) {
    if (index < 0) return ListEnd();
    int k = 0;
    for (Iterator it = ListBegin(); it != ListEnd(); ++it) {
        if (!IsCounted(it)) continue;
        if (k++ == index) return it;
    }
    return ListEnd();
}

// Adds up the pages with a lower number: for 12, 12 and 3, page 1 gives 0 and page 3 gives 24. A
// page past the last gives the total, which PageEnd relies on for the last page.
int CPageMgrBaseD::CountBefore(int page) const {
    int count = 0;
    for (const auto& entry : m_mapPageCount)
        if (entry.first < page) count += entry.second;
    return count;
}
