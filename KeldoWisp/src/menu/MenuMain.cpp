/*
 * Runs the main window's drop-down menu, which has no list or selection behind it. It replaces the
 * base's Notify, so clicks are handled by the item's class directly and do not close the window.
 * The login item depends on a flag that is applied at each Show, through control pointers that
 * InitItems fetches first.
 */
#include "KeldoWisp/src/menu/MenuMain.h"

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/WindowMessage.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

void MenuMain::InitItems() {
    // Kept for UpdateLoginItem, which does nothing while either pointer is null.
    m_loginItem = FindItem("keldologin");
    m_loginText = FindItem("keldologin_text");
    // The labels go partly to other classes than the ones Notify listens to, for example
    // "keldoproxysetting" here and "agentset" there; both sets have to agree with the skin file.
    SetItemTexts({{"itemtext", u"keldowisp.mainset_menu.newtask"},
                  {"keldologin_text", u"keldowisp.mainset_menu.login"},
                  {"keldoproxysetting", u"keldowisp.mainset_menu.proxysetting"},
                  {"dlpathsetting", u"keldowisp.mainset_menu.dlpathsetting"},
                  {"userforum", u"keldowisp.mainset_menu.forum"}});
}

void MenuMain::Show(int x, int y) {
    if (!EnsureWindow(kMenuWidth, kMenuHeight)) return;
    gui::Rect menu;
    gui::GetWindowRect(m_hWnd, &menu);
    gui::Point point{x, y};
    gui::ClientToScreen(m_owner, &point);
    // Where the button is, even near the screen's edge.
    gui::MoveWindow(m_hWnd, point.x, point.y, menu.Width(), menu.Height(), true);
    gui::SetForegroundWindow(m_hWnd);
    // Done at each opening, so a login since the last one shows up in a window that was only
    // hidden.
    UpdateLoginItem();
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

// The colour goes on the text, the disabled attribute on the item around it. The attribute is not
// removed in the other branch, as the flag never returns to false once set.
void MenuMain::UpdateLoginItem() {
    if (!m_loginItem || !m_loginText) return;
    if (m_loggedIn) {
        m_loginText->SetCss("color", "#666666");
        m_loginItem->SetAttribute("disabled", "disabled", true);
    } else {
        m_loginText->SetCss("color", "");
    }
}

StdString MenuMain::BuildForumUrl() {
    GlobalResource* global = GlobalResource::GetInstance();
    const StdString link = global->GetText(u"keldowisp.userforum.menu.link");
    // The link travels as a parameter inside another address. Encoded twice, a "&" becomes %26 and
    // then %2526, so after one decoding it is still %26 and cannot split the parameters.
    StdString path = StdString(u"/loginSupport.cgi?desktime=700&action=AutoLogin&url=") + UrlEncode(UrlEncode(link));
    if (path.StartsWith(u"http://")) return path;
    StdString base;
    base.Format(u"http://%s:%s", global->GetServerHost().CStr(), DecimalText(global->GetServerPort()).CStr());
    return base + path;
}

void MenuMain::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        InitItems();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    auto post = [this](uint32_t message, uint64_t wParam) {
        if (m_owner) plat::PostMessage(m_owner, message, wParam, 0);
    };
    if (StrEqualsIgnoreCase(cls, "newtask")) {
        SendFeatureStatistic("keldowisp_menu_add");
        post(WISP_MSG_NEW_TASK, 0);
    } else if (StrEqualsIgnoreCase(cls, "agentset")) {
        SendFeatureStatistic("keldowisp_menu_agent");
        // The wParam tells the two settings items apart: 2 for this one, 0 for "downpathset"
        // below.
        post(WISP_MSG_SHOW_SETTINGS, 2);
    } else if (StrEqualsIgnoreCase(cls, "keldologin")) {
        SendFeatureStatistic("keldowisp_menu_login");
        // The login goes to another window, looked up by class at each click; when there is none,
        // only the usage event has been sent.
        if (const plat::WindowHandle vell = plat::FindWindow(kVellClassName, nullptr))
            plat::PostMessage(vell, WM_VELL_LOGIN, 0, 0);
    } else if (StrEqualsIgnoreCase(cls, "userbbs")) {
        SendFeatureStatistic("keldowisp_menu_userbbs");
        ShellHandle::GetInstance()->OpenUrl(BuildForumUrl());
    } else if (StrEqualsIgnoreCase(cls, "downpathset")) {
        SendFeatureStatistic("keldowisp_menu_downpath");
        post(WISP_MSG_SHOW_SETTINGS, 0);
    }
}
