// The page manager of one desktop tab: its items in pages of the tab box's
// grid (PageAppMgrD.cpp), loaded from and saved to the tab's data file and
// the user's per-user file with the lists of removed items
// (PageAppMgrDFiles.cpp), and the items plug-ins send in their data files
// (PageAppMgrDPlugins.cpp).
//
// Its picture-loading thread (StartInitThread) builds the pictures of the
// items the tab held when it started, from a copy of their pointers made
// on the window thread. While it runs, the window thread deletes no item of
// the tab: DeleteItem keeps them until the thread has ended, and the thread
// frees them as it ends. The destructor stops the thread (checked between
// items) and waits for it before it frees anything.
#pragma once

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"

class CPageAppMgrD : public CPageMgrBaseD {
public:
    // The tab's box, id, name (GBK), data file path and per-user file name.
    CPageAppMgrD(const gui::Rect& box, int tabId, const std::string& tabName, const std::string& dataFile,
                 const std::string& privateFile);
    ~CPageAppMgrD() override;

    // --- the virtual operations ---
    bool AddItem(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before) override;
    bool RemoveItem(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed = nullptr) override;
    std::vector<CatalogTarget> GetCatalogList() const override;
    // The tab from its data file (idRoot: the installation folder of the
    // lists of removed items; itemRoot: that of the items). False when the
    // file gave nothing the tab keeps: an unreadable one is kept aside
    // under a new name (the data file builder makes the tab's file again),
    // one of add tiles alone or, with discardWithoutUserItems, one without
    // an item of the user's is deleted.
    bool LoadItems(const std::string& idRoot, const std::string& itemRoot, const std::string& dataFile,
                   bool discardWithoutUserItems, bool backgroundPictures) override;
    // The tool-store items of the user's per-user file the tab lacks.
    bool LoadPrivateXML(const std::string& path) override;
    bool MergeNewItems(const TiXmlElement* element) override;
    bool UpdateItems(const TiXmlElement* element) override;
    bool RemoveItems(const TiXmlElement* element) override;
    // The grid's area: the box less 65 pixels at the top and 96 at the
    // bottom, gaps 5 and 8.
    void SetPageRect(const gui::Rect& rect) override;
    void Repaginate() override;
    void BuildCatalogList() override;
    bool RemoveByKey(const std::string& key, const std::string& parentKey) override;

    // --- pages ---
    // Inserts in front of the counted entry at the 1-based position of the
    // page (-1: after the page's last item, moving on past full pages);
    // fixed items (drag off) are stepped over. On success the manager owns
    // the item and item is null.
    bool InsertItemAt(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before);
    // Takes out the item at the 1-based position of the page (add tiles not
    // counted); with notify it is announced and remembered. The item goes
    // to removed when given, else it is deleted.
    bool RemoveItemAt(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed = nullptr);
    // The box's delete command: the top-level item (and a catalog's
    // children) announced, remembered and deleted.
    bool RemoveItemById(int id);
    // The removed-id sets take the item's id (and a product item's).
    void RememberRemoved(const CBaseItemD* item);
    // Moves item itemId out of catalog source (target 0), between two
    // catalogs, or into catalog target (source 0).
    bool MoveItem(int sourceCatalog, int targetCatalog, int itemId);
    // Into the catalog (0: in front of the last entry of page 1). On
    // success the manager owns the item and item is null.
    bool AddItemToCatalog(int catalogId, std::unique_ptr<CBaseItemD>& item);
    // Into catalog parentId at the item's level (0: as AddItemToCatalog
    // with 0). On success item is null.
    bool InsertItemByLevel(int parentId, std::unique_ptr<CBaseItemD>& item);
    // Hides or shows the add tile at the end of a full page.
    void CheckPageFull(int page);
    void RefreshAddTitles();
    // Builds the pictures of the start page's items.
    void PreloadCurrentPage();
    bool CanMoveToPreviousPage();
    std::set<int> GetRemovedIds() const { return m_setRemovedIds; }
    void AddToRemovedIds(int id);
    void Undelete(int id);
    // Keys compare as exact texts.
    CBaseItemD* FindByKey(const std::string& key);
    // Without a parent key among the top-level items; with one among the
    // children of the catalog of that key (top level or in a catalog).
    CBaseItemD* FindByKeyUnder(const std::string& parentKey, const std::string& key);
    bool ContainsKey(const std::string& key);

    // --- data files ---
    bool ParseItems(const TiXmlElement* element, ItemList& list);
    void FixMaintenanceCatalog();
    void LoadDelItems(const std::string& root);
    void LoadProductDelItems(const std::string& root);

    // --- the picture thread ---
    void StartInitThread();
    bool IsInitThreadRunning() const;
    // Waits for a running picture thread to end.
    void JoinInitThread();
    // The thread was asked to stop (by the destructor, which then waits
    // for it).
    bool IsInitStopRequested() const { return m_bInitStop.load(); }

    // The folder the items are built with ("/"-separated, trailing "/").
    StdString GetItemRoot() const { return m_strItemRoot; }

    std::vector<CatalogTarget> m_vecCatalogs;
    std::set<int> m_setDeletedItems;
    std::set<int> m_setRemovedIds;
    // Set by the main window when the tab is the saved current tab: its
    // start page's pictures are built at load.
    bool m_bCurrentTab = false;

private:
    // In front of the last entry of page 1 (the front when it is empty).
    void InsertOnFirstPage(std::unique_ptr<CBaseItemD> item);
    // Into the catalog (which must have children) where where(children,
    // item) says; catalog 0: InsertOnFirstPage.
    template <class Where>
    bool PlaceInCatalog(int catalogId, std::unique_ptr<CBaseItemD>& item, Where where);
    // Plug-in data: every leaf with an id below the element, groups
    // walked to the depth bound.
    template <class Visit>
    void WalkPluginLeaves(const TiXmlElement* element, int depth, Visit visit);
    void MergeLeaf(const TiXmlElement* leaf);
    // The merge's placement by parent key and level; false when the
    // parent catalog is missing (the item is then back in item).
    bool InsertByKeyParent(std::unique_ptr<CBaseItemD>& item);
    bool HasUserItem();
    void InitThreadProc(std::vector<CBaseItemD*> items);

    StdString m_strItemRoot;
    std::thread m_hInitThread;
    std::atomic<bool> m_bInitStop{false};
};
