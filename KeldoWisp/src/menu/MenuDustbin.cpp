/*
 * Supplies the dustbin's menu with its labels and commands and leaves opening, click handling and
 * posting to the base.
 */
#include "KeldoWisp/src/menu/MenuDustbin.h"

namespace {

// Emptying takes no task ids: the base posts a single message with the list, so it works with
// nothing selected. The other commands act on the stored selection.
const std::vector<std::pair<const char*, const char*>> kDustbinCommands = {
    {"menu_revert", "restore"},       {"menu_empty", "cleardustbin"},  {"menu_openfolder", "openfolder"},
    {"menu_deltask", "deleteTask"}, {"menu_redownload", "redownload"}, {"menu_copylink", "copylink"},
};

}  // namespace

void MenuDustbin::InitItems() {
    SetItemTexts({{"menu_revert", u"keldowisp.dustbinmenu.revert"},
                  {"menu_empty", u"keldowisp.dustbinmenu.clear"},
                  {"menu_openfolder", u"keldowisp.dustbinmenu.openfolder"},
                  {"menu_deltask", u"keldowisp.dustbinmenu.deletetask"},
                  {"menu_redownload", u"keldowisp.menu.redownlaod"},
                  {"menu_copylink", u"keldowisp.dustbinmenu.copylink"}});
}

bool MenuDustbin::OnItemClick(const std::string& cls, std::string* command) {
    return MatchItem(kDustbinCommands, cls, command);
}

void MenuDustbin::UpdateItems(UIManager* manager, const std::string& listClass,
                              const std::vector<SelectedTaskInfo>& tasks, int x, int y) {
    // Opening the folder is for one task at most; the remaining items are not switched here,
    // whatever the selection.
    Open(manager, listClass, tasks, x, y,
         [this] { SetMenuItemEnabled(FindItem("menu_openfolder"), m_tasks.size() <= 1); });
}
