// Progress, state and failure display: after each refresh cycle every item
// of the downloading list follows its task; a task that finishes is handed
// over, reported and moved to the finished list, one that fails shows its
// error and the download-again button, each announced in the tips panel.
#include <cstdlib>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/WispSkinConfig.h"
#include "KeldoWisp/src/dlg/BubbleFrame.h"
#include "KeldoWisp/src/dlg/TipFrame.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/dlg/TaskDetailsFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "platform/gui/Window.h"
#include "ui/UIControl.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Messages from here are logged under the main frame's name, not under that of this file.
const char* const kProgressSource = "dlg/MainFrame";

// For SetText and SetTitle, which are given the text as it is, without the escaping that the list
// pages apply for markup.
StdString ProgressText(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

// Passes a null item through as null, so callers need to test only the result.
UIControl* Child(UIControl* item, const char* cls) {
    return item ? item->FindByClass(cls) : nullptr;
}

// Accepts null, so the result of Child can be handed in directly.
void ShowTextAndTip(UIControl* control, const StdString& text) {
    if (!control) return;
    control->SetText(text);
    control->SetTitle(text);
}

std::string SizesText(const DownloadTaskDTO& r) {
    return FormatFileSize(r.downloadsize) + "/" + FormatFileSize(r.filesize);
}

}  // namespace

// Works on records copied at the start, because following one task may change the store and build
// the list again. With no downloading records the keep-refresh setting is left as it was.
void MainFrame::RefreshDownloadingItems() {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    std::vector<DownloadTaskDTO> records = dao->CopyTasksByCategory(kCategoryDownloading);
    for (DownloadTaskDTO& record : records) UpdateTaskItem(record);
    // What the list shows once every item followed its task: one look over
    // the list a refresh, not one an item.
    if (!records.empty()) dao->SetKeepRefresh(HasActiveItems());
}

// The item is looked up by id for each record rather than kept from an earlier pass, since a task
// that finished earlier in the same refresh may have had the list rebuilt. A record without an
// item is skipped.
void MainFrame::UpdateTaskItem(DownloadTaskDTO& record) {
    if (UIControl* item = FindTaskItem(record.id)) ChangeToFailed(item, record);
}

// Reads the states from the items, where ChangeToFailed has just written them, not from the store.
// Waiting and downloading count as active; paused, failed and finished do not. Items without
// dlstate are passed over.
bool MainFrame::HasActiveItems() {
    if (!m_taskListDiv) return false;
    for (UIControl* item : m_taskListDiv->FindAllByClass("taskitem")) {
        std::string state;
        if (!item->GetAttributeIfPresent("dlstate", state)) continue;
        const int s = atoi(state.c_str());
        if (s == kTaskWaiting || s == kTaskDownloading) return true;
    }
    return false;
}

// Compares ids as decimal text, item by item, so a refresh costs one walk over the list per
// record. The cast means a negative id would be searched as a huge number: -1 becomes
// 18446744073709551615.
UIControl* MainFrame::FindTaskItem(int64_t id) {
    if (!m_taskListDiv) return nullptr;
    const std::string idText = UInt64ToString(static_cast<uint64_t>(id));
    for (UIControl* item : m_taskListDiv->FindAllByClass("taskitem"))
        if (item->GetAttribute("downloadid") == idText) return item;
    return nullptr;
}

// Handles all state changes, not only failures. The item's dlstate holds the state last displayed,
// and comparing it with the record's state decides what to do. An item without dlstate is left
// alone.
void MainFrame::ChangeToFailed(UIControl* item, DownloadTaskDTO& record) {
    std::string dlstate;
    if (!item->GetAttributeIfPresent("dlstate", dlstate)) return;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // A retried task is marked at two points, when it is seen waiting and when it is seen
    // downloading. The record's own flags keep a mark from being set again; when neither is due,
    // marked stays true and nothing is logged.
    if (record.retryPending) {
        bool marked = true;
        if (record.state == kTaskWaiting && !record.restartSeen) marked = dao->MarkTaskRestarted(record.id);
        if (record.state == kTaskDownloading && !record.downloadingAgain) marked = dao->SetFailureTaskRetryFlag(record.id);
        if (!marked)
            Log::Write(Log::kWarning, kProgressSource, __LINE__,
                       "MainFrame::ChangeToFailed: SetFailureTaskRetryFlag failure,task id is[%lld]",
                       static_cast<long long>(record.id));
    }
    const int old = atoi(dlstate.c_str());
    // Three cases: still downloading updates the figures, a changed state redraws the item once,
    // and any other unchanged state leaves the display alone. A task going from waiting to
    // downloading therefore gets its first figures only at the next refresh.
    if (old == record.state && record.state == kTaskDownloading) {
        UpdateProgress(record, item);
    } else if (old != record.state) {
        // Written before the switch, for two reasons: the item may be gone after it, and the next
        // refresh must find the states equal, or a failure would be reported and announced again
        // each time.
        item->SetAttribute("dlstate", std::to_string(record.state), false);
        switch (record.state) {
            case kTaskDownloading: ChangeToDownloading(item, record); break;
            case kTaskPaused: ShowPausedState(item); break;
            case kTaskWaiting: ShowWaitingState(item); break;
            case kTaskFailed: ShowFailedState(item, record, true); break;
            // The item may be gone afterwards (the list is built again).
            case kTaskFinished: ChangeToFinished(record, item); break;
            default: break;
        }
    }
    // Only the record is used from here on, as the item pointer may be stale after the switch.
    dao->AddDownloadingTime(record.id);
    RefreshTaskDetails(record.IdText());
}

// Runs at each refresh while the state stays downloading. At a speed of "0B/S" the bar and the
// sizes keep their last values, while speed and remaining time are still written.
void MainFrame::UpdateProgress(DownloadTaskDTO& record, UIControl* item) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // The mark has to go into the stored record, since the one passed in is a copy. The pointer
    // from FindTaskPtr is used only while the lock is held.
    dao->Lock();
    if (DownloadTaskDTO* stored = dao->FindTaskPtr(record.id)) stored->lastMark = wisp::GetTickCount();
    dao->Unlock();
    // Set only while the record has no such time, so later refreshes do not overwrite the first
    // one.
    if (record.GetFirstDownloadTime().empty()) dao->SetFirstDownloadTime(record.id, GetCurrentTimeText());
    const std::string speed = record.GetSpeedText();
    UIControl* bar = Child(item, "progressbg");
    UIControl* front = Child(item, "progressfront");
    if (bar && front && speed != "0B/S") {
        // atoi stops at the unit, so a width of "400px" gives 400.
        const int full = atoi(bar->Css("width").c_str());
        int width = 0;
        // Avoids a division by zero while the size is 0; the front then gets width 0. Otherwise
        // the share is cut to whole pixels: with a bar of 400, 50 of 200 bytes give 0.25 and so
        // 100.
        if (record.filesize != 0) {
            const float f = static_cast<float>(static_cast<double>(record.downloadsize) /
                                               static_cast<double>(record.filesize));
            width = static_cast<int>(static_cast<float>(full) * f);
        }
        front->SetCss("width", std::to_string(width));
    }
    if (UIControl* sizes = Child(item, "downloadsize"))
        if (speed != "0B/S") sizes->SetText(SysToWide(SizesText(record)));
    if (UIControl* speedText = Child(item, "downloadspeed")) speedText->SetText(SysToWide(speed));
    if (UIControl* info = Child(item, "msginfo")) {
        // The colour is set each time because a failure leaves this text red.
        info->SetCss("color", "#000000");
        info->SetText(record.GetRemainingTimeText());
        info->SetTitle(ProgressText(u"keldowisp.task.leaving.downloadtime.tips"));
        info->Show();
    }
    item->Invalidate();
}

// Prepares the item for the figures that UpdateProgress fills in later. Name and icon are written
// again from the record, in the title as well as in the filename attribute, so that the two agree.
void MainFrame::ChangeToDownloading(UIControl* item, DownloadTaskDTO& record) {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    if (record.GetFirstDownloadTime().empty()) dao->SetFirstDownloadTime(record.id, GetCurrentTimeText());
    dao->AddDownloadingTime(record.id);
    if (UIControl* icon = Child(item, "fileicon"))
        icon->SetAttribute("src", GetFileIconKey(record.GetFileName(), record.GetDisplayIcon()), true);
    ShowTextAndTip(Child(item, "tasktitle"), SysToWide(record.GetFileName()));
    item->SetAttribute("filename", record.GetFileName(), false);
    if (UIControl* front = Child(item, "progressfront")) front->SetCss("background-image", "url(img/progressfront.png)");
    // Waiting and failed items have their bar hidden, so it has to be shown again here.
    if (UIControl* bar = Child(item, "progressbg")) bar->Show();
    if (UIControl* info = Child(item, "msginfo")) {
        info->SetCss("color", "#000000");
        // Stands until the next refresh, when the unchanged state leads to UpdateProgress and the
        // real remaining time.
        info->SetText(u"--:--:--");
        info->SetTitle(ProgressText(u"keldowisp.task.leaving.downloadtime.tips"));
        info->Show();
    }
}

// Also takes back what a failure left on the item: the application link is hidden and the message
// turns from red to black. The bar stays hidden until ChangeToDownloading shows it.
void MainFrame::ShowWaitingState(UIControl* item) {
    if (UIControl* apply = Child(item, "taskapply")) apply->Hide();
    DownloadTaskDao::GetInstance()->ClearTaskSpeed(item->GetAttribute("downloadid"));
    if (UIControl* bar = Child(item, "progressbg")) bar->Hide();
    if (UIControl* info = Child(item, "msginfo")) {
        info->SetCss("color", "#000000");
        ShowTextAndTip(info, ProgressText(u"keldowisp.task.waitting.text"));
        info->Show();
    }
    if (UIControl* speed = Child(item, "downloadspeed")) speed->SetText(u"0B/S");
    item->Invalidate();
}

// Only the speed drops to zero, in the store and on the item; bar, sizes and message keep what
// they showed before the pause.
void MainFrame::ShowPausedState(UIControl* item) {
    DownloadTaskDao::GetInstance()->ClearTaskSpeed(item->GetAttribute("downloadid"));
    if (UIControl* speed = Child(item, "downloadspeed")) speed->SetText(u"0B/S");
    item->Invalidate();
}

// Called with announce set for a new failure and without it for a stored one. The flag affects
// only the bubble: status report, item display and, where it applies, the tips panel are the same
// for both.
void MainFrame::ShowFailedState(UIControl* item, DownloadTaskDTO& record, bool announce) {
    const std::string idText = item->GetAttribute("downloadid");
    ReportTaskStatus(idText, false);
    if (record.error == kErrorFileNotOpened)
        item->SetAttribute("ErrorFlag", std::to_string(kErrorFileNotOpened), false);
    // What came before the failure, whatever the failure: a task that failed
    // before a refresh saw it downloading would show no sizes at all.
    if (UIControl* sizes = Child(item, "downloadsize")) sizes->SetText(SysToWide(SizesText(record)));
    if (!idText.empty()) DownloadTaskDao::GetInstance()->ClearTaskSpeed(idText);
    // Sets the width back as well as hiding the bar: UpdateProgress changes it only at a speed
    // other than zero, so a restarted task would otherwise first show the old progress.
    if (UIControl* front = Child(item, "progressfront")) front->SetCss("width", "0");
    if (UIControl* bar = Child(item, "progressbg")) bar->Hide();
    const StdString error = record.GetDisplayErrorText();
    UIControl* info = Child(item, "msginfo");
    UIControl* apply = Child(item, "taskapply");
    const bool needsApplication =
        record.error == kErrorNeedsApplicationPage || record.error == kErrorNeedsApplication;
    // The error text may itself be a download address. If the error asks for an application, the
    // message shows the record's apply text and the address goes into the link's
    // applydownloadhref; for other errors the address is shown as the message. A text that is no
    // address hides the link.
    if (CheckDownloadUrl(SysText(error), nullptr)) {
        if (info) {
            info->SetCss("color", "#ff005b");
            ShowTextAndTip(info, needsApplication ? record.GetApplyDecText() : error);
            info->Show();
        }
        if (needsApplication && apply) {
            ShowTextAndTip(apply, ProgressText(u"keldowisp.task.dl.apply"));
            apply->SetCss("color", "#026ab9");
            apply->SetAttribute("applydownloadhref", SysText(error), false);
            apply->Show();
        }
    } else {
        if (info) {
            info->SetCss("color", "#ff005b");
            ShowTextAndTip(info, error);
            info->Show();
        }
        if (apply) apply->Hide();
    }
    if (UIControl* speed = Child(item, "downloadspeed")) speed->SetText(u"0B/S");
    item->Invalidate();
    // A record without a file name leaves the title as it is instead of blanking it.
    if (!record.GetFileName().empty()) ShowTextAndTip(Child(item, "tasktitle"), SysToWide(record.GetFileName()));
    // In the background with the setting on, a new failure goes to the
    // bubble (which comes later) and a shown one nowhere; else the panel.
    const bool background =
        !IsForeground() && BasicSetDao::GetInstance()->GetSettings().msg.taskdownfailedshow == "true";
    // Kind 1 stands for a failure, 0 for a finished task, in the panel and the bubble alike.
    if (!background) ShowDownloadTip(record, 1);
    if (background && announce) ShowBubbleOf(record, 1);
    ModifyTaskInner(item, "redownloadbtn");
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    // The count is read and the total speed set to zero under one lock, so the two belong
    // together. The result is kept in a local so that the messages can be posted after the lock is
    // released.
    dao->Lock();
    const bool nothingLeft = dao->RefreshListSize() == 0;
    if (nothingLeft) dao->SetTotalSpeed(0);
    dao->Unlock();
    if (nothingLeft) dao->PostRefreshMessages();
}

// Draws a failure without the bubble and without comparing states, since an item whose dlstate
// already says failed would see no change in ChangeToFailed.
void MainFrame::ShowFailedItem(DownloadTaskDTO& record) {
    if (UIControl* item = FindTaskItem(record.id)) ShowFailedState(item, record, false);
}

void MainFrame::ShowStoredFailures() {
    for (DownloadTaskDTO& record : DownloadTaskDao::GetInstance()->CopyTasksByCategory(kCategoryDownloading))
        if (record.state == kTaskFailed) ShowFailedItem(record);
}

// The order matters: handing over, times and statistic come before MarkFinished, and the lists are
// rebuilt last because the item may not survive that. The item's attributes are therefore read at
// the start.
void MainFrame::ChangeToFinished(DownloadTaskDTO& record, UIControl* item) {
    HandOverFinished(record, item);
    const std::string idText = item->GetAttribute("downloadid");
    const int64_t id = DecimalOf(idText);
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    dao->SetTaskAttribute(id, "finishdownloadtime", GetCurrentTimeText());
    // A task that never got a first download time is given one just below the present: a time text
    // of 1000 would give 999, so the start lies before the finish.
    if (record.GetFirstDownloadTime().empty())
        dao->SetFirstDownloadTime(id, UInt64ToString(DecimalOf(GetCurrentTimeText()) - 1));
    SendDownloadStatistic(record.GetFileName(), record.GetUrl(), UInt64ToString(record.filesize),
                          record.GetFirstDownloadTime(), DownloadSecondsText(dao->AddDownloadingTime(id)),
                          std::to_string(record.state));
    dao->ClearTaskSpeed(idText);
    // If the store refuses, the task is neither announced nor moved. The item's dlstate already
    // says finished, so later refreshes do not come back here while the item stays.
    if (!dao->MarkFinished(idText, true)) return;
    // Done before announcing, because an earlier DisableTipOpenFile may have left the open button
    // grey.
    EnableTipOpenFile();
    // Either the bubble or the panel, not both. If ShowBubbleOf declines, for example for a cloud
    // backup, there is no fallback to the panel.
    const bool announceInBubble =
        !IsForeground() && BasicSetDao::GetInstance()->GetSettings().msg.taskdownloadedshow == "true";
    if (announceInBubble)
        ShowBubbleOf(record, 0);
    else
        ShowDownloadTip(record, 0);
    PostRemoveTaskItem(m_downloadingBox, id);
    // Only pages on display are rebuilt here; the finished page is written whole when it is next
    // shown anyway.
    if (m_finishedBox && m_finishedBox->Css("display") != "none") ShowFinishedList();
    if (m_downloadingBox && m_downloadingBox->Css("display") != "none" && m_taskListDiv) ShowDownloadingList(true);
}

// Keeps a copy of the record, because the panel's open buttons are used later, when the caller's
// record is gone. Kind 0 shows the two open buttons, any other kind the download-again and view
// buttons.
void MainFrame::ShowDownloadTip(const DownloadTaskDTO& record, int kind) {
    m_tipsTask = record;
    ShowTextAndTip(m_tipsFileName, SysToWide(record.GetFileName()));
    if (m_tipsStatus)
        m_tipsStatus->SetText(ProgressText(kind == 0 ? u"keldowisp.tip.downloadfinished" : u"keldowisp.tip.downloadfail"));
    for (UIControl* c : {m_tipsOpenFile, m_tipsOpenDir})
        if (c) kind == 0 ? c->Show() : c->Hide();
    for (UIControl* c : {m_tipsRedownload, m_tipsViewTask})
        if (c) kind == 0 ? c->Hide() : c->Show();
    // Without the panel the copy and the controls are still updated, but nothing slides open and
    // no timer is started.
    if (!m_tips) return;
    UIControl::SlideOpen(m_tips);
    SetWindowTimer(kTipsTimer, kTipsTimeoutMs);
}

// Bubble and panel are switched together. The bubble comes first because a missing panel button
// ends the method.
void MainFrame::EnableTipOpenFile() {
    if (m_bubble) m_bubble->EnableOpenFile();
    if (!m_tipsOpenFile) return;
    m_tipsOpenFile->RemoveAttribute("disabled");
    m_tipsOpenFile->SetCss("color", "#ffffff");
}

// Sets both the attribute and the colour, and EnableTipOpenFile has to undo both.
void MainFrame::DisableTipOpenFile() {
    if (m_bubble) m_bubble->DisableOpenFile();
    if (!m_tipsOpenFile) return;
    m_tipsOpenFile->SetAttribute("disabled", "disabled", true);
    m_tipsOpenFile->SetCss("color", "#b8b7b7");
}

// True only when the main window itself is active. With another window of the program active, such
// as the details window, it counts as background.
bool MainFrame::IsForeground() const {
    return gui::GetActiveWindow() == m_hWnd;
}

// ---- the download bubble ----

void MainFrame::MakeBubble() {
    // Made once; later calls keep the existing bubble. Until then the bubble methods below do
    // nothing.
    if (!m_bubble) m_bubble = std::make_unique<BubbleFrame>(m_hWnd);
}

void MainFrame::ShowBubbleOf(const DownloadTaskDTO& record, int kind) {
    // Cloud backups are the shell's business: never announced here.
    if (!m_bubble || record.GetFromPage() == "cloudbackup") return;
    m_bubble->ShowBubble(record, kind);
}

// Hides the bubble only if it is visible and shows this very task; a bubble about another task
// stays open.
void MainFrame::HideBubbleOfTask(const std::string& idText) {
    if (!m_bubble || !m_bubble->GetHWND() || !gui::IsWindowVisible(m_bubble->GetHWND())) return;
    if (m_bubble->GetTask().IdText() == idText) gui::ShowWindow(m_bubble->GetHWND(), gui::SW_HIDE);
}

// Acts on the task copied by ShowDownloadTip. Path and name are joined without a separator, so the
// path has to end with one. Without a bubble nothing opens, even if the panel is showing.
void MainFrame::OpenTipsTaskThroughBubble(bool file) {
    if (!m_bubble) return;
    if (file)
        m_bubble->OpenFile(m_tipsTask.GetPath() + m_tipsTask.GetFileName());
    else
        m_bubble->OpenFolder(m_tipsTask.GetPath(), m_tipsTask.GetFileName());
}

// 0 means there is no bubble. Visibility is not tested, so a hidden bubble still answers with the
// task it holds.
int64_t MainFrame::BubbleTaskId() const {
    return m_bubble ? m_bubble->GetTask().id : 0;
}

// ---- the tip frame ----

void MainFrame::MakeTipFrame() {
    if (!m_tipFrame) m_tipFrame = std::make_unique<TipFrame>();
}

// Three cases once the setting is "true": no live window leads to ShowTipFrame, a hidden window is
// shown again, and a visible one is left alone.
void MainFrame::ShowTipFrameWhenEnabled() {
    if (!m_tipFrame || BasicSetDao::GetInstance()->GetSettings().basic.showtipframe != "true") return;
    const gui::WindowHandle tip = m_tipFrame->GetHWND();
    if (!tip || !gui::IsWindow(tip))
        ShowTipFrame();
    else if (!gui::IsWindowVisible(tip))
        gui::ShowWindow(tip, gui::SW_SHOW);
}

void MainFrame::ShowTipFrame() {
    if (m_tipFrame) m_tipFrame->Show();
}

// Hides the window but keeps the frame object, so it can be shown again without being made anew.
void MainFrame::HideTipFrame() {
    if (m_tipFrame && m_tipFrame->GetHWND() && gui::IsWindow(m_tipFrame->GetHWND()))
        gui::ShowWindow(m_tipFrame->GetHWND(), gui::SW_HIDE);
}

// The position is saved before the frame may be hidden; only a keep of 1 leaves it on screen.
void MainFrame::OnSettingsSavedForTipFrame(int64_t keep) {
    SaveTipFramePosition();
    if (keep != 1) HideTipFrame();
}

// The handle is tested as a live window too, since a stored handle can outlast its window.
void MainFrame::SaveTipFramePosition() {
    if (m_tipFrame && m_tipFrame->GetHWND() && gui::IsWindow(m_tipFrame->GetHWND())) m_tipFrame->SavePosition();
}

// A failed load is logged and the values the configuration then holds are applied. Empty values
// are skipped, so those controls keep their present look, as are controls that do not exist.
void MainFrame::SetCaptionObjSkin(const std::string& skin) {
    WispSkinConfig* config = WispSkinConfig::GetInstance();
    if (!config->Load(skin)) Log::Write(Log::kError, kProgressSource, __LINE__, "SetCaptionObjSkin LoadFile Failed!");
    for (UIControl* c : {m_title, m_loginButton})
        if (c && !config->GetColor().empty()) c->SetCss("color", config->GetColor());
    const std::pair<UIControl*, std::string> images[] = {
        {m_skinButton, config->GetSkinButton()},       {m_dropMenuButton, config->GetDropMenuButton()},
        {m_minButton, config->GetMinButton()},         {m_closeButton, config->GetCloseButton()},
        {m_caption, config->GetCaptionBackground()},
    };
    for (const auto& image : images)
        if (image.first && !image.second.empty()) image.first->SetCss("background-image", image.second);
}

// Called for each item that has been followed, so it returns early unless the details window is
// open and shows this same task.
void MainFrame::RefreshTaskDetails(const std::string& idText) {
    if (!m_taskDetails || !m_taskDetails->GetHWND() || !gui::IsWindowVisible(m_taskDetails->GetHWND())) return;
    if (m_taskDetails->GetShownTaskId() == idText) m_taskDetails->ShowTask(idText);
}
