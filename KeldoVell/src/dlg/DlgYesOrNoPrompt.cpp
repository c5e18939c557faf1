/*
 * Fills a skin page with a question when its window is made, and turns a click into a yes or no
 * answer. Notify does both: "windowinit" writes the caption, the question and the button labels
 * into the page, and a click is told apart by the class of the control that sent it. The answer
 * goes into m_bResult, which the caller reads once the modal run is over.
 */
#include "KeldoVell/src/dlg/DlgYesOrNoPrompt.h"

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/dlg/DlgRevertConfirm.h"
#include "ui/HtmlWindow.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"

DlgYesOrNoPrompt::DlgYesOrNoPrompt(gui::WindowHandle parent, const StdString& caption, const StdString& content,
                                   const GlobalFun* global)
    : m_pGlobal(global ? global : GlobalFun::GetInstance()),
      m_hParent(parent),
      m_strCaption(caption),
      m_strContent(content) {}

void DlgYesOrNoPrompt::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        SetCaptionRectFromControl(m_manager);
        SetTextOf("captiontext", m_strCaption);
        SetTextOf("conetenttext", m_strContent);
        SetTextOf("yestext", m_pGlobal->GetText(u"desktop.button.cloudbackup.revert.confirm"));
        SetTextOf("notext", m_pGlobal->GetText(u"desktop.button.cloudbackup.revert.cancel"));
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (cls == "yesbtn") {
        DlgRevertConfirm::AnswerYes(m_hWnd, &m_bResult);
    } else if (cls == "closebtn" || cls == "nobtn") {
        DlgRevertConfirm::AnswerNo(m_hWnd, &m_bResult);
    }
}

std::string DlgYesOrNoPrompt::GetSkinFile() {
    return SkinConfigDao::GetInstance()->GetCurSkinFolder() + "yesornoprompt.html";
}

void DlgYesOrNoPrompt::SetTextOf(const char* cls, const StdString& text) {
    // A skin page that lacks the class just goes without this text; the other texts are still set.
    if (UIControl* control = m_manager.FindControlByClass(cls)) control->SetText(text);
}
