/*
 * Shows a list of task URLs and lets the user have them downloaded again. SetItems stores the
 * items and BuildList turns them into rows, making the window first if there is none; the list
 * control it fills is looked up in Notify on windowinit. Close and cancel clear the page items and
 * hide the window, while the repeat button goes through DownloadAgain, which leaves the adding to
 * the main window by message. The window is hidden, not destroyed, so the next BuildList can use
 * it again.
 */
#include "KeldoWisp/src/dlg/RepeatTaskFrame.h"

#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dlg/MultiTaskFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "ui/UIManager.h"
#include "utils/core/StringConvert.h"

RepeatTaskFrame::~RepeatTaskFrame() {
    // The window goes with its object, whichever window owns it.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::DestroyWindow(m_hWnd);
}

int64_t RepeatTaskFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(kListWindowCorner, kListWindowCorner);
    return 0;
}

void RepeatTaskFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        SetCaptionRectFromControl(m_manager);
        const std::pair<const char16_t*, const char*> texts[] = {
            {u"keldowisp.repeat.frme.title", "repeat_text"},
            {u"keldowisp.repeat.task.show", "selectdownfile"},
            {u"keldowisp.repeat.download", "repeatbtntitle"},
            {u"keldowisp.repeat.cancel", "cancelbtntitle"},
        };
        for (const auto& t : texts)
            if (UIControl* c = m_manager.FindControlByClass(t.second))
                c->SetText(GlobalResource::GetInstance()->GetText(t.first));
        // BuildList can fill the list only after this lookup. A window made anew comes with new
        // controls, so the pointer is fetched on each windowinit.
        m_list = m_manager.FindControlByClass("downfilelist");
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (cls == "closebtn" || cls == "cancelbtn") {
        MultiTaskStore::GetInstance()->ClearPageItems();
        HideHtmlWindow(m_hWnd);
    } else if (cls == "repeatbtn") {
        DownloadAgain();
    }
}

void RepeatTaskFrame::BuildList() {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        // A handle whose window is gone is dropped before a new one is made. If Create fails, the
        // items stay in m_items and the next call tries again.
        m_hWnd = 0;
        if (!Create(0, u"RepeatTaskFrame", gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW, 0, 0, 0, kWidth, kHeight)) return;
    }
    StdString html = StdString(u"<div class=\"mutitaskhead\" style=\"width:410px;height:20px;background-color:#E2EFFD\">") +
                     u"<div style=\"width:410px;height:20px;line-height:20px;font-size:12px;padding-left:5px\">URL</div>"
                     u"</div>\n<div class=\"mutitasklist\">\n";
    for (const MultiTaskItem& item : m_items) {
        const std::string url = SysText(item.url);
        // The URL goes in twice, as tooltip and as visible text, each through the helper for its
        // place. The row has a fixed width, and the tooltip gives the address in full.
        html.Append(StdString(u"<div class=\"tasklistitem\" style=\"width:410px;height:20px;text-overflow:ellipsis\">") +
                u"<div title=\"" + MarkupAttr(url) +
                u"\" style=\"float:left;width:335px;height:16px;margin-left:5px;margin-top:2px;font-size:12px;"
                u"text-overflow:ellipsis\">" +
                MarkupText(url) + u"</div></div>\n");
    }
    html.Append(u"</div>\n");
    // The handlers go on after SetInnerHtml, since the rows exist as controls only from then on
    // and each BuildList makes new ones.
    if (m_list && m_list->SetInnerHtml(html))
        for (UIControl* list : m_list->FindAllByClass("mutitasklist"))
            for (UIControl* item : list->FindAllByClass("tasklistitem"))
                item->OnEvent += MakeDelegate(this, &RepeatTaskFrame::OnItemEvent);
    CenterWindow();
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

bool RepeatTaskFrame::OnItemEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (e && e->type == UIEVENT_MOUSEENTER) HighlightListItem(e->sender);
    return true;
}

void RepeatTaskFrame::DownloadAgain() {
    MultiTaskStore* store = MultiTaskStore::GetInstance();
    if (store->GetRepeatMode() == 1) {
        // SendMessage returns once the main window has handled the request, so the page items are
        // still in the store while it does so and are cleared afterwards.
        gui::SendMessage(m_main, WISP_MSG_ADD_PAGE_REPEATS, 0, 0);
        store->ClearPageItems();
    } else if (store->GetRepeatMode() == 2) {
        gui::SendMessage(m_main, WISP_MSG_ADD_BATCH_REPEATS, 0, 0);
    }
    HideHtmlWindow(m_hWnd);
    // Sent, not posted: a posted request waits behind what is sent to this
    // thread meanwhile, so the browser's next batch could show its window
    // first and the main window then come up over it.
    gui::SendMessage(m_main, WISP_MSG_BRING_TO_FRONT, 0, 0);
}
