/*
 * Supplies the downloading list's menu with its labels, its commands and the rules for greying
 * items. The base opens the window, matches clicks against the table here and posts the resulting
 * commands.
 */
#include "KeldoWisp/src/menu/MenuDownloading.h"

namespace {

// The right-hand words must be spelled exactly as in CommandToMessage, or the click closes the
// menu without doing anything.
const std::vector<std::pair<const char*, const char*>> kDownloadingCommands = {
    {"menu_startdownload", "startdownload"}, {"menu_pausedownload", "pausedownload"},
    {"menu_movetodustbin", "movetodustbin"}, {"menu_deltask", "deleteTask"},
    {"menu_openfolder", "openfolder"},       {"menu_copylink", "copylink"},
    {"menu_taskdetails", "taskdetails"},
};

}  // namespace

void MenuDownloading::InitItems() {
    SetItemTexts({{"menu_startdownload", u"keldowisp.menu.start.downlaod"},
                  {"menu_pausedownload", u"keldowisp.menu.pause.downlaod"},
                  {"menu_movetodustbin", u"keldowisp.menu.deltask"},
                  {"menu_deltask", u"keldowisp.menu.deltask.quitely"},
                  {"menu_openfolder", u"keldowisp.menu.open.floder"},
                  {"menu_copylink", u"keldowisp.menu.copylink"},
                  {"menu_taskdetails", u"keldowisp.task.details.caption"}});
}

bool MenuDownloading::OnItemClick(const std::string& cls, std::string* command) {
    return MatchItem(kDownloadingCommands, cls, command);
}

void MenuDownloading::UpdateItems(UIManager* manager, const std::string& listClass,
                                  const std::vector<SelectedTaskInfo>& tasks, int x, int y) {
    Open(manager, listClass, tasks, x, y, [this] {
        // Open has already stored the selection when this runs. Start needs a paused (0x20) or
        // failed (0x10) task, pause a waiting (0x80) or downloading (0x40) one. One paused and one
        // downloading task give 0x60, which enables both.
        const int flags = CollectStateFlags(m_tasks);
        const bool single = m_tasks.size() <= 1;
        SetMenuItemEnabled(FindItem("menu_startdownload"), (flags & 0x30) != 0);
        SetMenuItemEnabled(FindItem("menu_pausedownload"), (flags & 0xC0) != 0);
        SetMenuItemEnabled(FindItem("menu_taskdetails"), single);
        SetMenuItemEnabled(FindItem("menu_openfolder"), single);
    });
}
