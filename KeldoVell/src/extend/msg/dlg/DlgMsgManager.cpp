/*
 * Runs the message manager window by turning messages and clicks into changes of the shared tab
 * store and rebuilding the controls from the store's HTML. A msglist, sent as text or as the path
 * of a file, is parsed by the store and then goes through AfterMsgList to RefreshMenu, which
 * renews the menu, the selected tab's content and the colours in that order. A click on a tab
 * renews only the content and the colours. Colours picked by clicks are remembered in m_colors and
 * put on again after each change of content, because new HTML brings new controls.
 */
#include "KeldoVell/src/extend/msg/dlg/DlgMsgManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "ui/HtmlWindow.h"
#include "KeldoVell/src/extend/msg/dlg/MsgTabStore.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIDelegate.h"
#include "ui/UIMarkup.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kManagerLogSource = "src\\extend\\msg\\dlg\\DlgMsgManager";
constexpr uint32_t kManagerStyle = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW;
const char* const kSelectedTabPicture = "url(images/menutablebk.jpg)";
const char* const kTabPicture = "url(images/menutablebk_line.jpg)";
const char* const kNoRemindGrey = "#bcbcbc";

using ManagerDelegate = CDelegate<DlgMsgManager, DlgMsgManager>;

// Set once a tab's content has been shown whole: from then on an appended
// item adds only its new entries.
bool g_bMsgShownInFull = false;

MsgTabStore* TabStore() {
    return MsgTabStore::GetInstance();
}

}  // namespace

DlgMsgManager::DlgMsgManager(GlobalFun* global) : m_pGlobal(global ? global : GlobalFun::GetInstance()) {
    GlobalFun* shell = m_pGlobal;
    // The lambda captures the shell and not this object: the store is process-wide and may ask for
    // texts after the window object is gone. The shell has to live as long as the store uses the
    // source.
    TabStore()->SetTextSource([shell](const StdString& key) { return shell->GetText(key); });
}

DlgMsgManager::~DlgMsgManager() {
    // The handle can outlast its window, hence the IsWindow test before destroying it.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

std::string DlgMsgManager::GetSkinFile() {
    return SkinConfigDao::CurSkinPathOf(m_pGlobal->GetExeDir()) + "msg/dlgmsgmanager.html";
}

// The layout comes from the current skin and may lack a control, so callers test the result for
// null before using it.
UIControl* DlgMsgManager::Find(const char* cls) {
    return m_manager.FindControlByClass(cls);
}

// May be called again: the server address is passed on each time, before the early return, while
// the window and its controls are set up only once.
bool DlgMsgManager::CreateHidden() {
    // A restarted KeldoHS reports its (maybe new) port: the default
    // advertisement follows it.
    TabStore()->SetServer(m_pGlobal->GetServerHost(), m_pGlobal->GetHSPort());
    if (m_hWnd) return true;
    if (!MakeWindow()) return false;
    CenterWindow();
    InitControls();
    // kManagerStyle contains WS_VISIBLE, so the new window has to be hidden explicitly once its
    // controls are set up.
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    return true;
}

bool DlgMsgManager::MakeWindow() {
    const StdString title = m_pGlobal->GetText(u"message.manager.window.text");
    if (!Create(0, title.CStr(), kManagerStyle, gui::WS_EX_APPWINDOW, 0, 0, kWidth, kHeight)) return false;
    m_pGlobal->SetMsgManagerWindow(m_hWnd);
    return true;
}

void DlgMsgManager::InitControls() {
    UIControl* ads = Find("ads");
    if (ads) ads->SetInnerHtml(TabStore()->GetDefaultAdHtml(m_pGlobal->GetServerHost(), m_pGlobal->GetHSPort()));
}

bool DlgMsgManager::IsVisible() const {
    return m_hWnd && gui::IsWindowVisible(m_hWnd);
}

// Goes by the store's message counts, not by whether the entries were already shown.
bool DlgMsgManager::HasNewMessage() const {
    MsgTabStore* store = TabStore();
    for (const std::string& id : store->GetTabIds())
        if (store->GetMsgCount(id) > 0) return true;
    return false;
}

void DlgMsgManager::ShowManager() {
    if (!m_hWnd) {
        if (!MakeWindow()) return;
    } else if (!gui::IsWindowVisible(m_hWnd)) {
        CenterWindow();
    }
    ForceWindowForeground(m_hWnd);
}

void DlgMsgManager::OnWindowInit() {
    SetIcon(kIconResource);
    SetCaptionRectFromControl(m_manager);
    // The upgrade tab has to be in the store before the menu is built, since "defUpdate" is the
    // tab selected at the start and RefreshMenu shows its content.
    TabStore()->AddUpgradeTab();
    RefreshMenu(std::string());
    if (UIControl* favorite = Find("favoratetxt")) favorite->SetText(m_pGlobal->GetText(u"message.manager.right.favorite"));
    if (UIControl* caption = Find("captiontext")) caption->SetText(m_pGlobal->GetText(u"message.manager.window.text"));
    // The recommendations box stays hidden until kMsgCopyDataFavorite delivers its HTML and shows
    // it.
    if (UIControl* frame = Find("interst-libs")) frame->Hide();
}

// The colours come last because ShowTabContent may have replaced the controls that carry them. The
// action decides between a full rebuild of the content and adding the new entries only.
void DlgMsgManager::RefreshMenu(const std::string& action) {
    BuildMenu();
    ShowTabContent(action, m_strSelectedTab);
    ApplyColors();
}

void DlgMsgManager::BuildMenu() {
    UIControl* menu = Find("main-menu");
    if (!menu) return;
    menu->SetInnerHtml(TabStore()->BuildMenuHtml());
    // SetInnerHtml has just replaced the tab controls, so the click handler and the selected
    // picture must be set again on each new one.
    for (UIControl* tab : menu->FindAllByClass("update-menu")) {
        tab->OnEvent += ManagerDelegate(this, &DlgMsgManager::OnMenuEvent);
        if (tab->GetAttribute("select") == "true") tab->SetCss("background-image", kSelectedTabPicture);
    }
}

void DlgMsgManager::ShowTabContent(const std::string& action, const std::string& tabId) {
    UIControl* content = Find("menu-content");
    if (!content) return;
    // The no-data block goes with the first item: the whole content then.
    const bool showsNoData = content->FindByClass("ms-detail") != nullptr;
    if (action != "appendcontent" || !g_bMsgShownInFull || showsNoData) {
        content->SetInnerHtml(TabStore()->GetContent(tabId));
        // Only an "appendcontent" that showed the whole content sets the flag. A tab click or a
        // first build with an empty action also shows everything but leaves it as it is.
        if (action == "appendcontent") g_bMsgShownInFull = true;
        return;
    }
    // Newest first, as the tab keeps them: each goes in front of the older.
    const std::vector<StdString> items = TabStore()->GetNewItems(tabId);
    // Walking backwards keeps the order: with new items C, B over a shown A, B goes in first and C
    // after it, which gives C, B, A.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        TiXmlElement element("div");
        if (!UIMarkup::ParseElement(WideToUtf8(*it), &element) || element.ValueStr().empty()) {
            Log::Write(Log::kWarning, kManagerLogSource, __LINE__, "ShowTabContent, a new item does not parse");
            // One bad item is skipped so that the others still appear.
            continue;
        }
        UIControl* control = UIControlFactory::GetInstance()->CreateControl(&element, content);
        if (control) control->AppendParsed(&element, 0);
    }
    content->Relayout();
    content->Invalidate();
}

void DlgMsgManager::ApplyColors() {
    UIControl* content = Find("menu-content");
    if (!content) return;
    // The entries are applied to whatever the content holds now; a class that is not in the
    // current tab matches nothing and stays remembered for later content.
    for (const auto& [cls, attribute, value] : m_colors) {
        for (UIControl* control : content->FindAllByClass(cls)) {
            control->SetAttribute(attribute, value, true);
            // The toolkit paints a text in its style's colour.
            if (attribute == "color") control->SetCss("color", value);
        }
    }
}

bool DlgMsgManager::OnMenuEvent(void* record) {
    auto* event = static_cast<UIEvent*>(record);
    if (!event || !event->sender) return true;
    if (event->type != UIEVENT_BUTTONDOWN && event->type != UIEVENT_RBUTTONDOWN) return true;
    UIControl* tab = event->sender;
    // The event may come from a control inside the tab, so the search climbs to the enclosing
    // "update-menu"; without one the click is ignored.
    if (tab->GetClass() != "update-menu") tab = tab->FindAncestorByClass("update-menu");
    if (!tab) return true;
    m_pGlobal->PostFeatureMessage(u"MsgManager", u"ChangeTab");
    // At most one tab may look selected, so the other tabs under the same parent get the plain
    // picture back first.
    if (UIControl* parent = tab->GetParent())
        for (UIControl* sibling : parent->GetChildren())
            if (sibling != tab && sibling->GetClass() == "update-menu") sibling->SetCss("background-image", kTabPicture);
    tab->SetCss("background-image", kSelectedTabPicture);
    const std::string id = tab->GetAttribute("value");
    if (!id.empty()) {
        ShowTabContent(std::string(), id);
        ApplyColors();
        // The choice is kept twice: m_strSelectedTab tells RefreshMenu which content to show, and
        // the store needs it for the menu HTML it builds. Change both together.
        m_strSelectedTab = id;
        TabStore()->SetSelected(id);
    }
    return true;
}

void DlgMsgManager::Notify(UINotify& msg) {
    if (msg.name == u"windowinit") {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(StdString(u"click")) || !msg.sender) return;
    if (StrEqualsIgnoreCase(msg.sender->GetClass(), "closebtn")) {
        HideHtmlWindow(m_hWnd);
        return;
    }
    std::string query;
    if (msg.sender->GetAttributeIfPresent("onclick", query)) OnClickQuery(query);
}

void DlgMsgManager::OnClickQuery(const std::string& text) {
    const MsgQuery query = ParseMsgQuery(text);
    // A missing key reads as an empty text. A query without winHandle therefore gives handle 0,
    // and nothing is sent.
    auto value = [&query](const char* key) {
        auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    if (value("action") == "sendmessage") {
        const auto window = static_cast<plat::WindowHandle>(strtoul(value("winHandle").c_str(), nullptr, 10));
        const uint64_t code = strtoull(value("msg").c_str(), nullptr, 10);
        if (window != 0) plat::SendCopyData(window, code, code, value("data"));
    }
    // Sending and recolouring are independent, so one query can do both. For recolouring,
    // "changecolor" only has to be present; its value is not read.
    if (!Find("menu-content") || !query.count("changecolor")) return;
    std::string color = value("color");
    if (color.empty()) color = kNoRemindGrey;
    // With classname "c7" and no color, the entry is ("c7", "color", "#bcbcbc"). The set ignores a
    // repeated click with the same values.
    m_colors.emplace(value("classname"), "color", color);
    ApplyColors();
}

void DlgMsgManager::AfterMsgList(bool remind, const std::string& action) {
    RefreshMenu(action);
    if (remind) plat::SendCopyData(m_pGlobal->GetMainWindow(), VELL_CD_MSGMANAGER_FOREGROUND,
                                   VELL_CD_MSGMANAGER_FOREGROUND, std::string());
}

// Returns 0 for null data, 1 for a code handled here and -1 for an unknown one, which
// HandleMessage then leaves to the base class.
int64_t DlgMsgManager::OnMsgCopyData(uint64_t code, const gui::CopyDataStruct* data) {
    if (!data) {
        Log::Write(Log::kWarning, kManagerLogSource, __LINE__, "MSG Window pCopyData is NULL");
        return 0;
    }
    // Narrow text up to its length; a zero byte inside ends it.
    const char* bytes = static_cast<const char*>(data->lpData);
    const std::string text = bytes ? std::string(bytes, strnlen(bytes, data->cbData)) : std::string();
    switch (code) {
        case kMsgCopyDataFile: {
            const MsgTabStore::Result result = TabStore()->ParseMsgListFile(text, m_hWnd, m_pGlobal->GetExeDir());
            AfterMsgList(result.remind, result.lastAction);
            return 1;
        }
        case kMsgCopyDataAds:
            if (UIControl* ads = Find("ads")) ads->SetInnerHtml(Utf8ToStdString(text));
            return 1;
        case kMsgCopyDataFavorite:
            if (UIControl* frame = Find("interst-libs")) frame->Show();
            if (UIControl* libs = Find("libs")) libs->SetInnerHtml(Utf8ToStdString(text));
            return 1;
        default: return -1;
    }
}

int64_t DlgMsgManager::OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    // The system uses the low four bits of the command itself, so they are masked off: 0xF063
    // still matches SC_CLOSE, 0xF060.
    if ((wParam & 0xFFF0) == gui::SC_CLOSE) {
        HideHtmlWindow(m_hWnd);
        return 0;
    }
    return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

int64_t DlgMsgManager::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case MSGMANAGER_ADD_ITEM: {
            // wParam points into the sender's memory: only the shell's own.
            if (gui::IsMessageFromOtherProgram()) {
                Log::Write(Log::kWarning, kManagerLogSource, __LINE__, "message 1331 from another program refused");
                return 0;
            }
            const char* text = reinterpret_cast<const char*>(wParam);
            const MsgTabStore::Result result = TabStore()->ParseMsgListText(text ? text : "", m_hWnd);
            AfterMsgList(result.remind, result.lastAction);
            return 0;
        }
        case gui::WM_COPYDATA: {
            // The code is taken from wParam, so a sender has to put it there.
            const int64_t answer = OnMsgCopyData(wParam, reinterpret_cast<const gui::CopyDataStruct*>(lParam));
            if (answer >= 0) return answer;
            break;
        }
        case gui::WM_KILLFOCUS: return gui::DefWindowProc(m_hWnd, message, wParam, lParam);
        default: break;
    }
    return CaptionPopupWindow::HandleMessage(message, wParam, lParam);
}
