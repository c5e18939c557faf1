/*
 * Supplies the finished list's menu with its labels and commands, and greys items by how many
 * tasks are selected and by how far their packages have been taken over. The base does the opening
 * and posts the commands.
 */
#include "KeldoWisp/src/menu/MenuFinished.h"

#include "ui/UIControl.h"

namespace {

const std::vector<std::pair<const char*, const char*>> kFinishedCommands = {
    {"menu_openfile", "openfile"},     {"menu_openfolder", "openfolder"}, {"menu_movetodustbin", "movetodustbin"},
    {"menu_deltask", "deleteTask"},    {"menu_redownload", "redownload"}, {"menu_reload", "reload"},
    {"menu_copylink", "copylink"},     {"menu_taskdetails", "taskdetails"},
};

}  // namespace

void MenuFinished::InitItems() {
    SetItemTexts({{"menu_openfile", u"keldowisp.menu.open.file"},
                  {"menu_openfolder", u"keldowisp.menu.open.floder"},
                  {"menu_movetodustbin", u"keldowisp.menu.deltask"},
                  {"menu_deltask", u"keldowisp.menu.deltask.quitely"},
                  {"menu_redownload", u"keldowisp.menu.redownlaod"},
                  {"menu_reload", u"keldowisp.menu.reload"},
                  {"menu_copylink", u"keldowisp.menu.copylink"},
                  {"menu_taskdetails", u"keldowisp.task.details.caption"}});
}

bool MenuFinished::OnItemClick(const std::string& cls, std::string* command) {
    return MatchItem(kFinishedCommands, cls, command);
}

void MenuFinished::UpdateItems(UIManager* manager, const std::string& listClass,
                               const std::vector<SelectedTaskInfo>& tasks, int x, int y) {
    Open(manager, listClass, tasks, x, y, [this] {
        // Packages KeldoHS has still to take, or is taking, stay as they are.
        const bool settled = HasSettledFinishedTask(m_tasks);
        // One settled task is enough: a finished task at "100" together with one whose load state
        // is empty still enables these items. An empty selection has none, so they are greyed.
        SetMenuItemEnabled(FindItem("menu_movetodustbin"), settled);
        SetMenuItemEnabled(FindItem("menu_deltask"), settled);
        SetMenuItemEnabled(FindItem("menu_redownload"), settled);
        // Reload also asks for a finished task of type "kpg", so a selection of other file types
        // leaves it grey.
        SetMenuItemEnabled(FindItem("menu_reload"), settled && HasFinishedPackageTask(m_tasks));
        // Several tasks rule out opening a file. A single one may be opened unless its load state
        // is "100"; an empty selection leaves the item as it was.
        if (m_tasks.size() > 1)
            SetMenuItemEnabled(FindItem("menu_openfile"), false);
        else if (m_tasks.size() == 1)
            SetMenuItemEnabled(FindItem("menu_openfile"), m_tasks.front().libloadstate != "100");
        const bool single = m_tasks.size() <= 1;
        SetMenuItemEnabled(FindItem("menu_taskdetails"), single);
        SetMenuItemEnabled(FindItem("menu_openfolder"), single);
    });
}
