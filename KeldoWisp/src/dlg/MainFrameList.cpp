// The main window's build-up, its clicks and the three task lists: which
// list is shown, finding, selecting and scrolling to items, and the item
// buttons (pause, continue, delete, download again, apply, open).
#include <tinyxml.h>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/BasicSetFrame.h"
#include "KeldoWisp/src/dlg/DownLoadFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MainFrameItems.h"
#include "KeldoWisp/src/menu/ListBars.h"
#include "KeldoWisp/src/menu/MenuDownloading.h"
#include "KeldoWisp/src/menu/MenuDustbin.h"
#include "KeldoWisp/src/menu/MenuFinished.h"
#include "KeldoWisp/src/menu/MenuMain.h"
#include "KeldoWisp/src/menu/MenuTaskSort.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIScrollBar.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

using namespace wispitems;

namespace {

const char* const kListSource = "dlg/MainFrame";
// Select puts this colour in both the normal and the hover background, so a selected item looks
// the same with the mouse over it.
const char* const kSelectionColor = "#d2e7f9";

// Accepts null, so the result of Find can be passed straight in when a layout lacks the control.
void SetTextAndTip(UIControl* control, const StdString& text) {
    if (!control) return;
    control->SetText(text);
    control->SetTitle(text);
}

void SetHoverImage(UIControl* control, const std::string& image) {
    if (!control) return;
    control->Style().hoverBackgroundImage = image;
    control->Invalidate();
}

// A selected item keeps its own backgrounds in two attributes.
void Select(UIControl* item) {
    std::string kept;
    // The backup is taken at the first selection only. Selecting an already selected item would
    // otherwise store the selection colour as its own, and Deselect would then restore the
    // highlight instead of removing it.
    if (!item->GetAttributeIfPresent("backupbackground-color", kept)) {
        item->SetAttribute("backupbackground-color", item->Style().backgroundColor, false);
        item->SetAttribute("backuphoverbackground-color", item->Style().hoverBackgroundColor, false);
    }
    item->SetCss("background-color", kSelectionColor);
    item->Style().hoverBackgroundColor = kSelectionColor;
    item->Invalidate();
}

// The backup attribute itself is the selected mark; there is no separate flag. Its presence counts
// and not its value, so an item whose own background is an empty string can still be selected.
bool IsSelected(UIControl* item) {
    std::string kept;
    return item->GetAttributeIfPresent("backupbackground-color", kept);
}

void Deselect(UIControl* item) {
    std::string color, hover;
    // Without a backup there is nothing to restore. Returning here lets ClearSelection and
    // SelectRange run over unselected items without blanking their backgrounds.
    if (!item->GetAttributeIfPresent("backupbackground-color", color)) return;
    item->GetAttributeIfPresent("backuphoverbackground-color", hover);
    item->SetCss("background-color", color);
    item->Style().hoverBackgroundColor = hover;
    // Removing the backup ends the selected state, so the next Select saves the colours the item
    // has then.
    item->RemoveAttribute("backupbackground-color");
    item->RemoveAttribute("backuphoverbackground-color");
    item->Invalidate();
}

// Leaves at most one task item of the list with the "clikeditem" mark. SelectRange reads it as the
// fixed end of a shift selection.
void SetAnchor(UIControl* list, UIControl* item) {
    for (UIControl* i : list->FindAllByClass("taskitem"))
        if (i != item) i->RemoveAttribute("clikeditem");
    item->SetAttribute("clikeditem", "true", false);
}

// A new task of what the old one downloaded, for a new download of it.
DownloadTaskDTO FreshRecordOf(const DownloadTaskDTO& old) {
    // Just the fields set below carry over; the rest, such as the id, stays as the constructor
    // leaves it. Callers add what their case needs: RedownloadTaskItem the from-page, OpenTaskFile
    // the cookie.
    DownloadTaskDTO fresh;
    fresh.SetUrl(old.GetUrl());
    fresh.SetFileName(old.GetFileName());
    fresh.SetBrowseUrl(old.GetBrowseUrl());
    fresh.addtohs = old.addtohs;
    fresh.SetDisplayIcon(old.GetDisplayIcon());
    fresh.delafterunzipkpg = old.delafterunzipkpg;
    fresh.SetKpgPathInZip(old.GetKpgPathInZip());
    // The folder is the one configured now, not the old task's, so a repeated download goes to the
    // new place if the setting changed in between.
    fresh.SetPath(BasicSetDao::GetInstance()->GetDownloadDirectory());
    fresh.addtasktime = DecimalOf(GetCurrentTimeText());
    return fresh;
}

}  // namespace

// ---- build-up ----

void MainFrame::OnWindowInit() {
    // The order matters: the boxes are looked up before their buttons get texts, m_taskListDiv is
    // set before its key handler is attached, and the list is filled near the end, when the
    // controls and menus it relies on exist.
    UIControl* root = m_root;
    GlobalResource* global = GlobalResource::GetInstance();
    SetIcon(kIconResource);
    if (UIControl* caption = Find(root, "caption")) m_manager.SetCaptionRect(caption->GetPos());
    // The window objects: the two new-task windows and the list menus are
    // made now, their windows on first use. The bubble, the settings window,
    // the tip frame and the browser and repeated-task windows come later.
    if (!m_newTaskFrame) m_newTaskFrame = std::make_unique<DownLoadFrame>(m_hWnd);
    // The null tests keep an object that already exists, so windows and menus made earlier are not
    // replaced.
    if (!m_singleFrame) m_singleFrame = std::make_unique<DownLoadFrame>(m_hWnd);
    if (!m_downloadingMenu) m_downloadingMenu = std::make_unique<MenuDownloading>(m_hWnd);
    if (!m_finishedMenu) m_finishedMenu = std::make_unique<MenuFinished>(m_hWnd);
    if (!m_dustbinMenu) m_dustbinMenu = std::make_unique<MenuDustbin>(m_hWnd);

    m_downloadingTab = Find(root, "downloadingbtn");
    m_finishedTab = Find(root, "downloadfinishedbtn");
    m_dustbinTab = Find(root, "downloaddusbinbtn");
    SetHoverImage(m_finishedTab, "img/finished_hover.png");
    SetHoverImage(m_dustbinTab, "img/dustbin_hover.png");
    if (UIControl* t = Find(root, "downloadingtabtitle")) t->SetText(ListText(u"keldowisp.downloading.tab"));
    if (UIControl* t = Find(root, "finishedtabtitle")) t->SetText(ListText(u"keldowisp.finished.tab"));
    if (UIControl* t = Find(root, "dustbintabtitle")) t->SetText(ListText(u"keldowisp.dustbin.tab"));

    m_downloadingBox = Find(root, "download_finishing");
    m_finishedBox = Find(root, "download_finished");
    // Both boxes contain buttons of the same classes. Searching inside each box reaches both sets,
    // where one search from the root would return a single control per class.
    for (UIControl* box : {m_downloadingBox, m_finishedBox}) {
        SetTextAndTip(Find(box, "addtaskbtn"), ListText(u"keldowisp.create.new.stask"));
        SetTextAndTip(Find(box, "settingbtn"), ListText(u"keldowisp.tip.setup"));
        if (UIControl* sort = Find(box, "btnsort")) sort->SetTitle(ListText(u"keldowisp.task.sort"));
    }
    m_dustbinBox = Find(root, "download_dusbin");
    if (root) root->OnEvent += MakeDelegate(this, &MainFrame::OnRootTimer);

    m_title = Find(root, "wisptitle");
    m_loginButton = Find(root, "loginbtn");
    if (m_title) m_title->SetText(ListText(u"keldowisp.caption.title"));
    if (m_loginButton) m_loginButton->SetText(ListText(u"keldowisp.login.username"));
    m_caption = Find(root, "caption");
    m_skinButton = Find(root, "skinbtn");
    m_dropMenuButton = Find(root, "dropmenubtn");
    m_minButton = Find(root, "minbtn");
    m_closeButton = Find(root, "closebtn");

    // Saved and previewed skin start out equal, both from the stored settings.
    m_savedSkin = m_previewSkin = BasicSetDao::GetInstance()->GetSettings().skin;
    SetCaptionObjSkin(m_savedSkin);

    m_shownTab = "downloadingbtn";
    // This member stays with the downloading box's list even while another tab is shown. The
    // finished and dustbin lists are looked up in their own boxes when needed.
    m_taskListDiv = Find(m_downloadingBox, "taskListDiv");
    if (m_taskListDiv) m_taskListDiv->OnEvent += MakeDelegate(this, &MainFrame::OnListKeyDown);

    m_tips = Find(root, "downloadtips");
    m_tipsFileName = Find(root, "downloadfilename");
    m_tipsStatus = Find(root, "downloadstatus");
    m_tipsOpenFile = Find(root, "openfilebtn");
    m_tipsOpenDir = Find(root, "opendirbtn");
    m_tipsRedownload = Find(root, "redownbtn");
    m_tipsViewTask = Find(root, "viewtastbtn");
    if (m_tipsOpenFile) m_tipsOpenFile->SetText(ListText(u"keldowisp.openfile.btn.tips"));
    if (m_tipsOpenDir) m_tipsOpenDir->SetText(ListText(u"keldowisp.opendir"));
    // The bubble's button carries the "continue" text because its click, "redownbtn" in OnClick,
    // continues the existing task and does not create a new one.
    if (m_tipsRedownload) m_tipsRedownload->SetText(ListText(u"keldowisp.continue.btn.tips"));
    if (m_tipsViewTask) m_tipsViewTask->SetText(ListText(u"keldowisp.btn.lookup.task"));

    const std::pair<const char*, const char16_t*> paneTexts[] = {
        {"downloadtabbtntext", u"keldowisp.tab.download"},
        {"resourcetabtext", u"keldowisp.tab.discover"},
        {"searchresulttabtext", u"keldowisp.tab.search"},
        {"logotext", u"keldowisp.tab.discover.search_logo.text"},
        {"searchbtn", u"keldowisp.tab.search.search_button.text"},
        {"smallsearchbarbtn", u"keldowisp.tab.search.search_button.text"},
        {"smallsearchbarlang", u"keldowisp.tab.search.search_keyword.language_all"},
        {"pushdatatitile", u"keldowisp.tab.discover.guess_youlike"},
    };
    // A class the layout does not have is skipped, so entries can stay in the table when a pane
    // changes.
    for (const auto& pane : paneTexts)
        if (UIControl* c = Find(root, pane.first)) c->SetText(ListText(pane.second));
    // The tab group and the search and resource panes.
    InitTabControls();
    AdjustTabWidths();
    BindTabGroup();
    InitSearchLanguage();
    BindLanguageRadios();
    BindSearchBar();
    BindInputTipCloseButtons();
    BindPushDataTexts();
    BindPushDataButtons();
    BindSmallSearchBar();
    const std::pair<const char*, const char16_t*> barTips[] = {
        {"menu_startdownload_downloading", u"keldowisp.menu.start.downlaod"},
        {"menu_pausedownload_downloading", u"keldowisp.menu.pause.downlaod"},
        {"menu_movetodustbin_downloading", u"keldowisp.menu.deltask"},
        {"menu_openfolder_downloading", u"keldowisp.menu.open.floder"},
    };
    for (const auto& tip : barTips)
        if (UIControl* c = Find(m_downloadingBox, tip.first)) c->SetTitle(ListText(tip.second));

    // The settings window exists from here on; its window comes at the
    // first opening. The engine gets the stored limits now.
    if (!m_settings) m_settings = std::make_unique<BasicSetFrame>(m_hWnd);
    BasicSetFrame::ApplyEngineLimits();
    if (!m_mainMenu) m_mainMenu = std::make_unique<MenuMain>(m_hWnd);
    if (!m_sortMenu) m_sortMenu = std::make_unique<MenuTaskSort>(m_hWnd);

    // The support state is cleared only when this call reports success; otherwise it stays as it
    // was found.
    if (global->LockVellWispFile()) {
        UserUtils::Init(global->GetRootPath());
        UserUtils::ClearAllSupportState();
    }
    StartRefreshAndFillList();
    // Vell hears of the finished start only after the list is filled, so whatever it sends in
    // answer meets a window that is ready.
    PostToVell(VELL_MSG_WISP_INIT_DONE);
    if (global->CheckBrowserPlugins()) StartRegistration("ActivexRegister");
}

void MainFrame::StartRefreshAndFillList() {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    dao->StartAutoRefresh(m_hWnd);
    for (DownloadTaskDTO& record : dao->CopyTasksByCategory(kCategoryDownloading)) AddTask(record.BuildItemHtml(), false);
    // The empty-list markup goes in only if the loop above added no row and the downloading box is
    // visible. ShowDownloadingList makes its own check when the box is opened later.
    if (m_downloadingBox && m_downloadingBox->Css("display") != "none" && m_taskListDiv &&
        m_taskListDiv->GetChildren().empty())
        m_taskListDiv->SetInnerHtml(BuildEmptyDownloadingHtml());
    SetWindowTimer(kStartLimitTimer, kStartLimitTimeoutMs);
}

// ---- clicks ----

void MainFrame::Notify(UINotify& msg) {
    if (msg.name == u"windowinit") {
        OnWindowInit();
    } else if (msg.name == u"click" && msg.sender) {
        OnClick(msg.sender);
    }
}

// A control's class is its command, compared without regard to case, and the first match ends the
// chain. Classes not named here go to RunListBarCommand, which ignores controls that lack the two
// list-bar attributes.
void MainFrame::OnClick(UIControl* sender) {
    const std::string& cls = sender->GetClass();
    auto is = [&cls](const char* name) { return StrEqualsIgnoreCase(cls, name); };
    if (is("closebtn")) {
        SendFeatureStatistic("keldowisp_close");
        // Closing only hides the window. Its lists, menus and timers stay, and BringToFront can be
        // used on it later.
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    } else if (is("minbtn")) {
        SendFeatureStatistic("keldowisp_min");
        gui::SendMessage(m_hWnd, gui::WM_SYSCOMMAND, gui::SC_MINIMIZE, 0);
    } else if (is("cleartaskbtn")) {
        SendFeatureStatistic("keldowisp_clear_task");
        EmptyDustbin();
    } else if (is("addtaskbtn")) {
        SendFeatureStatistic("keldowisp_new_add");
        ShowNewTaskFromClipboard();
    } else if (is("btnsort")) {
        if (m_sortMenu) {
            // The menu learns which list is shown before it marks the mode, because sort modes are
            // recorded per tab, as the SetSortMode call in SortAndShow shows.
            m_sortMenu->SetCurrentList(GetCurrentListTab());
            m_sortMenu->ShowCurrentMode();
            m_sortMenu->UpdateItems(nullptr, std::string(), {}, 0, 0);
        }
    } else if (is("settingbtn")) {
        SendFeatureStatistic("keldowisp_setting");
        ShowSettings(0);
    } else if (is("dropmenubtn")) {
        SendFeatureStatistic("keldowisp_main_menu");
        if (m_mainMenu) m_mainMenu->Show(725, 30);
    } else if (is("skinbtn")) {
        SendFeatureStatistic("keldowisp_skin_setting");
        PostToVell(VELL_MSG_SKIN_SETTINGS);
    } else if (is("downloadingbtn")) {
        SendFeatureStatistic("keldowisp_downloading_tab");
        SwitchToDownloadTab();
        ShowDownloadingList(false);
    } else if (is("downloadfinishedbtn")) {
        SendFeatureStatistic("keldowisp_finished_tab");
        SwitchToDownloadTab();
        ShowFinishedList();
    } else if (is("loginbtn")) {
        SendFeatureStatistic("keldowisp_login");
        // An empty login name means nobody is logged in: then a plain login is requested,
        // otherwise a new login for the present user.
        if (!m_loginName.IsEmpty())
            PostToVell(VELL_MSG_RELOGIN, 1);
        else
            PostToVell(WM_VELL_LOGIN);
    } else if (is("downloaddusbinbtn")) {
        SendFeatureStatistic("keldowisp_dusbin_tab");
        SwitchToDownloadTab();
        ShowDustbinList();
    } else if (is("openfilebtn") || is("opendirbtn")) {
        // The bubble that opens the panel's file comes later.
    } else if (is("redownbtn")) {
        BringToFront();
        ShowDownloadingList(false);
        // The item is looked up after ShowDownloadingList, which fills the list again; a pointer
        // taken before that call could belong to a row that has been replaced.
        UIControl* item = FindTaskItem(m_tipsTask.id);
        if (!item) {
            ShowMessageBox(u"keldowisp.tip.no.taskctrl", u"keldowisp.tip.no.downcaption");
            return;
        }
        ContinueTaskItem(item, true);
        ScrollToTaskItem(item);
    } else if (is("viewtastbtn")) {
        BringToFront();
        ShowDownloadingList(false);
        // A task no longer in the list is passed over without a message here, since viewing
        // changes nothing; "redownbtn" above reports it, because there the requested action cannot
        // happen.
        if (UIControl* item = FindTaskItem(m_tipsTask.id)) ScrollToTaskItem(item);
    } else if (is("tip_closebtn")) {
        UIControl::SlideClose(m_tips);
    } else {
        RunListBarCommand(sender);
    }
}

// Connects a bar button with the menu of its list, so the bar and the context menu run the same
// command code. The selection is collected at the moment of the click and handed over before the
// command runs.
void MainFrame::RunListBarCommand(UIControl* sender) {
    // A bar button names its list and its command.
    std::string listClass, command;
    if (!sender->GetAttributeIfPresent("tasklistclass", listClass) ||
        !sender->GetAttributeIfPresent("eventtype", command))
        return;
    MenuCommon* menu = GetListMenu(listClass);
    if (!menu) return;
    std::vector<SelectedTaskInfo> tasks;
    GetSelectedTasks(listClass, &tasks);
    menu->SetSelectedTasks(tasks);
    menu->RunTaskCommand(command, &m_manager, listClass);
}

// ---- switching lists ----

bool MainFrame::CanSwitchList() {
    // The Show...List methods call this before they hide anything, so a missing control leaves the
    // present view as it is. After it has returned true they use these members without null tests.
    for (UIControl* c : {m_downloadingBox, m_finishedBox, m_dustbinBox, m_downloadingTab, m_finishedTab, m_dustbinTab,
                         m_taskListDiv})
        if (!c) return false;
    // SelectTab and UnselectTab call front() on this same search, which is undefined on an empty
    // result, so a tab without an inner div must stop the switch here.
    for (UIControl* tab : {m_downloadingTab, m_finishedTab, m_dustbinTab})
        if (tab->FindAllByTag("div", true).empty()) return false;
    return true;
}

void MainFrame::UnselectTab(UIControl* tab, const char* image, const char* hoverImage) {
    tab->SetCss("background-image", std::string("url(") + image + ")");
    SetHoverImage(tab, hoverImage);
    if (UIControl* text = tab->FindAllByTag("div", true).front()) text->SetCss("color", "#333333");
}

// Uses the same image for normal and hover, so the selected tab does not react to the mouse;
// UnselectTab sets a separate hover image again. Both require that CanSwitchList has succeeded.
void MainFrame::SelectTab(UIControl* tab, const char* image) {
    tab->SetCss("background-image", std::string("url(") + image + ")");
    SetHoverImage(tab, image);
    if (UIControl* text = tab->FindAllByTag("div", true).front()) text->SetCss("color", "#ffffff");
}

// With noFade true the list appears at once. RedownloadTaskItem and OpenTaskFile use that after
// they add a new row; a click on the tab fades the list in.
void MainFrame::ShowDownloadingList(bool noFade) {
    if (!CanSwitchList()) return;
    m_finishedBox->Hide();
    m_dustbinBox->Hide();
    UnselectTab(m_finishedTab, "img/finished_unselect.png", "img/finished_hover.png");
    UnselectTab(m_dustbinTab, "img/dustbin_unselect.png", "img/dustbin_hover.png");
    FillDownloadingList(noFade);
    // The store decides whether the list is empty, not the rows, so the empty text depends on the
    // tasks that exist.
    if (DownloadTaskDao::GetInstance()->GetTasksByCategory(kCategoryDownloading).empty())
        m_taskListDiv->SetInnerHtml(BuildEmptyDownloadingHtml());
    if (!noFade) UIControl::FadeIn(m_taskListDiv);
    // The bar is brought in line with the list after the refill, since the selection it reflected
    // before may be gone with the old rows.
    UpdateListBar(m_taskListDiv);
    m_downloadingBox->Show();
    SelectTab(m_downloadingTab, "img/downloading_sel.png");
    m_shownTab = "downloadingbtn";
}

void MainFrame::ShowFinishedList() {
    if (!CanSwitchList()) return;
    m_dustbinBox->Hide();
    m_downloadingBox->Hide();
    UnselectTab(m_dustbinTab, "img/dustbin_unselect.png", "img/dustbin_hover.png");
    UnselectTab(m_downloadingTab, "img/downloading_unselect.png", "img/downloading_hover.png");
    FillFinishedList();
    if (DownloadTaskDao::GetInstance()->GetTasksByCategory(kCategoryFinished).empty())
        if (UIControl* list = Find(m_finishedBox, "taskListDiv")) list->SetInnerHtml(BuildEmptyFinishedHtml());
    m_finishedBox->Show();
    SelectTab(m_finishedTab, "img/finished_sel.png");
    m_shownTab = "downloadfinishedbtn";
}

void MainFrame::ShowDustbinList() {
    if (!CanSwitchList()) return;
    m_finishedBox->Hide();
    m_downloadingBox->Hide();
    UnselectTab(m_finishedTab, "img/finished_unselect.png", "img/finished_hover.png");
    UnselectTab(m_downloadingTab, "img/downloading_unselect.png", "img/downloading_hover.png");
    FillDustbinList();
    m_dustbinBox->Show();
    SelectTab(m_dustbinTab, "img/dustbin_sel.png");
    m_shownTab = "downloaddusbinbtn";
}

// Reads the visibility of the boxes and not m_shownTab. The result is the class of the matching
// tab button, which the sort menu and the store take as the list's name; it is empty when no box
// is visible.
std::string MainFrame::GetCurrentListTab() const {
    auto shown = [](UIControl* box) { return box && box->Css("display") != "none"; };
    if (shown(m_downloadingBox)) return "downloadingbtn";
    if (shown(m_finishedBox)) return "downloadfinishedbtn";
    if (shown(m_dustbinBox)) return "downloaddusbinbtn";
    return std::string();
}

void MainFrame::SortAndShow(int mode) {
    // The sort menu records the mode; until it exists the sort messages do
    // nothing.
    if (!m_sortMenu) return;
    // The tab is read once, so that sorting, reloading and recording the mode concern the same
    // list. The store is sorted first because the reload shows its order, and the saving then
    // keeps that order.
    const std::string tab = GetCurrentListTab();
    DownloadTaskDao::GetInstance()->SortTasks(mode, tab);
    ReloadListOfTab(tab);
    DownloadTaskDao::GetInstance()->SaveTaskList(false);
    m_sortMenu->SetSortMode(mode, tab);
}

// ---- finding and scrolling ----

UIControl* MainFrame::FindListItem(UIControl* container, const std::string& cls, int64_t id) {
    // Only the direct children of the list are compared by id. The row may be the wanted control
    // itself or contain it: for id 42 and "taskitem", a child with downloadid "42" is returned if
    // that is its class, else its inner "taskitem". The first id match decides, so null comes back
    // if that row has no such control.
    UIControl* list = Find(container, "taskListDiv");
    if (!list) return nullptr;
    // Ids are compared as text in the unsigned form, the same one TaskIdText gives, because the
    // attribute is a string.
    const std::string idText = UInt64ToString(static_cast<uint64_t>(id));
    for (UIControl* child : list->GetChildren()) {
        if (child->GetAttribute("downloadid") != idText) continue;
        return child->GetClass() == cls ? child : child->FindByClass(cls);
    }
    return nullptr;
}

UIControl* MainFrame::FindZipMemberItem(UIControl* container, int64_t id) {
    // A whole task with this id wins over a zip member row. The members are then searched at every
    // depth, because they stand inside a block and not directly in the list.
    if (UIControl* item = FindListItem(container, "taskitem", id)) return item;
    UIControl* list = Find(container, "taskListDiv");
    if (!list) return nullptr;
    const std::string idText = UInt64ToString(static_cast<uint64_t>(id));
    for (UIControl* member : list->FindAllByClass("ziptaskitem"))
        if (member->GetAttribute("downloadid") == idText) return member;
    return nullptr;
}

void MainFrame::ScrollToTaskItem(UIControl* item) {
    UIControl* list = ListOf(item);
    // ListOf returns null for a null item, so a failed lookup can be passed in and ends here.
    if (!list || !list->GetScrollBar()) return;
    UIScrollBar* bar = list->GetScrollBar();
    // Turns the item's place in the window into a position in the scrolled content. With the item
    // at y 500, the list's top at 100 and the list scrolled by 200, the target is 500 - 100 + 200
    // = 600, which brings the item to the top of the list.
    bar->ScrollToPosition(item->GetBox().y - list->GetVisibleRect().y + bar->GetOffset());
    list->Relayout(true);
    list->Invalidate();
}

// ---- selection ----

void MainFrame::SelectSingleItem(UIControl* item) {
    // An item that stands in no list is left alone. Otherwise it becomes the only selected one and
    // the anchor for a later shift click.
    UIControl* list = ListOf(item);
    if (!list) return;
    ClearSelection(list);
    Select(item);
    SetAnchor(list, item);
}

// Zip member rows are not selected and the anchor stays where it was. A null list is accepted, as
// OnListKeyDown may pass one.
void MainFrame::SelectEveryItem(UIControl* list) {
    if (!list) return;
    for (UIControl* item : list->FindAllByClass("taskitem")) Select(item);
}

void MainFrame::ClearSelection(UIControl* list) {
    if (!list) return;
    for (UIControl* item : list->FindAllByClass("taskitem")) Deselect(item);
    for (UIControl* item : list->FindAllByClass("ziptaskitem")) Deselect(item);
}

// The item must be a task item of this list, which OnDownloadingItemEvent ensures by taking the
// list from the item. The anchor is not moved, so several shift clicks in a row pivot on the same
// item.
void MainFrame::SelectRange(UIControl* list, UIControl* item) {
    std::vector<UIControl*> items = list->FindAllByClass("taskitem");
    int anchor = -1, at = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]->GetAttribute("clikeditem").empty()) anchor = static_cast<int>(i);
        if (items[i] == item) at = static_cast<int>(i);
    }
    // With no anchor in the list, for instance before the first click, the shift click acts as a
    // plain one and sets the anchor.
    if (anchor < 0) {
        SelectSingleItem(item);
        return;
    }
    // The click may be above or below the anchor. Anchor 5 and a click on 2 give from 2 and to 5:
    // items 2 to 5 are selected and the others are deselected, including those of an earlier
    // range.
    const int from = std::min(anchor, at), to = std::max(anchor, at);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (i >= from && i <= to)
            Select(items[static_cast<size_t>(i)]);
        else
            Deselect(items[static_cast<size_t>(i)]);
    }
}

// The box around the list chooses which bar rules apply. The bar keeps no link to the selection,
// so callers run this after they change a selection or a task's state. A null list, or one without
// a bar, is ignored.
void MainFrame::UpdateListBar(UIControl* list) {
    UIControl* container = list ? list->GetParent() : nullptr;
    UIControl* bar = Find(container, "menu_inbar");
    if (!bar) return;
    std::vector<SelectedTaskInfo> tasks;
    CollectSelectedTasks(list, &tasks);
    if (container == m_downloadingBox)
        UpdateDownloadingBar(bar, tasks);
    else if (container == m_finishedBox)
        UpdateFinishedBar(bar, tasks);
    else if (container == m_dustbinBox)
        UpdateDustbinBar(bar, tasks);
}

// Handles presses of the left and right button on a row and returns false for those; other events
// return true and are left to the other handlers.
bool MainFrame::OnDownloadingItemEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    UIControl* item = e && e->sender ? e->sender->FindAncestorByClass("taskitem") : nullptr;
    if (!item || (e->type != UIEVENT_BUTTONDOWN && e->type != UIEVENT_RBUTTONDOWN)) return true;
    UIControl* list = ListOf(item);
    if (!list) return true;
    if (e->type == UIEVENT_RBUTTONDOWN) {
        // A right press on an item that is already selected keeps the whole selection, so the
        // context menu can act on several tasks. On an unselected item it selects that one alone.
        if (!IsSelected(item)) SelectSingleItem(item);
        UpdateListBar(list);
        return false;
    }
    const bool ctrl = (e->keyState & gui::MK_CONTROL) != 0, shift = (e->keyState & gui::MK_SHIFT) != 0;
    // Ctrl is tested before shift, so with both held the item is toggled and no range is made.
    if (ctrl) {
        if (IsSelected(item))
            Deselect(item);
        else
            Select(item);
        // The anchor moves here even when the click has just deselected the item; the next shift
        // click starts its range from it.
        SetAnchor(list, item);
    } else if (shift) {
        SelectRange(list, item);
    } else {
        SelectSingleItem(item);
    }
    UpdateListBar(list);
    // The press was on the item's button first: its click still comes.
    return false;
}

bool MainFrame::OnListKeyDown(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    // A negative key state means the key is held down, so a value of zero or more is an A without
    // Ctrl, which is passed on.
    if (!e || e->type != UIEVENT_KEYDOWN || e->key != 'A' || gui::GetKeyState(gui::VK_CONTROL) >= 0) return true;
    UIControl* list = e->sender ? e->sender->FindAncestorByClass("taskListDiv") : nullptr;
    SelectEveryItem(list);
    UpdateListBar(list);
    return false;
}

// ---- item buttons ----

void MainFrame::BindDownloadingItem(UIControl* item) {
    // Needed for a new row and again whenever ModifyTaskInner has rebuilt its buttons, because
    // handlers belong to the controls and the new buttons have none.
    if (!item) return;
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDownloadingItemMenu);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDownloadingItemEvent);
    item->OnEvent += MakeDelegate(this, &MainFrame::OnDownloadingItemDoubleClick);
    const std::pair<const char*, bool (MainFrame::*)(void*)> buttons[] = {
        {"deltaskbtn", &MainFrame::OnDeleteButtonEvent},       {"pausebtn", &MainFrame::OnPauseButtonEvent},
        {"continuebtn", &MainFrame::OnContinueButtonEvent},    {"redownloadbtn", &MainFrame::OnRedownloadButtonEvent},
        {"taskapply", &MainFrame::OnApplyLinkEvent},           {"onlineoper", &MainFrame::OnOnlinePageEvent},
    };
    for (const auto& button : buttons)
        for (UIControl* c : item->FindAllByClass(button.first)) c->OnEvent += MakeDelegate(this, button.second);
}

// True means the row must be left alone: dlstate is "4" and libloadstate is "-1" or "100". With
// needsKpgType the task type must be "kpg" as well. So a row with "4" and "100" but another type
// cannot be deleted, yet it can be downloaded again. A null item gives false, so callers test for
// it themselves.
bool MainFrame::PackageGuard(UIControl* item, bool needsKpgType) {
    if (!item || item->GetAttribute("dlstate") != "4") return false;
    const std::string state = item->GetAttribute("libloadstate");
    if (state != "-1" && state != "100") return false;
    return !needsKpgType || item->GetAttribute("tasktype") == "kpg";
}

bool MainFrame::OnDeleteButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    UIControl* item = ItemOf(e->sender);
    // Deleting is refused for a guarded row of any task type, which is stricter than the check
    // made for downloading again.
    if (!item || PackageGuard(item, false)) return false;
    UIControl* list = ListOf(item);
    UIControl* container = list ? list->GetParent() : nullptr;
    const int64_t id = ItemId(item);
    // ItemId gives 0 when there is no item, and 0 is treated as no task at all.
    if (id == 0) return false;
    const std::string idText = UInt64ToString(static_cast<uint64_t>(id));
    // The store decides first. Only if it moved the task are the bubble closed, the row removed
    // and the status reported, so a refusal leaves the row in place.
    if (DownloadTaskDao::GetInstance()->MoveTaskToDustbin(idText, true)) {
        ForgetTipsOfTask(idText);
        // The box goes along with the id because RemoveTaskItem looks the row up again from these
        // two when the message arrives.
        PostRemoveTaskItem(container, id);
        ReportTaskStatus(idText, false);
    }
    UpdateListBar(list);
    UpdateEmptyLists();
    return false;
}

bool MainFrame::OnPauseButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    PauseTaskItem(ItemOf(e->sender));
    return false;
}

bool MainFrame::OnContinueButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    UIControl* item = ItemOf(e->sender);
    if (!item) return false;
    // For this error continuing is not tried: the file is downloaded anew, and without the
    // question that the download-again button asks.
    if (item->GetAttribute("ErrorFlag") == std::to_string(kErrorFileNotOpened)) {
        // RedownloadTaskItem makes the same check, but testing here also keeps the window from
        // being brought to the front for nothing.
        if (PackageGuard(item, true)) return false;
        BringToFront();
        RedownloadTaskItem(item, false, true);
        return false;
    }
    ContinueTaskItem(item, true);
    return false;
}

bool MainFrame::OnRedownloadButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    UIControl* item = ItemOf(e->sender);
    if (item && !PackageGuard(item, true)) RedownloadTaskItem(item, true, true);
    return false;
}

bool MainFrame::OnApplyLinkEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    std::string href;
    // A link without an address does nothing, though the click still counts as handled.
    if (!e->sender->GetAttributeIfPresent("applydownloadhref", href)) return false;
    GlobalResource* global = GlobalResource::GetInstance();
    StdString base;
    base.Format(u"http://%s:%d", global->GetServerHost().CStr(), global->GetServerPort());
    // The address is encoded twice because it travels as a value inside another address. An "&" in
    // it becomes "%26" and then "%2526"; after one decoding it is still "%26" and cannot be taken
    // for the start of another parameter.
    ShellHandle::GetInstance()->OpenUrl(base + u"/loginSupport.cgi?action=getRestrict&restrictUrl=" +
                                        UrlEncode(UrlEncode(Utf8ToStdString(href))));
    return false;
}

bool MainFrame::OnOnlinePageEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    // The page the download came from (a browser handed it over): only an
    // http or https one, through KeldoHS's automatic login.
    const std::string url = e->sender->GetAttribute("browserUrl");
    if (StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://"))
        GlobalResource::GetInstance()->OpenUrlWithAutoLogin(url);
    else
        Log::Write(Log::kInfo, kListSource, __LINE__, "OnOnlinePageEvent: refused the page address [%s]", url.c_str());
    return false;
}

bool MainFrame::OnRootTimer(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_TIMER) return true;
    if (e->wParam == kForegroundTimer) {
        ForceForeground(m_hWnd);
        // Takes the window out of the topmost group, so it does not stay above other programs
        // after it was brought forward. The flags keep its place and size, so the zeros are not
        // used.
        gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
        // Stopping the timer at its first tick makes it run once; otherwise the window would be
        // forced forward again at each interval.
        m_manager.KillTimer(m_root, kForegroundTimer);
        return false;
    }
    if (e->wParam == kTipFrameForegroundTimer) {
        m_manager.KillTimer(m_root, kTipFrameForegroundTimer);
        return false;
    }
    return true;
}

void MainFrame::PauseTaskItem(UIControl* item) {
    const int64_t id = ItemId(item);
    // Also covers a null item, for which ItemId returns 0, so the item can be used without a test
    // below.
    if (id == 0) return;
    const std::string idText = UInt64ToString(static_cast<uint64_t>(id));
    if (!DownloadTaskDao::GetInstance()->PauseTask(idText, true)) return;
    // The row's own dlstate follows the store, "2" after pausing and "0" after starting in
    // ContinueTaskItem, because checks such as PackageGuard read the attribute and not the task.
    // It is set before UpdateListBar looks at the row.
    item->SetAttribute("dlstate", "2", false);
    ModifyTaskInner(item, "continuebtn");
    UpdateListBar(ListOf(item));
    ReportTaskStatus(idText, false);
}

bool MainFrame::NeedsLoginToContinue(const std::string& idText) {
    // Login is needed only when nobody is logged in and the stored task failed for that reason. A
    // task the store does not know gives false, which leaves the decision to StartTask.
    if (!m_loginName.IsEmpty()) return false;
    DownloadTaskDTO task;
    if (!DownloadTaskDao::GetInstance()->GetTaskById(idText, &task)) return false;
    // The reason is recognised by the error code or by the displayed text. The text comparison
    // works with the language in use, so it depends on the text having been made in the same
    // language.
    return task.error == kErrorNeedsLogin || task.GetDisplayErrorText() == ListText(u"keldowisp.tip.errorname");
}

void MainFrame::ContinueTaskItem(UIControl* item, bool) {
    if (!item) return;
    // The apply link is hidden before the login test, so it disappears even when the click ends in
    // a login request.
    if (UIControl* apply = item->FindByClass("taskapply")) apply->Hide();
    const std::string idText = UInt64ToString(static_cast<uint64_t>(ItemId(item)));
    // In this case the task is not started and its row keeps its continue button; the user
    // continues it again after logging in.
    if (NeedsLoginToContinue(idText)) {
        SendFeatureStatistic("keldowisp_login");
        PostToVell(WM_VELL_LOGIN);
        return;
    }
    if (!DownloadTaskDao::GetInstance()->StartTask(idText, true)) return;
    item->SetAttribute("dlstate", "0", false);
    ModifyTaskInner(item, "pausebtn");
    UpdateListBar(ListOf(item));
}

void MainFrame::RedownloadTaskItem(UIControl* item, bool ask, bool save) {
    if (!item || PackageGuard(item, true)) return;
    // The list is taken while the row still exists, since the row is removed below and the bar is
    // updated afterwards.
    UIControl* list = ListOf(item);
    // Declining changes no task, but the main window still comes back to the front after the
    // question.
    if (ask && !ConfirmRedownload()) {
        BringToFront();
        return;
    }
    BringToFront();
    const std::string idText = UInt64ToString(static_cast<uint64_t>(ItemId(item)));
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    DownloadTaskDTO old;
    if (!dao->GetTaskById(idText, &old)) return;
    DownloadTaskDTO fresh = FreshRecordOf(old);
    // FreshRecordOf leaves this field out, so it is added before the record is stored.
    fresh.SetFromPage(old.GetFromPage());
    // A new download the store refuses keeps the old task and its item.
    if (dao->ReplaceTask(idText, &fresh, save)) {
        UIControl* container = list ? list->GetParent() : nullptr;
        // The row is removed by the old task's id, because the fresh record stands for a different
        // task. From here on the item pointer must not be used.
        RemoveTaskItem(container, old.id);
        AddTask(fresh.BuildItemHtml(), true);
        // The button may have been pressed in another list, so the view changes to the one where
        // the new task stands.
        ShowDownloadingList(true);
        if (m_taskListDiv) m_taskListDiv->Relayout(true);
    }
    // If the row stood in no list, or the list has no parent, the bar of the downloading list is
    // updated instead.
    UpdateListBar(list && list->GetParent() ? list : m_taskListDiv);
}

// Rebuilds the button area of a row as the given button followed by a delete button, and sets the
// rest of the row to match. It touches controls only; the callers change the task in the store
// first.
void MainFrame::ModifyTaskInner(UIControl* item, const std::string& buttonClass) {
    UIControl* area = Find(item, "operator");
    if (!area) return;
    area->SetInnerHtml(StdString());
    StdString tip;
    if (buttonClass == "continuebtn") {
        tip = ListText(u"keldowisp.continue.btn.tips");
        // The paused look: speed at zero, the progress bar visible in its disabled image and the
        // message hidden.
        if (UIControl* speed = item->FindByClass("downloadspeed")) speed->SetText(u"0B/S");
        if (UIControl* front = item->FindByClass("progressfront"))
            front->SetCss("background-image", "url(img/progressfrontdisable.png)");
        if (UIControl* bar = item->FindByClass("progressbg")) bar->Show();
        if (UIControl* info = item->FindByClass("msginfo")) info->Hide();
    } else if (buttonClass == "pausebtn") {
        tip = ListText(u"keldowisp.pasue.btn.tips");
        // The look right after a start: the waiting text takes the place of the progress bar, as
        // no progress is known yet.
        if (UIControl* bar = item->FindByClass("progressbg")) bar->Hide();
        if (UIControl* info = item->FindByClass("msginfo")) {
            info->SetCss("color", "#000000");
            SetTextAndTip(info, ListText(u"keldowisp.task.waitting.text"));
            info->Show();
        }
    } else if (buttonClass == "redownloadbtn") {
        tip = ListText(u"keldowisp.continue.btn.tips");
    }
    // The markup is built as an XML tree so that quotes, "<" or "&" in a translated tip are
    // escaped; joined by hand, such a text could make the result unparsable.
    TiXmlElement op("div");
    op.SetAttribute("class", "operator");
    TiXmlElement button("div");
    button.SetAttribute("class", buttonClass);
    button.SetAttribute("title", SysText(tip));
    TiXmlElement del("div");
    del.SetAttribute("class", "deltaskbtn");
    del.SetAttribute("style", "background:url(img/delete.png) no-repeat;");
    del.SetAttribute("title", SysText(ListText(u"keldowisp.deltask.btn.tips")));
    op.InsertEndChild(button);
    op.InsertEndChild(del);
    TiXmlPrinter printer;
    printer.SetIndent("");
    op.Accept(&printer);
    if (!area->SetInnerHtml(Utf8ToStdString(printer.Str()))) {
        Log::Write(Log::kInfo, kListSource, __LINE__, "ModifyTaskInner: cannnot parse the xml memory string");
        return;
    }
    area->Invalidate();
    // The new buttons have no handlers yet and would not react to clicks without this.
    BindDownloadingItem(item);
}

// ---- removing ----

void MainFrame::ForgetTipsOfTask(const std::string& idText) {
    // The bubble may be showing another task, and then it stays open.
    if (m_tipsTask.IdText() != idText) return;
    UIControl::SlideClose(m_tips);
}

void MainFrame::PostRemoveTaskItem(UIControl* container, int64_t id) {
    // The item goes after the handler that asked for it has returned.
    const uint64_t block = wisp::MakeTaskIdBlock(id, reinterpret_cast<uintptr_t>(container));
    // The block carries the id and the box in one number, and the receiver of the message takes it
    // over. If posting fails nobody will, so it is taken back here and not left behind.
    if (!gui::PostMessage(m_hWnd, WISP_MSG_REMOVE_ITEM, 0, static_cast<int64_t>(block))) wisp::TakeTaskIdBlock(block, nullptr);
}

void MainFrame::RemoveTaskItem(UIControl* container, int64_t id) {
    // Only a container of this window: the number came in a message.
    if (container != m_downloadingBox && container != m_finishedBox && container != m_dustbinBox) return;
    UIControl* item = FindListItem(container, "taskitem", id);
    UIControl* list = ListOf(item);
    // The row can already be gone when the message arrives, for example after the list was filled
    // again; then there is nothing to do.
    if (!item || !list) return;
    // A zip task's block of member rows goes with it.
    const std::string blockId = item->GetAttribute("zipfilelistid");
    if (!blockId.empty()) {
        // The block is found by its own downloadid: an item with zipfilelistid "17" takes the
        // "ziplist" block with downloadid "17" along. This must come before the item is removed,
        // and the loop ends at the first match.
        for (UIControl* block : list->FindAllByClass("ziplist")) {
            if (block->GetAttribute("downloadid") != blockId) continue;
            list->RemoveChild(block);
            break;
        }
    }
    list->RemoveChild(item);
    list->Relayout(true);
    // If this was the last row, the empty-list text takes its place.
    UpdateEmptyLists();
}

// Only a visible box is changed; a hidden one gets its content when its list is shown. The
// downloading and finished lists are judged by the store, the dustbin by its rows.
void MainFrame::UpdateEmptyLists() {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    auto shown = [](UIControl* box) { return box && box->Css("display") != "none"; };
    if (m_taskListDiv && shown(m_downloadingBox) && dao->GetTasksByCategory(kCategoryDownloading).empty())
        m_taskListDiv->SetInnerHtml(BuildEmptyDownloadingHtml());
    if (shown(m_finishedBox) && dao->GetTasksByCategory(kCategoryFinished).empty())
        if (UIControl* list = Find(m_finishedBox, "taskListDiv")) list->SetInnerHtml(BuildEmptyFinishedHtml());
    if (shown(m_dustbinBox) && m_dustbinBox->FindAllByClass("taskitem").empty()) {
        // With nothing to clear, the button is greyed and disabled along with showing the empty
        // text.
        if (UIControl* clear = Find(m_dustbinBox, "cleartaskbtn")) {
            clear->SetCss("background-image", "url(img/clearblack.png)");
            clear->SetCss("color", "#999999");
            clear->SetAttribute("disabled", "disabled", true);
        }
        if (UIControl* list = Find(m_dustbinBox, "taskListDiv")) list->SetInnerHtml(BuildEmptyDustbinHtml());
    }
}

// ---- opening ----

void MainFrame::ItemPaths(UIControl* item, std::string* folder, std::string* file) {
    // A relative path that contains "libraries" is put under the parent of the root path. So
    // "libraries/abc" gets that folder in front, while "/home/u/libraries" is absolute and stays
    // as it is.
    std::string path = item->GetAttribute("path");
    // A package placed in the product's library folder.
    if (path.find("libraries") != std::string::npos && !HFileEx::IsAbsolutePath(path))
        path = HFile::GetParentDir(GlobalResource::GetInstance()->GetRootPath()) + path;
    *folder = path;
    *file = HFile::AppendSlash(path) + item->GetAttribute("filename");
}

void MainFrame::OpenTaskFolder(UIControl* item) {
    if (!item) return;
    std::string folder, file;
    ItemPaths(item, &folder, &file);
    const std::string partial = file + kDownloadPartialSuffix;
    // A partial file next to the target means the download is not finished. Then the folder is
    // opened and the file is not pointed out as complete.
    if (HFile::IsFileExist(file) && !HFile::IsFileExist(partial)) {
        ShellHandle::GetInstance()->ShellSelectFile(file);
    } else if (HFile::IsDirExist(folder)) {
        ShellHandle::GetInstance()->ShellOpenFile(folder, std::string());
    } else {
        ShowMessageBox(u"keldowisp.tip.no.such.dir", u"keldowisp.tip.no.such.opendircaption");
    }
}

void MainFrame::OpenItemFile(UIControl* item) {
    if (!item || item->GetAttribute("libloadstate") == "100") return;
    std::string folder, file;
    ItemPaths(item, &folder, &file);
    OpenTaskFile(file, item);
}

// Opens the file if it exists. If it is gone, the user is asked whether to download it again, and
// on Yes a new task takes the place of the old one.
void MainFrame::OpenTaskFile(const std::string& path, UIControl* item) {
    if (HFile::IsFileExist(path)) {
        // A downloaded file is opened as a document, never started.
        ShellHandle::GetInstance()->OpenDocumentOnly(SysToWide(path));
        return;
    }
    GlobalResource* global = GlobalResource::GetInstance();
    if (plat::GetDesktopDialog().ShowMessage(global->GetText(u"keldowisp.tip.cation"),
                                             global->GetText(u"keldowisp.tip.none.file"),
                                             plat::kMbYesNo | plat::kMbIconQuestion, plat::kInfinite) != plat::kIdYes)
        return;
    // Only a whole task can be downloaded again. A zip member row, whose class is "ziptaskitem",
    // stops here, as does a call without an item.
    if (!item || item->GetClass() != "taskitem") return;
    const std::string idText = item->GetAttribute("downloadid");
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    DownloadTaskDTO old;
    if (!dao->GetTaskById(idText, &old)) return;
    DownloadTaskDTO fresh = FreshRecordOf(old);
    fresh.SetCookie(old.GetCookie());
    // The new task is stored before the old one is deleted, so a refusal leaves the old task and
    // its row untouched.
    if (!dao->AddTask(&fresh, true)) return;
    AddTask(fresh.BuildItemHtml(), true);
    dao->DeleteTask(idText, true);
    // Comes after the deletion, so the refilled list shows the new task and no longer the old one.
    ShowDownloadingList(true);
}
