#include "KeldoVell/src/dlg/DlgRevertConfirm.h"

#include "ui/HtmlWindow.h"

void DlgRevertConfirm::AnswerNo(gui::WindowHandle window, bool* result) {
    *result = false;
    HideHtmlWindow(window);
}
