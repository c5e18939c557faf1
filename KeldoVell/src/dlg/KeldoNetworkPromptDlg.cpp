/*
 * Runs a modal question and keeps its answer and its check box state in the object. Show blocks in
 * the modal loop while clicks reach Notify, where the three answering buttons go through Answer.
 * The check box only flips m_bChecked and redraws, so the dialog stays open.
 */
#include "KeldoVell/src/dlg/KeldoNetworkPromptDlg.h"

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "ui/HtmlWindow.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/core/StringConvert.h"

namespace {

void SetPromptText(UIManager& manager, const char* cls, const StdString& text) {
    if (UIControl* control = manager.FindControlByClass(cls)) control->SetText(text);
}

}  // namespace

KeldoNetworkPromptDlg::KeldoNetworkPromptDlg(gui::WindowHandle parent, const GlobalFun* global)
    : m_hParent(parent), m_pGlobal(global ? global : GlobalFun::GetInstance()) {}

bool KeldoNetworkPromptDlg::Show(gui::WindowHandle owner) {
    // A null owner keeps the earlier parent. The parent is used only by Create below, so a new one
    // has no effect on a window that still exists.
    if (owner) m_hParent = owner;
    if (!gui::IsWindow(m_hWnd) &&
        !Create(m_hParent, kWindowTitle, gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW, 0, 0, 0, kWidth,
                kHeight))
        return false;
    CenterWindow();
    ShowModal();
    return true;
}

void KeldoNetworkPromptDlg::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const StdString cls = StdString(Utf8ToWString(msg.sender->GetClass()));
    if (cls.EqualsIgnoreCase(u"closebtn")) {
        Answer(kClosed);
    } else if (cls.EqualsIgnoreCase(u"revertensurebtn")) {
        Answer(kConfirmed);
    } else if (cls.EqualsIgnoreCase(u"revertcancelbtn")) {
        Answer(kCancelled);
    } else if (cls.EqualsIgnoreCase(u"checkboxnowarm")) {
        // The flag starts as true, so the first click clears it. The choice holds whichever button
        // ends the dialog, closing and cancelling included.
        m_bChecked = !m_bChecked;
        ShowCheckBox();
    }
}

void KeldoNetworkPromptDlg::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    SetPromptText(m_manager, "revertensure", m_pGlobal->GetText(u"network.prompt.comfirm.button"));
    SetPromptText(m_manager, "revertcancel", m_pGlobal->GetText(u"network.prompt.cancel.button"));
    SetPromptText(m_manager, "checkboxnowarmtext", m_pGlobal->GetText(u"LoginDlg.statictext.autologinnotify"));
    SetPromptText(m_manager, "captiontext", m_pGlobal->GetText(u"network.prompt.main.title.value"));
    SetPromptText(m_manager, "revertsuggest", m_pGlobal->GetText(u"network.prompt.description.value"));
    // The picture is drawn from m_bChecked, so a window that is made again shows the last choice
    // and not the page's own default.
    ShowCheckBox();
}

void KeldoNetworkPromptDlg::Answer(int result) {
    // Stored before the window is hidden: hiding ends the modal run, after which the caller may
    // read the result.
    m_nResult = result;
    HideHtmlWindow(m_hWnd);
}

void KeldoNetworkPromptDlg::ShowCheckBox() {
    UIControl* box = m_manager.FindControlByClass("checkboxnowarm");
    if (!box) return;
    box->SetCss("background-image",
                m_bChecked ? "url(img/check_box_selected.png)" : "url(img/check_box_normal.png)");
    box->Invalidate();
}

std::string KeldoNetworkPromptDlg::GetSkinFile() {
    return SkinConfigDao::GetInstance()->GetCurSkinFolder() + "networkprompt.html";
}
