// The context menus of the item boxes and the commands they give: the
// entries and the menus, which entries a tile's rights grey, the moves to
// the page before or after, edit, move into a catalog, and adding a
// shortcut or a catalog.
#include <memory>

#include "KeldoMiniDesktop/src/ctrl/DesktopMenu.h"
#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/CommonItemD.h"
#include "KeldoMiniDesktop/src/dao/PageAppMgrD.h"
#include "KeldoMiniDesktop/src/dlg/CtrlBoxDlgD.h"
#include "KeldoMiniDesktop/src/dlg/DesktopADDDlg.h"
#include "KeldoMiniDesktop/src/dlg/SceneWriter.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/WindowState.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
// Builds one set of owned menu entries and the popup menus that point into it, then carries out
// the commands chosen from them. A right release finds the tile under the cursor, stores it with
// its place and the catalog list in members, greys what does not apply and tracks a menu; the
// command methods work later from those stored members. CreateMenus must therefore have run to its
// end before a right release can show a menu. Adding, editing and moving into a catalog go through
// one shared modal dialog, whose message loop can make stored tile pointers stale. Methods that
// change tiles rebuild the page bar, repaint and post a change message to the main window.
const char* const kCtrlBoxMenusSource = "src/dlg/CtrlBoxDlgD";
}  // namespace

// ---- the entries and the menus ----

const CCtrlBoxDlgD::MenuEntrySpec* CCtrlBoxDlgD::MenuEntrySpecs(size_t* count) {
    // Static, so the pointer handed out stays valid after the return; the caller needs the count
    // because the pointer carries no length.
    static const MenuEntrySpec specs[] = {
        {kCmdAddShortcutMenu, u"AddDlg.caption.dragshortcut.name", "menu_addShortcut.ico", "menu_addShortcut_selected.ico", ""},
        {kCmdAddFile, u"DesktopDlg.popmenu.addlocalfile.name", "menu_addFile.ico", "menu_addFile_selected.ico",
         "menu_addFile_disable.ico"},
        {kCmdAddUrl, u"DesktopDlg.popmenu.addurl.name", "menu_addUrl.ico", "menu_addUrl_selected.ico", "menu_addUrl_disable.ico"},
        {kCmdAddCatalog, u"AddDlg.caption.catalog.name", "menu_addCatalog.ico", "menu_addCatalog_selected.ico", ""},
        {kCmdOpen, u"DesktopDlg.popmenu.open.name", "menu_open.ico", "menu_open_selected.ico", ""},
        {kCmdDelete, u"DesktopDlg.popmenu.delete.name", "menu_delete.ico", "menu_delete_selected.ico", "menu_delete_disable.ico"},
        {kCmdPrevPage, u"DesktopDlg.popmenu.moveto.prepage.name", "menu_up.ico", "menu_up_selected.ico", "menu_up_disable.ico"},
        {kCmdNextPage, u"DesktopDlg.popmenu.moveto.nextpage.name", "menu_down.ico", "menu_down_selected.ico",
         "menu_down_disable.ico"},
        {kCmdEdit, u"DesktopDlg.popmenu.edit.name", "menu_edit.ico", "menu_edit_selected.ico", "menu_edit_disable.ico"},
        {kCmdMoveTo, u"DesktopDlg.popmenu.moveto.name", "menu_moveTo.ico", "menu_moveTo_selected.ico", "menu_moveTo_disable.ico"},
        {kCmdPluginManager, u"DesktopDlg.popmenu.plugin.manager", "pluginmanager.ico", "pluginmanager_select.ico", ""},
        {kCmdCheckUpgrade, u"DesktopDlg.popmenu.vell.checkupgrade", "upgrade.ico", "upgrade_selected.ico", ""},
        {kCmdSwitchIconMode, u"DesktopDlg.popmenu.vell.switchiconshowsmallmode", "switchiconshowmode.ico",
         "switchiconshowmode_selected.ico", ""},
    };
    *count = sizeof(specs) / sizeof(specs[0]);
    return specs;
}

// Scans the table for the command and appends a new entry to m_vecMenuEntries, which owns it.
// Calling it twice for one command makes two entries, and FindMenuEntry then returns the first. A
// command missing from the table gives null, which makes CreateMenus stop.
DesktopMenuText* CCtrlBoxDlgD::MakeMenuEntry(int commandId) {
    size_t count = 0;
    const MenuEntrySpec* specs = MenuEntrySpecs(&count);
    for (size_t i = 0; i < count; ++i) {
        if (specs[i].command != commandId) continue;
        const std::string folder = SysText(ImageFolder());
        auto entry = std::make_unique<DesktopMenuText>(commandId, StdString(specs[i].textKey), folder, specs[i].normal,
                                                       specs[i].selected, specs[i].disabled);
        // The table's text for this entry fits only one of the two modes, so the key is replaced
        // by the one for the current mode.
        if (commandId == kCmdSwitchIconMode) entry->SetTextKey(IconModeEntryKey());
        m_vecMenuEntries.push_back(std::move(entry));
        // The raw pointer survives later growth of the vector: only the unique_ptr objects move,
        // not the entries they hold.
        return static_cast<DesktopMenuText*>(m_vecMenuEntries.back().get());
    }
    return nullptr;
}

DesktopMenuText* CCtrlBoxDlgD::FindMenuEntry(int commandId) const {
    for (const auto& entry : m_vecMenuEntries)
        if (entry->m_nCommandId == commandId) return static_cast<DesktopMenuText*>(entry.get());
    return nullptr;
}

// The text names the mode to switch to, not the present one: "big" gives the small-mode key, and
// any other value gives the big-mode key.
StdString CCtrlBoxDlgD::IconModeEntryKey() {
    return WindowState::GetInstance()->GetIconShowMode() == u"big" ? StdString(u"DesktopDlg.popmenu.vell.switchiconshowsmallmode")
                                       : StdString(u"DesktopDlg.popmenu.vell.switchiconshowbigmode");
}

// Fills raw owning pointers, so DestroyMenus has to run before this is called again or the earlier
// menus are lost. m_pEmptyMenu is set last: if a step fails and returns early, it is still unset,
// and OnRButtonUp shows nothing while it or the item menu is null.
void CCtrlBoxDlgD::CreateMenus() {
    // 1. The entries in the table's order, each only after the one before.
    static const int kBaseEntries[] = {kCmdAddShortcutMenu, kCmdAddFile, kCmdAddUrl, kCmdOpen, kCmdDelete,
                                       kCmdPrevPage, kCmdNextPage, kCmdEdit, kCmdMoveTo, kCmdPluginManager,
                                       kCmdCheckUpgrade, kCmdSwitchIconMode};
    for (int command : kBaseEntries)
        if (!MakeMenuEntry(command)) return;
    m_pMenuOpen = FindMenuEntry(kCmdOpen);
    m_pMenuDelete = FindMenuEntry(kCmdDelete);
    m_pMenuEdit = FindMenuEntry(kCmdEdit);
    m_pMenuMoveTo = FindMenuEntry(kCmdMoveTo);
    m_pMenuPrevPage = FindMenuEntry(kCmdPrevPage);
    m_pMenuNextPage = FindMenuEntry(kCmdNextPage);
    m_pMenuAddFile = FindMenuEntry(kCmdAddFile);
    m_pMenuAddUrl = FindMenuEntry(kCmdAddUrl);
    m_pMenuIconMode = FindMenuEntry(kCmdSwitchIconMode);
    // 2. The "add" submenu.
    m_pAddMenu = new DesktopMenu;
    if (!m_pAddMenu->CreatePopupMenu()) return;
    m_pAddMenu->AppendEntry(m_pMenuAddFile);
    m_pAddMenu->AppendEntry(m_pMenuAddUrl);
    // 3. The item menu.
    m_pItemMenu = new DesktopMenu;
    if (!m_pItemMenu->CreatePopupMenu()) return;
    m_pItemMenu->AppendEntry(m_pMenuOpen);
    m_pItemMenu->AppendEntry(m_pMenuDelete);
    m_pItemMenu->AppendEntry(m_pMenuPrevPage);
    m_pItemMenu->AppendEntry(m_pMenuNextPage);
    // The submenu needs its own entries before it is attached here, and it stays a separate object
    // that DestroyMenus deletes as well.
    m_pItemMenu->AppendPopup(FindMenuEntry(kCmdAddShortcutMenu), *m_pAddMenu);
    m_pItemMenu->AppendEntry(m_pMenuEdit);
    m_pItemMenu->AppendEntry(m_pMenuMoveTo);
    m_pItemMenu->AppendEntry(FindMenuEntry(kCmdCheckUpgrade));
    // 4. The empty-space menu.
    m_pEmptyMenu = m_pAddMenu;
}

// Deletes each menu once although two pointers may share one, then sets all of them to null so
// that a second call does no harm.
void CCtrlBoxDlgD::DestroyMenus() {
    // The empty-space menu may be the "add" submenu itself.
    if (m_pEmptyMenu != m_pAddMenu && m_pEmptyMenu != m_pItemMenu) delete m_pEmptyMenu;
    delete m_pItemMenu;
    delete m_pAddMenu;
    m_pItemMenu = nullptr;
    m_pAddMenu = nullptr;
    m_pEmptyMenu = nullptr;
    m_pMenuOpen = m_pMenuDelete = m_pMenuEdit = m_pMenuMoveTo = nullptr;
    m_pMenuPrevPage = m_pMenuNextPage = m_pMenuAddFile = m_pMenuAddFolder = m_pMenuAddUrl = nullptr;
    m_pMenuIconMode = nullptr;
    // The entries go last because the menu rows carry pointers to them as item data; the borrowed
    // m_pMenu pointers were cleared above for the same reason.
    m_vecMenuEntries.clear();
}

// Undoes the greying left by the previous right click, since the same menus are used again each
// time. Each menu is offered every entry's id, whether it holds that entry or not, and a menu
// reached through two pointers is simply done twice.
void CCtrlBoxDlgD::EnableAllMenuEntries() {
    for (DesktopMenu* menu : {m_pItemMenu, m_pAddMenu, m_pEmptyMenu}) {
        if (!menu) continue;
        for (const auto& entry : m_vecMenuEntries) menu->EnableEntry(entry->m_nCommandId, true);
    }
}

void CCtrlBoxDlgD::GreyMenuEntry(DesktopMenu* menu, int commandId) {
    if (menu) menu->EnableEntry(commandId, false);
}

// Blocks until the menu closes while messages go on being handled, so m_bMenuOpen is true for
// exactly that time. OnRButtonUp reads it to refuse a second menu, and DumpMenuScene to know that
// there are rows to write. The point comes in client coordinates, but tracking needs screen
// coordinates.
void CCtrlBoxDlgD::TrackMenu(DesktopMenu* menu, const gui::Point& client) {
    if (!menu) return;
    gui::Point screen = client;
    gui::ClientToScreen(m_hWnd, &screen);
    m_bMenuOpen = true;
    menu->Track(gui::TPM_LEFTBUTTON, screen.x, screen.y, m_hWnd);
    m_bMenuOpen = false;
}

// A right release first puts down a tile being dragged, then goes on to the menu. Over a tile it
// opens the item menu, over free space inside the client area the empty-space menu.
void CCtrlBoxDlgD::OnRButtonUp(uint64_t, const gui::Point& point) {
    // 1.
    if (m_drag.item || m_bCapturing) StopDrag();
    if (!m_pItemMenu || !m_pEmptyMenu || !m_pPageMgr || m_bMenuOpen) return;
    // 2.
    m_ptMenu = point;
    // Refreshed on each right click because OnMoveToCatalog later offers m_vecCatalogs as it
    // stands, without building the list again.
    m_pPageMgr->BuildCatalogList();
    m_vecCatalogs = m_pPageMgr->GetCatalogList();
    int ordinal = -1;
    CBaseItemD* item = ItemAt(point, &ordinal);
    EnableAllMenuEntries();
    // 3.
    if (item) {
        // Tiles of this shortcut type get no menu at all, and m_pCurItem and m_nMenuOrdinal keep
        // their earlier values.
        if (item->m_nShortcutType == 3) return;
        // The commands have no arguments of their own: MoveTileToPage takes the tile by this
        // ordinal, and the other commands use m_pCurItem.
        m_nMenuOrdinal = ordinal;
        m_pCurItem = item;
        const int page = m_pPageMgr->m_nCurPage;
        if (page == 1) GreyMenuEntry(m_pItemMenu, kCmdPrevPage);
        // The next page must exist and hold at least two items. On page 2 of 3 the entry stays
        // enabled if page 3 has two items and is greyed if it has one; on page 3 it is greyed
        // because 4 > 3. The count test comes first, so PageItemCount is not asked about a page
        // past the end.
        if (page + 1 > m_pPageMgr->m_nPageCount || m_pPageMgr->PageItemCount(page + 1) <= 1)
            GreyMenuEntry(m_pItemMenu, kCmdNextPage);
        if (!item->m_bEdit) GreyMenuEntry(m_pItemMenu, kCmdEdit);
        if (!item->m_bRemove) GreyMenuEntry(m_pItemMenu, kCmdDelete);
        // A tile that may not change position loses all three moves. The check of the app page
        // manager is reached only for tiles that may, and a manager of another class adds no
        // limit.
        if (!item->m_bChangePosition) {
            GreyMenuEntry(m_pItemMenu, kCmdMoveTo);
            GreyMenuEntry(m_pItemMenu, kCmdPrevPage);
            GreyMenuEntry(m_pItemMenu, kCmdNextPage);
        } else if (auto* apps = dynamic_cast<CPageAppMgrD*>(m_pPageMgr); apps && !apps->CanMoveToPreviousPage()) {
            GreyMenuEntry(m_pItemMenu, kCmdPrevPage);
        }
        // Catalogs are not put into other catalogs, so a catalog tile cannot be moved to one.
        if (AsCatalog(item) || m_bSingleCatalog) GreyMenuEntry(m_pItemMenu, kCmdMoveTo);
        TrackMenu(m_pItemMenu, point);
        return;
    }
    // 4.
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    // While the box has the mouse captured, a release outside its window still arrives here, and
    // such a point gets no menu.
    if (!client.Contains(point)) return;
    // Without a current tile, the edit and move commands return early.
    m_pCurItem = nullptr;
    TrackMenu(m_pEmptyMenu, point);
}

// Owner-drawn menus send their measure and draw requests to the window that tracks them. The menu
// is looked up by its handle, and false tells the caller that the message was not for one of these
// menus.
bool CCtrlBoxDlgD::OnMenuOwnerMessage(uint32_t message, int64_t lParam) {
    if (message == gui::WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<gui::MeasureItemStruct*>(static_cast<intptr_t>(lParam));
        DesktopMenu* menu = mis ? DesktopMenu::FromHandle(mis->menu) : nullptr;
        if (!menu) return false;
        // Passed as a pointer because measuring has to write the row's size back into the
        // structure; drawing only reads its own.
        menu->MeasureItem(mis);
        return true;
    }
    if (message == gui::WM_DRAWITEM) {
        auto* dis = reinterpret_cast<gui::DrawItemStruct*>(static_cast<intptr_t>(lParam));
        DesktopMenu* menu = dis ? DesktopMenu::FromHandle(dis->menu) : nullptr;
        if (!menu) return false;
        menu->DrawItem(*dis);
        return true;
    }
    return false;
}

void CCtrlBoxDlgD::DumpMenuScene(SceneWriter& scene) {
    if (!m_bMenuOpen) return;
    for (const gui::TrackedMenuRow& row : gui::GetTrackedMenuRows()) {
        // The item data holds the entry's address. A row without one falls back to the id and text
        // the menu system reports for it.
        const auto* entry = reinterpret_cast<const DesktopMenuItem*>(static_cast<uintptr_t>(row.itemData));
        scene.Line("menu")
            .Field("level", row.level)
            .Field("row", row.position)
            .Field("id", entry ? entry->m_nCommandId : static_cast<int>(row.id))
            .Flag("grayed", (row.flags & (gui::MF_GRAYED | gui::MF_DISABLED)) != 0)
            .Flag("popup", (row.flags & gui::MF_POPUP) != 0)
            .Flag("marked", row.marked)
            .Field("rect", row.screen)
            .Text("text", entry ? entry->m_strText : row.text);
    }
}

// Writes nothing unless RunAddDialog is inside its modal loop and the window is really visible.
// Hidden or absent controls are skipped, so the lines written differ with the dialog's mode.
void CCtrlBoxDlgD::DumpAddDialogScene(SceneWriter& scene) {
    const gui::WindowHandle dlg = m_pAddDlg ? m_pAddDlg->GetSafeHwnd() : 0;
    if (!m_bAddDlgOpen || !dlg || !gui::IsWindowVisible(dlg)) return;
    gui::Rect rect;
    gui::GetWindowRect(dlg, &rect);
    scene.Line("adddlg").Field("mode", m_pAddDlg->GetOperation()).Field("rect", rect);
    for (int id : {DesktopADDDlg::IDC_EDIT_LINK, DesktopADDDlg::IDC_BTN_BROWSE, DesktopADDDlg::IDC_EDIT_TITLE,
                   DesktopADDDlg::IDC_COMBO_CATALOG, static_cast<int>(gui::IDOK), static_cast<int>(gui::IDCANCEL)}) {
        const gui::WindowHandle control = gui::GetDlgItem(dlg, id);
        if (!control || !gui::IsWindowVisible(control)) continue;
        gui::GetWindowRect(control, &rect);
        scene.Line("control")
            .Field("id", id)
            .Field("rect", rect)
            .Flag("enabled", gui::IsWindowEnabled(control))
            .Text("text", gui::GetWindowText(control));
    }
}

// ---- the commands ----

void CCtrlBoxDlgD::OnAddFolderShortcut() {
    AddItem(2, StdString());
}

void CCtrlBoxDlgD::OnAddFileShortcut() {
    AddItem(1, StdString());
}

void CCtrlBoxDlgD::OnAddUrlShortcut() {
    AddItem(3, StdString());
}

// Takes the tile at m_nMenuOrdinal off the page and inserts it at the first place of the target
// page. With ordinal 4 on page 3 and target 2, it lands at place 1 of page 2, or returns to place
// 4 of page 3 if refused. Ordinals count from 1, and without an app page manager nothing happens.
void CCtrlBoxDlgD::MoveTileToPage(int page, int targetPage) {
    auto* apps = dynamic_cast<CPageAppMgrD*>(m_pPageMgr);
    if (!apps || m_nMenuOrdinal < 1) return;
    std::unique_ptr<CBaseItemD> moved;
    if (!apps->RemoveItem(m_nMenuOrdinal, page, false, &moved) || !moved) return;
    // AddItem takes the unique_ptr by reference and empties it when it accepts the tile, so a
    // pointer still set afterwards means refusal and the tile is still owned here.
    if (!apps->AddItem(moved, targetPage, 1, false)) {
        // Refused: the tile goes back where it was.
        apps->AddItem(moved, page, m_nMenuOrdinal, false);
    }
    // Reached with a tile only if both pages refused it; the manager then deletes it.
    if (moved) apps->DeleteItem(std::move(moved));
}

void CCtrlBoxDlgD::OnMoveToPrevPage() {
    // m_pCurItem was stored when the menu opened, and the tile may have gone since, so stale
    // pointers are dropped before the null test.
    ForgetGoneItems();
    if (!m_pPageMgr || !m_pCurItem) return;
    const int page = m_pPageMgr->m_nCurPage;
    if (page <= 1) return;
    MoveTileToPage(page, page - 1);
    // The page count is read after the move, so the page made current is checked against the pages
    // that exist now.
    if (page - 1 >= 1 && page - 1 <= m_pPageMgr->m_nPageCount) m_pPageMgr->m_nCurPage = page - 1;
    m_pCurItem = nullptr;
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    // Posted, not sent, so the main window handles the change only after this method has finished
    // with its own state.
    plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

// Has no page limit of its own: the menu greys the entry on the last page, and MoveTileToPage puts
// back a tile that the target refuses.
void CCtrlBoxDlgD::OnMoveToNextPage() {
    ForgetGoneItems();
    if (!m_pPageMgr || !m_pCurItem) return;
    const int page = m_pPageMgr->m_nCurPage;
    // The manager makes the page of the insertion current.
    MoveTileToPage(page, page + 1);
    m_pCurItem = nullptr;
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

void CCtrlBoxDlgD::OnEditItem() {
    ForgetGoneItems();
    // Kept locally to compare with m_pCurItem after the dialog. It must not be dereferenced before
    // that comparison, as it may point to a deleted tile.
    CBaseItemD* item = m_pCurItem;
    if (!item || !m_pAddDlg || !m_pPageMgr) return;
    m_pPageMgr->BuildCatalogList();
    m_vecCatalogs = m_pPageMgr->GetCatalogList();
    CCatalogItemD* catalog = AsCatalog(item);
    // Set before the dialog opens, so it holds even when the user cancels.
    if (catalog) catalog->m_nTargetKind = 0;
    const int64_t answer = RunAddDialog(DesktopADDDlg::kEdit, m_vecCatalogs, 0, item);
    // The dialog's loop took messages: the tile may be gone.
    ForgetGoneItems();
    if (answer != gui::IDOK || m_pCurItem != item) return;
    item->UpdateImg();
    // A target of 0 leaves the tile where it is. After the move the tile may belong elsewhere, so
    // item is not used again below.
    if (!catalog && item->GetTargetCatalog() != 0) MoveItemToCatalog(item->GetTargetCatalog(), item->m_nId);
    m_pPageMgr->BuildCatalogList();
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

void CCtrlBoxDlgD::OnMoveToCatalog() {
    ForgetGoneItems();
    CBaseItemD* item = m_pCurItem;
    if (!item || !m_pAddDlg || !m_pPageMgr) return;
    std::vector<CatalogTarget> targets;
    // Id 0 stands for no catalog here, and moving into a catalog needs a real one, so it is left
    // out of the choices.
    for (const CatalogTarget& c : m_vecCatalogs)
        if (c.first != 0) targets.push_back(c);
    const int64_t answer = RunAddDialog(DesktopADDDlg::kMoveTo, targets, 0, item);
    ForgetGoneItems();
    if (answer != gui::IDOK || m_pCurItem != item || item->GetTargetCatalog() < 0) return;
    MoveItemToCatalog(item->GetTargetCatalog(), item->m_nId);
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
}

// The record lives on the stack and its address travels in the message. That works because
// SendMessage returns only after the handler has finished; a posted message would arrive with a
// dangling pointer.
void CCtrlBoxDlgD::MoveItemToCatalog(int catalogId, int itemId) {
    if (!m_pCurItem) return;
    MoveToCatalogRecord record;
    record.sourceCatalog = 0;
    record.targetCatalog = catalogId;
    record.itemId = itemId;
    gui::SendMessage(m_hWnd, kMsgBoxMoveToCatalog, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&record)), 0);
    // The tile may have left this page, so it is no longer the current one.
    m_pCurItem = nullptr;
}

// Sets up the shared dialog and runs it; the settings must be in place before DoModal. Without a
// dialog the answer is IDCANCEL, which callers treat like a user's cancel. The dialog writes into
// the caller's item, which must stay alive until the return.
int64_t CCtrlBoxDlgD::RunAddDialog(int mode, const std::vector<CatalogTarget>& catalogs, int selected, CBaseItemD* item,
                                   const StdString& path) {
    if (!m_pAddDlg) return gui::IDCANCEL;
    if (!path.IsEmpty()) m_pAddDlg->SetPath(path);
    m_pAddDlg->SetImageFolder(ImageFolder());
    m_pAddDlg->SetOperation(mode);
    m_pAddDlg->SetCatalogList(catalogs, selected);
    m_pAddDlg->SetItem(item);
    m_bAddDlgOpen = true;
    const int64_t answer = m_pAddDlg->DoModal();
    m_bAddDlgOpen = false;
    // The dialog outlives the call, while AddItem may delete its item soon after, so the dialog
    // must not keep the pointer.
    m_pAddDlg->SetItem(nullptr);
    return answer;
}

// An install folder /opt/box and an image folder img give /opt/box/img/. The closing slash matters
// because MakeMenuEntry passes the folder and the icon names on separately.
StdString CCtrlBoxDlgD::ImageFolder() const {
    // A path of this system: the folder joined with "/", not "\\".
    return SysToWide(HFile::AppendSlash(SysText(m_strInstallDir)) + SysText(m_strImgDir) + "/");
}

// Creates the item first, lets the dialog fill it in, and passes on ownership only after OK. The
// unique_ptr covers every other way out.
void CCtrlBoxDlgD::AddItem(int mode, const StdString& path) {
    // 1.
    if (!m_pAddDlg) return;
    Log::Write(Log::kInfo, kCtrlBoxMenusSource, __LINE__, "CCtrlBoxDlgD::AddItem, mode %d", mode);
    if (m_pPageMgr) {
        m_pPageMgr->BuildCatalogList();
        m_vecCatalogs = m_pPageMgr->GetCatalogList();
    }
    std::unique_ptr<CBaseItemD> item;
    if (mode == DesktopADDDlg::kAddCatalog)
        item = std::make_unique<CCatalogItemD>(m_strInstallDir);
    else
        item = std::make_unique<CCommonItemD>(m_strInstallDir);
    // 2.
    const int64_t answer = RunAddDialog(mode, m_vecCatalogs, 0, item.get(), path);
    // 3.
    if (answer == gui::IDOK && m_pPageMgr) {
        // The id is drawn only after OK, so a cancelled dialog uses none up.
        item->m_nId = CBaseItemD::NewItemId();
        item->m_dLevel = 6000;
        item->UpdateImg();
        const int target = item->GetTargetCatalog();
        if (mode != DesktopADDDlg::kAddCatalog && target != 0) {
            // Released before the message is sent because the receiver may own, or even delete,
            // the item by the time the call returns. An answer of 0 means it was not taken, and
            // ownership comes back; unlike in AddDroppedFile, the item is then not tried on the
            // page.
            CBaseItemD* raw = item.release();
            // The main window takes the item, or leaves it ours.
            if (gui::SendMessage(m_hWnd, kMsgBoxAddToCatalog, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(raw)),
                                 target) == 0)
                item.reset(raw);
        } else {
            // A new catalog's child list is prepared while the item is still owned here, before
            // the page gets it.
            if (CCatalogItemD* catalog = AsCatalog(item.get()))
                CPageMgrBaseD::EnsureAddTile(m_strInstallDir, catalog->m_lstChildren, catalog->m_nId);
            if (!m_pPageMgr->AddItem(item, m_pPageMgr->m_nCurPage, -1, false))
                Log::Write(Log::kWarning, kCtrlBoxMenusSource, __LINE__, "CCtrlBoxDlgD::AddItem, the page refused item");
        }
        plat::PostMessage(ResourceD::GetInstance()->GetMainWnd(), kMsgBoxItemsChanged, 0, 0);
    }
    // 4. An item nobody took (cancelled or refused) is deleted here.
    item.reset();
    // Built again after item.reset(), so the list shows a catalog just added and nothing of an
    // item that was dropped.
    if (m_pPageMgr) {
        m_pPageMgr->BuildCatalogList();
        m_vecCatalogs = m_pPageMgr->GetCatalogList();
    }
    UpdatePageBar();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}
