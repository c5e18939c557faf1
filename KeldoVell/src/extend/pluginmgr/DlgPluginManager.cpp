/*
 * Runs the plug-in manager window: it shows pages whose HTML the store builds and turns clicks
 * into calls on the store. Once the page is loaded, OnWindowInit finds the controls and binds the
 * handlers; after that, page loads go through ShowPage, unless a refresh is running, and it
 * chooses between the lists, another type and the failure notice. New HTML means new controls, so
 * handlers are bound again after each list is set. The store answers through window messages that
 * reload the page, update one item or show one plug-in. The current type and tab outlive a reload,
 * and a busy flag holds back most input while the tips are open.
 */
#include "KeldoVell/src/extend/pluginmgr/DlgPluginManager.h"

#include <climits>
#include <cstdlib>

#include "KeldoVell/src/dao/CPluginStatusDao.h"
#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "ui/HtmlWindow.h"
#include "KeldoVell/src/utils/DesktopWindowInfo.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "ui/UIEdit.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kSource = "src/extend/pluginmgr/DlgPluginManager.cpp";
const char* const kBindFailed = "Bind mouse button click event failed.";

using Delegate = CDelegate<DlgPluginManager, DlgPluginManager>;

// The controls of the caption that are pressed, never dragged.
const std::vector<std::string> kCaptionButtons = {"closebtn",     "maxbtn",         "resetbtn",    "minbtn",
                                                  "appItem_selected", "appItemText_selected", "appItem", "appItemText"};

UIEvent* EventOf(void* record) {
    return static_cast<UIEvent*>(record);
}

// A css length in pixels: the stored value, else the laid-out size.
int CssPixels(UIControl* control, const std::string& name) {
    // strtol stops at the first character that is no digit, so "500px" gives 500. LONG_MAX marks
    // an empty text, and it is also what a number too large yields; both go on to the laid-out
    // box, as does INT_MAX.
    const std::string text = control->Css(name);
    const long value = text.empty() ? LONG_MAX : strtol(text.c_str(), nullptr, 10);
    if (value != LONG_MAX && value != INT_MAX) return static_cast<int>(value);
    const UIRect box = control->GetBox();
    // Any name other than "width" is answered with the height.
    return name == "width" ? box.width : box.height;
}

// Of the item and its siblings only the item shows the picture, and only
// its label has the property's "on" value.
void MarkSelected(UIControl* item, const char* picture, const char* labelClass, const char* property, const char* off,
                  const char* on) {
    if (UIControl* parent = item->GetParent()) {
        for (UIControl* sibling : parent->GetChildren()) {
            sibling->SetCss("background-image", "");
            if (UIControl* label = sibling->FindByClass(labelClass)) label->SetCss(property, off);
        }
    }
    // This has to follow the loop, because the item is one of its parent's children and was
    // cleared there with the rest.
    item->SetCss("background-image", picture);
    if (UIControl* label = item->FindByClass(labelClass)) label->SetCss(property, on);
}

// The first child whose attribute has the value.
UIControl* ChildWith(UIControl* parent, const std::string& attribute, const std::string& value) {
    // A null parent is allowed, so callers can pass a control the page may not have.
    if (!parent) return nullptr;
    for (UIControl* child : parent->GetChildren()) {
        std::string v;
        if (child->GetAttributeIfPresent(attribute, v) && v == value) return child;
    }
    return nullptr;
}

}  // namespace

// A null global or store means the process-wide one. Neither is owned here, so both must outlive
// the window.
DlgPluginManager::DlgPluginManager(gui::WindowHandle owner, GlobalFun* global, CPluginStatusDao* store)
    : m_hOwner(owner),
      m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_pStore(store ? store : CPluginStatusDao::GetInstance()) {
    m_strClassName = m_pGlobal->GetText(u"plugin.dlg.dlgname");
    // The name comes from the shell's texts; the fixed one makes sure it is not empty when that
    // text is missing.
    if (m_strClassName.IsEmpty()) m_strClassName = StdString(u"DlgPluginManager");
}

DlgPluginManager::~DlgPluginManager() {
    if (m_pStore && m_hWnd) {
        m_pStore->SetNotifyWindow(0);
        m_pStore->SetPluginManagerWindow(0);
    }
    // The refresh thread writes to this object, so it must have ended before the members go.
    // Destroying a std::thread that is still joinable would also end the process.
    if (m_refreshThread.joinable()) m_refreshThread.join();
}

bool DlgPluginManager::IsVisible() const {
    return m_hWnd && gui::IsWindowVisible(m_hWnd);
}

std::string DlgPluginManager::GetSkinFile() {
    // The file name is appended directly, so the skin path has to end with a separator.
    return SkinConfigDao::CurSkinPathOf(m_pGlobal->GetExeDir()) + "pluginmgr/pluginmgr.html";
}

int64_t DlgPluginManager::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    return 0;
}

void DlgPluginManager::OnFinalMessage(gui::WindowHandle hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Ends the message loop of the window's thread once the base class is done with the window.
    gui::PostQuitMessage(0);
}

// ---- opening ----

void DlgPluginManager::OpenWindow() {
    // 1.
    if (!m_hWnd)
        Create(0, GetWindowClassName(), gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW,
               gui::WS_EX_APPWINDOW, 0, 0, kWidth, kHeight);
    // Create may have failed; without a window there is no page to fill and no opening to report.
    if (!m_hWnd) return;
    // 2. and 3.
    ReloadPage();
    PostFeature(u"pluginmanager_windowopen");
}

// Draws the current type again. The tab is not passed to the store here: ShowPage picks it up from
// m_strCurrentTab and builds its list in a second step. While the store refreshes, the notice
// takes the page's place.
void DlgPluginManager::ReloadPage() {
    if (m_pStore->IsRefreshing()) {
        ShowRefreshing();
        return;
    }
    StdString nav, list;
    const bool ok = m_pStore->BuildPluginPage(m_strCurrentType, std::string(), std::string(), nav, list);
    ShowPage(ok, nav, list, std::string());
}

void DlgPluginManager::BringToFront() {
    if (!m_hWnd) return;
    // The window layer raises and activates through the window manager.
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    // Going topmost and straight back lifts the window over the others without keeping it there.
    // The flags make the zero position and size count for nothing.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
}

void DlgPluginManager::CloseWindow() {
    HideHtmlWindow(m_hWnd);
}

void DlgPluginManager::StartCompleteUpgrade() {
    m_pStore->StartCompleteUpgrade();
}

bool DlgPluginManager::SaveFile() {
    return m_pStore->SaveFile();
}

// Handles the page's start and the four caption buttons; the other controls have delegates of
// their own, bound in OnWindowInit. The close button only hides the window, so its page and state
// remain.
void DlgPluginManager::Notify(UINotify& msg) {
    if (msg.name == u"windowinit") {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(StdString(u"click")) || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (StrEqualsIgnoreCase(cls, "closebtn")) {
        HideToDesktop(false);
    } else if (StrEqualsIgnoreCase(cls, "minbtn")) {
        HideToDesktop(true);
    } else if (StrEqualsIgnoreCase(cls, "maxbtn")) {
        MaximizeWindow(false);
    } else if (StrEqualsIgnoreCase(cls, "resetbtn")) {
        RestoreWindow();
    }
}

// The order matters: controls are found before they are filled and bound, and the type is chosen
// before anything is loaded for it. The store receives the window's handle last, when controls and
// handlers are in place to take its messages. A control the page lacks stays null, which is why
// the uses below are checked.
void DlgPluginManager::OnWindowInit() {
    // 1.
    SetIcon(100);
    // 2.
    auto find = [this](const char* name) { return m_manager.FindControlByClass(name); };
    // The root is tried first, since it may itself be the element looked for.
    m_pPluginMgr = m_root && m_root->GetClass() == "pluginmgr" ? m_root : find("pluginmgr");
    m_pRightContent = find("rightpartcontent");
    m_pLeftNavi = find("leftpartnavi");
    m_pContent = find("content");
    m_pResetBtn = find("resetbtn");
    m_pMaxBtn = find("maxbtn");
    m_pTypeBar = find("keldovelltype");
    m_pSearchResult = find("searchresult");
    m_pNoticeMessage = find("noticemessage");
    m_pSearchItemList = find("searchitemlist");
    // The spelling has to match the class name in the page.
    m_pSearchInput = find("serachinput");
    m_pRefresh = find("refresh");
    m_pDeleteAll = find("deleteall");
    m_pRefreshResult = find("refreshresult");
    // 3.
    const struct {
        UIControl* control;
        const char16_t* key;
    } texts[] = {{m_pRefresh, u"plugin.dlg.refresh"},
                 {m_pDeleteAll, u"plugin.dlg.deleteall"},
                 {find("keldovelllogotext"), u"plugin.dlg.dlgname"},
                 {find("submitsearch"), u"pluginmanager.display.summitsearch"}};
    for (const auto& t : texts)
        if (t.control) t.control->SetText(m_pGlobal->GetText(t.key));
    // 4.
    if (m_pTypeBar) {
        for (UIControl* item : m_pTypeBar->GetChildren()) {
            std::string type;
            UIControl* label = item->FindByClass("appItemText");
            // An item without a type or a label keeps the text it has in the page.
            if (!item->GetAttributeIfPresent("velltype", type) || !label) continue;
            // Every type other than these two gets the text for all applications.
            const char16_t* key = type == "carrier"      ? u"pluginmanager.display.carrier.application"
                                  : type == "enterprise" ? u"pluginmanager.display.enterprise.application"
                                                         : u"pluginmanager.display.all.application";
            label->SetText(m_pGlobal->GetText(key));
        }
    }
    // 5.
    if (m_pNoticeMessage) m_pNoticeMessage->SetText(m_pGlobal->GetText(u"pluginmanager.display.nosearchresult"));
    // 6.
    SetCaptionRectFromControl(m_manager);
    // 7.
    if (m_pTypeBar)
        for (UIControl* item : m_pTypeBar->GetChildren()) item->OnEvent += Delegate(this, &DlgPluginManager::OnTypeEvent);
    if (UIControl* submit = find("submitsearch")) submit->OnEvent += Delegate(this, &DlgPluginManager::OnSearchEvent);
    // The return key arrives as a notification and not as an event, so this handler is bound to
    // OnNotify and receives another kind of record.
    if (m_pSearchInput) m_pSearchInput->OnNotify += Delegate(this, &DlgPluginManager::OnSearchReturn);
    if (m_pRefresh)
        m_pRefresh->OnEvent += Delegate(this, &DlgPluginManager::OnRefreshEvent);
    else
        Log::Write(Log::kError, kSource, __LINE__, kBindFailed);
    if (m_pDeleteAll)
        m_pDeleteAll->OnEvent += Delegate(this, &DlgPluginManager::OnDeleteAllEvent);
    else
        Log::Write(Log::kError, kSource, __LINE__, kBindFailed);
    // 8.
    m_strCurrentType = m_pGlobal->GetVellSource();
    // The shell may have no source set; the carrier type is then the start.
    if (m_strCurrentType.empty()) m_strCurrentType = "carrier";
    SelectType();
    // 9.
    if (m_pTypeBar) m_pTypeBar->Hide();
    // 10.
    m_pStore->SetNotifyWindow(m_hWnd);
    m_pStore->SetPluginManagerWindow(m_hWnd);
}

// ---- types ----

void DlgPluginManager::SelectType() {
    if (!m_pTypeBar) return;
    UIControl* chosen = nullptr;
    for (UIControl* item : m_pTypeBar->GetChildren()) {
        std::string type;
        // If several items had the type, the last would win. With no match the marks and the
        // current type stay as they are.
        if (item->GetAttributeIfPresent("velltype", type) && type == m_strCurrentType) chosen = item;
    }
    if (chosen) SelectTypeItem(chosen);
}

// Marks the item and makes its type the current one. An item without a type is still marked, but
// the current type does not change.
void DlgPluginManager::SelectTypeItem(UIControl* item) {
    MarkSelected(item, "url(img/arrowdown.png)", "appItemText", "font-weight", "normal", "bold");
    std::string type;
    if (item->GetAttributeIfPresent("velltype", type)) m_strCurrentType = type;
}

// Callers clear m_strCurrentTab first, because a tab id belongs to the type being left and would
// be looked up again in the new one. The call can come from ShowPage and lead back into it through
// LoadPage.
void DlgPluginManager::SwitchType(UIControl* item) {
    if (!m_pSearchResult || !m_pContent || !m_pRightContent || !m_pLeftNavi) return;
    if (m_pSearchItemList) m_pSearchItemList->Hide();
    SelectTypeItem(item);
    std::string type;
    if (!item->GetAttributeIfPresent("velltype", type)) return;
    LoadPage(type, std::string());
    PostFeature(u"pluginmanager_switchtab");
}

// ---- pages ----

void DlgPluginManager::LoadPage(const std::string& type, const std::string& selectedId) {
    // During a refresh this stops at the notice, and selectedId is not kept for later.
    if (!m_pLeftNavi) return;
    // 1.
    m_strCurrentType = type;
    // 2.
    if (m_pStore->IsRefreshing()) {
        ShowRefreshing();
        return;
    }
    // 3.
    StdString nav, list;
    const bool ok = m_pStore->BuildPluginPage(type, std::string(), selectedId, nav, list);
    ShowPage(ok, nav, list, selectedId);
    // 4.
    if (m_pRightContent && !selectedId.empty()) {
        // Possible only after ShowPage has put the new list in place. A plug-in that is not in the
        // list leaves the position alone.
        if (UIControl* item = ChildWith(m_pRightContent, "pluginId", selectedId)) m_pRightContent->ScrollToShow(item);
    }
}

// Ends in one of three ways: the failure notice when the store could not build the page, another
// type when this one has no navigation, or the filled lists. nav and list are the page without a
// tab chosen; a remembered tab replaces the list further down.
void DlgPluginManager::ShowPage(bool ok, const StdString& nav, const StdString& list, const std::string& selectedId) {
    if (!ok) {
        ShowFailure();
        return;
    }
    if (nav.IsEmpty()) {
        // The type has no plug-ins: its items go, and the view moves to the
        // next type once; when that one is empty too, the failure notice.
        if (m_pContent) m_pContent->Hide();
        if (m_pSearchResult) m_pSearchResult->Hide();
        if (m_pTypeBar) m_pTypeBar->Show();
        // The flag is set when this call comes from inside the switch below. If carrier is empty,
        // the first visible other type is tried; if that is empty too, this ends in the notice
        // instead of switching on and on.
        if (m_bSwitchingType || !m_pTypeBar) {
            ShowFailure();
            return;
        }
        UIControl* next = nullptr;
        for (UIControl* item : m_pTypeBar->GetChildren()) {
            std::string type;
            if (!item->GetAttributeIfPresent("velltype", type)) continue;
            // The empty type is taken out of the bar, and the first other item still visible is
            // the one to try.
            if (type == m_strCurrentType)
                item->Hide();
            else if (!next && item->IsVisible())
                next = item;
        }
        if (!next) {
            ShowFailure();
            return;
        }
        // Held only around the switch, so a later load by the user may move on again.
        m_bSwitchingType = true;
        m_strCurrentTab.clear();
        SwitchType(next);
        m_bSwitchingType = false;
        return;
    }
    if (m_pRefreshResult) m_pRefreshResult->Hide();
    if (m_pSearchResult) m_pSearchResult->Hide();
    if (m_pContent) m_pContent->Show();
    if (m_pTypeBar) m_pTypeBar->Show();
    if (!m_pLeftNavi) return;
    m_pLeftNavi->Show();
    // Replaces the navigation's children, so the items are bound afterwards and any pointer to an
    // old item is dead.
    SetListHtml(m_pLeftNavi, nav);
    for (UIControl* item : m_pLeftNavi->GetChildren()) item->OnEvent += Delegate(this, &DlgPluginManager::OnNaviEvent);
    if (!m_pRightContent) return;
    // The remembered tab may be gone after a reload. Then, or when none was chosen, the list from
    // the first build is shown.
    UIControl* current = ChildWith(m_pLeftNavi, "tabId", m_strCurrentTab);
    if (current) {
        HighlightNavigation(current);
        StdString tabNav, tabList;
        // A second build is needed because the first knew no tab. Only its list is used; the
        // navigation already stands.
        m_pStore->BuildPluginPage(m_strCurrentType, m_strCurrentTab, selectedId, tabNav, tabList);
        SetListHtml(m_pRightContent, tabList);
    } else {
        SetListHtml(m_pRightContent, list);
    }
    BindOperationButtons(m_pRightContent);
    OfferTips(m_pRightContent);
}

void DlgPluginManager::SetListHtml(UIControl* list, const StdString& html) {
    // A failure is only logged, and the caller goes on with whatever children the list then has.
    if (!list->SetInnerHtml(html))
        Log::Write(Log::kError, kSource, __LINE__, "SetInnerHtml failed for [%s]", list->GetClass().c_str());
}

void DlgPluginManager::ShowRefreshing() {
    if (m_pContent) m_pContent->Hide();
    if (m_pSearchResult) m_pSearchResult->Hide();
    if (!m_pRefreshResult) return;
    // Measured before the new fragment goes in, so it uses the one shown earlier if there is any.
    // The first time there is none and the default size is taken.
    const gui::Point at = FragmentPosition("refreshingdata");
    m_pRefreshResult->Show();
    SetListHtml(m_pRefreshResult, m_pStore->BuildRefreshingFragment(at.x, at.y));
}

void DlgPluginManager::ShowFailure() {
    if (m_pContent) m_pContent->Hide();
    if (m_pSearchResult) m_pSearchResult->Hide();
    if (!m_pRefreshResult) return;
    const gui::Point at = FragmentPosition("refreshfail");
    m_pRefreshResult->Show();
    SetListHtml(m_pRefreshResult, m_pStore->BuildRefreshFailFragment(at.x, at.y));
}

// Centres the fragment across the whole dialog's width and down the right list's height. With
// nothing to measure, 300 by 60 inside 600 by 120 gives 150 and 30; a dialog 900 wide gives (900 -
// 300) / 2 = 300. A pane smaller than the fragment gives a negative position.
gui::Point DlgPluginManager::FragmentPosition(const std::string& elementClass) const {
    UIControl* element = m_pRefreshResult ? m_pRefreshResult->FindByClass(elementClass) : nullptr;
    const int width = element ? CssPixels(element, "width") : 300;
    const int height = element ? CssPixels(element, "height") : 60;
    const int outerWidth = m_pPluginMgr ? CssPixels(m_pPluginMgr, "width") : 2 * width;
    const int outerHeight = m_pRightContent ? CssPixels(m_pRightContent, "height") : 2 * height;
    return gui::Point{(outerWidth - width) / 2, (outerHeight - height) / 2};
}

void DlgPluginManager::HighlightNavigation(UIControl* item) {
    MarkSelected(item, "url(img/select_bg.png)", "naviitemText", "color", "#000000", "#ffffff");
}

// Has to follow SetListHtml, which makes the buttons anew. Only buttons that carry a plug-in id
// are bound, since OnOperationEvent has nothing to act on without one.
void DlgPluginManager::BindOperationButtons(UIControl* list) {
    if (!list) {
        Log::Write(Log::kError, kSource, __LINE__, kBindFailed);
        return;
    }
    for (UIControl* child : list->GetChildren()) {
        UIControl* button = child->FindByClass("pluginitemopt");
        if (button && !button->GetAttribute("pluginid").empty())
            button->OnEvent += Delegate(this, &DlgPluginManager::OnOperationEvent);
    }
}

void DlgPluginManager::OfferTips(UIControl* list) {
    // Drops the reference to the tips of the list that was just replaced, even when no new ones
    // are offered.
    m_tips = UIControlRef();
    if (!m_pStore->IsShowTips() || !list) return;
    UIControl* tips = list->FindByClass("pluginitemtips");
    if (!tips) return;
    m_tips = UIControlRef(tips);
    // From here on most handlers return at once. The closing of the tips or ShowPlugin lifts this
    // again, so a new way out of the tips must clear the flag and the "disabled" attribute
    // together.
    m_bBusy = true;
    tips->Show();
    if (UIControl* close = tips->FindByClass("tipsclosebtn"))
        close->OnEvent += Delegate(this, &DlgPluginManager::OnTipsCloseEvent);
    else
        Log::Write(Log::kError, kSource, __LINE__, kBindFailed);
    if (m_pRightContent) m_pRightContent->SetAttribute("disabled", "disabled", true);
}

// With no items there is nothing to switch, search or delete, and during a refresh the items are
// about to change.
bool DlgPluginManager::IsReady() const {
    return !m_pStore->IsRefreshing() && m_pStore->HasItems();
}

// A search that found nothing counts too: the notice is then visible in place of the list.
bool DlgPluginManager::IsSearchVisible() const {
    return m_pSearchItemList && m_pNoticeMessage && (m_pSearchItemList->IsVisible() || m_pNoticeMessage->IsVisible());
}

// ---- the delegates ----

bool DlgPluginManager::OnTypeEvent(void* record) {
    UIEvent* event = EventOf(record);
    // Asked before the kind of event, so everything the item receives is held back while the tips
    // are open.
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONDOWN || !event->sender) return true;
    if (!IsReady()) return false;
    // Has to come before SwitchType, whose page load would otherwise look for the old type's tab.
    m_strCurrentTab.clear();
    SwitchType(event->sender);
    return false;
}

bool DlgPluginManager::OnSearchEvent(void* record) {
    UIEvent* event = EventOf(record);
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONDOWN) return true;
    if (IsReady()) Search();
    return false;
}

bool DlgPluginManager::OnSearchReturn(void* record) {
    // Bound to OnNotify, so the record is a UINotify; reading it as a UIEvent, as the other
    // handlers do, would be wrong.
    auto* notify = static_cast<UINotify*>(record);
    if (notify && notify->name == u"return" && !m_bBusy && IsReady()) Search();
    return false;
}

bool DlgPluginManager::OnNaviEvent(void* record) {
    UIEvent* event = EventOf(record);
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONDOWN || !event->sender) return true;
    UIControl* item = event->sender;
    HighlightNavigation(item);
    std::string tab;
    if (item->GetAttributeIfPresent("tabId", tab)) {
        // Remembered so that a later reload comes back to this tab.
        m_strCurrentTab = tab;
        if (m_pRightContent) {
            StdString nav, list;
            // Only the right list is rebuilt. The navigation stays as it is, so the pressed item
            // and the handlers on its siblings remain good.
            m_pStore->BuildPluginPage(m_strCurrentType, tab, std::string(), nav, list);
            SetListHtml(m_pRightContent, list);
            BindOperationButtons(m_pRightContent);
        }
        PostFeature(u"pluginmanager_switchcategory");
    }
    return false;
}

bool DlgPluginManager::OnOperationEvent(void* record) {
    UIEvent* event = EventOf(record);
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONUP || !event->sender) return true;
    // Copied out of the button, because the store call below may remove the button while the id is
    // still in use.
    std::string id;
    if (!event->sender->GetAttributeIfPresent("pluginid", id)) return false;
    // The label tells which action the button stands for, but only for the feature message. The
    // store gets just the id, and a label that matches none of the three still starts the
    // operation.
    const StdString text = event->sender->GetText();
    const struct {
        const char16_t* key;
        const char16_t* feature;
    } kinds[] = {{u"plugin.dlg.buttontext.delete", u"pluginmanager_delete"},
                 {u"plugin.dlg.buttontext.upgrade", u"pluginmanager_upgrade"},
                 {u"plugin.dlg.buttontext.add", u"pluginmanager_add"}};
    for (const auto& kind : kinds) {
        if (text == m_pGlobal->GetText(kind.key)) {
            PostFeature(kind.feature);
            break;
        }
    }
    // The store may show a box and redraw the list: the button may be gone
    // afterwards.
    m_pStore->OperateFromWindow(id);
    return false;
}

bool DlgPluginManager::OnRefreshEvent(void* record) {
    UIEvent* event = EventOf(record);
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONUP) return true;
    // Two flags, because the store may not report a refresh yet while the thread started here is
    // on its way to asking for one.
    if (m_pStore->IsRefreshing() || m_bRefreshRunning) return false;
    PostFeature(u"pluginmanager_refresh");
    // Hidden while the refresh runs; ShowPage brings it back with the next page that loads.
    if (m_pTypeBar) m_pTypeBar->Hide();
    StartRefreshThread();
    return false;
}

bool DlgPluginManager::OnDeleteAllEvent(void* record) {
    UIEvent* event = EventOf(record);
    if (m_bBusy) return false;
    if (!event || event->type != UIEVENT_BUTTONDOWN) return true;
    if (!IsReady()) return false;
    // Asks first: everything but an explicit yes leaves the plug-ins as they are.
    const int answer = gui::MessageBox(m_hWnd, m_pGlobal->GetText(u"plugin.dlg.deleteall.prompt"),
                                       m_pGlobal->GetText(u"plugin.dlg.restart.title"), plat::kMbYesNo);
    if (answer == plat::kIdYes) {
        m_pStore->DeleteAll();
        PostFeature(u"pluginmanager_deleteall");
    }
    return false;
}

bool DlgPluginManager::OnTipsCloseEvent(void* record) {
    // The busy flag is not asked here. It is set while the tips are open, so a check would keep
    // them from being closed and the window from being used.
    UIEvent* event = EventOf(record);
    if (!event || event->type != UIEVENT_BUTTONDOWN) return true;
    m_bBusy = false;
    // The list may have been rebuilt since the tips were shown; the reference then gives null and
    // only the flags are reset.
    if (UIControl* tips = m_tips.Get()) {
        if (UIControl* text = tips->FindByClass("tipstext")) text->Hide();
        tips->Hide();
    }
    // Without this the next page load would offer the tips again.
    if (m_pStore->IsShowTips()) m_pStore->DisableGuide();
    if (m_pRightContent) m_pRightContent->RemoveAttribute("disabled");
    return false;
}

// ---- search ----

void DlgPluginManager::Search() {
    // With these checked, the steps below and SearchText can use the four controls without further
    // tests.
    if (!m_pSearchResult || !m_pSearchItemList || !m_pNoticeMessage || !m_pSearchInput) return;
    // 1.
    m_strCurrentTab.clear();
    // 2. The limit counts the bytes of the system's narrow text.
    std::string text = WideToGbk(SearchText());
    StrTrim(text);
    // 3.
    if (text.size() >= kMaxSearchBytes) {
        gui::MessageBox(0, StdString(u"Input more than 255 characters!"), StdString(u"Notice"), plat::kMbOk);
        return;
    }
    // Nothing left after trimming means the search is over: the ordinary page of the current type
    // comes back, without a tab.
    if (text.empty()) {
        // 4.
        LoadPage(m_strCurrentType, std::string());
    } else {
        // 5.
        StdString list;
        m_pStore->SearchPlugins(m_strCurrentType, text, list);
        if (m_pContent) m_pContent->Hide();
        if (m_pRefreshResult) m_pRefreshResult->Hide();
        // The notice and the list exclude each other, and IsSearchVisible relies on one of them
        // being visible while results are shown.
        if (list.IsEmpty()) {
            m_pSearchItemList->Hide();
            m_pNoticeMessage->Show();
        } else {
            SetListHtml(m_pSearchItemList, list);
            m_pNoticeMessage->Hide();
            m_pSearchItemList->Show();
            // The list's HTML is new, so its buttons have no handlers until now.
            BindOperationButtons(m_pSearchItemList);
        }
        m_pSearchResult->Show();
    }
    // 6.
    PostFeature(u"pluginmanager_search");
}

// While the field is being edited, the text lies in the native edit window, so it is read from
// there; otherwise the control has it. The caller must have checked that m_pSearchInput is there.
StdString DlgPluginManager::SearchText() const {
    const auto* edit = dynamic_cast<const UIEdit*>(m_pSearchInput);
    if (edit && edit->IsEditWindowOpen() && edit->GetEditWindow() && edit->GetEditWindow()->GetHWND())
        return gui::GetWindowText(edit->GetEditWindow()->GetHWND());
    return m_pSearchInput->GetText();
}

// ---- the store's messages ----

void DlgPluginManager::UpdateItemStatus(const std::string& id) {
    // Looks in the list the user sees: the search results when they are visible, else the right
    // list.
    UIControl* list = m_pSearchItemList && m_pSearchItemList->IsVisible() ? m_pSearchItemList : m_pRightContent;
    UIControl* element = ChildWith(list, "pluginId", id);
    PluginItem* item = m_pStore->FindItem(id);
    // The plug-in may belong to another tab or type and have no element here. Its new state then
    // appears when that page is built.
    if (!element || !item) return;
    StdString statusText, colour, buttonText, buttonImage;
    item->GetPresentation(m_pStore->GetGlobal(), statusText, colour, buttonText, buttonImage);
    if (UIControl* status = element->FindByClass("pluginitemstatus")) {
        status->SetText(statusText);
        status->SetTitle(statusText);
        // An empty colour leaves the one already set.
        if (!colour.IsEmpty()) status->SetCss("color", SysText(colour));
    }
    if (UIControl* button = element->FindByClass("pluginitemopt")) {
        button->SetText(buttonText);
        button->SetCss("background-image", SysText(buttonImage));
    }
}

void DlgPluginManager::ShowPlugin(const std::string& id) {
    // The tips' hold is lifted first, since the page they belong to is about to be replaced;
    // otherwise the new page could start out blocked.
    if (m_bBusy) {
        m_bBusy = false;
        if (m_pRightContent) m_pRightContent->RemoveAttribute("disabled");
    }
    // The plug-in may lie outside the remembered tab, so the full list of the shell's type is
    // loaded, and LoadPage scrolls to the id in it.
    m_strCurrentTab.clear();
    m_strCurrentType = m_pGlobal->GetVellSource();
    if (m_strCurrentType.empty()) m_strCurrentType = "carrier";
    SelectType();
    LoadPage(m_strCurrentType, id);
}

int64_t DlgPluginManager::OnPluginCopyData(uint64_t code, const std::string& data) {
    // The data is a plug-in id in both cases. Other codes are ignored.
    if (code == kItemStatusCode)
        UpdateItemStatus(data);
    else if (code == kShowPluginCode)
        ShowPlugin(data);
    return 0;
}

// ---- window buttons and sizes ----

void DlgPluginManager::HideToDesktop(bool minimise) {
    // Neither way destroys the window, so page, tab and type are still there when it is shown
    // again.
    if (minimise)
        gui::ShowWindow(m_hWnd, gui::SW_SHOWMINIMIZED);
    else
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle()) {
        gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 1, 0);
        // The desktop is enabled again in every case, but shown only if it is not meant to be
        // hidden.
        if (!m_pGlobal->IsDesktopHidden()) gui::SendMessage(desktop, WM_DESKTOP_SHOW, 0, 0);
    }
    PostFeature(minimise ? u"pluginmanager_windowmin" : u"pluginmanager_windowclose");
}

// Passing true refits a window that is already maximised, as after a change of the work area. The
// saved sizes and the buttons are then left alone.
void DlgPluginManager::MaximizeWindow(bool again) {
    if (!m_pPluginMgr || !m_pRightContent) return;
    // 1.
    gui::MonitorInfo monitor;
    if (!gui::GetMonitorInfoFromWindow(m_hWnd, gui::MONITOR_DEFAULTTONEAREST, &monitor)) return;
    const int w = monitor.work.Width(), h = monitor.work.Height();
    // Read before the new size is set, because the list's height below is worked out from the
    // difference.
    const int h0 = CssPixels(m_pPluginMgr, "height");
    // 2.
    if (!again) {
        // Saved only on the first pass. On a repeat these are the maximised sizes, and saving them
        // would lose the ones RestoreWindow needs.
        m_pPluginMgr->SetAttribute("prewidth", m_pPluginMgr->Css("width"), false);
        m_pPluginMgr->SetAttribute("preheight", m_pPluginMgr->Css("height"), false);
        m_pRightContent->SetAttribute("preheight", m_pRightContent->Css("height"), false);
    }
    // 3.
    m_pPluginMgr->Css("{width:" + std::to_string(w) + ";height:" + std::to_string(h) + "}");
    // 4.
    const std::string height = std::to_string(CssPixels(m_pRightContent, "height") + h - h0);
    m_pRightContent->SetCss("height", height);
    ResizeAndCentre();
    // The caption's rectangle comes from the laid-out page, so it is taken again after each
    // resize.
    SetCaptionRectFromControl(m_manager);
    PostFeature(u"pluginmanager_windowmax");
    // 5.
    if (!again) {
        if (m_pResetBtn) m_pResetBtn->Show();
        if (m_pMaxBtn) m_pMaxBtn->Hide();
    }
    // 6. and 7.
    ApplyListHeight(height);
    // 8.
    CenterWindow();
}

void DlgPluginManager::RestoreWindow() {
    if (!m_pPluginMgr || !m_pRightContent) return;
    // 1.
    std::string width, height;
    // The sizes were left here by MaximizeWindow. If one is missing, that length stays as it is.
    const bool hasWidth = m_pPluginMgr->GetAttributeIfPresent("prewidth", width);
    const bool hasHeight = m_pPluginMgr->GetAttributeIfPresent("preheight", height);
    if (hasWidth) m_pPluginMgr->SetCss("width", width);
    m_pPluginMgr->Css("{" + (hasWidth ? "width:" + width : std::string()) + ";" +
                      (hasHeight ? "height:" + height : std::string()) + "}");
    // 2.
    std::string listHeight;
    // Must come before ApplyListHeight, which is handed this height and may load the page again
    // with it.
    if (m_pRightContent->GetAttributeIfPresent("preheight", listHeight)) m_pRightContent->SetCss("height", listHeight);
    // 3.
    if (m_pResetBtn) m_pResetBtn->Hide();
    if (m_pMaxBtn) m_pMaxBtn->Show();
    ResizeAndCentre();
    // 4.
    SetCaptionRectFromControl(m_manager);
    PostFeature(u"pluginmanager_windowreset");
    // 5.
    ApplyListHeight(m_pRightContent->Css("height"));
    // 6.
    CenterWindow();
}

// The refresh pane gets the height in both cases, ready for the next notice. Visible search
// results are only resized, since a reload would put the ordinary page in their place; without
// them the page is built again for the new size.
void DlgPluginManager::ApplyListHeight(const std::string& height) {
    if (m_pRefreshResult) m_pRefreshResult->SetCss("height", height);
    if (IsSearchVisible()) {
        if (m_pSearchResult) m_pSearchResult->SetCss("height", height);
        return;
    }
    ReloadPage();
    PostFeature(u"pluginmanager_windowopen");
}

void DlgPluginManager::ResizeAndCentre() {
    // The layout is brought up to date first, because the window then takes its size from the
    // root. Callers have checked m_pPluginMgr.
    m_pPluginMgr->Relayout(true);
    m_manager.ResizeToRoot();
}

// ---- refresh ----

void DlgPluginManager::StartRefreshThread() {
    // A finished thread still has to be joined: assigning to a joinable std::thread ends the
    // process.
    if (m_refreshThread.joinable()) m_refreshThread.join();
    // Set before the thread starts, because the thread may clear it at once. Set afterwards, it
    // could stay true after a refused start and block every later refresh.
    m_bRefreshRunning = true;
    CPluginStatusDao* store = m_pStore;
    m_refreshThread = std::thread([this, store] {
        // A refused start leaves nothing to wait for.
        if (!store->StartRefresh()) m_bRefreshRunning = false;
    });
}

// Clears only the flag. The thread object waits to be joined by the next start or by the
// destructor.
void DlgPluginManager::ForgetRefreshThread() {
    m_bRefreshRunning = false;
}

void DlgPluginManager::PostFeature(const char16_t* event) const {
    m_pGlobal->PostFeatureMessage(StdString(event), StdString(u"Pluginmanager"));
}

// ---- messages ----

int64_t DlgPluginManager::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam, kCaptionButtons);
}

int64_t DlgPluginManager::OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    // The low four bits of a system command belong to the system and are masked off before
    // comparing, so 0xF063 is compared as 0xF060.
    const uint64_t command = wParam & 0xFFF0;
    if (command == gui::SC_CLOSE) {
        // The base class does not get this command, so closing hides the window and does not
        // destroy it.
        HideToDesktop(false);
        return 0;
    }
    // The page is drawn again, as the store may have changed while the window was minimised, and
    // the desktop is disabled, the reverse of HideToDesktop. The base class then carries out the
    // restore itself.
    if (command == gui::SC_RESTORE) {
        ReloadPage();
        if (const gui::WindowHandle desktop = DesktopWindowInfo::GetInstance()->GetHandle())
            gui::SendMessage(desktop, WM_DESKTOP_ENABLE, 0, 0);
    }
    return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

int64_t DlgPluginManager::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case kRefreshStateMessage:
            // A wParam of 0 frees the refresh button for the next run. The page is reloaded for
            // every state, and ReloadPage asks the store whether to show the notice or the lists.
            if (wParam == 0) ForgetRefreshThread();
            ReloadPage();
            PostFeature(u"pluginmanager_windowopen");
            break;
        case gui::WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const gui::CopyDataStruct*>(lParam);
            if (!copy || !copy->lpData) {
                Log::Write(Log::kWarning, kSource, __LINE__, " Window pCopyData is NULL");
                break;
            }
            // The data is copied with its given length, so it needs no terminator and does not
            // depend on the sender's memory afterwards.
            OnPluginCopyData(copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData));
            break;
        }
        case gui::WM_SETTINGCHANGE:
            // A hidden maximise button is the sign that the window is maximised, as MaximizeWindow
            // hides it and RestoreWindow shows it. Only then is the size fitted to the work area
            // again.
            if (IsVisible() && m_pMaxBtn && !m_pMaxBtn->IsVisible()) MaximizeWindow(true);
            break;
        case gui::WM_NCLBUTTONDBLCLK:
            // The same sign decides which way a double click on the caption goes. Returning 0
            // keeps the message from the base class, so the size is not changed a second time
            // there.
            if (m_pMaxBtn && m_pMaxBtn->Css("display") != "none")
                MaximizeWindow(false);
            else
                RestoreWindow();
            return 0;
        default: break;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}
