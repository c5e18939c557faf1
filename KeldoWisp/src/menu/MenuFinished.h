// The menu of the finished list: open the file or the folder, move to the
// dustbin, delete, download again, hand a package to KeldoHS again, copy
// the links, the task's details.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuFinished : public MenuCommon {
public:
    explicit MenuFinished(gui::WindowHandle owner) : MenuCommon(owner) {}

    void InitItems() override;
    bool OnItemClick(const std::string& cls, std::string* command) override;
    void UpdateItems(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks,
                     int x, int y) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuFinished"; }
    std::string GetSkinFile() override { return "finished_menu.html"; }
};
