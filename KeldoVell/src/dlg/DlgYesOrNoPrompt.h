// A small modal question drawn from "yesornoprompt.html" of the current
// skin: a caption (the drag area) with its text and a close button, the
// question, a yes and a no button. The caller creates the window (345 x
// 158), centres it, runs CWindowWnd::ShowModal, which returns once the
// window is hidden by an answer, and reads GetResult. The close button
// answers no. The object is kept for the next question: when its window
// is gone (the window manager closed it) the caller creates it again.
#pragma once

#include <string>

#include "ui/HtmlWindow.h"
#include "utils/core/StdString.h"

class GlobalFun;

class DlgYesOrNoPrompt : public CaptionPopupWindow {
public:
    static constexpr const char16_t* kClassName = u"DlgYesOrNoPrompt";
    static constexpr int kWidth = 345;
    static constexpr int kHeight = 158;

    // global: the texts and the skin folder; null takes GlobalFun's own.
    DlgYesOrNoPrompt(gui::WindowHandle parent, const StdString& caption, const StdString& content,
                     const GlobalFun* global = nullptr);

    // True only after yes (each answer sets it anew).
    bool GetResult() const { return m_bResult; }
    gui::WindowHandle GetParent() const { return m_hParent; }
    // The class the next Create registers the window with.
    void SetWindowClassName(const std::u16string& name) { m_className = name; }
    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return m_className.c_str(); }
    std::string GetSkinFile() override;

private:
    void SetTextOf(const char* cls, const StdString& text);

    const GlobalFun* m_pGlobal;
    gui::WindowHandle m_hParent = 0;
    StdString m_strCaption;
    StdString m_strContent;
    bool m_bResult = false;
    std::u16string m_className = kClassName;
};
