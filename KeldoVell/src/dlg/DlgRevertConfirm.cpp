/*
 * Fills the question from a table of text keys and turns clicks on the page into a stored answer.
 * The page's windowinit event sets the button texts; SetType looks up the title and suggestion,
 * and can do so only when the page's elements exist. Notify tells the buttons apart by their class
 * and leads to Confirm or Cancel, which share their work with the static answer functions.
 */
#include "KeldoVell/src/dlg/DlgRevertConfirm.h"

#include "KeldoVell/src/dao/SkinConfigDao.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"

namespace {

struct RevertTexts {
    int type;
    const char16_t* title;
    const char16_t* suggestion;
};

// SetType takes the first row with its type; a type without a row gets no title of its own.
const RevertTexts kRevertTexts[] = {
    {kRevertRestart, u"desktop.button.cloudbackup.revert.title", u"desktop.button.cloudbackup.restart.inure"},
    {kRevertBackupRestart, u"desktop.button.cloudbackup.bakup.title",
     u"desktop.button.cloudbackup.bakup.restart.immediately"},
    {kRevertCheckUpgrade, u"desktop.button.cloudbackup.revert.title", u"desktop.button.cloudbackup.checkupgrade"},
    {kRevertRestartImmediately, u"desktop.button.cloudbackup.revert.title",
     u"desktop.button.cloudbackup.restart.immediately"},
};

}  // namespace

DlgRevertConfirm::DlgRevertConfirm(gui::WindowHandle parent, const GlobalFun* global)
    : m_hParent(parent), m_pGlobal(global ? global : GlobalFun::GetInstance()) {}

DlgRevertConfirm::~DlgRevertConfirm() {
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

void DlgRevertConfirm::SetType(int type) {
    m_nType = type;
    UIControl* title = m_manager.FindControlByClass("captiontext");
    UIControl* suggestion = m_manager.FindControlByClass("revertsuggest");
    if (!title || !suggestion) return;
    for (const RevertTexts& texts : kRevertTexts) {
        if (texts.type != type) continue;
        title->SetText(m_pGlobal->GetText(texts.title));
        suggestion->SetText(m_pGlobal->GetText(texts.suggestion));
        return;
    }
    // Reached for a type that is not in the table: the title stays as it was, but a suggestion
    // left by an earlier type must not remain.
    suggestion->SetText(StdString());
}

void DlgRevertConfirm::AnswerYes(gui::WindowHandle window, bool* result) {
    *result = true;
    // Hidden only after the result is written, since the owner reads it as soon as the modal loop
    // ends.
    HideHtmlWindow(window);
}

void DlgRevertConfirm::AnswerNo(gui::WindowHandle window, bool* result) {
    *result = false;
    HideHtmlWindow(window);
}

void DlgRevertConfirm::Confirm() {
    AnswerYes(m_hWnd, &m_bResult);
}

void DlgRevertConfirm::Cancel() {
    AnswerNo(m_hWnd, &m_bResult);
}

void DlgRevertConfirm::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (StrEqualsIgnoreCase(cls, "closebtn") || StrEqualsIgnoreCase(cls, "revertcancelbtn"))
        Cancel();
    else if (StrEqualsIgnoreCase(cls, "revertensurebtn"))
        Confirm();
}

void DlgRevertConfirm::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    // These elements carry the texts; the ones that Notify reacts to have other classes, ending in
    // "btn".
    if (UIControl* ensure = m_manager.FindControlByClass("revertensure"))
        ensure->SetText(m_pGlobal->GetText(u"desktop.button.cloudbackup.revert.confirm"));
    if (UIControl* cancel = m_manager.FindControlByClass("revertcancel"))
        cancel->SetText(m_pGlobal->GetText(u"desktop.button.cloudbackup.revert.cancel"));
}

std::string DlgRevertConfirm::GetSkinFile() {
    return SkinConfigDao::CurSkinPathOf(m_pGlobal->GetExeDir()) + "revertconfirm.html";
}
