/*
 * Runs small pop-up menu windows and turns clicks in them into messages to the owner window. An
 * opening stores the list control and the selected tasks. A click then goes from Notify through
 * OnItemClick, which gives a command word, to RunTaskCommand, which maps the word to a message and
 * posts it with the list as wParam and a task id block as lParam. List and selection must
 * therefore be stored before a command runs. Delete and redownload differ: the first task is sent
 * and waited for, and the rest are posted only when it has left the store.
 */
#include "KeldoWisp/src/menu/MenuCommon.h"

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dto/DownloadTaskDTO.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Monitor.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "utils/StrUtils.h"

namespace {

// Of the load states a task can carry, "-1" and "100" fail this test; FirstActionableTaskId passes
// over finished tasks in those two states.
bool IsSettledLoadState(const std::string& state) {
    return state.empty() || state == "0" || state == "-2";
}

}  // namespace

MenuCommon::MenuCommon(gui::WindowHandle owner) : m_owner(owner) {}

MenuCommon::~MenuCommon() {
    m_listManager = nullptr;
    m_listControl = nullptr;
    m_tasks.clear();
}

// With this default a click runs no command, yet Notify still closes the menu.
bool MenuCommon::OnItemClick(const std::string&, std::string*) {
    return false;
}

void MenuCommon::UpdateItems(UIManager*, const std::string&, const std::vector<SelectedTaskInfo>&, int, int) {}

int64_t MenuCommon::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == gui::WM_KILLFOCUS) {
        bool handled = true;
        return OnKillFocus(message, wParam, lParam, handled);
    }
    return HandleMessageWithoutCaptionDoubleClick(message, wParam, lParam);
}

int64_t MenuCommon::OnNcHitTest(uint32_t, uint64_t, int64_t lParam, bool&) {
    return CaptionHitTest(m_manager, m_hWnd, lParam);
}

int64_t MenuCommon::OnCreate(uint32_t message, uint64_t wParam, int64_t lParam, bool& handled) {
    WindowImplBase::OnCreate(message, wParam, lParam, handled);
    // The base's result is dropped: creation is answered with 0 whatever it returned.
    return 0;
}

int64_t MenuCommon::OnKillFocus(uint32_t message, uint64_t wParam, int64_t lParam, bool&) {
    gui::ShowWindow(m_hWnd, gui::SW_HIDE);
    return gui::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// The size counts only when the window is made. A window that was merely hidden is used again as
// it is, so callers read its real size back before placing it.
bool MenuCommon::EnsureWindow(int width, int height) {
    if (m_hWnd) return true;
    Create(m_owner, GetWindowClassName(), gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW, gui::WS_EX_TOOLWINDOW, 0, 0,
           width, height);
    return m_hWnd != 0;
}

// The flip is worked out against the whole screen: with a width of 167 on a screen 1920 wide, a
// cursor at x 1800 would end at 1967, so the menu starts at 1633 instead. Ending exactly on the
// edge does not flip.
void MenuCommon::OpenAtCursor(int width, int height) {
    if (!EnsureWindow(width, height)) return;
    gui::Point cursor{0, 0};
    gui::GetCursorPos(&cursor);
    gui::Rect menu;
    gui::GetWindowRect(m_hWnd, &menu);
    const int w = menu.Width(), h = menu.Height();
    const gui::Size screen = gui::GetScreenSize();
    const int x = cursor.x + w > screen.cx ? cursor.x - w : cursor.x;
    const int y = cursor.y + h > screen.cy ? cursor.y - h : cursor.y;
    gui::MoveWindow(m_hWnd, x, y, w, h, false);
    gui::SetForegroundWindow(m_hWnd);
    // The zero position and size are ignored because of the two flags; the call changes the
    // stacking order alone and keeps the place set above.
    gui::SetWindowPos(m_hWnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}

void MenuCommon::StoreList(UIManager* manager, const std::string& listClass) {
    m_listManager = manager;
    if (manager) m_listControl = manager->FindControlByClass(listClass);
}

UIControl* MenuCommon::FindItem(const char* cls) {
    return m_manager.FindControlByClass(cls);
}

void MenuCommon::SetItemTexts(const std::vector<std::pair<const char*, const char16_t*>>& items) {
    SetCaptionRectFromControl(m_manager);
    for (const auto& item : items) {
        const StdString text = GlobalResource::GetInstance()->GetText(item.second);
        if (UIControl* c = FindItem(item.first)) c->SetText(text);
    }
}

// On a miss the command is left untouched, so callers must go by the result and not by the text.
bool MenuCommon::MatchItem(const std::vector<std::pair<const char*, const char*>>& table, const std::string& cls,
                           std::string* command) {
    for (const auto& row : table) {
        if (!StrEqualsIgnoreCase(cls, row.first)) continue;
        *command = row.second;
        return true;
    }
    return false;
}

void MenuCommon::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        InitItems();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click")) return;
    std::string command;
    if (msg.sender && OnItemClick(msg.sender->GetClass(), &command)) {
        // Out of the way before a command's confirmation shows.
        gui::ShowWindow(m_hWnd, gui::SW_HIDE);
        RunTaskCommand(command, nullptr, std::string());
    }
    // Every click closes the menu; the next opening makes it again.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::PostMessage(m_hWnd, gui::WM_CLOSE, 1, 0);
}

// False covers "windowinit", other notifications and clicks that hit no item alike. A caller that
// closes on every click has to test for "click" itself.
bool MenuCommon::ClickedCommand(UINotify& msg, std::string* command) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        InitItems();
        return false;
    }
    return msg.name.EqualsIgnoreCase(u"click") && msg.sender && OnItemClick(msg.sender->GetClass(), command);
}

void MenuCommon::CloseAfterClick() {
    // Posted and not sent, so the click handler that is still running finishes before the window
    // goes.
    if (m_hWnd && gui::IsWindow(m_hWnd)) gui::PostMessage(m_hWnd, gui::WM_CLOSE, 1, 0);
}

// The comparison is exact, unlike the class match in MatchItem: "deletetask" would find nothing.
// Zero means an unknown word, so no command in the table may have the value 0.
uint32_t MenuCommon::CommandToMessage(const std::string& command) {
    static const std::pair<const char*, uint32_t> table[] = {
        {"cleardustbin", WISP_CMD_CLEAR_DUSTBIN},
        {"copylink", WISP_CMD_COPY_LINK},
        {"deleteTask", WISP_CMD_DELETE},
        {"deleteTask_PreConfig", WISP_CMD_DELETE_PRECONFIG},
        {"movetodustbin", WISP_CMD_MOVE_TO_DUSTBIN},
        {"openfile", WISP_CMD_OPEN_FILE},
        {"openfolder", WISP_CMD_OPEN_FOLDER},
        {"pausedownload", WISP_CMD_PAUSE},
        {"redownload", WISP_CMD_REDOWNLOAD},
        {"redownload_noalert", WISP_CMD_REDOWNLOAD_NOALERT},
        {"restore", WISP_CMD_RESTORE},
        {"startdownload", WISP_CMD_START},
        {"reload", WISP_CMD_RELOAD},
        {"taskdetails", WISP_CMD_TASK_DETAILS},
    };
    for (const auto& row : table)
        if (command == row.first) return row.second;
    return 0;
}

// A block that was posted belongs to the receiver. When posting fails nobody will take it, so it
// is released here; an lParam of 0 carries no block.
void MenuCommon::Post(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!gui::PostMessage(m_owner, message, wParam, lParam) && lParam)
        wisp::TakeTaskIdBlock(static_cast<uint64_t>(lParam), nullptr);
}

// A null manager or an empty class keeps the stored list, which is how Notify calls it. Delete,
// redownload, empty and copy have their own paths; other known commands become one message for
// each selected task.
void MenuCommon::RunTaskCommand(const std::string& command, UIManager* manager, const std::string& listClass) {
    const uint32_t message = CommandToMessage(command);
    if (message == 0) return;
    if (manager && !listClass.empty()) StoreList(manager, listClass);
    const uint64_t list = reinterpret_cast<uintptr_t>(m_listControl);
    switch (message) {
        case WISP_CMD_DELETE: DeleteSelected(); break;
        case WISP_CMD_REDOWNLOAD: RedownloadSelected(); break;
        case WISP_CMD_CLEAR_DUSTBIN:
            if (m_listControl) Post(WISP_CMD_CLEAR_DUSTBIN, list, 0);
            break;
        case WISP_CMD_COPY_LINK: CopyLinks(); break;
        default:
            if (!m_listControl) return;
            PostForTasks(message, std::string());
            break;
    }
    // Posted after the command's own messages, so that the save comes behind the changes they ask
    // for.
    Post(WISP_MSG_SAVE_TASKS, 0, 0);
}

// An empty exception skips no task. The delete and redownload paths pass the id they have already
// sent, so that task is not asked for twice.
void MenuCommon::PostForTasks(uint32_t message, const std::string& except) {
    const uint64_t list = reinterpret_cast<uintptr_t>(m_listControl);
    for (const SelectedTaskInfo& task : m_tasks) {
        if (!except.empty() && task.id == except) continue;
        Post(message, list, static_cast<int64_t>(wisp::MakeTaskIdBlock(DecimalOf(task.id))));
    }
}

// Takes the first task in selection order that is not held back by its load state. With a finished
// task at "100" followed by a finished one at "0", the second id is returned; an empty text means
// there is nothing to act on.
std::string MenuCommon::FirstActionableTaskId() const {
    for (const SelectedTaskInfo& task : m_tasks) {
        // A finished package KeldoHS still has to take, or is taking.
        if (task.dlstate == "4" && !IsSettledLoadState(task.libloadstate)) continue;
        return task.id;
    }
    return std::string();
}

// For a selection of 7, 8 and 9, task 7 is sent with the asking command. If 7 is then gone from
// the store, 8 and 9 are posted with the command that does not ask; if it is still there, the
// deletion was not carried out and nothing more is posted.
void MenuCommon::DeleteSelected() {
    if (!m_listControl) return;
    const std::string first = FirstActionableTaskId();
    if (first.empty()) return;
    // One answer for the whole selection: the rest follow without asking.
    if (DeleteTaskAndCheck(m_listControl, first)) PostForTasks(WISP_CMD_DELETE_PRECONFIG, first);
}

void MenuCommon::RedownloadSelected() {
    if (!m_listControl) return;
    const std::string first = FirstActionableTaskId();
    if (first.empty()) return;
    if (RedownloadTaskAndCheck(m_listControl, first)) PostForTasks(WISP_CMD_REDOWNLOAD_NOALERT, first);
}

// SendMessage returns only after the owner has handled the message, so the store can be looked at
// straight away. A posted message would still be waiting and the task would look kept. True means
// that the store no longer holds the id, for a redownload as well as for a delete.
bool MenuCommon::SendFirstAndCheck(uint32_t message, UIControl* list, const std::string& id) {
    if (id.empty() || !list) return false;
    const uint64_t block = wisp::MakeTaskIdBlock(DecimalOf(id));
    gui::SendMessage(m_owner, message, reinterpret_cast<uintptr_t>(list), static_cast<int64_t>(block));
    // A block the owner did not take (no such window) is freed here.
    wisp::TakeTaskIdBlock(block, nullptr);
    // Gone from the store: a look, no copy of the record.
    return !DownloadTaskDao::GetInstance()->GetTaskByIdCopy(id, nullptr);
}

bool MenuCommon::DeleteTaskAndCheck(UIControl* list, const std::string& id) {
    return SendFirstAndCheck(WISP_CMD_DELETE, list, id);
}

bool MenuCommon::RedownloadTaskAndCheck(UIControl* list, const std::string& id) {
    return SendFirstAndCheck(WISP_CMD_REDOWNLOAD, list, id);
}

// Without a list the clipboard keeps its contents, because the check comes before the clearing.
void MenuCommon::CopyLinks() {
    if (!m_listControl) return;
    // The owner appends each task's address: only the selection's remain.
    SetClipboardText(std::string());
    PostForTasks(WISP_CMD_COPY_LINK, std::string());
}

// One bit for each state found anywhere in the selection, so a mixed selection sets several: a
// paused and a downloading task give 0x20 | 0x40 = 0x60. Finished tasks add no bit. The menus test
// groups of these bits, so a new state needs a bit of its own.
int MenuCommon::CollectStateFlags(const std::vector<SelectedTaskInfo>& tasks) {
    int flags = 0;
    for (const SelectedTaskInfo& task : tasks) {
        switch (DecimalOf(task.dlstate)) {
            case kTaskWaiting: flags |= 0x80; break;
            case kTaskDownloading: flags |= 0x40; break;
            case kTaskPaused: flags |= 0x20; break;
            case kTaskFailed: flags |= 0x10; break;
            default: break;
        }
    }
    return flags;
}

bool MenuCommon::HasSettledFinishedTask(const std::vector<SelectedTaskInfo>& tasks) {
    for (const SelectedTaskInfo& task : tasks)
        if (task.dlstate == "4" && IsSettledLoadState(task.libloadstate)) return true;
    return false;
}

bool MenuCommon::HasFinishedPackageTask(const std::vector<SelectedTaskInfo>& tasks) {
    for (const SelectedTaskInfo& task : tasks)
        if (task.dlstate == "4" && task.tasktype == "kpg") return true;
    return false;
}

void MenuCommon::SetMenuItemEnabled(UIControl* item, bool enabled) {
    if (!item) return;
    if (enabled) {
        item->RemoveAttribute("disabled");
        item->SetCss("color", "#000000");
    } else {
        item->SetAttribute("disabled", "disabled", true);
        item->SetCss("color", "#b8b7b7");
    }
}

void MenuCommon::ResetItemStates() {
    UIControl* box = m_root ? m_root->FindByClass("menu_list_operator") : nullptr;
    if (!box) return;
    for (UIControl* child : box->GetChildren()) {
        UIEvent event;
        event.type = UIEVENT_KILLFOCUS;
        event.sender = child;
        std::string disabled;
        // Open runs this after the items were enabled or disabled, so the attribute is lifted only
        // for the length of the event and put back with its old value. Without putting it back,
        // the choice just made would be lost.
        if (child->GetAttributeIfPresent("disabled", disabled)) {
            // A disabled item takes no events: its leftover look goes too.
            child->RemoveAttribute("disabled");
            child->Event(event);
            child->SetAttribute("disabled", disabled, true);
        } else {
            child->Event(event);
        }
    }
}

// Flips like OpenAtCursor, but measures the room left on the monitor: with the work area ending at
// 1920 and the point at 1800, 120 is less than a width of 167, so the left edge moves to 1633.
// Without monitor data the whole screen stands in for the work area.
void MenuCommon::PlaceAtPoint(int x, int y) {
    if (!m_hWnd) return;
    gui::Rect menu;
    gui::GetWindowRect(m_hWnd, &menu);
    const int w = menu.Width(), h = menu.Height();
    gui::Point point{x, y};
    gui::ClientToScreen(m_owner, &point);
    // The space to the edges of the work area of the point's monitor (the
    // panels of the desktop left out).
    gui::MonitorInfo monitor;
    const gui::Size screen = gui::GetScreenSize();
    gui::Rect work{0, 0, screen.cx, screen.cy};
    if (gui::GetMonitorInfoFromPoint(point, gui::MONITOR_DEFAULTTONEAREST, &monitor)) work = monitor.work;
    int left = point.x, top = point.y;
    if (work.right - point.x < w) left -= w;
    if (work.bottom - point.y < h) top -= h;
    gui::MoveWindow(m_hWnd, left, top, w, h, true);
    gui::SetForegroundWindow(m_hWnd);
    gui::ShowWindow(m_hWnd, gui::SW_SHOW);
}
