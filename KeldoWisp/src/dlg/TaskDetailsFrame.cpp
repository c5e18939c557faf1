/*
 * Fills a window with the values of one download task and opens the folder it is saved in. Labels
 * are set on windowinit; the values come from ShowTask, which loads the task from the DAO and
 * hands it to Fill. Fill also keeps the file name and save path, which OpenSaveFolder uses later
 * when the path is clicked, so a click works on the task as it was last filled in. The static text
 * helpers need no window. Controls missing from the layout are skipped.
 */
#include "KeldoWisp/src/dlg/TaskDetailsFrame.h"

#include <ctime>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Window.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "utils/DownloadRecords.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/ShellHandle.h"
#include "utils/StrUtils.h"
#include "utils/core/StringConvert.h"

namespace {

StdString Text(const char16_t* key) {
    return GlobalResource::GetInstance()->GetText(key);
}

}  // namespace

TaskDetailsFrame::TaskDetailsFrame(gui::WindowHandle owner) : m_owner(owner) {}

TaskDetailsFrame::~TaskDetailsFrame() = default;

void TaskDetailsFrame::OnWindowInit() {
    SetCaptionRectFromControl(m_manager);
    const std::pair<const char16_t*, const char*> labels[] = {
        {u"keldowisp.task.details.caption", "captiontext"},
        {u"keldowisp.task.details.filename", "filename_attr"},
        {u"keldowisp.task.details.taskstate", "taskstate_attr"},
        {u"keldowisp.task.details.savepath", "savepath_attr"},
        {u"keldowisp.task.details.filesize", "filesize_attr"},
        {u"keldowisp.task.details.downloadedsize", "downloadedsize_attr"},
        {u"keldowisp.task.details.lefttime", "leavingtime_attr"},
        {u"keldowisp.task.details.starttime", "downloadstarttime_attr"},
        {u"keldowisp.task.details.finishtime", "downloadfinishtime_attr"},
        {u"keldowisp.task.details.averspeed", "downloadaverspeed_attr"},
        {u"keldowisp.task.details.url", "url_attr"},
        {u"keldowisp.task.details.frompage", "frompage_attr"},
    };
    for (const auto& label : labels)
        if (UIControl* c = m_manager.FindControlByClass(label.second)) c->SetText(Text(label.first));
}

StdString TaskDetailsFrame::StateText(int32_t state) {
    switch (state) {
        case kTaskWaiting: return Text(u"keldowisp.task.details.taskstate.waitting");
        case kTaskDownloading: return Text(u"keldowisp.task.details.taskstate.downloading");
        case kTaskPaused: return Text(u"keldowisp.task.details.taskstate.pause");
        case kTaskFinished: return Text(u"keldowisp.task.details.taskstate.finished");
        case kTaskFailed: return Text(u"keldowisp.task.details.taskstate.failed");
        default: return StdString();
    }
}

// Takes seconds since the epoch as decimal text and gives the local time. An empty text and a time
// that cannot be converted both give the "none" text.
StdString TaskDetailsFrame::TimeText(const std::string& secondsText) {
    if (secondsText.empty()) return Text(u"keldowisp.task.details.none");
    const time_t seconds = static_cast<time_t>(DecimalOf(secondsText));
    struct tm local {};
    char text[64] = {0};
    if (!localtime_r(&seconds, &local) || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return Text(u"keldowisp.task.details.none");
    return SysToWide(text);
}

uint64_t TaskDetailsFrame::RoundedSeconds(uint64_t milliseconds) {
    uint64_t seconds = milliseconds / 1000;
    // 1500 ms gives 1 and 1501 gives 2. 300 ms would be 0, which FormatRemainingTime shows as
    // dashes, so it becomes 1 and shows as 00:00:01.
    if (milliseconds % 1000 > 500) ++seconds;
    return seconds == 0 ? 1 : seconds;
}

std::string TaskDetailsFrame::AverageSpeedText(uint64_t downloadsize, uint64_t milliseconds) {
    if (downloadsize == 0) return "0B/S";
    // Times under a second count as one second, which avoids a division by zero and inflated
    // speeds: 5000 bytes in 200 ms give 5000 bytes per second, not 25000. 6000 bytes in 3000 ms
    // give 2000.
    const uint64_t ms = milliseconds < 1000 ? 1000 : milliseconds;
    const float perSecond = static_cast<float>(static_cast<double>(downloadsize) * 1000.0 / static_cast<double>(ms));
    return FormatFileSize(static_cast<uint64_t>(perSecond)) + "/S";
}

void TaskDetailsFrame::ShowTask(const std::string& idText) {
    if (idText.empty()) return;
    DownloadTaskDTO task;
    // m_taskId changes only after the task was loaded, so an id that is not found leaves the id
    // and the values on show in step.
    if (!DownloadTaskDao::GetInstance()->GetTaskById(idText, &task)) return;
    m_taskId = idText;
    Fill(task);
}

void TaskDetailsFrame::Fill(const DownloadTaskDTO& task) {
    auto find = [this](const char* cls) { return m_manager.FindControlByClass(cls); };
    // The tooltip repeats the text, so that a value too long for its field can still be read in
    // full.
    auto setWithTip = [](UIControl* c, const StdString& text) {
        if (!c) return;
        c->SetText(text);
        c->SetTitle(text);
    };
    const StdString none = Text(u"keldowisp.task.details.none");
    if (UIControl* c = find("taskstate_val")) {
        c->SetText(StateText(task.state));
        c->SetCss("color", task.state == kTaskFailed ? "#ff005b" : "#1478c4");
    }
    setWithTip(find("frompage_val"), task.GetFromPage().empty() ? none : SysToWide(task.GetFromPage()));
    if (UIControl* c = find("downloadstarttime_val")) c->SetText(TimeText(task.GetFirstDownloadTime()));
    // A finish time is shown for a finished task only; in other states a stored one is ignored.
    if (UIControl* c = find("downloadfinishtime_val"))
        c->SetText(task.state == kTaskFinished ? TimeText(task.GetFinishDownloadTime()) : none);
    if (UIControl* c = find("filename_val")) {
        setWithTip(c, SysToWide(task.GetFileName()));
        m_fileName = task.GetFileName();
    }
    if (UIControl* c = find("savepath_val")) {
        setWithTip(c, SysToWide(task.GetPath()));
        m_savePath = task.GetPath();
    }
    setWithTip(find("url_val"), SysToWide(task.GetUrl()));
    // One pair of controls serves two meanings: time spent for a finished task, time left
    // otherwise. The label is set again on each Fill because the state can change between calls.
    UIControl* timeLabel = find("leavingtime_attr");
    UIControl* timeValue = find("leavingtime_val");
    if (timeLabel && timeValue) {
        if (task.state == kTaskFinished) {
            timeLabel->SetText(Text(u"keldowisp.task.details.downloadtime"));
            timeValue->SetText(DownloadTaskDTO::FormatRemainingTime(RoundedSeconds(task.downloadingtimes)));
        } else {
            timeLabel->SetText(Text(u"keldowisp.task.details.lefttime"));
            // Only a running download has an estimate; tasks in other unfinished states show
            // dashes.
            timeValue->SetText(task.state == kTaskDownloading ? task.GetRemainingTimeText() : StdString(u"--:--:--"));
        }
    }
    if (UIControl* c = find("filesize_val")) c->SetText(SysToWide(FormatFileSize(task.filesize)));
    if (UIControl* c = find("downloadedsize_val")) c->SetText(SysToWide(FormatFileSize(task.downloadsize)));
    if (UIControl* c = find("downloadaverspeed_val"))
        c->SetText(SysToWide(AverageSpeedText(task.downloadsize, task.downloadingtimes)));
}

void TaskDetailsFrame::OpenSaveFolder() {
    std::string folder = m_savePath;
    // A package placed in the product's library folder.
    if (StrStartsWithIgnoreCase(folder, "libraries"))
        folder = HFileEx::NormalizeDirPath(GlobalResource::GetInstance()->GetRootPath()) + folder;
    const std::string file = HFile::AppendSlash(folder) + m_fileName;
    // The engine's file while the download is incomplete.
    const std::string partial = file + kDownloadPartialSuffix;
    // The file is selected only when it exists without a partial file beside it. With both present
    // the download counts as incomplete and only the folder is opened; if the folder is missing
    // too, a message says so.
    if (!m_fileName.empty() && HFile::IsFileExist(file) && !HFile::IsFileExist(partial)) {
        ShellHandle::GetInstance()->ShellSelectFile(file);
    } else if (HFile::IsDirExist(folder)) {
        ShellHandle::GetInstance()->ShellOpenFile(folder, std::string());
    } else {
        plat::GetDesktopDialog().ShowMessage(Text(u"keldowisp.tip.no.such.opendircaption"),
                                             Text(u"keldowisp.tip.no.such.dir"), plat::kMbOk, plat::kInfinite);
    }
}

void TaskDetailsFrame::Notify(UINotify& msg) {
    if (msg.name.EqualsIgnoreCase(u"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.name.EqualsIgnoreCase(u"click") || !msg.sender) return;
    const std::string& cls = msg.sender->GetClass();
    if (StrEqualsIgnoreCase(cls, "closebtn"))
        HideHtmlWindow(m_hWnd);
    else if (StrEqualsIgnoreCase(cls, "savepath_val"))
        OpenSaveFolder();
}
