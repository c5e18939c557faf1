/*
 * Shows a four-item popup and turns a pick into a posted window message. InitItems ties item class
 * names to texts, OnItemClick ties the same class names to command words, and Notify chooses the
 * message by command word. A name changed in one of these places must be changed in the others
 * too, or the item loses its text or its action. The target windows are looked up at each command,
 * and nothing is posted when the lookup finds none.
 */
#include "KeldoWisp/src/menu/MenuTipFrame.h"

#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"

void MenuTipFrame::InitItems() {
    SetItemTexts({{"menu_hidetipframe", u"keldowisp.tipframe_menu.hide"},
                  {"menu_opensetting", u"keldowisp.tipframe_menu.setting"},
                  {"menu_openkeldowisp", u"keldowisp.tipframe_menu.openkeldowisp"},
                  {"menu_open_wisp_resource_discover", u"keldowisp.tab.discover"}});
}

bool MenuTipFrame::OnItemClick(const std::string& cls, std::string* command) {
    return MatchItem({{"menu_hidetipframe", "hidetipframe"},
                      {"menu_opensetting", "opensetting"},
                      {"menu_openkeldowisp", "openkeldowisp"},
                      {"menu_open_wisp_resource_discover", "open_resource_discover"}},
                     cls, command);
}

void MenuTipFrame::UpdateItems(UIManager*, const std::string&, const std::vector<SelectedTaskInfo>&, int, int) {
    OpenAtCursor(kMenuWidth, kMenuHeight);
}

void MenuTipFrame::Notify(UINotify& msg) {
    std::string command;
    // Kept apart from the command test, so a click that yields no command still reaches
    // CloseAfterClick at the end.
    const bool clicked = msg.name.EqualsIgnoreCase(u"click");
    if (ClickedCommand(msg, &command)) {
        // This lookup needs both the class and the title to match, while the next one passes no
        // title and accepts any window of the class.
        const plat::WindowHandle named = plat::FindWindow(kWispClassName, kWispClassName);
        const plat::WindowHandle main = plat::FindWindow(kWispClassName, nullptr);
        if (command == "hidetipframe") {
            if (named) plat::PostMessage(named, WISP_MSG_HIDE_TIP_FRAME, 0, 0);
        } else if (command == "opensetting") {
            if (named) {
                SendFeatureStatistic("keldowisp_menu_downpath");
                plat::PostMessage(named, WISP_MSG_SHOW_SETTINGS, 0, 0);
            }
        } else if (command == "openkeldowisp") {
            if (main) plat::PostMessage(main, WISP_MSG_ACTIVATE, 0, 0);
        } else if (main) {
            plat::PostMessage(main, WISP_MSG_SHOW_RESOURCE_TAB, 0, 0);
        }
    }
    if (clicked) CloseAfterClick();
}
