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

const char* const kAddSource = "dlg/MainFrame";
constexpr int kForegroundTries = 3;
constexpr int kForegroundRetryMs = 60;
constexpr uint32_t kForegroundRetryDelayMs = 250;

bool IsHttpUrl(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://");
}

}  // namespace

bool MainFrame::AddTaskDirectly(DownloadTaskDTO* record, bool save) {
    if (record->GetPath().empty()) record->SetPath(BasicSetDao::GetInstance()->GetDownloadDirectory());
    if (!DownloadTaskDao::GetInstance()->AddTask(record, save)) return false;
    AddTask(record->BuildItemHtml(), true);
    ShowDownloadingList(true);
    if (m_taskListDiv) {
        m_taskListDiv->Relayout(true);
        if (UIScrollBar* bar = m_taskListDiv->GetScrollBar())
            bar->ScrollToPosition(bar->GetContentHeight() - m_taskListDiv->GetVisibleRect().height);
    }
    return true;
}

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

bool MainFrame::OfferTaskInBrowserFrame(const DownloadTaskDTO* record) {
    if (!record || !IsHttpUrl(record->GetUrl())) return false;
    // The browser window comes later: without it nothing is offered.
    return false;
}

void MainFrame::OfferUrlsInBrowserFrame(const std::vector<std::string>&) {
    // The browser window comes later.
}

void MainFrame::OfferItemsInBrowserFrame(const std::vector<MultiTaskItem>&) {
    // The browser window comes later.
}

void MainFrame::ShowRepeatTasks(const std::vector<MultiTaskItem>&) {
    // The repeated-task window comes later.
}

void MainFrame::BringToFront() {
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetWindowPos(m_hWnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(m_hWnd);
    SwitchToDownloadTab();
}

void MainFrame::BringToFrontOrRetry() {
    BringToFront();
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

void MainFrame::StartRegistration(const std::string& verb) {
    // Not waited for: the registrar writes the plug-ins' registration on
    // its own.
    std::thread([verb] {
        GlobalResource* global = GlobalResource::GetInstance();
        global->RegisterWispPath();
        plat::GetShellExecutor().StartProgram(global->GetRootPath() + "KeldoWispReg", {verb}, std::string());
    }).detach();
}
