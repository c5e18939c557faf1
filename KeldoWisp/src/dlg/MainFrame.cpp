/*
 * Runs the main window: its creation, hit testing and size, and the dispatch of messages and
 * timers to the task lists, the task store and the search. HandleMessage is the entry; what its
 * switch does not name goes to HandleMoreMessages, which tries it as a list command and then as a
 * search message. A case that breaks still reaches WindowImplBase, while one that returns ends
 * there. A system close command only hides the window; Quit stops the background work first and
 * then ends the process through s_exit.
 */
#include "KeldoWisp/src/dlg/MainFrame.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "KeldoWisp/src/dlg/BasicSetFrame.h"
#include "KeldoWisp/src/dlg/DeleteMsgboxFrame.h"
#include "KeldoWisp/src/dlg/DownLoadFrame.h"
#include "KeldoWisp/src/dlg/ReDownloadConfirm.h"
#include "KeldoWisp/src/dlg/TaskDetailsFrame.h"
#include "KeldoWisp/src/menu/MenuDownloading.h"
#include "KeldoWisp/src/menu/MenuDustbin.h"
#include "KeldoWisp/src/menu/MenuFinished.h"
#include "KeldoWisp/src/menu/MenuMain.h"
#include "KeldoWisp/src/menu/MenuTaskSort.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/DesktopDialog.h"
#include "platform/WindowMessage.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/core/Log.h"

namespace {

// Each failed look is followed by a sleep, the last one too, so without that window creation is
// held up for 5 x 300 = 1500 ms.
constexpr int kVellStartLooks = 5;
constexpr int kVellStartLookMs = 300;

// The caption controls that take clicks rather than dragging the window.
const char* const kCaptionButtons[] = {"minbtn",          "closebtn",        "skinbtn",
                                       "dropmenubtn",     "loginbtn",        "downloadtabbtn",
                                       "downloadtabbtntext", "resourcetabbtn", "resourcetabtext",
                                       "searchresulttabbtn", "searchresulttabtext", "closesearchresulttabbtn"};

void EndProcess(int code) {
    Log::EndProcess(code);
}

}  // namespace

void (*MainFrame::s_exit)(int) = EndProcess;

// Null puts the default EndProcess back, so s_exit can be called without a null check. The pointer
// is static and thus shared by all instances.
void MainFrame::SetExitFunction(void (*exitFunction)(int)) {
    s_exit = exitFunction ? exitFunction : EndProcess;
}

MainFrame::MainFrame() = default;

MainFrame::~MainFrame() {
    if (m_hWnd) gui::KillTimer(m_hWnd, kTipsTimer);
    m_hWnd = 0;
}

// Without CS_DBLCLKS the system sends no double-click messages to windows of this class.
uint32_t MainFrame::GetClassStyle() const {
    return gui::CS_DBLCLKS;
}

// The looks run on the window's own thread, so it handles no posted messages while it sleeps here.
// The message is posted, so a busy receiver does not add to the wait.
int64_t MainFrame::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    m_manager.SetRoundCorner(6, 6);
    for (int i = 0; i < kVellStartLooks; ++i) {
        if (plat::WindowHandle vell = plat::FindWindow(kVellClassName, nullptr)) {
            plat::PostMessage(vell, VELL_MSG_WISP_STARTED, 0, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kVellStartLookMs));
    }
    return 0;
}

// The quit message ends the thread's message loop once the window is gone.
void MainFrame::OnFinalMessage(gui::WindowHandle hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    gui::PostQuitMessage(0);
}

// The point arrives in screen coordinates and is converted before it is compared with the caption.
// HTCAPTION lets the system drag the window, so a caption control missing from kCaptionButtons
// drags it instead of taking the click.
int64_t MainFrame::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    gui::Point point{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    gui::ScreenToClient(m_hWnd, &point);
    const UIRect caption = m_manager.GetCaptionRect();
    if (!caption.Contains(point.x, point.y)) return gui::HTCLIENT;
    KeepMinimumSize();
    if (UIControl* control = m_manager.FindControlAt(1, point.x, point.y)) {
        for (const char* cls : kCaptionButtons)
            if (control->GetClass() == cls) return gui::HTCLIENT;
    }
    return gui::HTCAPTION;
}

// Does nothing before the layout has a root or while its box is empty. One short side is enough to
// set both: with a box of 960 x 700, a client area of 900 x 700 is brought to 960 x 700. Resizing
// can lead back here through OnSize; the comparison stops the repetition once the client area is
// large enough.
void MainFrame::KeepMinimumSize() {
    if (!m_root) return;
    gui::Rect client;
    if (!gui::GetClientRect(m_hWnd, &client)) return;
    // The root's box: the layout's size with its border.
    const UIRect box = m_root->GetPos();
    const int width = box.width, height = box.height;
    if (width <= 0 || height <= 0) return;
    // The window stays where it is; only its size grows back.
    if (client.Width() < width || client.Height() < height)
        gui::SetWindowPos(m_hWnd, 0, 0, 0, width, height, gui::SWP_NOMOVE | gui::SWP_NOZORDER | gui::SWP_FRAMECHANGED);
}

int64_t MainFrame::OnSize(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    KeepMinimumSize();
    return WindowImplBase::OnSize(message, wParam, lParam, handled);
}

int64_t MainFrame::OnSysCommand(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
    // counts as SC_CLOSE, 0xF060. The base class is not called, as its default handling would go
    // on to close the window.
    if ((wParam & 0xFFF0) == gui::SC_CLOSE) {
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        handled = true;
        return 0;
    }
    return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

// The window is looked up on every call, so no stale handle is kept; when it is not found the
// message is dropped silently.
void MainFrame::PostToVell(uint32_t message, uint64_t wParam) {
    if (plat::WindowHandle vell = plat::FindWindow(kVellClassName, nullptr)) plat::PostMessage(vell, message, wParam, 0);
}

// Takes resource keys, not texts, with the text first, whereas ShowMessage wants the caption
// first. The box has no time limit.
void MainFrame::ShowMessageBox(const char16_t* textKey, const char16_t* captionKey, unsigned int style) {
    GlobalResource* global = GlobalResource::GetInstance();
    plat::GetDesktopDialog().ShowMessage(global->GetText(captionKey), global->GetText(textKey), style,
                                         plat::kInfinite);
}

// Killing the timer first restarts the full interval. Window timers repeat, so a one-time action
// must kill its timer when it fires.
void MainFrame::SetWindowTimer(uint64_t id, int ms) {
    gui::KillTimer(m_hWnd, id);
    gui::SetTimer(m_hWnd, id, static_cast<uint32_t>(ms));
}

int64_t MainFrame::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case WISP_MSG_SHOW_SETTINGS: ShowSettings(static_cast<int>(wParam)); break;
        case WISP_MSG_NEW_TASK: ShowNewTaskFromClipboard(); break;
        case WISP_MSG_QUIT: Quit(); break;
        case WISP_MSG_REPAIR_SHORTCUT: StartRegistration("ShortCutRepair"); break;
        case WISP_MSG_ADD_BATCH_REPEATS:
        case WISP_MSG_ADD_OFFERED_ITEMS:
        case WISP_MSG_ADD_PAGE_REPEATS: AddChosenItems(message); break;
        case WISP_MSG_LIFT_START_LIMIT: OnLiftStartLimit(); break;
        case WISP_MSG_SETTINGS_SAVED:
            // The tip frame comes later: nothing keeps or hides it yet.
            break;
        case WISP_MSG_HIDE_TIP_FRAME: HideTipFrame(); break;
        case WISP_MSG_TASKS_REFRESHED: OnTasksRefreshed(); return 0;
        case WISP_MSG_SHOW_WINDOW: ApplyShowCommand(wParam); return 0;
        case WISP_MSG_RESTART_TASK: OnRestartTask(wParam); break;
        case WISP_MSG_ACTIVATE: BringToFront(); break;
        case WISP_MSG_SHOW_LAST_TASK:
            BringToFront();
            ShowDownloadingList(false);
            // The task the tips panel last showed may no longer have an item in the list; then
            // only the list is shown.
            if (UIControl* item = FindTaskItem(m_tipsTask.id)) ScrollToTaskItem(item);
            break;
        case WISP_MSG_TIPS_TIMEOUT: UIControl::SlideClose(m_tips); break;
        case WISP_MSG_START_LIMIT_TIMEOUT:
            // Killed before the work, or the limit would be lifted again at every interval.
            gui::KillTimer(m_hWnd, kStartLimitTimer);
            OnLiftStartLimit();
            break;
        case WISP_MSG_SHOW_PAGE_REPEATS:
            // The repeat mode is set before the window is shown: 1 for a page's repeats, 2 for a
            // batch's.
            MultiTaskStore::GetInstance()->SetRepeatMode(1);
            ShowRepeatTasks(MultiTaskStore::GetInstance()->CopyPageRepeats());
            break;
        case WISP_MSG_SHOW_BATCH_REPEATS:
            MultiTaskStore::GetInstance()->SetRepeatMode(2);
            ShowRepeatTasks(MultiTaskStore::GetInstance()->CopyBatchRepeats());
            break;
        case WISP_MSG_REMOVE_ITEM: {
            int64_t id = 0;
            uintptr_t container = 0;
            // The block carries both the id and the list container's address. When it is refused,
            // neither value is used and nothing is removed.
            if (wisp::TakeTaskIdBlock(static_cast<uint64_t>(lParam), &id, &container))
                RemoveTaskItem(reinterpret_cast<UIControl*>(container), id);
            break;
        }
        case WISP_MSG_BRING_TO_FRONT: BringToFrontOrRetry(); break;
        case WISP_MSG_SPEED_LIMIT_SETTINGS:
            ShowSettings(BasicSetFrame::kBasicTab);
            // Asked again after ShowSettings, which may have had to make the window. Posting
            // leaves the page switch to the message queue.
            if (m_settings && m_settings->GetHWND())
                plat::PostMessage(m_settings->GetHWND(), WISP_MSG_SETTINGS_SPEED_PAGE, 0, 0);
            break;
        case WISP_MSG_CONTINUE_TASK: OnContinueFromBubble(wParam); break;
        case WISP_MSG_SORT_DEFAULT: SortAndShow(0); break;
        case WISP_MSG_SORT_BY_NAME: SortAndShow(1); break;
        case WISP_MSG_SORT_BY_SIZE: SortAndShow(2); break;
        case WISP_MSG_SAVE_TASKS: DownloadTaskDao::GetInstance()->SaveTaskList(false); break;
        // Returning without the base class keeps a double click on the caption from maximizing the
        // window.
        case gui::WM_NCLBUTTONDBLCLK: return 0;
        case gui::WM_TIMER:
            // Timers are turned into the window's own messages, so a timer and a direct sender of
            // the message run the same code.
            if (wParam == kTipsTimer) {
                gui::SendMessage(m_hWnd, WISP_MSG_TIPS_TIMEOUT, 0, 0);
                return 0;
            }
            if (wParam == kStartLimitTimer) {
                gui::SendMessage(m_hWnd, WISP_MSG_START_LIMIT_TIMEOUT, 0, 0);
                return 0;
            }
            if (OnSearchTimer(wParam)) return 0;
            break;
        default: {
            int64_t result = 0;
            if (HandleMoreMessages(message, wParam, lParam, &result)) return result;
            break;
        }
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

// Returns true when the message was taken, with the answer in result; on false result is left
// untouched. The list commands are recognised by a numeric range, inclusive at both ends, so a new
// command must get a number inside it and other messages must stay outside or be excluded as
// WISP_MSG_SAVE_TASKS is.
bool MainFrame::HandleMoreMessages(uint32_t message, uint64_t wParam, int64_t lParam, int64_t* result) {
    if (message >= WISP_CMD_CLEAR_DUSTBIN && message <= WISP_CMD_TASK_DETAILS && message != WISP_MSG_SAVE_TASKS) {
        *result = OnListCommand(message, wParam, lParam) ? 1 : 0;
        return true;
    }
    if (HandleSearchMessage(message, wParam)) {
        *result = 0;
        return true;
    }
    return false;
}

// The command comes from a message, so only these three values are passed on; others, such as a
// maximize request, are ignored.
void MainFrame::ApplyShowCommand(uint64_t command) {
    if (command == gui::SW_HIDE || command == gui::SW_SHOWNORMAL || command == gui::SW_SHOW)
        gui::ShowWindow(m_hWnd, static_cast<int>(command));
}

void MainFrame::OnTasksRefreshed() {
    // The items are brought up to date first, so the question about active ones is asked of the
    // current state.
    RefreshDownloadingItems();
    if (HasActiveItems()) ShowTipFrameWhenEnabled();
}

void MainFrame::OnRestartTask(uint64_t block) {
    int64_t id = 0;
    // Only a block this process made is read (and freed).
    if (!wisp::TakeTaskIdBlock(block, &id)) return;
    if (id <= 0 || !m_taskListDiv) return;
    if (UIControl* item = FindTaskItem(id)) ContinueTaskItem(item, true);
}

// The window and list are brought up before the block is checked, so the user sees them even if it
// is refused. Unlike OnRestartTask, a task without an item is reported in a message box.
void MainFrame::OnContinueFromBubble(uint64_t block) {
    BringToFront();
    ShowDownloadingList(false);
    int64_t id = 0;
    if (!wisp::TakeTaskIdBlock(block, &id)) return;
    UIControl* item = FindTaskItem(id);
    if (!item) {
        ShowMessageBox(u"keldowisp.tip.no.taskctrl", u"keldowisp.tip.no.downcaption");
        return;
    }
    ContinueTaskItem(item, true);
    ScrollToTaskItem(item);
}

void MainFrame::OnLiftStartLimit() {
    DownloadTaskDao::GetInstance()->LiftStartLimit();
}

void MainFrame::AddChosenItems(uint32_t message) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    MultiTaskStore* store = MultiTaskStore::GetInstance();
    // Automatic refresh stays off until the items are added and saved. A return added in between
    // would have to switch it on again.
    dao->SetAutoRefreshEnabled(false);
    // Any message other than the two named here is treated as page repeats, so a new caller needs
    // its own branch both here and in the clearing below.
    std::vector<MultiTaskItem> items = message == WISP_MSG_ADD_OFFERED_ITEMS  ? store->CopyShownItems()
                                       : message == WISP_MSG_ADD_BATCH_REPEATS ? store->CopyBatchRepeats()
                                                                               : store->CopyPageRepeats();
    for (const MultiTaskItem& item : items) {
        // The selection counts only for offered items: of five with two selected, two are added,
        // while repeats are added whatever their flag says.
        if (message == WISP_MSG_ADD_OFFERED_ITEMS && !item.selected) continue;
        AddTaskFromOfferedItem(item);
    }
    // One save covers the whole batch instead of one for each task.
    dao->SaveTaskList(false);
    dao->SetAutoRefreshEnabled(true);
    ShowDownloadingList(true);
    if (m_taskListDiv) m_taskListDiv->Relayout(true);
    if (message == WISP_MSG_ADD_OFFERED_ITEMS)
        store->ClearPageItems();
    else if (message == WISP_MSG_ADD_BATCH_REPEATS)
        store->ClearBatchRepeats();
    else
        store->ClearPageRepeats();
}

// The order matters: the refresh stops first, then the searches are told to stop before they are
// joined, as joining alone would wait for a running fetch to finish by itself. WM_CLOSE is only
// posted, so it is handled only if s_exit returns, as a replaced exit function may, and the
// message loop runs on.
void MainFrame::Quit() {
    DownloadTaskDao::GetInstance()->StopAutoRefresh();
    // A running search gives up its fetch within 100 ms; none may hold the
    // engine when the process ends.
    WispSearchDao::GetInstance()->StopAll();
    WispSearchDao::GetInstance()->JoinWorkers();
    GlobalResource::GetInstance()->LockVellWispFile();
    // The tip frame's position is kept once the tip frame exists.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::PostMessage(m_hWnd, gui::WM_CLOSE, 1, 0);
    s_exit(0);
}
