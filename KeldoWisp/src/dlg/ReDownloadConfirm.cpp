/*
 * Fills the dialog's labels on "windowinit" and turns a button click into m_confirmed, which
 * IsConfirmed returns. The answer is stored before the window is hidden, so it is ready once the
 * dialog is gone.
 */
#include "KeldoWisp/src/dlg/ReDownloadConfirm.h"

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"

void ReDownloadConfirm::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        SetCaptionRectFromControl(m_manager);
        const std::pair<const char16_t*, const char*> texts[] = {
            {u"keldowisp.menu.redownlaod", "captiontext"},
            {u"keldowisp.redonwload.confirm.context", "redownloadsuggest"},
            {u"keldowisp.basicsetframe.btnoktext", "confirminfo"},
            {u"keldowisp.basicsetframe.btncanceltext", "cancelinfo"},
        };
        for (const auto& t : texts)
            if (UIControl* c = m_manager.FindControlByClass(t.second))
                c->SetText(GlobalResource::GetInstance()->GetText(t.first));
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (StrEqualsIgnoreCase(cls, "confirmbtn")) {
        m_confirmed = true;
        HideHtmlWindow(m_hWnd);
    } else if (StrEqualsIgnoreCase(cls, "closebtn") || StrEqualsIgnoreCase(cls, "cancelbtn")) {
        // Written explicitly, since a yes from an earlier showing of the same object would
        // otherwise remain.
        m_confirmed = false;
        HideHtmlWindow(m_hWnd);
    }
}
