// The catalog box: the children of the opened catalog in a box of their own
// beside the main window, made once from dialog 102 and reused for every
// catalog. It pages, hovers, drags and offers menus as every item box does,
// and adds its content rectangle, its round border, its own clicks (a
// shortcut opened hides the box), the checks of tool-store tiles, its
// drops and the child versions of the menu commands. After each change it
// asks the main window to repaint (the catalog tile there draws its
// children) and, with 4030, to save.
#pragma once

#include <memory>

#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"

class CCatalogItemD;

class DesktopChildDlg : public CCtrlBoxDlgD {
public:
    // The reload message of the main window.
    static constexpr uint32_t kMsgChildRefresh = 4029;
    static constexpr uint32_t kMsgChildItemOpened = 4031;
    static constexpr uint32_t kMsgSwitchIconMode = 4043;
    // The catalog of the tool store, whose badges clicks keep.
    static constexpr int kToolStoreCatalog = 900001;
    // A second open acts only after this.
    static constexpr uint32_t kOpenIntervalMs = 1000;
    // No menu in the page bar's band at the bottom.
    static constexpr int kPageBarBand = 48;

    explicit DesktopChildDlg(gui::WindowHandle parent) : CCtrlBoxDlgD(parent) {}
    ~DesktopChildDlg() override;

    // --- the overrides ---
    bool OnInitDialog() override;
    void SetOwnerInfo(BoxOwnerInfo* info) override;
    void OnOpenItem() override;
    void OnDeleteItem() override;
    void OnMoveToPrevPage() override;
    void OnMoveToNextPage() override;
    void OnEditItem() override;
    void OnMoveToCatalog() override;
    void OnRButtonUp(uint64_t flags, const gui::Point& point) override;
    void MoveItemToCatalog(int catalogId, int itemId) override;
    void AddItem(int mode, const StdString& path) override;
    virtual void OnPaintBox();

    // The opened catalog into the page manager, repaginated.
    void ShowCatalog();
    void LayoutContent();
    // The box closes: its catalog, record and page manager link are let go.
    void Forget();
    bool IsBoxVisible() const;
    CBaseItemD* GetCatalog() const { return m_pCatalog; }
    // The tick of the last open of a shortcut (the 1000 ms rule's).
    uint32_t GetLastOpenTick() const { return m_dwLastOpen; }
    std::string DumpScene() override;

protected:
    int64_t WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) override;

private:
    // The base's, and the tile the menu or a click noted.
    void ForgetGoneItems() override;
    CCatalogItemD* OpenedCatalog() const;
    bool IsReadOnly() const;
    // The opened catalog's place in the catalog list; 0 when it is not there.
    int OpenedCatalogIndex() const;
    void OnLButtonUpChild(const gui::Point& point);
    void OnTileClick(const gui::Point& point);
    void OpenOtherItem(CBaseItemD* item, int x, int y);
    void OnDropFilesChild(uint64_t drop);
    // Invalidates the main window, shows the catalog again, the page bar,
    // a redraw, and (when save) 4030 to the main window.
    void AfterChange(bool save);
    void InvalidateMain();
    void ShowLastPageIfNew();

    CBaseItemD* m_pCurChild = nullptr;
    BoxOwnerInfo* m_pOwnerInfo = nullptr;
    gui::Point m_ptPressChild;
    gui::Rect m_rcContent;
    CBaseItemD* m_pCatalog = nullptr;
    uint32_t m_dwLastOpen = 0;
    bool m_bOpenedOnce = false;
};
