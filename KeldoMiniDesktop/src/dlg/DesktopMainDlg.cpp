/*
 * Starts the desktop window and runs its tabs, pages, catalog box, saving, menus and shell
 * commands. OnInitDialog sets the order: roots and item table first, then the data files that
 * yield m_mapTabs, the pictures, a page per loadable tab in m_mapPages, and last the child box,
 * berth and layout. m_mapPages owns the pages; m_pCurrentPage and the base's m_pPageMgr merely
 * borrow one, so a tab switch sets both. A tab can stand in m_mapTabs without a page, hence the
 * null tests after GetPage. Commands are posted to the shell's window, so they return before the
 * shell has acted.
 */
#include "KeldoMiniDesktop/src/dlg/DesktopMainDlg.h"

#include <tinyxml.h>

#include "KeldoMiniDesktop/src/ctrl/DesktopMenu.h"
#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"
#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "KeldoMiniDesktop/src/dao/CatalogItemD.h"
#include "KeldoMiniDesktop/src/dao/ConvertData.h"
#include "KeldoMiniDesktop/src/dlg/DesktopChildDlg.h"
#include "KeldoMiniDesktop/src/dlg/DesktopDock.h"
#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "KeldoMiniDesktop/src/utils/DeskFeatureLog.h"
#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "KeldoMiniDesktop/src/utils/WindowState.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Image.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "utils/DeskPlugUtils.h"
#include "utils/HFile.h"
#include "utils/InitPluginManager.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kDesktopMainDlgSource = "src/dlg/DesktopMainDlg";
const char* const kDeskPlugLibrary = "DeskPlug.dll";
// The child box beside the main window.
constexpr int kChildWideWidth = 388;
constexpr int kChildNarrowWidth = 316;
// A main window this wide or wider gets the wide box: 384 gives 388, 383 gives 316. Both default
// window widths, 384 and 312, end up with a box 4 pixels wider than themselves.
constexpr int kChildWideFrom = 384;
// The flush of pending input.

// The page managers keep the tab's name in GBK; the tab table has it as
// system text.
std::string GbkName(const TabDocument& tab) {
    // Converted by way of UTF-16, since the two narrow encodings have no direct conversion here.
    return WideToGbk(SysToWide(tab.name));
}

}  // namespace

// An empty host or port keeps the member's default, localhost and 7890. m_dataExport takes
// ResourceD's root as it stands at this moment, before OnInitDialog runs.
CDesktopMainDlg::CDesktopMainDlg(gui::WindowHandle parent, const StdString& host, const StdString& port,
                                 const StdString& userName)
    : CCtrlBoxDlgD(parent), m_dataExport(ResourceD::GetInstance()->GetRoot()) {
    ResourceD* resource = ResourceD::GetInstance();
    if (!host.IsEmpty()) m_strHsHost = host;
    if (!port.IsEmpty()) m_strHsPort = port;
    m_strUserName = userName;
    m_bDrawNewItem = resource->GetDeskValue(u"drawnewitem") == u"true";
    // Just the exact text "true" turns the tip off; other text leaves it shown.
    m_bShowLoginTip = !(resource->GetDeskValue(u"closelogintip") == u"true");
    m_bStartHidden = true;
    m_bResizable = true;
    m_bCloudRemind = true;
    m_nEdgeOffsetX = 3;
    m_nEdgeOffsetY = 3;
}

// The reset is needed because m_pChildMgr is declared after m_pChildDlg: members are destroyed in
// reverse order, so without it the manager would go while the box still pointed to it.
CDesktopMainDlg::~CDesktopMainDlg() {
    // The boxes go before the page managers their tiles belong to.
    m_pChildDlg.reset();
    // The pages are freed with m_mapPages after this body, but before the base destructor runs.
    // Clearing the borrowed pointer keeps the base from holding a freed page.
    m_pPageMgr = nullptr;
    m_pCurrentPage = nullptr;
}

// Looks up with find, so asking for an unknown tab adds no empty entry to the map. Null also means
// a known tab whose items failed to load at the start.
CPageAppMgrD* CDesktopMainDlg::GetPage(int tab) const {
    auto it = m_mapPages.find(tab);
    return it == m_mapPages.end() ? nullptr : it->second.get();
}

// The name becomes a folder in a path, so one that is not a plain file name counts as no user: the
// callers then pass an empty text on.
std::string CDesktopMainDlg::UserFolderName() const {
    const std::string name = SysText(m_strUserName);
    return HFile::IsPlainFileName(name) ? name : std::string();
}

// ---- the start ----

bool CDesktopMainDlg::OnInitDialog() {
    ResourceD* resource = ResourceD::GetInstance();
    // 1. Messages of other programs are checked by their endpoint already.
    // 2.
    gui::SetWindowText(m_hWnd, kTitle);
    HfontUtils::CheckUiFontInstalled(m_hWnd);
    // Published early, before the plug-in manager, DeskPlug and the boxes are set up.
    resource->SetMainWnd(m_hWnd);
    gui::SetWindowLongPtr(m_hWnd, gui::GWL_STYLE, gui::GetWindowLongPtr(m_hWnd, gui::GWL_STYLE) | gui::WS_CLIPCHILDREN);
    // With WS_EX_APPWINDOW set, Windows would force a taskbar button for the window while it is
    // visible.
    gui::SetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE,
                          gui::GetWindowLongPtr(m_hWnd, gui::GWL_EXSTYLE) & ~static_cast<int64_t>(gui::WS_EX_APPWINDOW));
    // 3.
    m_strProgramFolder = resource->GetProgramFolder();
    // Set before the steps below, because the item table, DeskPlug, the data files and the default
    // pictures build their paths from m_strRoot.
    m_strRoot = resource->GetRoot();
    m_strDataRoot = resource->GetDataRoot();
    // 4.
    InitPluginManager::GetInstance()->Init(m_strRoot);
    LoadItemTable(m_itemTable, m_strRoot, StdString());
    // 5.
    InitDeskPlug();
    // 6. Hidden until the shell shows it.
    // 7., 8.
    InitDataFiles();
    // 9.
    LoadTitleImages();
    WindowState* state = WindowState::GetInstance();
    // The pictures are loaded by now: CreateChildBox takes the title, tab strip and bottom heights
    // from them, and a picture not yet loaded would count as 0.
    const gui::Rect initial = GetInitialRect(*this);
    CBaseItemD::SetIconMetrics(state->GetIconShowMode());
    CBaseItemD::BuildTitleFont();
    m_pTextFont = gui::CreateFontIndirect(HfontUtils::GetUiLogFont(12));
    // The box gets its rectangle before the next two calls, which measure m_rcWindow.
    InitBox(SysToWide(m_strRoot), initial);
    CreateItemArea();
    CreateChildBox();
    // 10.
    const int saved = state->m_nCurrentTab;
    // The saved tab must be in the table and have a page. A saved 7 without a page falls back to
    // 1; if tab 1 has no page either, m_pCurrentPage is null, and the code below allows for that.
    m_nCurrentTab = m_mapTabs.count(saved) && GetPage(saved) ? saved : 1;
    m_pCurrentPage = GetPage(m_nCurrentTab);
    SetPageMgr(m_pCurrentPage);
    // 11. Sockets need no start here.
    // 12.
    if (!m_strUserName.IsEmpty()) m_bLoggedIn = true;
    // 13.
    if (state->m_nBerthState >= 1 && state->m_nBerthState <= 4) DockAtPoint(initial, SavedBerthPoint(*state));
    // 14.
    CCtrlBoxDlgD::OnInitDialog();
    // Pages are laid out before the saved page number is looked at, since that number is checked
    // against the page count. Pages count from 1, so a saved 0, or a 4 when there are 3 pages, is
    // ignored.
    LayoutAllPages();
    if (m_pCurrentPage && state->m_nCurrentPage >= 1 && state->m_nCurrentPage <= m_pCurrentPage->m_nPageCount)
        m_pCurrentPage->m_nCurPage = state->m_nCurrentPage;
    UpdatePageBar();
    LayoutTabs();
    LayoutTitleButtons();
    LayoutBottomBar();
    AddTools();
    // 15.
    if (const plat::WindowHandle shell = resource->GetParentWnd())
        plat::PostMessage(shell, kShellRegister, 0, static_cast<int64_t>(m_hWnd));
    // 16.
    WriteCloudRemindFile();
    Log::Write(Log::kInfo, kDesktopMainDlgSource, __LINE__, "Start up desktop successfully");
    return true;
}

// Needs m_itemTable loaded. Old data is converted or cleared before the tabs' files are built, and
// the tab table is fetched last so that it comes from the finished build.
void CDesktopMainDlg::InitDataFiles() {
    ResourceD* resource = ResourceD::GetInstance();
    CConvertData convert(m_strRoot, m_itemTable);
    if (resource->IsConvert())
        convert.Convert();
    else
        convert.DeleteOldFiles();
    m_dataExport.BuildDataFiles(m_itemTable);
    m_mapTabs = m_dataExport.GetTabTable();
}

// When the library does not load, the function returns and the berth flags keep their initial
// values: m_bBerths true, m_bForwardBerths false. A library that merely lacks InitResource is
// logged, and its berth settings are still read.
void CDesktopMainDlg::InitDeskPlug() {
    const std::string folder = m_strRoot + "plugins/deskplug/";
    if (!m_deskPlug.Load(folder, kDeskPlugLibrary, [&](int error) {
            Log::Write(Log::kError, kDesktopMainDlgSource, __LINE__, "LoadLibrary:[%s] failed, LastError is [%d]",
                       (folder + kDeskPlugLibrary).c_str(), error);
        }))
        return;
    using InitResourceFn = void (*)(const char*);
    // Hands the plug-in its root before the berth settings are asked of it.
    if (auto init = m_deskPlug.Get<InitResourceFn>("InitResource"))
        init(m_strRoot.c_str());
    else
        Log::Write(Log::kError, kDesktopMainDlgSource, __LINE__, "[InitResource] failed, LastError is [%d]", 0);
    m_bBerths = DeskPlugUtils::GetBerths(m_deskPlug);
    m_bForwardBerths = DeskPlugUtils::GetForwardBerths(m_deskPlug);
}

// Makes a page for each tab whose items load. A tab that fails is left out of m_mapPages, so
// LayoutTabs gives it no button and SetCurrentTab refuses it.
void CDesktopMainDlg::CreateItemArea() {
    WindowState* state = WindowState::GetInstance();
    // The window's size moved to the origin, because pages work in client coordinates, not screen
    // ones.
    const gui::Rect client{0, 0, m_rcWindow.Width(), m_rcWindow.Height()};
    const std::string user = UserFolderName();
    for (auto& entry : m_mapTabs) {
        const int tab = entry.first;
        const TabDocument& doc = entry.second;
        auto page = std::make_unique<CPageAppMgrD>(client, tab, GbkName(doc), doc.dataFile, doc.privateFile);
        if (tab == state->m_nCurrentTab) page->m_bCurrentTab = true;
        if (!page->LoadItems(m_strRoot, m_strRoot, doc.dataFile, doc.hidden, true)) continue;
        // Loaded after the shared items. No path or no file simply means that the user has no
        // private items for this tab.
        const std::string privatePath = page->GetPrivateFilePath(m_strRoot, user);
        if (!privatePath.empty() && HFile::IsFileExist(privatePath)) page->LoadPrivateXML(privatePath);
        // Built once both shared and private items are in, so that catalogs from either are listed
        // before the badges are updated.
        page->BuildCatalogList();
        page->UpdateCatalogBadges();
        m_mapPages[tab] = std::move(page);
    }
    if (ResourceD::GetInstance()->GetString(u"KeldoVell.language") == u"en_us") {
        for (int tab : {0, 1})
            if (CPageAppMgrD* page = GetPage(tab)) page->RefreshAddTitles();
    }
}

// The box overlaps the window's edge by one pixel. For a 384 wide window at left 900, 900 - 388 +
// 1 = 513, so the box spans 513 to 901. At left 100 the result is -287, below 0, so the box starts
// at right - 1 = 483. A left of 387 gives exactly 0 and still fits on the left side.
gui::Rect CDesktopMainDlg::ChildBoxRect(const gui::Rect& window, int top, int bottom) {
    const int width = window.Width() >= kChildWideFrom ? kChildWideWidth : kChildNarrowWidth;
    const int left = window.left - width + 1 >= 0 ? window.left - width + 1 : window.right - 1;
    return gui::Rect{left, window.top + top, left + width, window.bottom - bottom + 3};
}

// Makes the catalog box hidden behind its manager: the manager comes first because the box is
// handed a bare pointer to it. OpenCatalog relies on both being made here and tests the box alone.
void CDesktopMainDlg::CreateChildBox() {
    m_pChildMgr = std::make_unique<CPageChildMgrD>(gui::Rect{});
    m_pChildDlg = std::make_unique<DesktopChildDlg>(m_hWnd);
    const gui::Rect place =
        ChildBoxRect(m_rcWindow, (m_pTitleBkg ? m_pTitleBkg->Height() : 0) + (m_pTabStrip ? m_pTabStrip->Height() : 0),
                     m_pBottomBkg ? m_pBottomBkg->Height() : 0);
    m_pChildDlg->InitBox(SysToWide(m_strRoot), place);
    m_pChildDlg->SetPageMgr(m_pChildMgr.get());
    // Client coordinates of the box itself, hence the origin at 0, 0.
    m_childInfo.content = gui::Rect{0, 0, place.Width(), place.Height()};
    m_pChildDlg->SetOwnerInfo(&m_childInfo);
    m_pChildDlg->Create(StdString());
}

// Makes the file when it is absent, then reads it back. A new file's remindstate has no value
// attribute, so the reminder stays on; just a stored "0" turns it off, and a file that cannot be
// loaded leaves it on as well.
void CDesktopMainDlg::WriteCloudRemindFile() {
    const std::string path = m_strProgramFolder + "userdata/cloudbackupremind";
    if (!HFile::IsFileExist(path)) {
        TiXmlDocument doc;
        doc.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", "yes"));
        TiXmlElement root("root");
        root.InsertEndChild(TiXmlElement("remindstate"));
        doc.InsertEndChild(root);
        // The userdata folder may not exist yet, and saving the file needs it.
        HFile::CreateDirs(HFile::GetDirPart(path));
        if (!Jquery::SaveFile(path, &doc))
            Log::Write(Log::kError, kDesktopMainDlgSource, __LINE__, "Load file failed! [%s]", path.c_str());
    }
    Jquery jq;
    if (!jq.LoadFile(path, true)) return;
    TiXmlElement* state = Jquery::FindFirst(jq.GetRootElement(), "remindstate");
    if (state && Jquery::GetAttr(state, "value") == "0") m_bCloudRemind = false;
}

// ---- pictures ----

std::unique_ptr<gui::Image> CDesktopMainDlg::LoadDefaultPicture(const char* name) const {
    // A picture that cannot be loaded gives null, which the layout code here counts as size 0 or
    // skips.
    return gui::Image::FromFileOrNull(DefaultPicturePath(name));
}

std::string CDesktopMainDlg::DefaultPicturePath(const char* name) const {
    return m_strRoot + "plugins/desktop/img/" + name;
}

std::unique_ptr<gui::Image> CDesktopMainDlg::LoadPicture(const std::string& skinPath, const char* defaultName) const {
    return DlgUtils::LoadSkinPicture(skinPath, DefaultPicturePath(defaultName));
}

// Each assignment frees the picture held before, so a plain pointer to one of these must not be
// kept across a call. A skin can bring other sizes, and the tab layout depends on the title's
// height and the selected tab's picture.
void CDesktopMainDlg::LoadSkinnableImages() {
    SkinConfigD* skin = SkinConfigD::GetInstance();
    m_pTitleBkg = LoadPicture(skin->GetTitleBackground(), "bkgTitle.png");
    m_pTitleMain = LoadPicture(skin->GetTitleMain(), "titleMain.png");
    m_pBtnMin = LoadPicture(skin->GetMinButton(), "btnMin.png");
    m_pBtnClose = LoadPicture(skin->GetCloseButton(), "btnClose.png");
    m_pBtnMax = LoadPicture(skin->GetMaxButton(), "btnMax.png");
    m_pTabSelected = LoadPicture(skin->GetTabBackground(), "tabBkgEnable.png");
}

void CDesktopMainDlg::LoadTitleImages() {
    LoadSkinnableImages();
    // Languages other than zh_cn get the English login tip.
    const bool chinese = ResourceD::GetInstance()->GetString(u"KeldoVell.language") == u"zh_cn";
    m_pTabStrip = LoadDefaultPicture("TabBkg.png");
    m_pLoginTip = LoadDefaultPicture(chinese ? "LogTips_zh.png" : "LogTips_en.png");
    m_pCloudTip = LoadDefaultPicture("CloudBackupTips.png");
    m_pCloudTipClose = LoadDefaultPicture("btnCloudeTipsClose.png");
    m_pLoginTipClose = LoadDefaultPicture("btnTipsClose.png");
    m_pBottomBkg = LoadDefaultPicture("bottombkg.png");
    m_pBtnSettings = LoadDefaultPicture("btnSet.png");
    m_pBtnSkin = LoadDefaultPicture("BtnSkinSetting.png");
    m_pBtnLogin = LoadDefaultPicture("btnLogin.png");
    m_pBtnRelogin = LoadDefaultPicture("btnRelogin.png");
    m_pBtnSwitchBig = LoadDefaultPicture("btnSwitchBig.png");
    m_pBtnPluginManager = LoadDefaultPicture("pluginmangager_disbale.png");
    m_pRedDot = LoadDefaultPicture("red_dot.png");
    m_pBtnCheckUpgrade = LoadDefaultPicture("upgrade_check.png");
    m_pBtnMail = LoadDefaultPicture("btnFeedback.png");
    m_pBtnCloudBackup = LoadDefaultPicture("btnCloudBackup.png");
    m_pBtnMsgManager = LoadDefaultPicture("btnMsgManager.png");
    m_pBtnOneKeyHide = LoadDefaultPicture("btnHideDesktop.png");
}

// ---- tabs and pages ----

void CDesktopMainDlg::LayoutTabs() {
    // Rebuilds the buttons from nothing, so it can be called again after tabs, skin or window
    // width change.
    m_vecTabRects.clear();
    ResourceD* resource = ResourceD::GetInstance();
    // A copy, so that the tab 1 added below does not get into m_itemTable.
    std::vector<DesktopTab> tabs = m_itemTable;
    bool hasOne = false;
    for (const DesktopTab& t : tabs) hasOne = hasOne || t.id == 1;
    if (!hasOne) {
        DesktopTab first;
        first.id = 1;
        first.name = resource->GetString(u"desktop.default.tab.production");
        first.icon = SysToWide(m_strRoot + "plugins/desktop/img/product");
        tabs.insert(tabs.begin(), first);
    }
    for (const DesktopTab& t : tabs) {
        // A button that would lead to no page is left out, which also keeps the added tab 1 off
        // the bar when it has no page.
        if (!GetPage(t.id)) continue;
        TabButton button;
        button.id = t.id;
        button.name = t.name;
        const std::string base = SysText(t.icon);
        button.normal = gui::Image::FromFileOrNull(base + "_default.png");
        button.selected = gui::Image::FromFileOrNull(base + "_current.png");
        // Skipped before the widths are worked out, so a tab without both pictures leaves no gap
        // in the row.
        if (!button.normal || !button.selected) continue;
        m_vecTabRects.push_back(std::move(button));
    }
    const int width = m_rcWindow.Width();
    const int n = static_cast<int>(m_vecTabRects.size());
    // Each tab has 5 pixels before it. At width 384 with 3 tabs: (384 - 15) / 3 = 123, placed at x
    // 5, 133 and 261, the last ending at 384. The test for n avoids a division by zero.
    int tabWidth = n > 0 ? (width - 5 * n) / n : (width - 15) / 2;
    // Tabs get no wider than the selected tab's picture, so a few tabs leave the right of the row
    // empty.
    if (m_pTabSelected) tabWidth = std::min(tabWidth, m_pTabSelected->Width());
    const int top = m_pTitleBkg ? m_pTitleBkg->Height() : 0;
    const int height = m_pTabSelected ? m_pTabSelected->Height() : 0;
    for (int i = 0; i < n; ++i) {
        const int x = 5 + i * (tabWidth + 5);
        m_vecTabRects[static_cast<size_t>(i)].rect = gui::Rect::FromXYWH(x, top, tabWidth, height);
    }
}

// Meant for a tab that has no page: storing over an existing one would free a page that
// m_pCurrentPage may still point to. The button is not made here; AddTabToBar does that.
CPageAppMgrD* CDesktopMainDlg::CreatePageForTab(int tab) {
    // The tab table again from the item table, which may know the tab now.
    LoadItemTable(m_itemTable, m_strRoot, StdString());
    // Refreshes the record of each tab in the item table, adding those that m_mapTabs lacked.
    for (const DesktopTab& t : m_itemTable) CDataExportD::FillTabDocument(t, &m_mapTabs[t.id]);
    bool known = false;
    for (const DesktopTab& t : m_itemTable) known = known || t.id == tab;
    if (!known) {
        // The item table is the authority: a tab it no longer has loses its record too, and the
        // caller gets null.
        m_mapTabs.erase(tab);
        return nullptr;
    }
    const TabDocument& doc = m_mapTabs[tab];
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    auto page = std::make_unique<CPageAppMgrD>(client, tab, GbkName(doc), doc.dataFile, doc.privateFile);
    // The window is already running, so the page gets its cells here instead of waiting for
    // LayoutAllPages as at the start.
    page->SetPageRect(client);
    page->LayoutCells();
    // Unlike at the start, a failed load does not drop the page: it begins with just the add tile,
    // so a new tab can be used at once.
    if (!page->LoadItems(m_strRoot, m_strRoot, doc.dataFile, false, false))
        CPageMgrBaseD::EnsureAddTile(SysToWide(m_strRoot), page->m_lstItems, 0);
    const std::string privatePath = page->GetPrivateFilePath(m_strRoot, UserFolderName());
    if (!privatePath.empty() && HFile::IsFileExist(privatePath)) page->LoadPrivateXML(privatePath);
    page->Repaginate();
    // Taken before the move, which leaves the local pointer null. The map owns the page; the
    // caller just borrows it.
    CPageAppMgrD* made = page.get();
    m_mapPages[tab] = std::move(page);
    return made;
}

// Cells are laid out from the page rectangle, and items are then spread over pages, so the three
// calls keep this order.
void CDesktopMainDlg::LayoutAllPages() {
    gui::Rect client;
    gui::GetClientRect(m_hWnd, &client);
    for (auto& page : m_mapPages) {
        page.second->SetPageRect(client);
        page.second->LayoutCells();
        page.second->Repaginate();
    }
}

// Does nothing for a tab without a page. The handle is tested because the bar can be laid out
// before the window exists.
void CDesktopMainDlg::AddTabToBar(int tab) {
    if (!GetPage(tab)) return;
    LayoutTabs();
    UpdateTools();
    if (m_hWnd) gui::InvalidateRect(m_hWnd, nullptr, false);
}

// An unknown tab leaves the current one untouched. The child box closes first, since it shows a
// catalog of the page being left.
void CDesktopMainDlg::SetCurrentTab(int tab) {
    CPageAppMgrD* page = GetPage(tab);
    if (!page) return;
    HideChildBox();
    ForgetGoneItems();
    // The hovered tile belongs to the old page. Its flag is cleared while the pointer is still
    // held; otherwise the tile would still be marked as hovered when the tab is shown again.
    if (m_pHoverItem) m_pHoverItem->m_bHover = false;
    m_nCurrentTab = tab;
    m_pCurrentPage = page;
    SetPageMgr(page);
    m_pHoverItem = nullptr;
    RelayoutPages();
    gui::InvalidateRect(m_hWnd, nullptr, false);
}

// The child box's refresh is posted, so it runs after this function has returned to the message
// loop and finds the items saved and the pages redone.
void CDesktopMainDlg::CommonRefresh() {
    if (m_pChildDlg && m_pChildDlg->IsBoxVisible())
        gui::PostMessage(m_pChildDlg->GetSafeHwnd(), DesktopChildDlg::kMsgChildRefresh, 0, 0);
    SaveItems();
    // m_vecCatalogs is a copy for the current page and goes stale unless it is fetched again after
    // the rebuild.
    if (m_pPageMgr) {
        m_pPageMgr->BuildCatalogList();
        m_vecCatalogs = m_pPageMgr->GetCatalogList();
    }
    // The catalogs keep the counts the shell's records gave them.
    for (auto& page : m_mapPages) page.second->Repaginate();
    RelayoutPages();
    gui::InvalidateRect(m_hWnd, nullptr, false);
    // Paints at once instead of waiting for the queue to run empty.
    gui::UpdateWindow(m_hWnd);
}

// Also used to change the catalog in a box that is already open. The catalog, its list and the
// manager are set before ShowCatalog, so the box does not show the previous catalog's data.
void CDesktopMainDlg::OpenCatalog(CBaseItemD* item, int) {
    if (!m_pChildDlg || !item) return;
    m_pOpenedCatalog = item;
    m_childInfo.catalog = item;
    if (m_pCurrentPage) m_childInfo.catalogs = m_pCurrentPage->GetCatalogList();
    m_pChildMgr->SetCatalog(AsCatalog(item), m_pCurrentPage);
    m_pChildDlg->SetOwnerInfo(&m_childInfo);
    SetRoundRegion8(m_pChildDlg->GetSafeHwnd());
    m_pChildDlg->ShowCatalog();
    // Shown beside the main window, which keeps the focus; the box lays
    // its content out as it shows.
    if (m_pChildDlg->IsBoxVisible()) {
        // A box already on screen gets no new show, so its content is laid out and repainted by
        // hand.
        m_pChildDlg->LayoutContent();
        m_pChildDlg->UpdatePageBar();
        gui::InvalidateRect(m_pChildDlg->GetSafeHwnd(), nullptr, false);
    } else {
        gui::ShowWindow(m_pChildDlg->GetSafeHwnd(), gui::SW_SHOWNOACTIVATE);
    }
    // Read back from the window instead of assumed, so the flag stays false if the show did not
    // take effect.
    m_bChildOpen = m_pChildDlg->IsBoxVisible();
}

// Leaves the box open while one of its dialogs runs, so a caller cannot count on it being hidden
// afterwards. Otherwise the opened catalog is forgotten together with the box.
void CDesktopMainDlg::HideChildBox() {
    if (!m_pChildDlg || m_pChildDlg->IsModalOpen()) return;
    if (m_pChildDlg->GetSafeHwnd()) gui::ShowWindow(m_pChildDlg->GetSafeHwnd(), gui::SW_HIDE);
    m_pChildDlg->Forget();
    m_bChildOpen = false;
    m_pOpenedCatalog = nullptr;
}

// The main window ignores the mouse while a dialog of the visible child box is open, so its tiles
// cannot change underneath that dialog.
bool CDesktopMainDlg::IgnoresMouse() {
    return m_pChildDlg && m_pChildDlg->IsBoxVisible() && m_pChildDlg->IsModalOpen();
}

// CreateChildBox works out this same sum for the child box's top; a change here belongs there too.
int CDesktopMainDlg::GetTopMargin() {
    return (m_pTitleBkg ? m_pTitleBkg->Height() : 0) + (m_pTabStrip ? m_pTabStrip->Height() : 0);
}

int CDesktopMainDlg::GetBottomMargin() {
    return m_pBottomBkg ? m_pBottomBkg->Height() : 0;
}

// ---- saving ----

void CDesktopMainDlg::SaveItems() {
    // Saves the pages of all tabs, not just the current one. A page whose tab has no record counts
    // as not hidden.
    const std::string user = UserFolderName();
    for (auto& page : m_mapPages) {
        auto tab = m_mapTabs.find(page.first);
        const bool hidden = tab != m_mapTabs.end() && tab->second.hidden;
        page.second->SaveListItemsToDisk(m_strRoot, user, hidden);
    }
}

// Writes the removed ids of all pages into one flat list without their tabs. The file is replaced
// as a whole each time, so with nothing removed it holds an empty root.
void CDesktopMainDlg::SaveProductDeleteItems() {
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "gb2312", "yes"));
    TiXmlElement root("deleteitems");
    for (auto& page : m_mapPages) {
        for (int id : page.second->GetRemovedIds()) {
            TiXmlElement item("item");
            item.SetAttribute("id", id);
            root.InsertEndChild(item);
        }
    }
    doc.InsertEndChild(root);
    const std::string path = m_strRoot + "userdata/productdelitems.xml";
    if (!Jquery::SaveFile(path, &doc))
        Log::Write(Log::kInfo, kDesktopMainDlgSource, __LINE__, "SaveProductDeleteItems, save file:[%s] failed.",
                   path.c_str());
}

// The three saves do not depend on each other's success: a failure in one does not stop the next.
void CDesktopMainDlg::SaveAll() {
    SaveWindowState(*this);
    SaveItems();
    SaveProductDeleteItems();
}

// ---- the icon mode and the front ----

void CDesktopMainDlg::SwitchIconMode() {
    // A stored mode other than "big" counts as small, so the first switch from an unknown value
    // gives "big".
    WindowState* state = WindowState::GetInstance();
    state->m_strIconShowMode = state->GetIconShowMode() == u"big" ? u"small" : u"big";
    state->Save();
    // The icon metrics and title font are shared by all items, so they change before any layout
    // that measures with them.
    CBaseItemD::SetIconMetrics(state->GetIconShowMode());
    CBaseItemD::BuildTitleFont();
    m_pTextFont = gui::CreateFontIndirect(HfontUtils::GetUiLogFont(12));
    LayoutTitleButtons();
    LayoutAllPages();
    OnIconModeChanged();
    if (m_pChildDlg) m_pChildDlg->OnIconModeChanged();
}

void CDesktopMainDlg::BringToFront() {
    const bool childShown = m_pChildDlg && m_pChildDlg->IsBoxVisible();
    // Keeps position and size, so the zeros passed to SetWindowPos are ignored and just the
    // stacking order changes.
    constexpr uint32_t kNoMove = gui::SWP_NOMOVE | gui::SWP_NOSIZE;
    // With forward berths both windows stay top-most. The main window is placed last and so ends
    // up above the child box.
    if (m_bForwardBerths) {
        if (childShown) gui::SetWindowPos(m_pChildDlg->GetSafeHwnd(), gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
        gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
        gui::SetForegroundWindow(m_hWnd);
        return;
    }
    // Going top-most and back lifts the window over other programs' windows without leaving it
    // pinned there. The child box follows last, which puts it above the main window.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, kNoMove);
    gui::SetForegroundWindow(m_hWnd);
    gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMove);
    if (childShown) gui::SetWindowPos(m_pChildDlg->GetSafeHwnd(), gui::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMove);
}

// ---- the commands ----

void CDesktopMainDlg::OnLogin() {
    if (!m_bLoggedIn) plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellLogin, 0, 0);
}

void CDesktopMainDlg::OnHide() {
    m_bHiddenByUser = true;
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void CDesktopMainDlg::OnCloseButton() {
    m_bClosing = true;
    // The plug-in's setting decides what closing means: the shell is asked to end everything, or
    // the desktop is just hidden and keeps running.
    if (DeskPlugUtils::GetExitDefaultTypes(m_deskPlug))
        plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellExitAll, 0, 0);
    else
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
}

void CDesktopMainDlg::OnSettings() {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellSettings, 0, 0);
}

void CDesktopMainDlg::OnSkinSettings() {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellSkinSettings, 0, 0);
}

void CDesktopMainDlg::OnRelogin() {
    // Without a logged-in user there is nobody to switch from, so this becomes a plain login and
    // no switchUser event is sent.
    if (!m_bLoggedIn) {
        OnLogin();
        return;
    }
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellRelogin, 0, 0);
    DeskFeatureLog::GetInstance()->SendEvent(u"switchUser", u"desktop");
}

void CDesktopMainDlg::OnSwitchBigDesktop() {
    // The post does not wait, so the shell may handle it while the save below is still running.
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellSwitchBig, 0, 0);
    SaveAll();
    // Marks the state as written before EndModal starts closing the window.
    m_bSaved = true;
    Log::Write(Log::kInfo, kDesktopMainDlgSource, __LINE__, "Exit Befor Switch to big desktop");
    EndModal(0);
}

void CDesktopMainDlg::OnMail() {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellMail, 0, 0);
}

void CDesktopMainDlg::OnCloudBackup() {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellCloudBackup, 0, 0);
}

void CDesktopMainDlg::OnMessageManager() {
    plat::PostMessage(ResourceD::GetInstance()->GetParentWnd(), kShellMsgManager, 0, 0);
}

// ---- menus ----

void CDesktopMainDlg::CreateMenus() {
    // The base makes the menus extended here. Without the item menu, the add menu or the new
    // entry, the base's menus stay as they are.
    CCtrlBoxDlgD::CreateMenus();
    if (!m_pItemMenu || !m_pAddMenu) return;
    m_pAddCatalogEntry = MakeMenuEntry(kCmdAddCatalog);
    if (!m_pAddCatalogEntry) return;
    // Right after the "add" popup entry.
    m_pItemMenu->InsertEntry(5, m_pAddCatalogEntry);
    DesktopMenuText* pluginManager = FindMenuEntry(kCmdPluginManager);
    // A copy run from the temporary folder offers no plug-in manager.
    m_pEmptyMenuExtra = new DesktopMenu;
    if (m_pEmptyMenuExtra->CreatePopupMenu()) {
        m_pEmptyMenuExtra->AppendPopup(FindMenuEntry(kCmdAddShortcutMenu), *m_pAddMenu);
        // The same entry object sits in the item menu too, so a change to it shows in both menus.
        m_pEmptyMenuExtra->AppendEntry(m_pAddCatalogEntry);
        m_pEmptyMenuExtra->AppendEntry(FindMenuEntry(kCmdCheckUpgrade));
        if (!m_bTempRun) m_pEmptyMenuExtra->AppendEntry(pluginManager);
        m_pEmptyMenuExtra->AppendEntry(m_pMenuIconMode);
        // Replaces the base's menu for empty space once the popup really exists; if it could not
        // be made, the base's stays in use.
        m_pEmptyMenu = m_pEmptyMenuExtra;
    }
    if (!m_bTempRun) m_pItemMenu->AppendEntry(pluginManager);
    m_pItemMenu->AppendEntry(m_pMenuIconMode);
}

void CDesktopMainDlg::DestroyMenus() {
    // The base takes the menus down first; the pointers kept here are then cleared so that they do
    // not outlive them.
    CCtrlBoxDlgD::DestroyMenus();
    m_pAddCatalogEntry = nullptr;
    m_pEmptyMenuExtra = nullptr;
}

void CDesktopMainDlg::OnRButtonUp(uint64_t flags, const gui::Point& point) {
    // The child box closes even where no menu follows. In a window 656 high, clicks from y 578
    // down, the lowest 78 pixels, open no menu.
    HideChildBox();
    // No menu over the bottom bar or above the tiles.
    if (point.y >= m_rcWindow.Height() - 78 || point.y < GetTopMargin()) return;
    // The list as it is now (the base refreshes it again).
    if (m_pPageMgr) {
        m_pPageMgr->BuildCatalogList();
        m_vecCatalogs = m_pPageMgr->GetCatalogList();
    }
    // Set before the base call that follows. No catalog at all counts as single too.
    m_bSingleCatalog = m_vecCatalogs.size() < 2;
    CCtrlBoxDlgD::OnRButtonUp(flags, point);
}
