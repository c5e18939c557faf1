/*
 * Puts the bubble on the screen, takes it off again and answers its buttons. ShowBubble copies the
 * task, makes the window if there is none, places it, turns on one of the two panels and starts
 * the hide timer; the timer message or the close button hides the window without destroying it.
 * The button handlers work on the copied task, so they refer to the latest one shown. Looking at
 * the task list and downloading again are passed to the owner window as messages, while files and
 * folders are opened here. The panel and name pointers are filled in by OnWindowInit, and
 * ShowPanel skips those that are null.
 */
#include "KeldoWisp/src/dlg/BubbleFrame.h"

#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "utils/HFile.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kBubbleSource = "dlg/BubbleFrame";

StdString BubbleText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

}  // namespace

// The handle is tested first because the window is made only at the first show and may already be
// gone.
BubbleFrame::~BubbleFrame() {
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) return;
    gui::KillTimer(m_hWnd, kHideTimer);
    // No owner takes the window along: it goes with its object.
    gui::DestroyWindow(m_hWnd);
}

int64_t BubbleFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    return WindowImplBase::OnCreate(message, wParam, lParam, handled);
}

int64_t BubbleFrame::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // The timer repeats until it is killed, so it is killed at its first tick; otherwise it would
    // go on hiding the window every 10 s.
    if (message == gui::WM_TIMER && wParam == kHideTimer) {
        gui::KillTimer(m_hWnd, kHideTimer);
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        return 0;
    }
    return CaptionPopupWindow::HandleMessage(message, wParam, lParam);
}

// The copy is taken before anything can fail, so GetTask and the buttons refer to this task even
// when Create fails and nothing is shown. A kind other than kFinished or kFailed leaves the panels
// as they were.
void BubbleFrame::ShowBubble(const DownloadTaskDTO& task, int kind) {
    m_task = task;
    if (!m_hWnd || !gui::IsWindow(m_hWnd)) {
        // A handle whose window no longer exists is dropped before a new window is made.
        m_hWnd = 0;
        // Made hidden and shown once in its place.
        if (!Create(0, u"BubbleFrame", gui::WS_POPUP | gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_TOOLWINDOW, 0, 0, kWidth,
                    kHeight))
            return;
    }
    gui::Rect work;
    if (!GetPrimaryWorkArea(&work)) {
        Log::Write(Log::kError, kBubbleSource, __LINE__, " SystemParametersInfo msg failed[%d]", 0);
        work = gui::Rect{};
    }
    // The bubble's right and bottom edges meet those of the work area: with right 1920 and bottom
    // 1040 its corner goes to 1920 - 313 = 1607 and 1040 - 140 = 900. This is done at each show,
    // so a changed work area is followed.
    gui::MoveWindow(m_hWnd, work.right - kWidth, work.bottom - kHeight, kWidth, kHeight, true);
    if (kind == kFinished)
        ShowFinished(task.GetFileName());
    else if (kind == kFailed)
        ShowFailed(task.GetFileName());
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    // Starts the wait afresh: a second bubble 6 s after the first is hidden 16 s after the first,
    // not 10.
    gui::KillTimer(m_hWnd, kHideTimer);
    gui::SetTimer(m_hWnd, kHideTimer, kHideAfterMs);
}

// The name is written before the panels are switched, so the panel comes up with its new text.
// Showing one panel always goes with hiding the other, because the window is reused and may still
// have the other one on from the last task.
void BubbleFrame::ShowPanel(UIControl* name, const std::string& text, bool finished) {
    if (name) {
        name->SetText(SysToWide(text));
        name->SetTitle(SysToWide(text));
    }
    UIControl* shown = finished ? m_finishedPanel : m_failedPanel;
    UIControl* hidden = finished ? m_failedPanel : m_finishedPanel;
    if (shown) shown->Show();
    if (hidden) hidden->Hide();
}

void BubbleFrame::ShowFinished(const std::string& name) {
    ShowPanel(m_finishedName, name, true);
}

void BubbleFrame::ShowFailed(const std::string& name) {
    ShowPanel(m_failedName, name, false);
}

void BubbleFrame::EnableOpenFile() {
    if (UIControl* c = m_manager.FindControlByClass("openfilebtn_text")) {
        c->RemoveAttribute("disabled");
        c->SetCss("color", "#000000");
    }
}

void BubbleFrame::DisableOpenFile() {
    if (UIControl* c = m_manager.FindControlByClass("openfilebtn_text")) {
        c->SetAttribute("disabled", "disabled", true);
        c->SetCss("color", "#b8b7b7");
    }
}

// The file is looked for at the click, since it may have been moved or deleted after the bubble
// came up.
void BubbleFrame::OpenFile(const std::string& path) {
    if (!HFile::IsFileExist(path)) {
        RunBoxOverWindow(m_hWnd, BubbleText(u"keldowisp.tip.cation"), BubbleText(u"keldowisp.tip.none.file"),
                         plat::kMbOk);
        return;
    }
    ShellHandle::GetInstance()->OpenDocumentOnly(SysToWide(path));
}

void BubbleFrame::OpenFolder(const std::string& folder, const std::string& name) {
    // The two parts are joined as they are, so the folder must end with its separator: "/data/"
    // and "a.zip" give "/data/a.zip".
    const std::string file = folder + name;
    // An empty name would leave just the folder in the joined path, so it goes straight to the
    // folder branch.
    if (!name.empty() && HFile::IsFileExist(file)) {
        ShellHandle::GetInstance()->ShellSelectFile(file);
    } else if (HFile::IsDirExist(folder)) {
        ShellHandle::GetInstance()->ShellOpenFile(folder, std::string());
    } else {
        RunBoxOverWindow(m_hWnd, BubbleText(u"keldowisp.tip.no.such.dir.caption"),
                         BubbleText(u"keldowisp.tip.no.such.dir"), plat::kMbOk);
    }
}

// Clicks are told apart by the layout class of the sender, so these strings, "viewtastbtn"
// included, must match the classes in bubbleframe.html.
void BubbleFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (StrEqualsIgnoreCase(cls, "closebtn")) {
        gui::KillTimer(m_hWnd, kHideTimer);
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    } else if (StrEqualsIgnoreCase(cls, "openfilebtn")) {
        OpenFile(m_task.GetPath() + m_task.GetFileName());
    } else if (StrEqualsIgnoreCase(cls, "openfolderbtn")) {
        OpenFolder(m_task.GetPath(), m_task.GetFileName());
    } else if (StrEqualsIgnoreCase(cls, "redownloadbtn")) {
        // The task goes as a block of this process, never as an address.
        gui::SendMessage(m_owner, WISP_MSG_CONTINUE_TASK, wisp::MakeTaskIdBlock(m_task.id), 0);
    } else if (StrEqualsIgnoreCase(cls, "viewtastbtn")) {
        gui::SendMessage(m_owner, WISP_MSG_SHOW_LAST_TASK, 0, 0);
    }
}

void BubbleFrame::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    m_finishedPanel = m_manager.FindControlByClass("downloadfinish");
    m_failedPanel = m_manager.FindControlByClass("downloadfailed");
    m_finishedName = m_manager.FindControlByClass("finishedfname");
    m_failedName = m_manager.FindControlByClass("failedfname");
    const std::pair<const char*, const char16_t*> texts[] = {
        {"remind_text", u"keldowisp.bubbleframe.remindtext"},
        {"caption_text", u"keldowisp.bubbleframe.remindtext"},
        {"finishedfname_text", u"keldowisp.bubbleframe.finishedfnametext"},
        {"failedfname_text", u"keldowisp.bubbleframe.failedfnametext"},
        {"openfilebtn_text", u"keldowisp.bubbleframe.openfilebtntext"},
        {"openfolderbtn_text", u"keldowisp.bubbleframe.openfolderbtntext"},
        {"redownloadbtn_text", u"keldowisp.continue.btn.tips"},
        {"viewtastbtn_text", u"keldowisp.bubbleframe.viewtastbtntext"},
    };
    // A class that the layout lacks is passed over, and the other texts are still set.
    for (const auto& t : texts)
        if (UIControl* c = m_manager.FindControlByClass(t.first)) c->SetText(BubbleText(t.second));
}
