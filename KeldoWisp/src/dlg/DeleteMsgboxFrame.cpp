/*
 * Asks whether to delete and keeps two answers for the caller: whether OK was clicked, and whether
 * the file goes too. The constructor's values reach the controls in OnWindowInit; for later uses
 * Reset replaces them. A click on the box flips m_deleteFile, and OK, Cancel and close all end in
 * Hide.
 */
#include "KeldoWisp/src/dlg/DeleteMsgboxFrame.h"

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"

DeleteMsgboxFrame::DeleteMsgboxFrame(gui::WindowHandle owner, bool deleteFile, const StdString& title,
                                     const StdString& message)
    : m_owner(owner), m_deleteFile(deleteFile), m_title(title), m_message(message) {}

DeleteMsgboxFrame::~DeleteMsgboxFrame() = default;

void DeleteMsgboxFrame::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    m_check = m_manager.FindControlByClass("chk");
    m_titleControl = m_manager.FindControlByClass("title");
    m_remove = m_manager.FindControlByClass("remove");
    m_confirmInfo = m_manager.FindControlByClass("confirminfo");
    m_cancelInfo = m_manager.FindControlByClass("cancelinfo");
    m_checkInfo = m_manager.FindControlByClass("chkinfo");
    m_confirmed = false;
    // The texts are set only when all six controls were found; with one missing, the layout's own
    // texts stay.
    if (!m_check || !m_titleControl || !m_remove || !m_confirmInfo || !m_cancelInfo || !m_checkInfo) return;
    GlobalResource* global = GlobalResource::GetInstance();
    ShowCheck();
    m_titleControl->SetText(m_title);
    m_remove->SetText(m_message);
    m_confirmInfo->SetText(global->GetText(u"keldowisp.basicsetframe.btnoktext"));
    m_cancelInfo->SetText(global->GetText(u"keldowisp.basicsetframe.btncanceltext"));
    m_checkInfo->SetText(global->GetText(u"keldowisp.tip.del.file.frame"));
}

// The box is only a picture: the state is in m_deleteFile, so each change of it needs a call here.
void DeleteMsgboxFrame::ShowCheck() {
    if (m_check) m_check->SetCss("background-image", m_deleteFile ? "url(img/chk_del.png)" : "url(img/check_box.png)");
}

void DeleteMsgboxFrame::Reset(bool deleteFile, const StdString& title, const StdString& message) {
    // Before the controls exist nothing is changed, and the constructor's values stand until
    // OnWindowInit uses them.
    if (!m_check || !m_titleControl || !m_remove) return;
    m_deleteFile = deleteFile;
    m_title = title;
    m_message = message;
    m_confirmed = false;
    m_titleControl->SetText(title);
    m_remove->SetText(message);
    ShowCheck();
}

void DeleteMsgboxFrame::ToggleCheck() {
    if (!m_check) return;
    m_deleteFile = !m_deleteFile;
    ShowCheck();
}

void DeleteMsgboxFrame::Hide() {
    // Hiding ends the caller's modal loop.
    HideHtmlWindow(m_hWnd);
}

void DeleteMsgboxFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    // Cancelling keeps a flipped m_deleteFile, so the caller must look at IsConfirmed first.
    if (StrEqualsIgnoreCase(cls, "closebtn") || StrEqualsIgnoreCase(cls, "cancelbtn")) {
        Hide();
    } else if (StrEqualsIgnoreCase(cls, "chk")) {
        ToggleCheck();
    } else if (StrEqualsIgnoreCase(cls, "confirmbtn")) {
        // Set before Hide, because the caller may read the answer as soon as the modal loop ends.
        m_confirmed = true;
        Hide();
    }
}
