// The context menu of the tip frame (tipframe_menu.html): hide the tip
// frame, the settings, open KeldoWisp, the resource tab. Each posts its
// message to the main window; every click closes the menu.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuTipFrame : public MenuCommon {
public:
    static constexpr int kMenuWidth = 120;
    static constexpr int kMenuHeight = 100;

    explicit MenuTipFrame(gui::WindowHandle tipFrame) : MenuCommon(tipFrame) {}

    void InitItems() override;
    bool OnItemClick(const std::string& cls, std::string* command) override;
    // Opens the menu at the mouse cursor (the arguments are not used).
    void UpdateItems(UIManager* manager, const std::string& listClass, const std::vector<SelectedTaskInfo>& tasks,
                     int x, int y) override;
    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuTipFrame"; }
    std::string GetSkinFile() override { return "tipframe_menu.html"; }
};
