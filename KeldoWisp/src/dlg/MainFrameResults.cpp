// The download buttons and links of the search results and of the pushed
// resources: a click adds a task for the item's address or, when a task has
// it already, opens the download tab at that task; the buttons follow the
// tasks added and deleted elsewhere (2418, 2423). Links and pushed
// addresses come from outside: only http and https ones are opened or
// downloaded, and a result's file name goes through the download folder's
// name rules like any other.
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/MultiTaskItem.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/MainFrameItems.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

using namespace wispitems;

namespace {

const char* const kResultsSource = "dlg\\MainFrame";

bool IsWebAddress(const std::string& url) {
    return StrStartsWithIgnoreCase(url, "http://") || StrStartsWithIgnoreCase(url, "https://");
}

// A pushed button's address, given percent-encoded.
std::string PushedUrl(UIControl* button) {
    return SysText(UrlDecode(SysToWide(button->GetAttribute("downloadurl"))));
}

// Changes text and colours only. The click handler stays bound and looks the tasks up again at
// each click, so a button with this look still leads to its task.
void DownloadedLook(UIControl* button) {
    button->SetText(ListText(u"keldowisp.tab.search.search_result.item.downloaded"));
    button->SetCss("background-color", "#ccd7e2");
    button->SetCss("color", "#000000");
}

void DownloadLook(UIControl* button) {
    button->SetText(ListText(u"keldowisp.add.task.download.btn"));
    button->SetCss("background-color", "#0294c7");
    button->SetCss("color", "#ffffff");
}

// Null is accepted because RedownloadButtonOf returns it for a result without such a button, which
// lets callers pass that result straight on.
void RedownloadLook(UIControl* button, bool enabled) {
    if (!button) return;
    if (enabled) {
        button->RemoveAttribute("disabled");
        button->SetCss("color", "#0294c7");
    } else {
        button->SetAttribute("disabled", "disabled", true);
        button->SetCss("color", "#ffffff");
    }
}

// The two buttons of a result are matched through their common parent, so the page markup has to
// keep them under the same one.
UIControl* RedownloadButtonOf(UIControl* button) {
    UIControl* parent = button->GetParent();
    return parent ? parent->FindByClass("itemredownloadbtn") : nullptr;
}

// The attribute, or empty with the log line when it is missing.
std::string ButtonAttribute(UIControl* button, const char* name) {
    // A missing attribute costs no more than a log line. The caller goes on with an empty text and
    // cannot tell it from an attribute that is present but empty.
    std::string value;
    if (!button->GetAttributeIfPresent(name, value))
        Log::Write(Log::kInfo, kResultsSource, __LINE__, "%s GetAttr failed.", name);
    return value;
}

}  // namespace

// ---- result items ----

void MainFrame::BindResultItemNames() {
    // Placing a page replaces the controls in the pane and the new ones come without handlers, so
    // PlaceResultPage calls this after setting the markup.
    if (!m_resultContent) return;
    for (UIControl* name : m_resultContent->FindAllByClass("itemname"))
        name->OnEvent += MakeDelegate(this, &MainFrame::OnOnlineLinkEvent);
}

void MainFrame::BindResultDownloadButtons() {
    if (!m_resultContent) return;
    for (UIControl* button : m_resultContent->FindAllByClass("itemdownloadbtn"))
        button->OnEvent += MakeDelegate(this, &MainFrame::OnResultDownloadEvent);
}

bool MainFrame::OnOnlineLinkEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    const std::string url = e->sender->GetAttribute("onlineurl");
    // A refused address is logged, but an empty one is passed over silently. The click counts as
    // handled in each of these cases.
    if (IsWebAddress(url))
        ShellHandle::GetInstance()->OpenUrl(SysToWide(url));
    else if (!url.empty())
        Log::Write(Log::kInfo, kResultsSource, __LINE__, "OnOnlineLinkEvent: refused the address [%s]", url.c_str());
    e->sender->SetCss("color", "#bcbcbc");
    return false;
}

bool MainFrame::OnResultDownloadEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    const std::string url = e->sender->GetAttribute("downloadurl");
    if (url.empty()) return false;
    // The tasks are asked at the click instead of trusting the button's look, so a task that
    // appeared in the meantime is shown and not added a second time.
    if (HasTaskWithUrl(url))
        LocateTaskByUrl(url);
    else
        DownloadResultItem(e->sender);
    return false;
}

// Unlike the plain download button this makes no search for an existing task: the address has one
// already, and a further task for it is what the click asks for.
bool MainFrame::OnRedownloadEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    DownloadResultItem(e->sender);
    return false;
}

void MainFrame::DownloadResultItem(UIControl* button) {
    std::string url;
    // The address is the one attribute the task cannot do without. The others may be missing and
    // are then passed on empty.
    if (!button || !button->GetAttributeIfPresent("downloadurl", url) || url.empty()) return;
    const std::string name = ButtonAttribute(button, "kpgname");
    const std::string extension = ButtonAttribute(button, "fileext");
    const std::string iskpg = button->GetAttribute("iskpg");
    const std::string online = ButtonAttribute(button, "onlineurl");
    const std::string inZip = ButtonAttribute(button, "kpginzip");
    MultiTaskItem item;
    // A name from the network: the batch item's rules keep it inside the
    // download folder (or take the address's name).
    item.fileName = SysToWide(name + "." + extension);
    item.url = SysToWide(url);
    // With iskpg "false" the task gets this frompage and no icon, with "true" it gets the "kpg"
    // icon and no frompage. Any other value leaves both empty.
    item.frompage = StrEqualsIgnoreCase(iskpg, "false") ? "NON_KPG_QUERY_DOWNLOAD" : "";
    item.isneedconf = "false";
    item.browseurl = online;
    item.displayicon = StrEqualsIgnoreCase(iskpg, "true") ? "kpg" : "";
    item.addtohs = "true";
    item.kpg_path_in_zip = inZip;
    item.delafterunzipkpg = "true";
    AddTaskFromBatchItem(item);
    if (UIControl* tip = Find(m_root, "addtasktips")) {
        tip->SetText(ListText(u"keldowisp.tab.search.search_result.addtask"));
        tip->SetCss("background-color", "#0294c7");
    }
    // The tip stays until this timer fires: OnSearchTimer then sends the clear message, which ends
    // in ClearAddTaskTip.
    SetWindowTimer(kAddTipTimer, kAddTipTimeoutMs);
}

void MainFrame::ClearAddTaskTip() {
    // A window timer repeats until it is killed, so without this the tip would be cleared again
    // and again.
    gui::KillTimer(m_hWnd, kAddTipTimer);
    if (UIControl* tip = Find(m_root, "addtasktips")) {
        tip->SetText(StdString());
        tip->SetCss("background-color", "#ffffff");
    }
}

bool MainFrame::HasTaskWithUrl(const std::string& url) {
    // The id 0 stands for "no task", so a stored task must not have it.
    return FindTaskIdByUrl(url) != 0;
}

// Goes through all tasks without stopping at a match, so the last one in the list wins: if tasks 4
// and 9 stand in that order with the same address, the result is 9. Case is ignored in the whole
// address, not just in the host.
int64_t MainFrame::FindTaskIdByUrl(const std::string& url) {
    int64_t id = 0;
    for (const DownloadTaskDTO& task : DownloadTaskDao::GetInstance()->GetAllTasks())
        if (StrEqualsIgnoreCase(task.GetUrl(), url)) id = task.id;
    return id;
}

void MainFrame::LocateTaskByUrl(const std::string& url) {
    const int64_t id = FindTaskIdByUrl(url);
    DownloadTaskDTO task;
    // The task is read again by its id and may be gone by then, in which case the current tab
    // stays as it is.
    if (id == 0 || !DownloadTaskDao::GetInstance()->GetTaskByIdCopy(TaskIdText(id), &task)) return;
    const bool dustbin = task.GetCategory() == kCategoryDustbin;
    // The list is shown before its row is looked for. When no row has the id, the list simply
    // stays open without scrolling.
    auto showIn = [&](UIControl* box, void (MainFrame::*show)()) {
        (this->*show)();
        if (UIControl* item = FindListItem(box, "taskitem", id)) ScrollToTaskItem(item);
    };
    switch (task.state) {
        case kTaskFinished:
            SwitchToDownloadTab();
            if (dustbin)
                showIn(m_dustbinBox, &MainFrame::ShowDustbinList);
            else
                showIn(m_finishedBox, &MainFrame::ShowFinishedList);
            break;
        case kTaskWaiting:
        case kTaskDownloading:
        case kTaskPaused:
        case kTaskFailed:
            SwitchToDownloadTab();
            if (dustbin) {
                showIn(m_dustbinBox, &MainFrame::ShowDustbinList);
            } else {
                // ShowDownloadingList takes an argument, so it does not fit the member pointer of
                // showIn and the same two steps are written out here.
                ShowDownloadingList(false);
                if (UIControl* item = FindTaskItem(id)) ScrollToTaskItem(item);
            }
            break;
        // Two states without a name of their own: only the dustbin lists
        // their tasks.
        case 3:
        case 7:
            SwitchToDownloadTab();
            showIn(m_dustbinBox, &MainFrame::ShowDustbinList);
            break;
        // With any other state neither the tab nor the list changes.
        default: break;
    }
}

// Expects freshly placed markup: a button without a task keeps the text and colours the page gave
// it, and just its redownload button is disabled. FindTaskIdByUrl reads the whole task list for
// each button, so the cost grows with results times tasks.
void MainFrame::UpdateResultButtons() {
    if (!m_resultContent) return;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    for (UIControl* button : m_resultContent->FindAllByClass("itemdownloadbtn")) {
        std::string url;
        if (!button->GetAttributeIfPresent("downloadurl", url)) continue;
        UIControl* again = RedownloadButtonOf(button);
        const int64_t id = FindTaskIdByUrl(url);
        DownloadTaskDTO task;
        if (id != 0 && dao->GetTaskByIdCopy(TaskIdText(id), &task)) {
            DownloadedLook(button);
            // Redownloading is offered for finished tasks only. While a task is in another state,
            // the second button stays as the markup made it.
            if (again && task.state == kTaskFinished) {
                RedownloadLook(again, true);
                again->OnEvent += MakeDelegate(this, &MainFrame::OnRedownloadEvent);
            }
        } else {
            RedownloadLook(again, false);
        }
    }
}

// ---- pushed resources ----

void MainFrame::FillPushData(const StdString& markup) {
    if (!m_pushContent) return;
    // Empty markup does not clear the pane: the present items stay and only their buttons are
    // brought up to date.
    if (!markup.IsEmpty()) m_pushContent->SetInnerHtml(UrlDecode(markup));
    for (UIControl* child : m_pushContent->GetChildren()) {
        std::string raw;
        // The raw value merely proves that the attribute exists; the comparison below uses the
        // decoded address from PushedUrl.
        if (child->GetClass() != "pushdataitemdownloadbtn" || !child->GetAttributeIfPresent("downloadurl", raw))
            continue;
        if (HasTaskWithUrl(PushedUrl(child)))
            DownloadedLook(child);
        else
            child->SetText(ListText(u"keldowisp.add.task.download.btn"));
    }
}

// Call this after FillPushData, since new markup replaces the children and their handlers. The
// shared click handler applies the same http and https test to these links as to result names.
void MainFrame::BindPushDataTexts() {
    if (!m_pushContent) return;
    for (UIControl* child : m_pushContent->GetChildren())
        if (child->GetClass() == "pushdatatext") child->OnEvent += MakeDelegate(this, &MainFrame::OnOnlineLinkEvent);
}

void MainFrame::BindPushDataButtons() {
    if (!m_pushContent) return;
    for (UIControl* child : m_pushContent->GetChildren())
        if (child->GetClass() == "pushdataitemdownloadbtn")
            child->OnEvent += MakeDelegate(this, &MainFrame::OnPushDataButtonEvent);
}

bool MainFrame::OnPushDataButtonEvent(void* event) {
    auto* e = static_cast<UIEvent*>(event);
    if (!IsClickOf(e)) return true;
    DownloadPushDataItem(e->sender);
    return false;
}

void MainFrame::DownloadPushDataItem(UIControl* button) {
    const std::string url = PushedUrl(button);
    if (url.empty()) return;
    // An existing task is looked for before the address is tested, so a pushed item that has a
    // task is located whatever its scheme.
    if (HasTaskWithUrl(url)) {
        LocateTaskByUrl(url);
        return;
    }
    if (!IsWebAddress(url)) {
        Log::Write(Log::kInfo, kResultsSource, __LINE__, "DownloadPushDataItem: refused the address [%s]",
                   url.c_str());
        return;
    }
    MultiTaskItem item;
    // No file name is set here, unlike for a search result.
    item.url = SysToWide(url);
    item.isneedconf = "false";
    item.addtohs = "true";
    item.delafterunzipkpg = "true";
    // A handler of the 2418 sent on the way may replace the pushed markup:
    // the button is used only while it exists.
    UIControlRef alive(button);
    AddTaskFromBatchItem(item);
    if (UIControl* b = alive.Get()) DownloadedLook(b);
}

void MainFrame::MarkPushDataDownloaded(const std::string& url) {
    if (!m_pushDataPresent || !m_pushContent) return;
    // Several pushed items may share an address, so the loop does not stop at the first match.
    for (UIControl* button : m_pushContent->FindAllByClass("pushdataitemdownloadbtn"))
        if (StrEqualsIgnoreCase(PushedUrl(button), url)) DownloadedLook(button);
}

void MainFrame::ResetPushDataButtons(const std::string& url) {
    if (!m_pushDataPresent || !m_pushContent) return;
    for (UIControl* button : m_pushContent->FindAllByClass("pushdataitemdownloadbtn")) {
        if (!StrEqualsIgnoreCase(PushedUrl(button), url)) continue;
        DownloadLook(button);
        button->Invalidate();
    }
}

// ---- tasks added or deleted elsewhere ----

void MainFrame::OnTaskUrlAdded(const std::string& url) {
    MarkPushDataDownloaded(url);
    if (!m_resultContent) return;
    for (UIControl* button : m_resultContent->FindAllByClass("itemdownloadbtn"))
        if (StrEqualsIgnoreCase(button->GetAttribute("downloadurl"), url)) DownloadedLook(button);
}

void MainFrame::OnTaskUrlRemoved(const std::string& url) {
    ResetPushDataButtons(url);
    // The deleted task must already be out of the task list when this runs, or it would be found
    // here and the buttons would keep their look. They also keep it while another task, such as
    // one from a redownload, still has the address.
    if (!m_resultContent || HasTaskWithUrl(url)) return;
    for (UIControl* button : m_resultContent->FindAllByClass("itemdownloadbtn")) {
        if (!StrEqualsIgnoreCase(button->GetAttribute("downloadurl"), url)) continue;
        DownloadLook(button);
        RedownloadLook(RedownloadButtonOf(button), false);
    }
}
