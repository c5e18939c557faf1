// The drop-down menu of the main window's menu button (mainset_menu.html):
// new task, login, proxy settings, download folder, user forum. Each item
// reports its usage event, then posts its message to the main window (or
// the shell's, for the login) or opens the forum through KeldoHS's login
// page. A click does not close it; it hides when the focus goes. Once the
// user is logged in the login item stays grey and disabled.
#pragma once

#include "KeldoWisp/src/menu/MenuCommon.h"

class MenuMain : public MenuCommon {
public:
    static constexpr int kMenuWidth = 167;
    static constexpr int kMenuHeight = 160;

    explicit MenuMain(gui::WindowHandle owner) : MenuCommon(owner) {}

    // At the point of the main window's client area, no edge correction.
    void Show(int x, int y);
    void SetLoggedIn() { m_loggedIn = true; }
    bool IsLoggedIn() const { return m_loggedIn; }
    void UpdateLoginItem();
    // The forum's address through KeldoHS's login page (its link encoded
    // twice).
    static StdString BuildForumUrl();

    void InitItems() override;
    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MenuMain"; }
    std::string GetSkinFile() override { return "mainset_menu.html"; }

private:
    UIControl* m_loginItem = nullptr;
    UIControl* m_loginText = nullptr;
    bool m_loggedIn = false;
};
