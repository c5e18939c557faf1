// The commands of the three lists (their menus and bars post one message a
// task, WispMessages.h 3025-3039): delete with or without the file, move
// to the dustbin, restore, empty the dustbin, download again, copy the
// link, the details; the selection the menus open on, the context menus and
// double clicks of the items, and the confirmations.
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/BasicSetFrame.h"
#include "KeldoWisp/src/dlg/DeleteMsgboxFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MainFrameItems.h"
#include "KeldoWisp/src/dlg/ReDownloadConfirm.h"
#include "KeldoWisp/src/dlg/TaskDetailsFrame.h"
#include "KeldoWisp/src/menu/MenuDownloading.h"
#include "KeldoWisp/src/menu/MenuDustbin.h"
#include "KeldoWisp/src/menu/MenuFinished.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HeapBlocks.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

using namespace wispitems;

namespace {

// A list command arrives as a message, and OnListCommand turns its numbers into a container and a
// task id. The handler of that list then finds the item with this id and calls the operation.
// Operations change the store through DownloadTaskDao and bring the lists, bars and empty pages
// into line with it. Confirmation and detail windows are made on first use, kept, and run modally
// through RunModalAbove. The item menus work from the selection marks on the items, and double
// clicks lead to the same operations as the commands.
constexpr uint32_t kModalStyle = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_OVERLAPPEDWINDOW;
constexpr uint32_t kDetailStyle = gui::WS_POPUP | gui::WS_VISIBLE | gui::WS_CAPTION | gui::WS_SYSMENU |
                                  gui::WS_THICKFRAME | gui::WS_MINIMIZEBOX | gui::WS_MAXIMIZEBOX;

// A confirmation or detail window shown modally above the main window,
// which BringToFront may have left topmost for a moment.
void RunModalAbove(CWindowWnd& window) {
    // The handle is kept in a local because the window may be destroyed during ShowModal; the
    // IsWindow test afterwards then decides whether there is still a topmost flag to take off.
    const gui::WindowHandle hwnd = window.GetHWND();
    gui::SetWindowPos(hwnd, gui::HWND_TOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
    gui::SetForegroundWindow(hwnd);
    window.ShowModal();
    if (gui::IsWindow(hwnd)) gui::SetWindowPos(hwnd, gui::HWND_NOTOPMOST, 0, 0, 0, 0, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
}

}  // namespace

// ---- routing ----

bool MainFrame::OnListCommand(uint32_t message, uint64_t wParam, int64_t lParam) {
    // The container is a number that came in a message: only one of this
    // window's three is used, and only a block this process made is read.
    UIControl* container = nullptr;
    // The boxes are compared as numbers and wParam is never followed as a pointer. Boxes not yet
    // made are skipped, so a wParam of 0 matches nothing.
    for (UIControl* box : {m_downloadingBox, m_finishedBox, m_dustbinBox})
        if (box && reinterpret_cast<uintptr_t>(box) == wParam) container = box;
    int64_t id = 0;
    // Emptying the dustbin concerns no single task, so it needs no id block and the id stays 0.
    // For the other commands the block is taken before the container is checked, so this happens
    // even when the container turns out to be unknown.
    if (message != WISP_CMD_CLEAR_DUSTBIN && !wisp::TakeTaskIdBlock(static_cast<uint64_t>(lParam), &id)) return false;
    if (!container) return false;
    if (container == m_downloadingBox) return OnDownloadingListCommand(container, message, id);
    if (container == m_finishedBox) return OnFinishedListCommand(container, message, id);
    // The container is one of the three boxes by now, so only the dustbin is left.
    return OnDustbinListCommand(container, message, id);
}

// False means that the list holds no item with this id, for example because it was removed after
// the message was posted. A command this list does not handle still returns true.
bool MainFrame::OnDownloadingListCommand(UIControl* container, uint32_t command, int64_t id) {
    UIControl* item = FindListItem(container, "taskitem", id);
    if (!item) return false;
    switch (command) {
        case WISP_CMD_COPY_LINK: CopyTaskLink(item); break;
        // The two delete commands differ in the confirm argument: the first asks the user, the
        // second reuses the answer held by the delete box.
        case WISP_CMD_DELETE: DeleteTask(item, true, false); break;
        case WISP_CMD_DELETE_PRECONFIG: DeleteTask(item, false, false); break;
        case WISP_CMD_MOVE_TO_DUSTBIN: MoveTaskToDustbin(item); break;
        case WISP_CMD_OPEN_FOLDER: OpenTaskFolder(item); break;
        case WISP_CMD_PAUSE: PauseTaskItem(item); break;
        case WISP_CMD_START:
            // The attribute is text, so the error code is compared in its decimal form. A task
            // whose file could not be opened is downloaded anew instead of continued, unless
            // PackageGuard stops it.
            if (item->GetAttribute("ErrorFlag") == std::to_string(kErrorFileNotOpened)) {
                if (PackageGuard(item, true)) break;
                BringToFront();
                RedownloadTaskItem(item, false, false);
            } else {
                ContinueTaskItem(item, false);
            }
            break;
        case WISP_CMD_TASK_DETAILS: ShowTaskDetails(TaskIdText(id)); break;
        default: break;
    }
    return true;
}

bool MainFrame::OnFinishedListCommand(UIControl* container, uint32_t command, int64_t id) {
    UIControl* item = FindListItem(container, "taskitem", id);
    if (!item) return false;
    switch (command) {
        case WISP_CMD_COPY_LINK: CopyTaskLink(item); break;
        case WISP_CMD_DELETE: DeleteTask(item, true, false); break;
        case WISP_CMD_DELETE_PRECONFIG: DeleteTask(item, false, false); break;
        case WISP_CMD_MOVE_TO_DUSTBIN: MoveTaskToDustbin(item); break;
        case WISP_CMD_OPEN_FILE: OpenItemFile(item); break;
        case WISP_CMD_OPEN_FOLDER: OpenTaskFolder(item); break;
        // The two download-again commands differ only in the second argument, true here and false
        // for the variant without an alert.
        case WISP_CMD_REDOWNLOAD: RedownloadTaskItem(item, true, false); break;
        case WISP_CMD_REDOWNLOAD_NOALERT: RedownloadTaskItem(item, false, false); break;
        case WISP_CMD_RELOAD: ReloadPackage(TaskIdText(id)); break;
        case WISP_CMD_TASK_DETAILS: ShowTaskDetails(TaskIdText(id)); break;
        default: break;
    }
    return true;
}

bool MainFrame::OnDustbinListCommand(UIControl* container, uint32_t command, int64_t id) {
    // Handled before the item lookup, because this command comes with id 0 and names no item.
    if (command == WISP_CMD_CLEAR_DUSTBIN) {
        EmptyDustbin();
        return true;
    }
    UIControl* item = FindListItem(container, "taskitem", id);
    if (!item) return false;
    switch (command) {
        case WISP_CMD_COPY_LINK: CopyTaskLink(item); break;
        case WISP_CMD_DELETE: DeleteTask(item, true, false); break;
        case WISP_CMD_DELETE_PRECONFIG: DeleteTask(item, false, false); break;
        case WISP_CMD_OPEN_FOLDER: OpenTaskFolder(item); break;
        case WISP_CMD_REDOWNLOAD: RedownloadTaskItem(item, true, false); break;
        case WISP_CMD_REDOWNLOAD_NOALERT: RedownloadTaskItem(item, false, false); break;
        case WISP_CMD_RESTORE: RestoreTask(item, false); break;
        default: break;
    }
    return true;
}

// ---- the operations ----

void MainFrame::MoveTaskToDustbin(UIControl* item) {
    // The item leaves the list only after the store has accepted the move; a refused move leaves
    // it in place. The list and the id are read from the item up front, while it is certain to be
    // there.
    if (!PackageGuard(item, false)) {
        UIControl* list = ListOf(item);
        const std::string idText = TaskIdText(ItemId(item));
        // The store pauses a running task first.
        if (DownloadTaskDao::GetInstance()->MoveTaskToDustbin(idText, false)) {
            ForgetTipsOfTask(idText);
            // The removal is addressed to the box around the list, so the parent of the list is
            // passed and not the list itself.
            PostRemoveTaskItem(list ? list->GetParent() : nullptr, ItemId(item));
            UpdateListBar(list);
            ReportTaskStatus(idText, false);
        }
    }
    UpdateEmptyLists();
}

// The title, message and default reach the box only when the object is first made. A box that
// already exists ignores them here, so ConfirmDelete calls Reset as well. The result tells whether
// the box has a window.
bool MainFrame::EnsureDeleteBox(bool deleteFile, const StdString& title, const StdString& message) {
    if (!m_deleteBox) m_deleteBox = std::make_unique<DeleteMsgboxFrame>(m_hWnd, deleteFile, title, message);
    if (!m_deleteBox->GetHWND()) {
        // The style includes WS_VISIBLE, so creating the window would show it at once; that is why
        // it is hidden right after.
        m_deleteBox->Create(m_hWnd, u"DeleteMsgboxFrame", kModalStyle, 0, 0, 0, DeleteMsgboxFrame::kWidth,
                            DeleteMsgboxFrame::kHeight);
        // Shown only by a confirmation: a delete without one leaves it hidden.
        if (m_deleteBox->GetHWND()) gui::ShowWindow(m_deleteBox->GetHWND(), gui::SW_HIDE);
    }
    return m_deleteBox->GetHWND() != 0;
}

// The outputs are set before anything can fail, so a box that cannot be made counts as "not
// confirmed" and nothing is deleted.
void MainFrame::ConfirmDelete(bool deleteFile, const StdString& title, const StdString& message, bool* confirmed,
                              bool* withFile) {
    *confirmed = false;
    *withFile = deleteFile;
    if (!EnsureDeleteBox(deleteFile, title, message)) return;
    // The box is kept from one question to the next, so this question's texts and default must
    // replace those of the last one before it is shown.
    m_deleteBox->Reset(deleteFile, title, message);
    m_deleteBox->CenterWindow();
    RunModalAbove(*m_deleteBox);
    *confirmed = m_deleteBox->IsConfirmed();
    *withFile = m_deleteBox->DeleteFileToo();
}

// With confirm set the user is asked; without it the task is deleted according to the box's
// current file choice. For three selected tasks, one asking command followed by two
// WISP_CMD_DELETE_PRECONFIG commands gives one question and one choice for all three.
void MainFrame::DeleteTask(UIControl* item, bool confirm, bool save) {
    if (!item || PackageGuard(item, false)) return;
    UIControl* list = ListOf(item);
    const std::string idText = item->GetAttribute("downloadid");
    if (idText.empty()) return;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // This copy is read before the deletion because its state sets the default and its URL is
    // still needed once the task has left the store. The default is false for a finished task and
    // true for an unfinished one or one without a record.
    DownloadTaskDTO record;
    const bool found = dao->GetTaskById(idText, &record);
    // A finished file is kept unless the user asks otherwise.
    const bool deleteFile = !(found && record.state == kTaskFinished);
    const StdString title = ListText(u"keldowisp.tip.del.task"), message = ListText(u"keldowisp.tip.del.confirm.task");
    bool confirmed = true, withFile = deleteFile;
    if (confirm) {
        ConfirmDelete(deleteFile, title, message, &confirmed, &withFile);
    } else {
        // The answer given for the first task of the selection.
        EnsureDeleteBox(deleteFile, title, message);
        // confirmed keeps its starting value of true on this path, so the check further down lets
        // the deletion go on.
        withFile = m_deleteBox->DeleteFileToo();
    }
    // Called before the answer is checked, so the main window comes forward again after a
    // cancelled question too.
    BringToFront();
    if (!confirmed) return;
    // The tips and the status report are dealt with while the store still has the task.
    ForgetTipsOfTask(idText);
    ReportTaskStatus(idText, true);
    if (withFile)
        dao->DeleteTask(idText, save);
    else
        dao->DeleteTaskKeepFile(idText, save);
    // The search and resource panes offer the address again.
    SendTaskUrlMessage(WISP_MSG_TASK_URL_REMOVED, record.GetUrl());
    // The id comes from the text read at the start, so nothing is asked of the item after the
    // store has deleted the task.
    PostRemoveTaskItem(list ? list->GetParent() : nullptr, DecimalOf(idText));
    UpdateListBar(list);
    UpdateEmptyLists();
}

void MainFrame::EmptyDustbin() {
    UIControl* clear = Find(m_dustbinBox, "cleartaskbtn");
    if (!clear || !m_dustbinBox) return;
    std::vector<std::string> ids;
    // The ids are copied out before the question is shown, so the deletion loop works on plain
    // text and does not depend on the item controls.
    for (UIControl* item : m_dustbinBox->FindAllByClass("taskitem")) ids.push_back(item->GetAttribute("downloadid"));
    if (ids.empty()) return;
    bool confirmed = false, withFile = false;
    // The file option starts as false, so files are kept unless the user chooses otherwise. The
    // one answer applies to every id collected.
    ConfirmDelete(false, ListText(u"keldowisp.tip.clearall"), ListText(u"keldowisp.tip.confirm.clearall"), &confirmed,
                  &withFile);
    BringToFront();
    if (!confirmed) return;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    for (const std::string& id : ids) {
        if (withFile)
            dao->DeleteTask(id, true);
        else
            dao->DeleteTaskKeepFile(id, true);
    }
    // The button takes on its look for an empty dustbin, and the list content is replaced in one
    // step instead of removing item by item.
    clear->SetCss("background-image", "url(img/clearblack.png)");
    clear->SetCss("color", "#666666");
    if (UIControl* list = Find(m_dustbinBox, "taskListDiv")) list->SetInnerHtml(BuildEmptyDustbinHtml());
}

// Every path returns true, including a missing item or record, so the result does not tell whether
// anything was restored.
bool MainFrame::RestoreTask(UIControl* item, bool save) {
    if (!item) return true;
    const std::string idText = item->GetAttribute("downloadid");
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    DownloadTaskDTO record;
    if (!dao->GetTaskById(idText, &record)) return true;
    // The list and its box are fetched before the branches, since the item may no longer be usable
    // after them.
    UIControl* list = ListOf(item);
    UIControl* container = list ? list->GetParent() : nullptr;
    // The stored record decides, not the item's attributes. A finished task is marked finished
    // again, a task whose file did not open starts over, and any other goes through the store's
    // own restore. The new download is left to RedownloadTaskItem, so no removal is posted for it
    // here.
    if (record.state == kTaskFinished) {
        dao->MarkFinished(idText, save);
        PostRemoveTaskItem(container, record.id);
    } else if (record.error == kErrorFileNotOpened) {
        // The file did not open: a new download of it.
        RedownloadTaskItem(item, false, save);
    } else {
        dao->RestoreTask(idText, save);
        PostRemoveTaskItem(container, record.id);
    }
    UpdateEmptyLists();
    UpdateListBar(list);
    return true;
}

void MainFrame::CopyTaskLink(UIControl* item) {
    if (!item) return;
    std::string text = GetClipboardText();
    // An empty clipboard gets no leading line break, and a text that already ends in one gets no
    // second.
    if (!text.empty() && !StrEndsWith(text, "\r\n")) text += "\r\n";
    SetClipboardText(text + item->GetAttribute("href"));
}

// The window is made on first use and reused. If it cannot be made, the answer is no, so nothing
// is downloaded again without the user's consent.
bool MainFrame::ConfirmRedownload() {
    if (!m_redownloadConfirm) m_redownloadConfirm = std::make_unique<ReDownloadConfirm>(m_hWnd);
    if (!m_redownloadConfirm->GetHWND())
        m_redownloadConfirm->Create(m_hWnd, u"ReDownloadConfirm", kDetailStyle, 0, 0, 0, ReDownloadConfirm::kWidth,
                                    ReDownloadConfirm::kHeight);
    if (!m_redownloadConfirm->GetHWND()) return false;
    m_redownloadConfirm->CenterWindow();
    RunModalAbove(*m_redownloadConfirm);
    return m_redownloadConfirm->IsConfirmed();
}

void MainFrame::ShowTaskDetails(const std::string& idText) {
    if (idText.empty()) return;
    if (!m_taskDetails) m_taskDetails = std::make_unique<TaskDetailsFrame>(m_hWnd);
    if (!m_taskDetails->GetHWND())
        m_taskDetails->Create(m_hWnd, u"TaskDetailsFrame", kDetailStyle, 0, 0, 0, TaskDetailsFrame::kWidth,
                              TaskDetailsFrame::kHeight);
    if (!m_taskDetails->GetHWND()) return;
    // The task is loaded before the modal run, because RunModalAbove returns only once the window
    // has been closed.
    m_taskDetails->ShowTask(idText);
    m_taskDetails->CenterWindow();
    RunModalAbove(*m_taskDetails);
    // Besides raising the main window, this switches it to the download tab.
    BringToFront();
}

void MainFrame::ShowSettings(int tab) {
    if (m_settings) m_settings->Open(tab);
}

// ---- selection, menus, double clicks ----

bool MainFrame::CollectSelectedTasks(UIControl* list, std::vector<SelectedTaskInfo>* tasks) {
    tasks->clear();
    if (!list) return false;
    for (UIControl* item : list->FindAllByClass("taskitem")) {
        std::string kept;
        // An item counts as selected when it has this attribute, whatever its value. Code that
        // highlights an item or clears the highlight must set or remove the attribute, or the
        // menus will work on the wrong tasks.
        if (!item->GetAttributeIfPresent("backupbackground-color", kept)) continue;
        // The details come from the item's attributes as text, so opening a menu needs no query to
        // the store.
        tasks->push_back({item->GetAttribute("downloadid"), item->GetAttribute("tasktype"),
                          item->GetAttribute("dlstate"), item->GetAttribute("libloadstate")});
    }
    return !tasks->empty();
}

bool MainFrame::GetSelectedTasks(const std::string& containerClass, std::vector<SelectedTaskInfo>* tasks) {
    UIControl* container = m_manager.FindControlByClass(containerClass);
    return CollectSelectedTasks(Find(container, "taskListDiv"), tasks);
}

// The same strings are used to find the container in GetSelectedTasks, so they must match the
// control classes letter for letter. The caller gets a borrowed pointer, null for an unknown class
// or a menu not yet made.
MenuCommon* MainFrame::GetListMenu(const std::string& containerClass) {
    if (containerClass == "download_finishing") return m_downloadingMenu.get();
    if (containerClass == "download_finished") return m_finishedMenu.get();
    if (containerClass == "download_dusbin") return m_dustbinMenu.get();
    return nullptr;
}

bool MainFrame::OnItemMenu(void* event, const char* containerClass) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_CONTEXTMENU) return true;
    std::vector<SelectedTaskInfo> tasks;
    MenuCommon* menu = GetListMenu(containerClass);
    // The menu opens at the mouse position, and only with at least one task selected. The event
    // returns false either way, while events of other types return true untouched.
    if (GetSelectedTasks(containerClass, &tasks) && menu)
        menu->UpdateItems(&m_manager, containerClass, tasks, e->ptMouse.x, e->ptMouse.y);
    return false;
}

bool MainFrame::OnDownloadingItemMenu(void* event) {
    return OnItemMenu(event, "download_finishing");
}

bool MainFrame::OnFinishedItemMenu(void* event) {
    return OnItemMenu(event, "download_finished");
}

bool MainFrame::OnDustbinItemMenu(void* event) {
    return OnItemMenu(event, "download_dusbin");
}

// The control is looked up by position in the whole window, and the item argument is not used. The
// full class text must be equal, so a button given a second class would no longer be recognised.
bool MainFrame::IsOnItemButton(UIControl*, int x, int y) {
    UIControl* at = m_manager.FindControlAt(1, x, y);
    if (!at) return false;
    for (const char* cls : {"pausebtn", "continuebtn", "deltaskbtn", "openfile", "openfloder"})
        if (at->GetClass() == cls) return true;
    return false;
}

bool MainFrame::OnDownloadingItemDoubleClick(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_DBLCLICK) return true;
    UIControl* item = ItemOf(e->sender);
    std::string state;
    // Double clicks on a button are left to the button, so that one gesture does not also pause or
    // continue the task. An item without a dlstate is ignored.
    if (!item || IsOnItemButton(item, e->ptMouse.x, e->ptMouse.y) || !item->GetAttributeIfPresent("dlstate", state))
        return true;
    // States "0" and "1" are paused by a double click. Anything else is continued or, after a file
    // that did not open, downloaded anew, the same choice as for WISP_CMD_START but with true as
    // the last argument.
    if (state == "1" || state == "0") {
        PauseTaskItem(item);
    } else if (item->GetAttribute("ErrorFlag") == std::to_string(kErrorFileNotOpened)) {
        if (PackageGuard(item, true)) return true;
        BringToFront();
        RedownloadTaskItem(item, false, true);
    } else {
        ContinueTaskItem(item, true);
    }
    return true;
}

bool MainFrame::OnFinishedItemDoubleClick(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!e || e->type != UIEVENT_DBLCLICK || !e->sender) return true;
    // Entries of this list come in two classes; the plain item is looked for first, and the zip
    // item only when there is none.
    UIControl* item = e->sender->FindAncestorByClass("taskitem");
    if (!item) item = e->sender->FindAncestorByClass("ziptaskitem");
    if (!item || IsOnItemButton(item, e->ptMouse.x, e->ptMouse.y)) return true;
    OpenItemFile(item);
    return true;
}

// ---- sorting ----

void MainFrame::ReloadListOfTab(const std::string& tab) {
    // The text names the tab's button, and any other name leaves the lists alone. The downloading
    // list is shown with false here, whereas AddTaskDirectly passes true after adding a task.
    if (tab == "downloadingbtn")
        ShowDownloadingList(false);
    else if (tab == "downloadfinishedbtn")
        ShowFinishedList();
    else if (tab == "downloaddusbinbtn")
        ShowDustbinList();
}
