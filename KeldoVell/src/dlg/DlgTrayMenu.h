// The menu the tray icon's right click opens: a pop-up layout-file window
// (class "TrayMenuWindow", "traymenures/menu.html" of the current skin)
// with a login line, the command items (class "sub_menu" under
// "main_menu") and four buttons. A command posts its message to the main
// dialog, which carries it out; the menu labels its items, greys out what
// cannot be used, swaps the pictures under the mouse, places itself beside
// the cursor and hides once the focus leaves it.
//
// The window is made at the first showing and hidden, never destroyed,
// between showings: what "windowinit" sets (texts, tooltips, hover
// delegates, the read-only state) stays; the login and desktop states are
// applied at each showing.
//
// There is no task bar to sit under: the menu is shown top-most and takes
// the input focus. While it is shown it also holds the pointer, so that a
// press anywhere else (which moves no focus without a window manager) is
// taken as the focus leaving it.
//
// Threads: the main dialog's, like every window of the shell.
#pragma once

#include <string>

#include "platform/gui/GuiTypes.h"
#include "ui/HtmlWindow.h"

class GlobalFun;
class UIControl;

class DlgTrayMenu : public CaptionPopupWindow {
public:
    static constexpr const char16_t* kClassName = u"TrayMenuWindow";
    static constexpr int kWidth = 196;
    static constexpr int kHeight = 480;

    // mainWindow: the menu's parent, which receives the commands. global:
    // the texts and the program folder's state; null takes GlobalFun's own.
    explicit DlgTrayMenu(gui::WindowHandle mainWindow, GlobalFun* global = nullptr);

    void SetBigDesktopInUse(bool inUse) { m_bBigDesktopInUse = inUse; }
    void SetSmallDesktopInUse(bool inUse) { m_bSmallDesktopInUse = inUse; }
    // Makes the window when needed, places it beside the cursor point (in
    // screen coordinates) within the screen and shows it.
    void ShowAt(gui::Point point);
    // While logged in: the library upgrade item becomes usable, and the
    // login line shows the user.
    void EnableUpgradeLibrary();
    void ShowUser();

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return kClassName; }
    int64_t HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    int64_t OnKillFocus(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) override;
    std::string GetSkinFile() override;

private:
    void OnWindowInit();
    void OnClick(UIControl* sender);
    // The delegates of the items (hover colour and picture) and of the
    // buttons (their picture); both let the event go on.
    bool OnItemEvent(void* event);
    bool OnButtonEvent(void* event);
    // The first command item below "main_menu" whose sub_menu_info is the
    // value; null when none.
    UIControl* FindItem(const std::string& value) const;
    // Greys out the item, its picture (image class) and its label (label
    // class), which then take no events.
    void DisableItem(const std::string& value, const std::string& imageClass, const std::string& labelClass);
    void UpdateDesktopItem();
    void Place(int x, int y);
    void Post(uint32_t message) const;
    // Hides the window and lets the pointer go.
    void HideMenu();

    gui::WindowHandle m_hMainWnd = 0;
    GlobalFun* m_pGlobal = nullptr;
    bool m_bBigDesktopInUse = false;
    bool m_bSmallDesktopInUse = false;
};
