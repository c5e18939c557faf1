/*
 * Sets the images and the disabled marks of the operation bars from the current selection. Each
 * update function first collects its buttons by class name, then picks one look per button and
 * hands both lists to Apply, which pairs them by position. The order of the class names and the
 * order of the looks must therefore agree. Nothing is kept between calls, so a bar has to be
 * updated again whenever the selection or a task's state changes.
 */
#include "KeldoWisp/src/menu/ListBars.h"

#include <initializer_list>

#include "ui/UIControl.h"

namespace {

// Holds only a pointer to the image name, so the name must outlive the call; string literals do.
struct Look {
    const char* image;
    bool disabled;
};

// The buttons under the bar, or false when one of them is missing.
bool FindButtons(UIControl* bar, std::initializer_list<const char*> classes, std::vector<UIControl*>* buttons) {
    // On failure the list may already hold the buttons found so far. Callers return at once,
    // before Apply has touched a control.
    if (!bar) return false;
    for (const char* cls : classes) {
        UIControl* button = bar->FindByClass(cls);
        if (!button) return false;
        buttons->push_back(button);
    }
    return true;
}

void Apply(const std::vector<UIControl*>& buttons, std::initializer_list<Look> looks) {
    // Clears the mark on every button first, because the loop below only sets it; a button greyed
    // by an earlier selection would otherwise stay disabled.
    for (UIControl* button : buttons) button->RemoveAttribute("disabled");
    size_t i = 0;
    for (const Look& look : looks) {
        // There must be no more looks than buttons, as the index is not checked.
        UIControl* button = buttons[i++];
        button->SetCss("background-image", std::string("url(img/") + look.image + ")");
        if (look.disabled) button->SetAttribute("disabled", "disabled", true);
        button->Invalidate();
    }
}

// Only a single task has one clear folder to open, so 0 or 2 selected tasks both give the grey
// look.
Look FolderLook(size_t count) {
    return count == 1 ? Look{"folder.png", false} : Look{"folder_grey.png", true};
}

}  // namespace

bool UpdateDownloadingBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks) {
    std::vector<UIControl*> buttons;
    if (!FindButtons(bar,
                     {"menu_startdownload_downloading", "menu_pausedownload_downloading",
                      "menu_movetodustbin_downloading", "menu_openfolder_downloading"},
                     &buttons))
        return false;
    if (tasks.empty()) {
        Apply(buttons, {{"start_grey.png", true}, {"pause_gey.png", true}, {"del_grey.png", true},
                        {"folder_grey.png", true}});
    } else if (MenuCommon::CollectStateFlags(tasks) & 0xC0) {
        // Pause as soon as one task runs or waits: never start and pause.
        Apply(buttons, {{"start_grey.png", true}, {"pause1.png", false}, {"del1.png", false}, FolderLook(tasks.size())});
    } else {
        Apply(buttons, {{"start.png", false}, {"pause_gey.png", true}, {"del1.png", false}, FolderLook(tasks.size())});
    }
    return true;
}

bool UpdateDustbinBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks) {
    std::vector<UIControl*> buttons;
    if (!FindButtons(bar, {"menu_revert_dustbinbar", "menu_deltask_dustbinbar", "menu_openfolder_dustbinbar"}, &buttons))
        return false;
    if (tasks.empty())
        Apply(buttons, {{"revert_grey.png", true}, {"del_grey.png", true}, {"folder_grey.png", true}});
    else
        Apply(buttons, {{"revert.png", false}, {"del1.png", false}, FolderLook(tasks.size())});
    return true;
}

bool UpdateFinishedBar(UIControl* bar, const std::vector<SelectedTaskInfo>& tasks) {
    std::vector<UIControl*> buttons;
    if (!FindButtons(bar, {"menu_openfile_finished", "menu_movetodustbin_finished", "menu_openfolder_finished"},
                     &buttons))
        return false;
    if (tasks.empty()) {
        Apply(buttons, {{"openfile_grey.png", true}, {"del_grey.png", true}, {"folder_grey.png", true}});
        return true;
    }
    // The empty selection has returned above, and the size test comes before front().
    const bool openable = tasks.size() == 1 && tasks.front().libloadstate != "100";
    // Decided over the whole selection and apart from openable: with three tasks, opening is grey
    // while moving may still be offered.
    const Look move = MenuCommon::HasSettledFinishedTask(tasks) ? Look{"del1.png", false} : Look{"del_grey.png", true};
    Apply(buttons, {openable ? Look{"openfile.png", false} : Look{"openfile_grey.png", true}, move,
                    FolderLook(tasks.size())});
    return true;
}
