/*
 * Runs the window that shows the tiles of one opened catalog and carries out clicks, menu commands
 * and file drops on them. The owner hands in a record through SetOwnerInfo; showing the window
 * then repaginates the catalog, lays out the cells and updates the page bar. A click or right
 * click notes which tile is meant, and the commands work from m_pCurChild and m_nMenuOrdinal.
 * Dialogs and opened tiles may outlast the tile itself, so pointers are checked again before
 * further use. Forget drops the links when the box closes, after which SetOwnerInfo is needed
 * again.
 */
#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"

#include <memory>

#include "KeldoMiniDesktop/src/ctrl/DesktopMenu.h"
#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/PageChildMgrD.h"
#include "KeldoMiniDesktop/src/dao/ProgressItemD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"
#include "KeldoMiniDesktop/src/dlg/SceneWriter.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/DropTarget.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
// The statuses of a tool-store tile this box checks.
constexpr int kStatusInstalled = 8;
constexpr int kStatusLinkBroken = 9;
}  // namespace

DesktopChildDlg::~DesktopChildDlg() {
    Forget();
}

CCatalogItemD* DesktopChildDlg::OpenedCatalog() const {
    return AsCatalog(m_pCatalog);
}

// Looks the id up in the list LayoutContent copied: with ids 5, 9 and 12 and catalog 9 open the
// answer is 1.
int DesktopChildDlg::OpenedCatalogIndex() const {
    for (size_t i = 0; m_pCatalog && i < m_vecCatalogs.size(); ++i)
        if (m_vecCatalogs[i].first == m_pCatalog->m_nId) return static_cast<int>(i);
    return 0;
}

bool DesktopChildDlg::IsReadOnly() const {
    const CCatalogItemD* catalog = OpenedCatalog();
    return catalog && catalog->m_bReadOnly;
}

bool DesktopChildDlg::OnInitDialog() {
    if (!CCtrlBoxDlgD::OnInitDialog()) return false;
    // The child box's additions to the menus.
    DesktopMenuText* pluginManager = FindMenuEntry(kCmdPluginManager);
    // The same entry objects go into this menu and the empty-space menu below. With m_bTempRun
    // set, neither gets the plugin manager.
    if (m_pItemMenu) {
        if (!m_bTempRun) m_pItemMenu->AppendEntry(pluginManager);
        m_pItemMenu->AppendEntry(m_pMenuIconMode);
    }
    auto* empty = new DesktopMenu;
    if (empty->CreatePopupMenu()) {
        empty->AppendEntry(m_pMenuAddFile);
        empty->AppendEntry(m_pMenuAddUrl);
        empty->AppendEntry(FindMenuEntry(kCmdCheckUpgrade));
        if (!m_bTempRun) empty->AppendEntry(pluginManager);
        empty->AppendEntry(m_pMenuIconMode);
    }
    // The boxes delete the empty-space menu with the others.
    m_pEmptyMenu = empty;
    return true;
}

// Keeps the caller's record by pointer, so the record has to live until Forget or the next call
// here. The page manager is not told; ShowCatalog checks that it holds the same catalog.
void DesktopChildDlg::SetOwnerInfo(BoxOwnerInfo* info) {
    m_pOwnerInfo = info;
    m_pCatalog = info ? info->catalog : nullptr;
}

void DesktopChildDlg::ShowCatalog() {
    auto* pm = dynamic_cast<CPageChildMgrD*>(m_pPageMgr);
    if (!pm || !OpenedCatalog()) return;
    // Repaginating another catalog would show tiles that do not belong to this box, so a mismatch
    // is logged and the pages stay as they are.
    if (pm->GetCatalog() != OpenedCatalog()) {
        Log::Write(Log::kWarning, "src/dlg/DesktopChildDlg", __LINE__,
                   "DesktopChildDlg::ShowCatalog, catalog %d is not the page manager's", m_pCatalog->m_nId);
        return;
    }
    pm->Repaginate();
}

void DesktopChildDlg::LayoutContent() {
    if (!m_pOwnerInfo || !m_pPageMgr) return;
    m_rcContent = m_pOwnerInfo->content;
    // Content 0, 0, 300, 400 leaves 2, 15, 298, 352 for the tiles; the 48 pixels below equal
    // kPageBarBand.
    m_pPageMgr->m_rcItems =
        gui::Rect{m_rcContent.left + 2, m_rcContent.top + 15, m_rcContent.right - 2, m_rcContent.bottom - 48};
    m_pPageMgr->m_nRowGap = 5;
    m_pPageMgr->m_nColGap = 8;
    // Area and gaps must be set by now, and the cells must be laid out before tiles are divided
    // among pages.
    m_pPageMgr->LayoutCells();
    m_pPageMgr->Repaginate();
    m_vecCatalogs = m_pOwnerInfo->catalogs;
}

void DesktopChildDlg::ForgetGoneItems() {
    CCtrlBoxDlgD::ForgetGoneItems();
    // m_pCurChild belongs to this class, so the base cannot clear it. Code that waited on a dialog
    // compares it with its own pointer to learn whether the tile is still there.
    if (!HoldsItem(m_pCurChild)) m_pCurChild = nullptr;
}

void DesktopChildDlg::Forget() {
    if (auto* pm = dynamic_cast<CPageChildMgrD*>(m_pPageMgr)) pm->SetCatalog(nullptr, nullptr);
    m_pOwnerInfo = nullptr;
    m_pCatalog = nullptr;
    m_pCurChild = nullptr;
    m_pCurItem = nullptr;
    m_pHoverItem = nullptr;
}

bool DesktopChildDlg::IsBoxVisible() const {
    return m_hWnd && gui::IsWindowVisible(m_hWnd);
}

void DesktopChildDlg::InvalidateMain() {
    if (m_hParent) gui::InvalidateRect(m_hParent, nullptr, false);
}

void DesktopChildDlg::AfterChange(bool save) {
    InvalidateMain();
    ShowCatalog();
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    // Posted, not sent, so the command does not wait for the main window to handle it.
    if (save) plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

void DesktopChildDlg::ShowLastPageIfNew() {
    if (!m_pPageMgr) return;
    // Relies on a repagination just before. With 3 pages, page 1 shown and a tile on page 3 it
    // slides to 3; a single page, or the last one already shown, changes nothing.
    const int last = m_pPageMgr->m_nPageCount;
    if (last > 1 && last != m_pPageMgr->m_nCurPage && m_pPageMgr->PageItemCount(last) > 0) SlideToPage(last);
}

// ---- painting ----

void DesktopChildDlg::OnPaintBox() {
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(m_hWnd, &ps);
    if (g) {
        ++m_nPaintCount;
        DrawBackground(*g);
        DrawItems(*g);
        DrawPageBar(*g);
        DrawRoundBorder(m_hWnd, *g);
    }
    gui::EndPaint(m_hWnd, &ps);
}

// ---- the left button ----

void DesktopChildDlg::OnTileClick(const gui::Point& point) {
    int ordinal = -1;
    CBaseItemD* item = ItemAt(point, &ordinal);
    if (!item || !m_pPageMgr) return;
    // Press and release within one cell-size rectangle, no drag running.
    const gui::Rect area = m_pPageMgr->CellBoundsAt(point);
    if (!area.Contains(point) || !area.Contains(m_ptPressChild) || m_drag.item) return;
    // Noted before the tile is opened, because OpenOtherItem can end in OnDeleteItem, which
    // removes by ordinal and not by pointer.
    m_nMenuOrdinal = ordinal;
    // Read now, since opening a shortcut runs Forget and clears m_pCatalog.
    const int catalogId = m_pCatalog ? m_pCatalog->m_nId : 0;
    if (item->m_nId == 0) {
        gui::Rect screen = m_rcContent;
        // The popup gets screen coordinates: a content left of 10 in a box whose client area
        // starts at 500 becomes 510.
        gui::Point origin{0, 0};
        gui::ClientToScreen(m_hWnd, &origin);
        ShowAddShortcutPopup(screen.Offset(origin.x, origin.y));
    } else if (item->m_nShortcutType == 1) {
        m_pCurChild = item;
        OnOpenItem();
    } else {
        OpenOtherItem(item, point.x, point.y);
    }
    // The tile may be gone (deleted, or the box closed).
    ForgetGoneItems();
    if (!HoldsItem(item)) return;
    if (catalogId != kToolStoreCatalog) item->m_nNewCount = 0;
    m_pPageMgr->UpdateCatalogBadges();
}

void DesktopChildDlg::OnLButtonUpChild(const gui::Point& point) {
    if (ItemAt(point)) {
        OnTileClick(point);
    } else if (OnPageBarClick(point)) {
        gui::InvalidateRect(m_hWnd, nullptr, false);
        gui::UpdateWindow(m_hWnd);
    }
    InvalidateMain();
    FlushPendingInput();
    // Comes last so that OnTileClick still sees m_drag as the press and moves left it. The window
    // is tested again because the click may have closed it.
    if (m_hWnd) OnBoxLButtonUp();
}

// ---- opening ----

void DesktopChildDlg::OnOpenItem() {
    CBaseItemD* item = m_pCurChild;
    if (!item) return;
    const uint32_t now = GetTick();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // is 512 ms, which is too soon. m_bOpenedOnce lets the first open through at any tick.
    const bool acts = !m_bOpenedOnce || static_cast<uint32_t>(now - m_dwLastOpen) >= kOpenIntervalMs;
    // Refused attempts count too: opens at 0, 700 and 1400 ms act once, because each is measured
    // from the one before.
    m_dwLastOpen = now;
    m_bOpenedOnce = true;
    if (!acts) return;
    if (dynamic_cast<CCommonItemD*>(item)) {
        OpenShortcut(item);
        // Hiding sets the page manager back to page 1 through WM_SHOWWINDOW, then Forget clears
        // the pointers. The caller must not use the tile afterwards without HoldsItem.
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        Forget();
        plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgChildItemOpened, 0, 0);
        return;
    }
    OpenOtherItem(item, 0, 0);
}

// Tests for a missing program, then for a broken link, and calls the tile's own Open when neither
// applies. The dialogs wait without a time limit.
void DesktopChildDlg::OpenOtherItem(CBaseItemD* item, int x, int y) {
    if (!item) return;
    int stage = 0, status = 0;
    item->GetProgressState(&stage, &status);
    const StdString link = item->GetLink();
    ResourceD* resource = ResourceD::GetInstance();
    plat::DesktopDialog& dialog = plat::GetDesktopDialog();
    // 1. An installed tool whose program is gone: offer to delete it.
    if (status == kStatusInstalled && (link.IsEmpty() || !HFile::IsFileExist(SysText(link)))) {
        // OnDeleteItem acts on m_pCurChild and m_nMenuOrdinal, so the tile has to be set here for
        // it.
        m_pCurChild = item;
        const int answer = dialog.ShowMessage(resource->GetString(u"DesktopDlg.msgbox.title.name"),
                                              resource->FormatString(u"DesktopDlg.hint.deleteInvalid.name", item->m_strTitle),
                                              plat::kMbOkCancel | plat::kMbIconWarning, plat::kInfinite);
        if (answer == plat::kIdOk) OnDeleteItem();
        return;
    }
    // 2. A tool whose program could not be found: let the user pick it.
    if (status == kStatusLinkBroken) {
        const StdString hint = resource->GetString(u"DesktopDlg.hint.link.error");
        const int answer = dialog.ShowMessage(resource->GetString(u"DesktopDlg.msgbox.title.name"), hint,
                                              plat::kMbOkCancel | plat::kMbIconQuestion, plat::kInfinite);
        if (answer == plat::kIdOk) {
            const std::vector<std::string> chosen =
                dialog.ChooseOpenFile(StdString(), {{StdString(u"*.*"), "*.*"}}, false, plat::kInfinite);
            // The tile may have gone while the dialogs waited.
            ForgetGoneItems();
            if (HoldsItem(item) && !chosen.empty()) {
                const StdString path = Utf8ToStdString(chosen.front());
                if (!CanConvertToGbk(path)) {
                    dialog.ShowMessage(StdString(u"prompt"), hint, plat::kMbOk | plat::kMbIconInformation, plat::kInfinite);
                } else if (path != link) {
                    item->SetLink(path);
                    if (HFile::IsFileExist(chosen.front())) item->m_nTargetKind = CBaseItemD::kTargetFile;
                    // A progress item's status goes from 9 back to 8, so a later click can pass
                    // both tests above and open the tool.
                    if (CProgressItemD* tool = AsProgressItem(item)) {
                        tool->m_nStatus = kStatusInstalled;
                        tool->m_strErrStr = StdString();
                    }
                    AfterChange(true);
                }
            }
        }
        gui::EnableWindow(m_hWnd, true);
        return;
    }
    // 3.
    item->Open(x, y);
    gui::EnableWindow(m_hWnd, true);
}

// ---- the commands ----

void DesktopChildDlg::OnDeleteItem() {
    if (!OpenedCatalog() || !m_pCurChild || !m_pPageMgr) return;
    // The hover mark has to go before the tile does, or m_pHoverItem could point at a deleted
    // tile.
    if (m_pHoverItem) m_pHoverItem->m_bHover = false;
    m_pHoverItem = nullptr;
    m_pPageMgr->RemoveItem(m_nMenuOrdinal, m_pPageMgr->m_nCurPage, true);
    m_pPageMgr->UpdateCatalogBadges();
    m_pCurChild = nullptr;
    m_pCurItem = nullptr;
    AfterChange(true);
}

void DesktopChildDlg::OnMoveToPrevPage() {
    if (!OpenedCatalog() || !m_pCurChild || !m_pPageMgr) return;
    const int page = m_pPageMgr->m_nCurPage;
    if (page <= 1) return;
    MoveTileToPage(page, page - 1);
    if (page - 1 <= m_pPageMgr->m_nPageCount) m_pPageMgr->m_nCurPage = page - 1;
    m_pCurChild = nullptr;
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DesktopChildDlg::OnMoveToNextPage() {
    if (!OpenedCatalog() || !m_pCurChild || !m_pPageMgr) return;
    const int page = m_pPageMgr->m_nCurPage;
    // The last page is not tested here; OnRButtonUp greys the command there. From page 2 of 3 the
    // tile goes to page 3 and the box follows.
    MoveTileToPage(page, page + 1);
    if (page + 1 <= m_pPageMgr->m_nPageCount) m_pPageMgr->m_nCurPage = page + 1;
    m_pCurChild = nullptr;
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

void DesktopChildDlg::OnEditItem() {
    CBaseItemD* item = m_pCurChild;
    if (!OpenedCatalog() || !item || !m_pAddDlg) return;
    const int opened = m_pCatalog->m_nId;
    const int64_t answer = RunAddDialog(DesktopADDDlg::kEdit, m_vecCatalogs, OpenedCatalogIndex(), item);
    ForgetGoneItems();
    // ForgetGoneItems clears m_pCurChild when the tile vanished during the dialog, so equality
    // with item means the pointer can still be used.
    if (answer != gui::IDOK || !OpenedCatalog() || m_pCurChild != item) return;
    item->UpdateImg();
    const int target = item->GetTargetCatalog();
    if (target != 0 && target != opened) MoveItemToCatalog(target, item->m_nId);
    AfterChange(true);
}

void DesktopChildDlg::OnMoveToCatalog() {
    CBaseItemD* item = m_pCurChild;
    if (!OpenedCatalog() || !item || !m_pAddDlg) return;
    std::vector<CatalogTarget> targets;
    // The opened catalog is left out: ids 5, 9 and 12 with 9 open offer 5 and 12. The index passed
    // is therefore 0 and not OpenedCatalogIndex, which counts in the full list.
    for (const CatalogTarget& c : m_vecCatalogs)
        if (c.first != m_pCatalog->m_nId) targets.push_back(c);
    const int64_t answer = RunAddDialog(DesktopADDDlg::kMoveTo, targets, 0, item);
    ForgetGoneItems();
    if (answer != gui::IDOK || !OpenedCatalog() || m_pCurChild != item || item->GetTargetCatalog() < 0) return;
    MoveItemToCatalog(item->GetTargetCatalog(), item->m_nId);
    AfterChange(true);
}

void DesktopChildDlg::MoveItemToCatalog(int catalogId, int itemId) {
    if (!OpenedCatalog()) return;
    MoveToCatalogRecord record;
    record.sourceCatalog = m_pCatalog->m_nId;
    record.targetCatalog = catalogId;
    record.itemId = itemId;
    // The record lives on this stack, which works because SendMessage returns after the parent has
    // handled it; a posted message would find it gone.
    gui::SendMessage(m_hParent, kMsgBoxMoveToCatalog, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&record)), 0);
    m_pCurChild = nullptr;
    m_pCurItem = nullptr;
}

void DesktopChildDlg::AddItem(int mode, const StdString& path) {
    if (!OpenedCatalog() || !m_pAddDlg || !m_pPageMgr) return;
    Log::Write(Log::kInfo, "src/dlg/DesktopChildDlg", __LINE__, "DesktopChildDlg::AddItem, mode %d", mode);
    const int opened = m_pCatalog->m_nId;
    std::unique_ptr<CBaseItemD> item = std::make_unique<CCommonItemD>(m_strInstallDir);
    const int64_t answer = RunAddDialog(mode, m_vecCatalogs, OpenedCatalogIndex(), item.get(), path);
    // The catalog must be the same one as before the dialog, since the id and the page manager
    // used below belong to it.
    if (answer == gui::IDOK && OpenedCatalog() && m_pCatalog->m_nId == opened) {
        item->UpdateImg();
        item->m_nId = CBaseItemD::NewItemId();
        item->m_dLevel = 6000;
        const int target = item->GetTargetCatalog();
        if (target == 0 || target == opened) {
            item->m_nParentId = opened;
            m_pPageMgr->AddItem(item, m_pPageMgr->m_nPageCount, -1, false);
        } else {
            // A message carries a plain pointer, so ownership is given up before the send. An
            // answer of 0 means the parent refused, and the tile is taken back.
            CBaseItemD* handed = item.release();
            if (gui::SendMessage(m_hParent, kMsgBoxAddToCatalog, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handed)),
                                 target) == 0)
                item.reset(handed);
        }
        InvalidateMain();
        if (m_hParent) gui::UpdateWindow(m_hParent);
        AfterChange(true);
        ShowLastPageIfNew();
    }
    // An item nobody took (cancelled or refused) is deleted here.
    item.reset();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// ---- the context menu ----

void DesktopChildDlg::OnRButtonUp(uint64_t, const gui::Point& point) {
    if (m_drag.item || m_bCapturing) StopDrag();
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    if (!m_pItemMenu || !m_pEmptyMenu || !m_pAddMenu || !OpenedCatalog() || !m_pPageMgr || m_bMenuOpen) return;
    // In a client area 500 high, clicks from y 452 down open no menu.
    if (point.y >= client.bottom - kPageBarBand) return;
    m_ptMenu = point;
    // The menus are reused, so entries greyed by an earlier click are enabled before the rules for
    // this one are applied.
    EnableAllMenuEntries();
    if (IsReadOnly()) {
        for (int command : {kCmdDelete, kCmdPrevPage, kCmdNextPage, kCmdEdit, kCmdMoveTo})
            GreyMenuEntry(m_pItemMenu, command);
        for (int command : {kCmdAddFile, kCmdAddUrl}) {
            GreyMenuEntry(m_pAddMenu, command);
            GreyMenuEntry(m_pEmptyMenu, command);
        }
    }
    int ordinal = -1;
    CBaseItemD* item = ItemAt(point, &ordinal);
    if (item && !IsAddTile(item)) {
        m_nMenuOrdinal = ordinal;
        m_pCurChild = item;
        m_pCurItem = item;
        const int page = m_pPageMgr->m_nCurPage, pages = m_pPageMgr->m_nPageCount;
        if (page == 1) GreyMenuEntry(m_pItemMenu, kCmdPrevPage);
        bool nextHoldsOnlyAdd = false;
        if (page < pages && m_pPageMgr->PageItemCount(page) >= m_pPageMgr->CellCount()) {
            // A full page whose last tile is no add tile, followed by the add tile alone.
            CBaseItemD* last = m_pPageMgr->GetItemAt(m_pPageMgr->PageItemCount(page));
            // GetItemAt looks at the current page, so the next page is made current for one lookup
            // and put back at once.
            m_pPageMgr->m_nCurPage = page + 1;
            CBaseItemD* next = m_pPageMgr->GetItemAt(1);
            m_pPageMgr->m_nCurPage = page;
            nextHoldsOnlyAdd = last && !IsAddTile(last) && next && IsAddTile(next);
        }
        // With 12 cells, 12 tiles on page 1 and the add tile first on page 2, moving on is greyed
        // although a second page exists.
        if (page >= pages || nextHoldsOnlyAdd) GreyMenuEntry(m_pItemMenu, kCmdNextPage);
        if (!item->m_bEdit) GreyMenuEntry(m_pItemMenu, kCmdEdit);
        if (!item->m_bRemove) GreyMenuEntry(m_pItemMenu, kCmdDelete);
        if (!item->m_bDrag) {
            GreyMenuEntry(m_pItemMenu, kCmdPrevPage);
            GreyMenuEntry(m_pItemMenu, kCmdNextPage);
        }
        if (!item->m_bChangePosition) GreyMenuEntry(m_pItemMenu, kCmdMoveTo);
        TrackMenu(m_pItemMenu, point);
        return;
    }
    if (item) return;
    if (m_rcContent.Contains(point)) TrackMenu(m_pEmptyMenu, point);
}

// ---- drops ----

void DesktopChildDlg::OnDropFilesChild(uint64_t drop) {
    // When the message comes from another program its value is not used as a drop handle, not even
    // for DragFinish.
    if (gui::IsMessageFromOtherProgram()) return;
    CCatalogItemD* catalog = OpenedCatalog();
    if (!catalog || catalog->m_bReadOnly || !m_pPageMgr) {
        gui::DragFinish(drop);
        return;
    }
    const uint32_t count = gui::DragQueryFile(drop, gui::kDragQueryCount, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        std::string path;
        // A file whose path cannot be read is skipped and the rest still go in.
        if (gui::DragQueryFile(drop, i, &path) == 0) continue;
        if (CBaseItemD* added = AddDroppedFile(Utf8ToStdString(path), 0)) added->m_nParentId = catalog->m_nId;
    }
    gui::DragFinish(drop);
    ShowCatalog();
    UpdatePageBar();
    ShowLastPageIfNew();
    InvalidateMain();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

// ---- the messages ----

int64_t DesktopChildDlg::WindowProc(uint32_t message, uint64_t wParam, int64_t lParam, bool* handled) {
    const gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    *handled = true;
    switch (message) {
        case gui::WM_PAINT:
            OnPaintBox();
            return 0;
        case gui::WM_SHOWWINDOW:
            if (wParam) {
                ShowCatalog();
                LayoutContent();
                UpdatePageBar();
            } else if (m_pPageMgr) {
                m_pPageMgr->m_nCurPage = 1;
            }
            return 0;
        case gui::WM_DROPFILES:
            OnDropFilesChild(wParam);
            return 0;
        case gui::WM_LBUTTONDOWN:
            m_ptPressChild = point;
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
        case gui::WM_LBUTTONUP:
            OnLButtonUpChild(point);
            return 0;
        case gui::WM_MOUSEMOVE:
            if (!IsBoxVisible()) return 0;
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
        case kMsgChildRefresh:
            // A hidden box skips the work, as showing it repaginates anyway, but still answers 1.
            if (IsBoxVisible()) {
                ShowCatalog();
                gui::InvalidateRect(m_hWnd, nullptr, false);
            }
            return 1;
        // Neither reaches the base class; the caller is told they were not handled.
        case gui::WM_TIMER:
        case gui::WM_COPYDATA:
            *handled = false;
            return 0;
        case gui::WM_COMMAND:
            if (gui::LoWord(wParam) == static_cast<unsigned>(kCmdSwitchIconMode)) {
                plat::PostMessage(m_hParent, kMsgSwitchIconMode, 0, 0);
                return 0;
            }
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
        default:
            return CCtrlBoxDlgD::WindowProc(message, wParam, lParam, handled);
    }
}

std::string DesktopChildDlg::DumpScene() {
    SceneWriter scene;
    scene.Line("child")
        .Field("catalog", m_pCatalog ? m_pCatalog->m_nId : -1)
        .Field("content", m_rcContent)
        .Flag("readonly", IsReadOnly());
    DumpBoxScene(scene);
    return scene.Str() + "\n";
}
