// The cloud backup's question before a restart of the shell or an upgrade
// check: a small modal window drawn from "revertconfirm.html" of the
// current skin, with a title and a suggestion that depend on the kind of
// request (RevertType) and a confirm and a cancel button. The owner (the
// cloud backup window) creates the window (345 x 158), calls SetType,
// centres it, runs CWindowWnd::ShowModal, which returns once an answer
// hides the window, and reads IsConfirmed. The close button cancels.
//
// The shell's yes/no prompt answers with the same two operations
// (AnswerYes, AnswerNo) on its own result.
//
// Threads: the owner's window thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"
#include "ui/HtmlWindow.h"
#include "utils/core/StdString.h"

class GlobalFun;

// What the question is about.
enum RevertType : int32_t {
    kRevertNone = -1,
    kRevertRestart = 2,             // a recovery wants a restart of the shell
    kRevertBackupRestart = 3,       // a backup found no desktop program
    kRevertCheckUpgrade = 8,        // a recovery wants an upgrade check
    kRevertRestartImmediately = 16  // a recovery wants a restart at once
};

// The shared caption form (HtmlWindow.h): dragged by the caption, no
// maximising by a double click, corners rounded 3 x 3.
class DlgRevertConfirm : public CaptionPopupWindow {
public:
    static constexpr const char16_t* kClassName = u"DlgRevertConfirm";
    static constexpr int kWidth = 345;
    static constexpr int kHeight = 158;

    // global: the texts and the skin folder; null takes GlobalFun's own.
    explicit DlgRevertConfirm(gui::WindowHandle parent, const GlobalFun* global = nullptr);
    ~DlgRevertConfirm() override;

    // Stores the type; when the page has both the title and the suggestion,
    // sets the title (the four known types) and the suggestion (empty for
    // any other type).
    void SetType(int type);
    int GetType() const { return m_nType; }
    bool IsConfirmed() const { return m_bResult; }
    gui::WindowHandle GetParent() const { return m_hParent; }

    // The result true (Confirm) or false (Cancel), the window hidden, which
    // ends its modal loop.
    void Confirm();
    void Cancel();
    static void AnswerYes(gui::WindowHandle window, bool* result);
    static void AnswerNo(gui::WindowHandle window, bool* result);

    void Notify(UINotify& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override;

private:
    void OnWindowInit();

    gui::WindowHandle m_hParent = 0;
    bool m_bResult = false;
    int32_t m_nType = kRevertNone;
    const GlobalFun* m_pGlobal;
};
