// Adding tasks to the main window: the direct add, the item of a new task,
// the clipboard rule of the new-task command, the new-task windows, the
// offers to the browser window, bringing windows forward and the start of
// the browser plug-ins' registrar.
#include <tinyxml.h>

#include <chrono>
#include <thread>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/DownLoadFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MultiTaskFrame.h"
#include "KeldoWisp/src/dlg/RepeatTaskFrame.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "utils/HFile.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/ShellExecutor.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIMarkup.h"
#include "ui/UIScrollBar.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Tasks reach the user here by two routes. AddTaskDirectly stores a task, builds its item from
// HTML and scrolls it into view. URLs that still need a decision go into MultiTaskStore as page
// items, and the browser window then builds its list from them, so the store must be filled before
// BuildList is called. The remaining methods open the new-task windows, raise windows to the
// foreground and start an outside program on a thread of its own.
const char* const kAddSource = "dlg/MainFrame";
// ForceForeground sleeps after each failed try, so the worst case holds its thread for about 3 x
// 60 = 180 ms.
constexpr int kForegroundTries = 3;
constexpr int kForegroundRetryMs = 60;
// Used for the timer in BringToFrontOrRetry, which waits without blocking, unlike the sleep in
// ForceForeground.
constexpr uint32_t kForegroundRetryDelayMs = 250;

bool IsHttpUrl(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://");
}

}  // namespace

// An empty path is filled in the caller's own record before the task is stored. False means the
// store refused the task, and in that case no item is added to the list.
bool MainFrame::AddTaskDirectly(DownloadTaskDTO* record, bool save) {
    if (record->GetPath().empty()) record->SetPath(BasicSetDao::GetInstance()->GetDownloadDirectory());
    if (!DownloadTaskDao::GetInstance()->AddTask(record, save)) return false;
    AddTask(record->BuildItemHtml(), true);
    ShowDownloadingList(true);
    if (m_taskListDiv) {
        // The layout is redone first so that the content height counts the new item. With a
        // content of 1000 and a visible height of 400 the bar goes to 600, which shows the end of
        // the list.
        m_taskListDiv->Relayout(true);
        if (UIScrollBar* bar = m_taskListDiv->GetScrollBar())
            bar->ScrollToPosition(bar->GetContentHeight() - m_taskListDiv->GetVisibleRect().height);
    }
    return true;
}

// The item goes into whatever list m_taskListDiv points to. HTML that does not parse is logged and
// dropped, and the list stays as it was.
void MainFrame::AddTask(const StdString& itemHtml, bool select) {
    if (!m_taskListDiv || itemHtml.IsEmpty()) return;
    TiXmlElement root("div");
    if (!UIMarkup::ParseElement(WideToUtf8(itemHtml), &root)) {
        Log::Write(Log::kError, kAddSource, __LINE__, "AddTask: cannnot parse the xml memory string");
        return;
    }
    if (root.ValueStr().empty()) {
        Log::Write(Log::kError, kAddSource, __LINE__, "AddTask: cannnot get root in the xml memory string");
        return;
    }
    UIControl* item = UIControlFactory::GetInstance()->CreateControl(&root, m_taskListDiv);
    item->AppendParsed(&root, -1);
    if (select) SelectSingleItem(item);
    m_taskListDiv->Invalidate();
    // Binding follows AppendParsed, so the parts of the item that come from the HTML exist by
    // then.
    BindDownloadingItem(item);
}

bool MainFrame::GetClipboardUrls(std::vector<std::string>* urls) {
    urls->clear();
    for (std::string line : SplitStr(GetClipboardText(), "\n")) {
        StrTrim(line);
        if (IsHttpUrl(line)) urls->push_back(line);
    }
    return !urls->empty();
}

// No URL opens the new-task window with an empty address, one URL is passed to it, and two or more
// go to the browser window. The first case includes an empty vector, so front() is reached only
// after the empty() test.
void MainFrame::ShowNewTaskFromClipboard() {
    std::vector<std::string> urls;
    GetClipboardUrls(&urls);
    if (urls.size() <= 1)
        ShowNewTaskWindow(urls.empty() ? std::string() : urls.front());
    else
        OfferUrlsInBrowserFrame(urls);
}

bool MainFrame::ShowNewTaskWindow(const std::string& url) {
    if (!m_newTaskFrame) return false;
    m_newTaskFrame->OpenForNewTask(url);
    return true;
}

bool MainFrame::ShowSingleDownloadFrame(const DownloadTaskDTO* record) {
    if (!m_singleFrame) return false;
    m_singleFrame->OpenForBrowserTask(record);
    return true;
}

// ---- the multi-URL and repeated-task windows ----

void MainFrame::MakeListWindows() {
    // Each object is made once, so repeated calls change nothing. The window itself may come
    // later, which is why the offers call EnsureWindow.
    if (!m_multiTaskFrame) m_multiTaskFrame = std::make_unique<MultiTaskFrame>(m_hWnd);
    if (!m_repeatTaskFrame) m_repeatTaskFrame = std::make_unique<RepeatTaskFrame>(m_hWnd);
}

// The record's folder is not carried over, so SubmitTaskThroughBrowserFrame has to set it on the
// window.
MultiTaskItem MainFrame::OfferedItemOf(const DownloadTaskDTO& record) {
    MultiTaskItem item;
    item.fileName = SysToWide(record.GetFileName());
    item.proposedName = SysToWide(record.GetProposedName());
    item.url = SysToWide(record.GetUrl());
    item.keldo_cookie = record.GetCookie();
    item.frompage = record.GetFromPage();
    return item;
}

bool MainFrame::OfferTaskInBrowserFrame(const DownloadTaskDTO* record) {
    if (!record || !IsHttpUrl(record->GetUrl()) || !m_multiTaskFrame) return false;
    // The window is ensured before the store is touched, so a failed offer leaves no item behind
    // in the store.
    if (!m_multiTaskFrame->EnsureWindow()) return false;
    MultiTaskStore::GetInstance()->AddPageItem(OfferedItemOf(*record));
    m_multiTaskFrame->BuildList(true, true);
    return true;
}

void MainFrame::SubmitTaskThroughBrowserFrame(const DownloadTaskDTO& record) {
    if (!IsHttpUrl(record.GetUrl()) || !m_multiTaskFrame->EnsureWindow()) return;
    // The new-task window checked its fields: the window is not shown.
    MultiTaskStore::GetInstance()->AddPageItem(OfferedItemOf(record));
    m_multiTaskFrame->SetSaveFolder(SysToWide(record.GetPath()));
    m_multiTaskFrame->SubmitWithoutConfirmation();
}

// The result is empty for batch repeats or without a window. An empty folder gets no slash, so a
// caller can still tell "no folder" from a path.
std::string MainFrame::OfferedItemsFolder(uint32_t message) const {
    if (message == WISP_MSG_ADD_BATCH_REPEATS || !m_multiTaskFrame) return std::string();
    const std::string folder = SysText(m_multiTaskFrame->GetSaveFolder());
    return folder.empty() ? folder : HFile::AppendSlash(folder);
}

void MainFrame::OfferUrlsInBrowserFrame(const std::vector<std::string>& urls) {
    if (!m_multiTaskFrame || !m_multiTaskFrame->EnsureWindow()) return;
    for (const std::string& url : urls) {
        MultiTaskItem item;
        item.fileName = item.proposedName = GetFileNameFromUrl(url);
        item.url = SysToWide(url);
        MultiTaskStore::GetInstance()->AddPageItem(item);
        m_multiTaskFrame->BuildList(true, true);
    }
}

void MainFrame::OfferItemsInBrowserFrame(const std::vector<MultiTaskItem>& items) {
    if (!m_multiTaskFrame) return;
    // Asked before EnsureWindow, since afterwards the window exists in either case. Only a newly
    // made window is centred; one already open keeps its place.
    const bool made = m_multiTaskFrame->GetHWND() && gui::IsWindow(m_multiTaskFrame->GetHWND());
    if (!m_multiTaskFrame->EnsureWindow()) return;
    if (!made) m_multiTaskFrame->CenterWindow();
    if (items.empty()) return;
    MultiTaskStore::GetInstance()->SetPageItems(items);
    m_multiTaskFrame->BuildList(true, true);
}

void MainFrame::ShowRepeatTasks(const std::vector<MultiTaskItem>& items) {
    if (items.empty() || !m_repeatTaskFrame) return;
    m_repeatTaskFrame->SetItems(items);
    m_repeatTaskFrame->BuildList();
}

void MainFrame::BringToFront() {
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    // Going topmost and straight back lifts the window above the normal ones without leaving it
    // pinned there.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    SwitchToDownloadTab();
}

void MainFrame::BringToFrontOrRetry() {
    BringToFront();
    // The retry hangs on m_root, so without a root control there is just the one attempt.
    if (gui::GetActiveWindow() != m_hWnd && m_root)
        m_manager.SetTimer(m_root, kForegroundTimer, kForegroundRetryDelayMs);
}

void MainFrame::ForceForeground(gui::WindowHandle window) {
    for (int i = 0; i < kForegroundTries; ++i) {
        gui::ShowWindow(m_hWnd, gui::SW_SHOW);
        gui::SetWindowPos(window, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
        gui::SetForegroundWindow(window);
        if (gui::GetActiveWindow() == window) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kForegroundRetryMs));
    }
}

// The thread is detached and may outlive this call, so it holds its own copy of the verb and does
// not capture the window object.
void MainFrame::StartRegistration(const std::string& verb) {
    // Not waited for: the registrar writes the plug-ins' registration on
    // its own.
    std::thread([verb] {
        GlobalResource* global = GlobalResource::GetInstance();
        global->RegisterWispPath();
        plat::GetShellExecutor().StartProgram(global->GetRootPath() + "KeldoWispReg", {verb}, std::string());
    }).detach();
}
