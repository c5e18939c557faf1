// The question the login asks before it goes on-line, once per account
// until the user says otherwise: a page of the current skin
// ("networkprompt.html") with a caption (the drag area), a title, a
// description, confirm and cancel buttons, a close button and a check box
// that offers automatic login. The login dialog creates its window on first
// use (Show), runs it modally and reads GetResult and IsChecked; object and
// window are kept for the next showing, and the result is not reset
// between showings. A window the window manager closed is made again.
#pragma once

#include <cstdint>
#include <string>

#include "ui/HtmlWindow.h"

class GlobalFun;

class KeldoNetworkPromptDlg : public CaptionPopupWindow {
public:
    static constexpr const char16_t* kWindowTitle = u"DlgNetWorkPromptfirm";
    static constexpr int kWidth = 345;
    static constexpr int kHeight = 158;
    // The results.
    static constexpr int kNone = -1;
    static constexpr int kClosed = 0;
    static constexpr int kConfirmed = 1;
    static constexpr int kCancelled = 2;

    // parent: the login dialog's window; global: the texts (null takes
    // GlobalFun's own).
    explicit KeldoNetworkPromptDlg(gui::WindowHandle parent, const GlobalFun* global = nullptr);

    // Creates the window when it has none (owned by owner, the login
    // dialog's window of this showing), centres it on its owner and runs it
    // until a button hides it or it is closed. False when no window could
    // be made (the result stays as it was).
    bool Show(gui::WindowHandle owner);
    int GetResult() const { return m_nResult; }
    bool IsChecked() const { return m_bChecked; }
    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"KeldoNetworkPromptDlg"; }
    std::string GetSkinFile() override;

private:
    void OnWindowInit();
    void Answer(int result);
    void ShowCheckBox();

    gui::WindowHandle m_hParent;
    int m_nResult = kNone;
    bool m_bChecked = true;
    const GlobalFun* m_pGlobal;
};
