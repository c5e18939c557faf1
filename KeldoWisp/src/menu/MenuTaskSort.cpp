/*
 * Runs the sort menu and remembers one sort mode, 0 to 2, for each of the three task lists in an
 * XML file in the user's data folder. The constructor reads the file, so the modes are known
 * before the window exists. A click only posts a sort message to the main window; the mode is
 * stored and marked later through SetSortMode. That call needs the menu's controls, so the close
 * is posted after the sort message.
 */
#include "KeldoWisp/src/menu/MenuTaskSort.h"

#include <tinyxml.h>

#include <cstdlib>

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"

namespace {

const char kSortModeTemplate[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><config></config>";
// The order (downloading, finished, dustbin) is shared with kListButtons and with the arrays in
// LoadSortModes and SaveSortModes. The spelling is the one in users' files: under a changed name a
// saved mode would not be found.
const char* const kModeAttributes[] = {"downloaddingsortmode", "finishedsortmode", "dusbinsortmode"};
const char* const kListButtons[] = {"downloadingbtn", "downloadfinishedbtn", "downloaddusbinbtn"};

}  // namespace

MenuTaskSort::MenuTaskSort(gui::WindowHandle owner) : MenuCommon(owner) {
    LoadSortModes();
}

MenuTaskSort::~MenuTaskSort() = default;

std::string MenuTaskSort::FilePath() {
    return GlobalResource::GetInstance()->GetUserDataDir() + "tasksortmode.xml";
}

// Lists are known by the class of their button, compared exactly; any other class gets mode 0.
int MenuTaskSort::GetMode(const std::string& listClass) const {
    if (listClass == kListButtons[0]) return m_downloadingMode;
    if (listClass == kListButtons[1]) return m_finishedMode;
    if (listClass == kListButtons[2]) return m_dustbinMode;
    return 0;
}

// Each mode is read on its own, so one bad value does not cost the other two. A value such as "7"
// is left out and the member keeps what it had. Digits too many for a long make strtol return its
// largest value, which the range test turns away as well.
void MenuTaskSort::LoadSortModes() {
    Jquery xml;
    if (!xml.LoadFile(FilePath(), true) || !xml.GetRootElement()) return;
    int* modes[] = {&m_downloadingMode, &m_finishedMode, &m_dustbinMode};
    for (int i = 0; i < 3; ++i) {
        const char* value = xml.GetRootElement()->Attribute(kModeAttributes[i]);
        if (!value || !StrIsDigits(value)) continue;
        const long mode = strtol(value, nullptr, 10);
        if (mode >= 0 && mode <= 2) *modes[i] = static_cast<int>(mode);
    }
}

// All three modes are written each time, into the loaded document or into one made from the
// template.
void MenuTaskSort::SaveSortModes(int downloading, int finished, int dustbin) {
    Jquery xml;
    const std::string path = FilePath();
    if (!xml.LoadOrCreate(path, kSortModeTemplate, true, ".bad") || !xml.GetRootElement()) return;
    const int modes[] = {downloading, finished, dustbin};
    for (int i = 0; i < 3; ++i) Jquery::SetAttr(xml.GetRootElement(), kModeAttributes[i], std::to_string(modes[i]));
    Jquery::SaveFile(path, xml.GetDocument());
}

void MenuTaskSort::ShowCurrentMode() {
    ShowModeMark(GetMode(m_currentList));
}

// The old mark is cleared from all three items before the new one is set, so at most one shows.
// False means either that a mark control is missing, with nothing changed, or that the mode is out
// of range, with all marks cleared.
bool MenuTaskSort::ShowModeMark(int mode) {
    UIControl* marks[] = {FindItem("menu_sort_default_select"), FindItem("menu_sort_filename_select"),
                          FindItem("menu_sort_filesize_select")};
    for (UIControl* mark : marks)
        if (!mark) return false;
    for (UIControl* mark : marks) mark->SetCss("background-image", "");
    if (mode < 0 || mode > 2) return false;
    marks[mode]->SetCss("background-image", "url(img/sortselect.png) no-repeat");
    return true;
}

void MenuTaskSort::SetSortMode(int mode, const std::string& listClass) {
    // Marking comes first and decides: without the menu's controls, or with a mode such as 3,
    // nothing is stored or saved.
    if (!ShowModeMark(mode)) return;
    if (listClass == kListButtons[0])
        m_downloadingMode = mode;
    else if (listClass == kListButtons[1])
        m_finishedMode = mode;
    else if (listClass == kListButtons[2])
        m_dustbinMode = mode;
    SaveSortModes(m_downloadingMode, m_finishedMode, m_dustbinMode);
}

void MenuTaskSort::InitItems() {
    SetCaptionRectFromControl(m_manager);
    // The mark controls have to exist by now, which is why this waits for "windowinit" and is not
    // done in the constructor.
    ShowCurrentMode();
    SetItemTexts({{"menu_sort_default", u"keldowisp.task.sort.default"},
                  {"menu_sort_filename", u"keldowisp.task.sort.by.filename"},
                  {"menu_sort_filesize", u"keldowisp.task.sort.by.filesize"}});
}

bool MenuTaskSort::OnItemClick(const std::string& cls, std::string* command) {
    // Clicks are matched on the "_block" classes, while the labels and the marks go to controls of
    // other classes.
    return MatchItem({{"menu_sort_default_block", "tasksortdefault"},
                      {"menu_sort_filename_block", "tasksortbyfilename"},
                      {"menu_sort_filesize_block", "tasksortbyfilesize"}},
                     cls, command);
}

void MenuTaskSort::UpdateItems(UIManager*, const std::string&, const std::vector<SelectedTaskInfo>&, int, int) {
    OpenAtCursor(kMenuWidth, kMenuHeight);
}

void MenuTaskSort::Notify(UINotify& msg) {
    std::string command;
    // Kept apart from the item test below, so that a click beside the items closes the menu too.
    const bool clicked = msg.name.EqualsIgnoreCase(u"click");
    if (ClickedCommand(msg, &command)) {
        // Size is the fallback for whatever is not one of the first two. That holds for the three
        // rows in OnItemClick; a fourth row would need its own case here or it would sort by size.
        const uint32_t message = command == "tasksortdefault"      ? WISP_MSG_SORT_DEFAULT
                                 : command == "tasksortbyfilename" ? WISP_MSG_SORT_BY_NAME
                                                                   : WISP_MSG_SORT_BY_SIZE;
        // Before the close: the main window sorts while the menu still
        // exists, and marks the new mode in it.
        if (const plat::WindowHandle main = plat::FindWindow(kWispClassName, nullptr))
            plat::PostMessage(main, message, 0, 0);
    }
    if (clicked) CloseAfterClick();
}
