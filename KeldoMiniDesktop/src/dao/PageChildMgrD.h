// The page manager of the catalog box: the children of the open catalog in
// pages of the box's grid. It owns none of them (the catalog does); with no
// catalog open its lists are empty and every lookup gives null or false.
// Every child counts for the pages, the add tile included.
#pragma once

#include "KeldoMiniDesktop/src/dao/PageMgrBaseD.h"

class CPageChildMgrD : public CPageMgrBaseD {
public:
    // Tab 1, no texts, no grid area until the box sets m_rcItems; gaps 10
    // and 40.
    explicit CPageChildMgrD(const gui::Rect& box);

    bool AddItem(std::unique_ptr<CBaseItemD>& item, int page, int position, bool before) override;
    bool RemoveItem(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed = nullptr) override;
    Iterator ListBegin() override;
    Iterator ListEnd() override;
    void Repaginate() override;
    // The open catalog's badge.
    void UpdateCatalogBadges() override;

    // Into the open catalog in front of the child at the 1-based position
    // of the page, past fixed children; page or position below 1: in front
    // of the last child. On success item is null.
    bool InsertItemAt(std::unique_ptr<CBaseItemD>& item, int page, int position);
    // Takes out the child at the position of the page; with notify it is
    // announced to the shell and, as message 2326, to the desktop's main
    // window (which remembers it in tab 1's removed ids).
    bool RemoveItemAt(int position, int page, bool notify, std::unique_ptr<CBaseItemD>* removed = nullptr);

    // The catalog the box shows (null: none) and the tab's page manager
    // that holds it, which deletes what is taken out of it.
    void SetCatalog(CCatalogItemD* catalog, CPageMgrBaseD* owner);
    CCatalogItemD* GetCatalog() const { return m_pCatalog; }

protected:
    bool IsCounted(Iterator it) override;
    void Retire(std::unique_ptr<CBaseItemD> item) override;

private:
    CCatalogItemD* m_pCatalog = nullptr;
    CPageMgrBaseD* m_pOwner = nullptr;
    ItemList m_lstNone;  // the list while no catalog is open
};
