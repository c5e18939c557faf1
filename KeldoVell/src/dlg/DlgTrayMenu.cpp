/*
 * Builds the tray's popup menu from an HTML layout and turns clicks in it into messages posted to
 * the main window. The window is made at the first show and only hidden afterwards, so later shows
 * reuse its controls, texts and delegates. The "windowinit" notification fills in the texts,
 * attaches the hover delegates and greys out what a read-only program folder rules out; each show
 * then refreshes the desktop item, fits the size and places the window. While shown, the menu
 * holds the focus and the mouse capture, and losing the focus or a press outside it hides it
 * again. Pictures for the hover and disabled states are read from attributes of the layout, so
 * code and layout must agree on class and attribute names.
 */
#include "KeldoVell/src/dlg/DlgTrayMenu.h"

#include <utility>
#include <vector>

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "ui/HtmlWindow.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "utils/ShellMessages.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/core/StringConvert.h"

namespace {

constexpr uint32_t kMenuStyle = gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW;
// The first two are an item's background with and without the pointer on it, the last two the
// colour of a label.
const char* const kHighlightColor = "#E1E5EB";
const char* const kNormalColor = "#FFFFFF";
const char* const kDisabledColor = "#cfcfcf";
const char* const kEnabledColor = "#000000";

// The elements that get their texts at "windowinit", by class.
const std::pair<const char*, const char16_t*> kTexts[] = {
    {"login_info", u"tray.main.menu.login"},
    {"upgrade_content", u"tray.main.menu.upgrade.vell"},
    {"upgrad_library_content", u"tray.main.menu.upgrade.lib"},
    {"cloud_content", u"tray.main.menu.wisp"},
    {"clound_backup_content", u"tray.main.menu.cloud.backup"},
    {"set_guid_content", u"tray.main.menu.guide"},
    {"setting_content", u"tray.main.dlg.title"},
    {"homepage_content", u"tray.main.menu.open.homepage"},
    {"desktop_content", u"tray.main.menu.opendesktop"},
    {"feedback_btn", u"tray.main.menu.feedback"},
    {"about_btn", u"tray.main.menu.about"},
    {"help_btn", u"tray.main.menu.help.btn"},
    {"exit_text", u"tray.main.menu.exit"},
};

// The commands of the items, by sub_menu_info.
const std::pair<const char*, uint32_t> kItemCommands[] = {
    {"upgrade_kpg", WM_VELL_MENU_UPGRADE},    {"upgrade_library", WM_VELL_MENU_LIB_UPGRADE},
    {"cloud_download", WM_VELL_MENU_WISP},    {"cloud_backup", WM_VELL_MENU_CLOUD},
    {"set_guid", WM_VELL_MENU_GUIDE},         {"settings", WM_VELL_MENU_SETTINGS},
    {"homepage", WM_VELL_MENU_HOME},
};

// The commands of the buttons and the login line, by class.
const std::pair<const char*, uint32_t> kButtonCommands[] = {
    {"about_btn", WM_VELL_MENU_ABOUT},       {"help_btn", WM_VELL_MENU_HELP}, {"exit_btn", WM_VELL_MENU_EXIT},
    {"feedback_btn", WM_VELL_MENU_FEEDBACK}, {"login_info", WM_VELL_MENU_LOGIN},
};

// The elements that change their picture on hover. The login line has a command above but is not
// listed here, as it gets no hover delegate.
const char* const kButtons[] = {"feedback_btn", "help_btn", "about_btn", "exit_btn"};

// What a read-only program folder greys out: item, picture, label.
struct Disabled {
    const char* item;
    const char* image;
    const char* label;
};
// The first name is matched with sub_menu_info, the other two are classes searched inside that
// item. The item "desktop" is not listed because UpdateDesktopItem greys it out at a show.
const Disabled kReadOnlyItems[] = {
    {"upgrade_kpg", "upgrade_menu_img", "upgrade_content"},
    {"cloud_download", "cloud_menu_img", "cloud_content"},
    {"cloud_backup", "cloud_backup_menu_img", "clound_backup_content"},
    {"set_guid", "set_guid_menu_img", "set_guid_content"},
    {"settings", "setting_menu_img", "setting_content"},
    {"opendesktop", "desktop_img", "desktop_content"},
};

// The path goes in without quotes: "img/mini_mode.png" becomes url(img/mini_mode.png).
std::string Url(const std::string& path) {
    return "url(" + path + ")";
}

// Attributes are UTF-8 while the text keys are wide strings, so a key read from the layout is
// converted before GetText.
StdString TextKey(const std::string& attribute) {
    return StdString(Utf8ToWString(attribute));
}

}  // namespace

// No window is made here; that waits for the first ShowAt.
DlgTrayMenu::DlgTrayMenu(gui::WindowHandle mainWindow, GlobalFun* global)
    : m_hMainWnd(mainWindow), m_pGlobal(global ? global : GlobalFun::GetInstance()) {}

// Shows the menu at a screen point, normally the cursor's. A handle whose window is gone counts as
// none, and the window is made again; when that fails nothing is shown.
void DlgTrayMenu::ShowAt(gui::Point point) {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        // Made hidden at (0, 0): it is shown once it stands beside the cursor.
        if (!Create(m_hMainWnd, u"TrayMenu", kMenuStyle, 0, 0, 0, kWidth, kHeight)) return;
    }
    // The desktop item first: the window takes the menu's height with or
    // without it before it is placed.
    if (m_pGlobal->IsLargeDesktopInstalled()) {
        UpdateDesktopItem();
    } else if (UIControl* desktop = FindItem("desktop")) {
        desktop->Hide();
    }
    // Must come before Place, which reads the window's size to decide on which side of the point
    // the menu opens.
    m_manager.ResizeToRoot();
    Place(point.x, point.y);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

// Keeps the menu on the screen by flipping it to the other side of the point. With a width of 200
// on a screen 1920 wide, x = 1800 would end at 2000, so the menu moves to 1600 and ends at the
// point. When there is no room on that side either (w is not below x), it is set against the
// screen's far edge instead. The height works the same way.
void DlgTrayMenu::Place(int x, int y) {
    gui::Rect r;
    gui::GetWindowRect(m_hWnd, &r);
    const int w = r.Width(), h = r.Height();
    const int screenWidth = gui::GetSystemMetrics(gui::SM_CXSCREEN);
    const int screenHeight = gui::GetSystemMetrics(gui::SM_CYSCREEN);
    if (x + w >= screenWidth) x = w < x ? x - w : screenWidth - w;
    if (y + h >= screenHeight) y = h < y ? y - h : screenHeight - h;
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, x, y, w, h, gui::SWP_SHOWWINDOW);
    // The menu needs the focus in order to lose it: WM_KILLFOCUS is what hides it when the user
    // turns to another window.
    gui::SetForegroundWindow(m_hWnd);
    // The pointer: a press elsewhere closes the menu (HandleMessage).
    gui::SetCapture(m_hWnd);
}

// Takes back the greyed look of the library upgrade item. Only an item that carries the "disabled"
// attribute is touched, whatever its value, so a second call changes nothing.
void DlgTrayMenu::EnableUpgradeLibrary() {
    UIControl* item = FindItem("upgrade_library");
    std::string disabled;
    if (!item || !item->GetAttributeIfPresent("disabled", disabled)) return;
    item->RemoveAttribute("disabled");
    if (UIControl* image = item->FindByClass("upgrad_library_menu_img")) {
        image->RemoveAttribute("disabled");
        std::string out;
        if (item->GetAttributeIfPresent("mouse_out_img", out)) image->SetCss("background-image", Url(out));
    }
    if (UIControl* label = item->FindByClass("upgrad_library_content")) {
        label->RemoveAttribute("disabled");
        label->SetCss("color", kEnabledColor);
    }
}

// Puts the user's name in place of the login text and offers a new login as the tooltip. Without a
// name the line stays as it is.
void DlgTrayMenu::ShowUser() {
    // The name comes as GBK bytes and is widened before it is tested or shown.
    const StdString user(GbkToWString(UserUtils::GetCurUserName()));
    UIControl* login = m_manager.FindControlByClass("login_info");
    if (user.IsEmpty() || !login) return;
    login->SetText(user);
    login->SetTitle(m_pGlobal->GetText(u"tray.main.menu.tips.relogin"));
}

// Sets the desktop item to the switch that fits the desktop in use; ShowAt calls it only when the
// large desktop is installed. If both flags are set the big desktop wins; if neither is, the text,
// tooltip and pictures are emptied.
void DlgTrayMenu::UpdateDesktopItem() {
    if (m_pGlobal->IsExeDirReadOnly()) {
        DisableItem("desktop", "desktop_img", "desktop_content");
        return;
    }
    // The item's own label and picture: the layout's other desktop entry,
    // which opens the desktop, has parts of the same classes.
    UIControl* item = FindItem("desktop");
    UIControl* label = item ? item->FindByClass("desktop_content") : nullptr;
    UIControl* image = item ? item->FindByClass("desktop_img") : nullptr;
    if (!item || !label || !image) return;
    // Hidden while the large desktop was missing: it is back with it.
    item->Show();
    StdString text;
    std::string out, enter;
    if (m_bBigDesktopInUse) {
        text = m_pGlobal->GetText(u"tray.main.menu.show.desktop");
        out = "img/mini_mode.png";
        enter = "img/mini_mode_hover.png";
    } else if (m_bSmallDesktopInUse) {
        text = m_pGlobal->GetText(u"tray.main.menu.show.bigdesktop");
        out = "img/full_screen.png";
        enter = "img/full_screen_hover.png";
    }
    item->SetTitle(text);
    label->SetText(text);
    // OnItemEvent reads these two attributes at each hover, so they must change along with the
    // picture; otherwise the next hover would bring back the previous mode's image.
    item->SetAttribute("mouse_out_img", out, false);
    item->SetAttribute("mouse_enter_img", enter, false);
    // With no picture the property is set to an empty string rather than to "url()".
    image->SetCss("background-image", out.empty() ? std::string() : Url(out));
}

void DlgTrayMenu::Notify(UINotify& msg) {
    if (msg.name == u"windowinit")
        OnWindowInit();
    else if (msg.name == u"click" && msg.sender)
        OnClick(msg.sender);
}

// Prepares the loaded layout. Elements the layout lacks are skipped, and without "main_menu" the
// item list is empty while the buttons are still set up.
void DlgTrayMenu::OnWindowInit() {
    // 1. The texts.
    for (const auto& t : kTexts) {
        if (UIControl* control = m_manager.FindControlByClass(t.first)) control->SetText(m_pGlobal->GetText(t.second));
    }
    UIControl* menu = m_manager.FindControlByClass("main_menu");
    const std::vector<UIControl*> items = menu ? menu->FindAllByClass("sub_menu") : std::vector<UIControl*>();
    for (UIControl* item : items) {
        // 2. The tooltips.
        std::string key;
        if (item->GetAttributeIfPresent("title_res_name", key)) item->SetTitle(m_pGlobal->GetText(TextKey(key)));
        // 3. The hover delegates of the item and of each of its parts.
        item->OnEvent += CDelegate<DlgTrayMenu, DlgTrayMenu>(this, &DlgTrayMenu::OnItemEvent);
        for (UIControl* part : item->FindAllByTag("div", false))
            part->OnEvent += CDelegate<DlgTrayMenu, DlgTrayMenu>(this, &DlgTrayMenu::OnItemEvent);
    }
    for (const char* name : kButtons) {
        UIControl* button = m_manager.FindControlByClass(name);
        if (!button) continue;
        button->OnEvent += CDelegate<DlgTrayMenu, DlgTrayMenu>(this, &DlgTrayMenu::OnButtonEvent);
        std::string imageClass;
        if (!button->GetAttributeIfPresent("img_cls", imageClass)) continue;
        // The icon is looked up in the whole layout and gets the same delegate as its button;
        // OnButtonEvent finds the way back through the icon's parent_cls.
        if (UIControl* image = m_manager.FindControlByClass(imageClass))
            image->OnEvent += CDelegate<DlgTrayMenu, DlgTrayMenu>(this, &DlgTrayMenu::OnButtonEvent);
    }
    // 4. What a read-only program folder cannot do.
    if (m_pGlobal->IsExeDirReadOnly()) {
        for (const Disabled& d : kReadOnlyItems) DisableItem(d.item, d.image, d.label);
        // The login line is known by its class and not by a sub_menu_info, so DisableItem, which
        // searches by the latter, does not serve for it.
        if (UIControl* login = m_manager.FindControlByClass("login_info")) {
            login->SetAttribute("disabled", "disabled", true);
            login->SetCss("color", kDisabledColor);
        }
    }
}

// The class is compared as a whole string, so a sender with further class names beside the
// expected one matches nothing. Items are told apart by sub_menu_info, buttons by the class
// itself.
void DlgTrayMenu::OnClick(UIControl* sender) {
    const std::string& cls = sender->GetClass();
    if (cls == "sub_menu") {
        const std::string command = sender->GetAttribute("sub_menu_info");
        for (const auto& c : kItemCommands) {
            if (command == c.first) Post(c.second);
        }
        // This command is not in the table because it does more than post: it also clears the
        // desktop's hidden state and hides the menu itself.
        if (command == "opendesktop") {
            Post(WM_VELL_OPEN_DESKTOP);
            m_pGlobal->SetDesktopHidden(false);
            HideMenu();
        }
        return;
    }
    for (const auto& c : kButtonCommands) {
        if (cls == c.first) Post(c.second);
    }
}

// Handles enter and leave for an item and for the divs inside it. The sender may be one of those
// parts, so the changes go to the "sub_menu" element found from it and the whole row lights up
// together.
bool DlgTrayMenu::OnItemEvent(void* record) {
    auto* event = static_cast<UIEvent*>(record);
    if (!event || !event->sender || (event->type != UIEVENT_MOUSEENTER && event->type != UIEVENT_MOUSELEAVE))
        return true;
    UIControl* item = event->sender->FindAncestorByClass("sub_menu");
    if (!item) return true;
    const bool enter = event->type == UIEVENT_MOUSEENTER;
    item->SetCss("background-color", enter ? kHighlightColor : kNormalColor);
    std::string imageClass, picture;
    // The background changes in any case; the picture only when the item names both its image's
    // class and a picture for this state.
    if (item->GetAttributeIfPresent("sub_img_cls", imageClass) &&
        item->GetAttributeIfPresent(enter ? "mouse_enter_img" : "mouse_out_img", picture)) {
        if (UIControl* image = item->FindByClass(imageClass)) {
            image->SetCss("background-image", Url(picture));
            image->SetCss("background-repeat", "no-repeat");
        }
    }
    return true;
}

// The buttons' counterpart of OnItemEvent: it swaps the picture only and leaves the background
// colour alone.
bool DlgTrayMenu::OnButtonEvent(void* record) {
    auto* event = static_cast<UIEvent*>(record);
    if (!event || !event->sender || (event->type != UIEVENT_MOUSEENTER && event->type != UIEVENT_MOUSELEAVE))
        return true;
    UIControl* control = event->sender;
    std::string parentClass;
    // An event from the icon is carried over to its button, since the picture attributes are read
    // from there. An icon is recognised by a class string ending in "icon" together with a
    // parent_cls.
    if (StrEndsWith(control->GetClass(), "icon") && control->GetAttributeIfPresent("parent_cls", parentClass)) {
        control = control->FindAncestorByClass(parentClass);
        if (!control) return true;
    }
    std::string imageClass, picture;
    if (control->GetAttributeIfPresent("img_cls", imageClass) &&
        control->GetAttributeIfPresent(event->type == UIEVENT_MOUSEENTER ? "mouse_enter_img" : "mouse_out_img",
                                       picture)) {
        if (UIControl* image = control->FindByClass(imageClass)) image->SetCss("background-image", Url(picture));
    }
    return true;
}

// Returns the first item with this sub_menu_info, or null when there is none or no layout is
// loaded yet; callers must test for null.
UIControl* DlgTrayMenu::FindItem(const std::string& value) const {
    UIControl* menu = m_root ? m_manager.FindControlByClass("main_menu") : nullptr;
    if (!menu) return nullptr;
    for (UIControl* item : menu->FindAllByClass("sub_menu")) {
        if (item->GetAttribute("sub_menu_info") == value) return item;
    }
    return nullptr;
}

// Marks the item, its image and its label as disabled, and does so again without harm to the
// result when repeated at a later show. A missing image or label is skipped.
void DlgTrayMenu::DisableItem(const std::string& value, const std::string& imageClass,
                              const std::string& labelClass) {
    UIControl* item = FindItem(value);
    if (!item) return;
    item->SetAttribute("disabled", "disabled", true);
    if (UIControl* image = item->FindByClass(imageClass)) {
        image->SetAttribute("disabled", "disabled", true);
        std::string picture;
        // The disabled picture is named on the item, not on the image element; without it the
        // current picture stays.
        if (item->GetAttributeIfPresent("mouse_disabled_img", picture)) image->SetCss("background-image", Url(picture));
    }
    if (UIControl* label = item->FindByClass(labelClass)) {
        label->SetAttribute("disabled", "disabled", true);
        label->SetCss("color", kDisabledColor);
    }
}

// Posting returns at once, so the click handler finishes before the main window acts on the
// command. The message number alone says what was chosen; both parameters are zero.
void DlgTrayMenu::Post(uint32_t message) const {
    gui::PostMessage(m_hMainWnd, message, 0, 0);
}

void DlgTrayMenu::HideMenu() {
    if (!m_hWnd) return;
    // Hiding comes before the release. Giving up the capture while the menu is still visible would
    // make the WM_CAPTURECHANGED case take it straight back.
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    // A capture that another window holds by now is left alone.
    if (gui::GetCapture() == m_hWnd) gui::ReleaseCapture();
}

int64_t DlgTrayMenu::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case gui::WM_KILLFOCUS: {
            bool handled = true;
            return OnKillFocus(message, wParam, lParam, handled);
        }
        case gui::WM_LBUTTONDOWN:
        case gui::WM_RBUTTONDOWN:
        case gui::WM_MBUTTONDOWN: {
            // The pointer is the menu's: a press outside it is the focus
            // going elsewhere.
            gui::Rect client;
            gui::GetClientRect(m_hWnd, &client);
            // Under the capture, presses from outside arrive too, with coordinates relative to the
            // client area: one 15 pixels left of the menu has x = -15. Such a press is sent on as
            // WM_KILLFOCUS, which comes back through this method and hides the menu, and it does
            // not reach the base class.
            if (!client.Contains(gui::Point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)}))
                return gui::SendMessage(m_hWnd, gui::WM_KILLFOCUS, 0, 0);
            break;
        }
        // Both tests below matter: a hidden menu must not take the pointer, and a window that has
        // just captured it must keep it.
        case gui::WM_CAPTURECHANGED:
            // A press inside takes the pointer and gives it back at its
            // release: the menu takes it again while it is shown.
            if (gui::IsWindowVisible(m_hWnd) && !gui::GetCapture()) gui::SetCapture(m_hWnd);
            break;
        default: break;
    }
    return CaptionPopupWindow::HandleMessage(message, wParam, lParam);
}

// Goes to the default procedure directly, so the base class does not see the loss of focus.
int64_t DlgTrayMenu::OnKillFocus(uint32_t message, uint64_t wParam, int64_t lParam, bool&) {
    HideMenu();
    return gui::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// The folder is joined without a separator, so it has to end with one.
std::string DlgTrayMenu::GetSkinFile() {
    return SkinConfigDao::GetInstance()->GetCurSkinFolder() + "traymenures/menu.html";
}
