// The menu of the dustbin: restore, empty the dustbin, open the folder,
// delete, download again, copy the links.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuDustbin : public MenuCommon {
public:
    explicit MenuDustbin(gui::WindowHandle owner) : MenuCommon(owner) {}

    void InitItems() override;
    bool OnItemClick(const std::string& cls, std::string* command) override;
    void UpdateItems(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks,
                     int x, int y) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuDustbin"; }
    std::string GetSkinFile() override { return "dustbin_menu.html"; }
};
