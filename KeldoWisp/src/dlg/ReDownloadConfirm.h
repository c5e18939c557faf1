// The download-again confirmation (layout redownloadconfirm.html): the
// main window runs it modally before it downloads a task again and reads
// the answer afterwards.
#pragma once

#include "ui/HtmlWindow.h"

class ReDownloadConfirm : public CaptionPopupWindow {
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 180;

    explicit ReDownloadConfirm(gui::WindowHandle owner) : m_owner(owner) {}

    bool IsConfirmed() const { return m_confirmed; }

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"ReDownloadConfirm"; }
    std::string GetSkinFile() override { return "redownloadconfirm.html"; }

private:
    gui::WindowHandle m_owner;
    bool m_confirmed = false;
};
