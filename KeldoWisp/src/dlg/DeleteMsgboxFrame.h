// The delete confirmation (layout bubbledel.html): a title, a message, a
// check box for deleting the downloaded file too, OK, Cancel and close. The
// main window makes one on first need and reuses it; it runs modally and
// its caller reads the two answers afterwards.
#pragma once

#include "ui/HtmlWindow.h"

class UIControl;

class DeleteMsgboxFrame : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 475;
    static constexpr int kHeight = 240;

    DeleteMsgboxFrame(gui::WindowHandle owner, bool deleteFile, const StdString& title, const StdString& message);
    ~DeleteMsgboxFrame() override;

    // Prepares the next confirmation (only once the window's controls are
    // there): the check state and the texts, not confirmed.
    void Reset(bool deleteFile, const StdString& title, const StdString& message);
    void ToggleCheck();
    bool IsConfirmed() const { return m_confirmed; }
    bool DeleteFileToo() const { return m_deleteFile; }

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"DeleteMsgboxFrame"; }
    std::string GetSkinFile() override { return "bubbledel.html"; }

private:
    void OnWindowInit();
    void ShowCheck();
    void Hide();

    gui::WindowHandle m_owner;
    bool m_deleteFile;
    bool m_confirmed = false;
    StdString m_title;
    StdString m_message;
    UIControl* m_check = nullptr;
    UIControl* m_titleControl = nullptr;
    UIControl* m_remove = nullptr;
    UIControl* m_confirmInfo = nullptr;
    UIControl* m_cancelInfo = nullptr;
    UIControl* m_checkInfo = nullptr;
};
