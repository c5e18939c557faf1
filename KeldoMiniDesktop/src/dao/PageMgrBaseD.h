// A page manager holds the items of one box of the desktop and divides them
// into pages of a grid of cells. The main window owns one CPageAppMgrD per
// tab, the catalog box one CPageChildMgrD for the open catalog. The boxes
// ask it for cells, hit tests and the items of the current page, and have
// it insert, remove and move items; they never walk the lists themselves.
//
// Pages count every item except add tiles; an add tile counts only as the
// last item of its list, so a full page pushes it to the next page. Every
// list operation runs on the window thread. A tab's picture-loading thread
// only builds pictures of the items it copied at its start, so an item is
// never deleted while that thread may still use it: DeleteItem hands it to
// the tab's manager, which keeps it until the thread has ended.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "platform/gui/GuiTypes.h"

class CCatalogItemD;
class CProgressItemD;
class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

using ItemList = std::list<std::unique_ptr<CBaseItemD>>;
// A target of the add and move dialogs: a catalog's id and title (0 and the
// tab's name for the tab itself).
using CatalogTarget = std::pair<int, StdString>;

// The kinds by their classes (a data file's shortcuttype may say otherwise).
bool IsAddTile(const CBaseItemD* item);
CCatalogItemD* AsCatalog(CBaseItemD* item);
CProgressItemD* AsProgressItem(CBaseItemD* item);

// A cell as x, y, width and height.
struct CellRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class CPageMgrBaseD {
public:
    using Iterator = ItemList::iterator;

    // box: the rectangle of the box served; the tab's id, its name (GBK),
    // the path of its data file and the name of its per-user file.
    CPageMgrBaseD(const gui::Rect& box, int tabId, const std::string& tabName, const std::string& dataFile,
                  const std::string& privateFile);
    virtual ~CPageMgrBaseD();
    CPageMgrBaseD(const CPageMgrBaseD&) = delete;
    CPageMgrBaseD& operator=(const CPageMgrBaseD&) = delete;

    // --- virtual operations, in the system's order. Reserved1 to Reserved5
    // keep slots the desktop has no use for: they do nothing, or say true.
    virtual bool Reserved1(int value);
    // Base: appends the item and counts it on the page; the managers insert
    // it (InsertItemAt). On success the manager owns the item and item is
    // null; otherwise the caller keeps it.
    virtual bool AddItem(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before);
    virtual bool Reserved2(int first, int second);
    // Base: true; the managers remove the item (RemoveItemAt). The removed
    // item goes to removed when given, else it is deleted (DeleteItem).
    virtual bool RemoveItem(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed = nullptr);
    virtual void Reserved3();
    // The first item of the current page, and past its last.
    virtual Iterator PageBegin();
    virtual Iterator PageEnd();
    // The whole list (the child manager's: the open catalog's, else empty).
    virtual Iterator ListBegin();
    virtual Iterator ListEnd();
    virtual std::vector<CatalogTarget> GetCatalogList() const;
    // A cell (numbered from 1); false when it does not exist.
    virtual bool GetCellRect(int cell, CellRect* rect) const;
    virtual bool GetCellBounds(int cell, gui::Rect* bounds) const;
    // The 1-based position of the item among the counted items of the whole
    // list; -1 when absent.
    virtual int GetItemPosition(int id);
    // The id of the n-th entry of the list (1-based, every entry counted);
    // -1 when none.
    virtual int GetItemIdAt(int n);
    // The first cell holding the point; false when none does.
    virtual bool HitTest(const gui::Point& point, int* cell) const;
    // A cell-sized rectangle placed at the point less the offsets.
    virtual gui::Rect CellBoundsAt(const gui::Point& point) const;
    virtual CellRect CellRectAt(const gui::Point& point) const;
    virtual bool LoadItems(const std::string& idRoot, const std::string& itemRoot, const std::string& dataFile,
                           bool discardWithoutUserItems, bool backgroundPictures);
    virtual bool Reserved4(const StdString& first, const StdString& second);
    virtual bool LoadPrivateXML(const std::string& path);
    virtual void Reserved5();
    // Writes the tab's data file and, for a logged-in user, the per-user
    // file (root: the installation folder).
    virtual void SaveListItemsToDisk(const std::string& root, const std::string& userName, bool hidden);
    // Plug-in data ("add", "mod", "del"); true here.
    virtual bool MergeNewItems(const TiXmlElement* element);
    virtual bool UpdateItems(const TiXmlElement* element);
    virtual bool RemoveItems(const TiXmlElement* element);
    // The item at a 1-based position of the current page, or null.
    virtual CBaseItemD* GetItemAt(int position);
    // The first top-level item of the id; null for a negative id.
    virtual CBaseItemD* FindTopItem(int id);
    // FindTopItem, else among the children of every catalog.
    virtual CBaseItemD* FindItem(int id);
    virtual void SetPageRect(const gui::Rect& rect);
    virtual void Repaginate();
    virtual void BuildCatalogList();
    // Every top-level catalog's badge from its children.
    virtual void UpdateCatalogBadges();
    // The list's start moved over n counted items.
    virtual Iterator Advance(int n);
    virtual bool RemoveByKey(const std::string& key, const std::string& parentKey);
    virtual bool RemoveFromListByKey(ItemList& list, const std::string& key);

    // --- the rest ---
    // The grid of m_rcItems in cells of the icon mode's size.
    void LayoutCells();
    int CellCount() const { return static_cast<int>(m_mapCells.size()); }
    // The count of the page; -1 beyond the last page.
    int PageItemCount(int page) const;
    // Deletes an item taken out of a list: at once, or once the picture
    // thread of its tab has ended.
    void DeleteItem(std::unique_ptr<CBaseItemD> item);
    // Message 2237 with the id to the shell's window.
    static void NotifyItemDeleted(int id);
    // Saved whole (printed first, then written and renamed), up to four
    // attempts 200 ms apart; nothing for an empty path. A failed save leaves
    // the old file as it was.
    static bool SaveDocument(const std::string& path, const TiXmlDocument& document);
    // The tab's per-user file: root + "userdata/" + user name + "/" + the
    // private file name. Empty (and logged) when the user name is no plain
    // folder name or the path leads out of the user's folder; empty without
    // a user or a private file.
    std::string GetPrivateFilePath(const std::string& root, const std::string& userName) const;
    // The items the user made (web shortcuts and catalogs holding them)
    // appended to the backup file's node.
    void SaveUserUrlItemsToDisk(TiXmlNode* parent, int tabId);
    // A new data or per-user document: declaration "1.0", "gb2312",
    // standalone "yes", root config.
    static void NewDataDocument(TiXmlDocument* document);

    // Where an item of the level goes in a list: after the last entry of
    // the largest level not above it (add tiles not examined), the later of
    // equal levels; the end when the list is empty or the first entry's
    // level is above it.
    static Iterator LevelPosition(ItemList& list, double level);
    // Places an item by its level: to the front when the list starts with
    // an add tile, the level is below the first entry's or that one has no
    // level; else after the largest level not above it, and never behind a
    // final add tile.
    static void PlaceByLevel(ItemList& list, std::unique_ptr<CBaseItemD> item, double level);
    // Appended, but in front of a final add tile.
    static void AppendBeforeAddTile(ItemList& list, std::unique_ptr<CBaseItemD> item);
    // Appends an add tile unless the list ends with one (title of
    // "desktop.title.short.add", id 0, the parent given).
    static void EnsureAddTile(const StdString& root, ItemList& list, int parentId);
    // Counts the catalog's badge from its children.
    static void CountCatalogBadge(CCatalogItemD* catalog);
    // The first item of the id in the list, else in its catalogs at any
    // depth; null when none has it.
    static CBaseItemD* FindInTree(ItemList& list, int id);
    // The list's entry of the id, or the list's end.
    static Iterator FindInList(ItemList& list, int id);
    // An element's id attribute as a number (strtol); 0 without one.
    static int ElementId(const TiXmlElement* element);

    // --- members ---
    ItemList m_lstItems;
    std::map<int, int> m_mapPageCount;
    std::map<int, gui::Rect> m_mapCells;
    int m_nPageCount = 0;
    int m_nCurPage = 1;
    gui::Rect m_rcBox;
    gui::Rect m_rcItems;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nLastInsert = 0;
    int m_nStartPage = 1;
    int m_nRowGap = 80;
    int m_nColGap = 80;
    bool m_bBatch = false;
    int m_nFirstIdOfPage = -1;
    int m_nTabId;
    std::string m_strTabName;
    std::string m_strDataFile;
    std::string m_strPrivateFile;

protected:
    // Whether the entry counts for the pages.
    virtual bool IsCounted(Iterator it);
    // The counted entry of that 0-based index, or ListEnd.
    Iterator CountedAt(int index);
    // The counts of the pages before the page.
    int CountBefore(int page) const;
    // Where DeleteItem sends an item: kept while the tab's pictures load,
    // else deleted.
    virtual void Retire(std::unique_ptr<CBaseItemD> item);
    // Deletes the kept items once no picture thread runs.
    void FreeRetired();

    // Set while the tab's picture thread runs; deleted items wait in
    // m_vecRetired meanwhile. Both under m_retireLock.
    mutable std::mutex m_retireLock;
    bool m_bPicturesLoading = false;
    std::vector<std::unique_ptr<CBaseItemD>> m_vecRetired;

public:
    // Tests: the items waiting for the picture thread's end.
    size_t RetiredCount() const;
};
