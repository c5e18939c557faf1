// The menu of the downloading list: start, pause, move to the dustbin,
// delete, open the folder, copy the links, the task's details.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuDownloading : public MenuCommon {
public:
    explicit MenuDownloading(gui::WindowHandle owner) : MenuCommon(owner) {}

    void InitItems() override;
    bool OnItemClick(const std::string& cls, std::string* command) override;
    void UpdateItems(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks,
                     int x, int y) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuDownloading"; }
    std::string GetSkinFile() override { return "downloading_menu.html"; }
};
