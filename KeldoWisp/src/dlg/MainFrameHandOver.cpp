// The package hand-over to KeldoHS: a finished kpg file, the kpg files of a
// finished zip and the documents of KeldoHS's non-package query go to it
// by /upgradeLib.cgi; its replies (1134, 1135, 1139) move the task's
// libloadstate; pauses, failures and deletions of package tasks are
// reported.
#include <set>

#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HsServerAddress.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/ZipFile.h"
#include "ui/UIControl.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HSocket.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kHandOverSource = "dlg/MainFrame";
const char* const kNonKpgQuery = "NON_KPG_QUERY_DOWNLOAD";

// A parameter value as KeldoHS reads it: percent-encoded twice.
std::string Twice(const std::string& value) {
    // A "&" becomes "%26" and then "%2526", so a value cannot end its own parameter in the request
    // line, even after one round of decoding.
    return SysText(UrlEncode(UrlEncode(SysToWide(value))));
}

std::string ZipFileParameter(const DownloadTaskDTO& task) {
    return HFileEx::NormalizeDirPath(task.GetPath()) + task.GetFileName();
}

std::string IdText(int64_t id) {
    return UInt64ToString(static_cast<uint64_t>(id));
}

// Empty means not handed over yet, "-1" waiting and "100" taken by KeldoHS without a result. "0"
// (loaded) and "-2" (failed) are final, so a package in those states is not sent again
// automatically.
bool IsPending(const std::string& state) {
    return state.empty() || state == "-1" || state == "100";
}

}  // namespace

void MainFrame::SendToServer(const std::string& path) {
    GlobalResource* global = GlobalResource::GetInstance();
    const int port = global->GetServerPort();
    // Without KeldoHS's address nothing goes: the task waits at "-1" and is
    // sent when the address comes.
    if (port <= 0) return;
    // The log gets only the part before the first "&", which is the method; task ids, file paths
    // and addresses stay out of it.
    Log::Write(Log::kInfo, kHandOverSource, __LINE__, "to KeldoHS: %s", path.substr(0, path.find('&')).c_str());
    SendRequestToHSWithin(SysText(global->GetServerHost()), port, path, kHsReplyWaitMs);
}

// Tries the three ways a finished task can go to KeldoHS and marks it as waiting if one applied.
// "Sent" means that a request was due, not that KeldoHS received it: without an address
// SendToServer drops the request and the "-1" set here is what ResendPendingPackages looks for.
void MainFrame::HandOverFinished(DownloadTaskDTO& record, UIControl* item) {
    bool sent = SendNonKpgLoad(DownloadTaskDTO(record));
    const bool handed = HandOverPackage(&record);
    sent = handed || sent;
    // A kpg file HandOverPackage has just marked went out already: once is
    // enough.
    if (!handed) sent = SendKpgLoad(DownloadTaskDTO(record)) || sent;
    if (!sent) return;
    DownloadTaskDao::GetInstance()->SetTaskAttribute(record.id, "libloadstate", "-1");
    ShowItemWaiting(item, false);
}

// The delete button is blocked until a result arrives and EnableItemButtons releases it. The open
// button is greyed only on request: a first hand-over leaves it usable, a reload does not.
void MainFrame::ShowItemWaiting(UIControl* item, bool greyOpenFile) {
    if (!item) return;
    item->SetAttribute("libloadstate", "-1", false);
    if (UIControl* label = item->FindByClass("libloadstate")) {
        label->SetText(GlobalResource::GetInstance()->GetText(u"keldowisp.libload.waiting.state.text"));
        label->SetCss("color", "#000000");
    }
    if (UIControl* del = item->FindByClass("deltaskbtn")) {
        del->SetCss("background-image", "url(img/delete_disable.png)");
        del->SetAttribute("disabled", "disabled", true);
    }
    if (greyOpenFile)
        if (UIControl* open = item->FindByClass("openfile")) {
            open->SetCss("background-image", "url(img/file_grey.png)");
            open->SetAttribute("disabled", "disabled", true);
        }
}

bool MainFrame::HandOverPackage(DownloadTaskDTO* record) {
    // Tasks already marked "kpg" are turned away because their callers send them through
    // SendKpgLoad.
    if (!record || record->state != kTaskFinished || record->GetDisplayIcon() == "kpg") return false;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const std::string ext = LowerExtension(record->GetFileName());
    DownloadTaskDTO stored;
    // The stored task is preferred, as the decisions below rest on its load state and known
    // members; the caller's record serves only when the store has none.
    if (!dao->GetTaskById(record->IdText(), &stored)) stored = *record;
    if (ext == "zip") {
        if (!IsPending(stored.GetLibLoadState())) return false;
        std::vector<std::unique_ptr<DownloadTaskDTO>> members = ListZipMembers(stored);
        if (members.empty()) return false;
        dao->SetTaskAttribute(record->id, "libloadstate", "-1");
        dao->SetTaskAttribute(record->id, "zipfilelistid", SysText(GetTimeMillisText()));
        if (!dao->GetTaskById(record->IdText(), &stored)) return false;
        for (size_t i = 0; i < members.size(); ++i) {
            const bool last = i + 1 == members.size();
            // A copy is needed, because members[i] may be moved into the store below and would
            // then be null when the request is built.
            DownloadTaskDTO member = *members[i];
            int64_t known = 0;
            if (stored.FindMemberByKpgPath(member, &known)) {
                stored.GetMemberById(known, &member);
                // A member already loaded is not sent again unless it is the last one: its request
                // carries isfinishedload "true", without which OnUnzipResult would not settle the
                // zip's state. For three members the flags are "false", "false", "true".
                if (member.GetLibLoadState() == "0" && !last) continue;
            } else if (!dao->AddMemberTask(record->id, std::move(members[i]))) {
                continue;
            }
            SendMemberLoad(member, stored, last ? "true" : "false");
        }
        dao->SaveTaskList(false);
        return true;
    }
    if (ext == "kpg") {
        if (!IsPending(stored.GetLibLoadState())) return false;
        // The record is marked as well as the store, since SendKpgLoad below works on a copy of it
        // and refuses any record whose icon is not "kpg".
        record->SetDisplayIcon("kpg");
        dao->SetTaskAttribute(record->id, "delafterunzipkpg", "true");
        dao->SetTaskAttribute(record->id, "displayicon", "kpg");
        dao->SetTaskAttribute(record->id, "addtohs", "true");
        return SendKpgLoad(DownloadTaskDTO(*record));
    }
    return false;
}

// Returns the members the task already has, followed by a new record for each package entry not
// among them. If the zip cannot be opened, the known ones are still returned.
std::vector<std::unique_ptr<DownloadTaskDTO>> MainFrame::ListZipMembers(const DownloadTaskDTO& zipTask) {
    std::vector<std::unique_ptr<DownloadTaskDTO>> members;
    for (const DownloadTaskDTO& known : zipTask.GetMemberTasks()) members.push_back(std::make_unique<DownloadTaskDTO>(known));
    ZipFile zip;
    if (!zip.Open(ZipFileParameter(zipTask))) {
        Log::Write(Log::kError, kHandOverSource, __LINE__, "MainFrame: cannot open  zip file, keldomee task");
        return members;
    }
    std::set<int64_t> ids;
    for (const auto& m : members) ids.insert(m->id);
    for (const std::string& entry : zip.GetItemNames()) {
        // Compares the last three characters without regard to case, so "A.KPG" counts. The length
        // test comes first because size() - 3 would wrap around for a shorter name.
        if (entry.size() < 3 || AsciiLower(entry.substr(entry.size() - 3)) != "kpg") continue;
        if (zipTask.HasMemberWithKpgPath(entry)) continue;
        auto member = std::make_unique<DownloadTaskDTO>();
        // The time and a random number, drawn again for an id taken already.
        do {
            // The two texts are joined, not added. insert reports an id already in the set, which
            // also holds the known members' ids, and the loop then draws another.
            member->id = DecimalOf(SysText(GetTimeMillisText()) + RandomNumberText(10000));
        } while (!ids.insert(member->id).second);
        // Both separators are recognised, since an archive may have been written with backslashes:
        // "docs\a.kpg" gives "a.kpg". The full entry path is kept separately, because that is what
        // locates the package in the zip.
        const size_t slash = entry.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
        // A name that is no plain file name shows as the package's.
        member->SetFileName(HFile::IsPlainFileName(name) ? name : std::string("index.html"));
        member->SetKpgPathInZip(entry);
        member->SetAttribute("libloadstate", "-1");
        // A member has no download of its own: it arrived with the zip.
        member->state = kTaskFinished;
        members.push_back(std::move(member));
    }
    zip.Close();
    return members;
}

// The task id is the member's, while the file and the download address are the zip's.
// OnUnzipResult reads the parent id, the last-one flag and the task type from the reply, to find
// the member's row and settle the zip.
void MainFrame::SendMemberLoad(const DownloadTaskDTO& member, const DownloadTaskDTO& zipTask, const std::string& last) {
    SendToServer("/upgradeLib.cgi?method=KELDOWISP_TASK_DL&taskid=" + Twice(IdText(member.id)) +
                 "&parenttaskid=" + Twice(IdText(zipTask.id)) + "&isfinishedload=" + Twice(last) +
                 "&zipfile=" + Twice(ZipFileParameter(zipTask)) + "&kpg_path_in_zip=" +
                 Twice(member.GetKpgPathInZip()) + "&tasktype=" + Twice("zip_kpg") + "&downloadurl=" +
                 Twice(zipTask.GetUrl()));
}

bool MainFrame::SendKpgLoad(const DownloadTaskDTO& record) {
    if (record.state != kTaskFinished || record.GetDisplayIcon() != "kpg") return false;
    SendToServer("/upgradeLib.cgi?method=KELDOWISP_TASK_DL&taskid=" + Twice(record.IdText()) + "&zipfile=" +
                 Twice(ZipFileParameter(record)) + "&kpg_path_in_zip=" + Twice(record.GetKpgPathInZip()));
    return true;
}

// Applies by the page the task came from and not by its icon. OnLibTaskTaken accepts the task type
// "NonKpgDoc" sent here even though such a task has no "kpg" icon.
bool MainFrame::SendNonKpgLoad(const DownloadTaskDTO& record) {
    if (record.state != kTaskFinished || record.GetFromPage() != kNonKpgQuery) return false;
    SendToServer("/upgradeLib.cgi?method=KELDOWISP_TASK_DL_NONKPG&taskid=" + Twice(record.IdText()) + "&zipfile=" +
                 Twice(ZipFileParameter(record)) + "&kpg_path_in_zip=" + Twice(record.GetKpgPathInZip()) +
                 "&tasktype=NonKpgDoc");
    return true;
}

// Called when KeldoHS's address arrives, to send what could not go before. It walks a list fetched
// once from the store, from the end to the start.
void MainFrame::ResendPendingPackages() {
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    std::vector<DownloadTaskDTO> tasks = dao->GetAllTasks();
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        DownloadTaskDTO& task = *it;
        if (task.state != kTaskFinished) continue;
        if (task.GetDisplayIcon() == "kpg") {
            const std::string state = task.GetLibLoadState();
            // A package that KeldoHS took without giving a result goes back to waiting and is sent
            // again; "0" and "-2" are left alone.
            if (state == "100") dao->SetTaskAttribute(task.id, "libloadstate", "-1");
            if (state == "-1" || state == "100") SendKpgLoad(task);
        } else {
            // Finished tasks not yet marked as packages go through the full check, which picks out
            // zip and kpg files that are still pending.
            HandOverPackage(&task);
        }
    }
}

// KeldoHS has accepted a package but not finished it: the state moves from "-1" to "100", and the
// result follows in OnLibLoadResult or OnUnzipResult.
void MainFrame::OnLibTaskTaken(const StdString& text) {
    std::map<StdString, StdString> values;
    ParseKeyValueLinesW(text, values);
    const std::string taskId = SysText(UnEscape(UnEscape(LookupKeyValueW(values, u"taskid"))));
    const std::string taskType = SysText(UnEscape(UnEscape(LookupKeyValueW(values, u"tasktype"))));
    Log::Write(Log::kInfo, kHandOverSource, __LINE__, "KeldoHS took the package of task [%s] (%s)", taskId.c_str(),
               taskType.c_str());
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    DownloadTaskDTO task;
    if (text.IsEmpty() || !dao->GetTaskById(taskId, &task)) return;
    // A zip member or a non-package document may lack the "kpg" icon, so the task type in the
    // reply vouches for it; any other task is left unchanged.
    if (task.GetDisplayIcon() != "kpg" && taskType != "zip_kpg" && taskType != "NonKpgDoc") return;
    const int64_t id = task.id;
    dao->SetTaskAttribute(id, "libloadstate", "100");
    UIControl* item = taskType == "zip_kpg" ? FindZipMemberItem(m_finishedBox, id)
                                            : FindListItem(m_finishedBox, "taskitem", id);
    if (item) {
        item->SetAttribute("libloadstate", "100", false);
        if (UIControl* label = item->FindByClass("libloadstate")) {
            label->SetText(GlobalResource::GetInstance()->GetText(u"keldowisp.libload.loading.state.text"));
            label->SetCss("color", "#0000ff");
        }
        // The file may be moved or deleted while KeldoHS loads it, so it cannot be opened until
        // the result arrives.
        if (UIControl* open = item->FindByClass("openfile")) {
            open->SetCss("background-image", "url(img/file_grey.png)");
            open->SetAttribute("disabled", "disabled", true);
        }
    }
    // The bubble comes later; so does its open-file button.
    dao->SaveTaskList(false);
}

// A deletion is reported for any kind of task, other changes only for packages that are paused,
// failed or finished. A finished download is reported as "loadfailed", since it is the load that
// went wrong. The task is read from the store, so a deletion has to be reported before the task is
// removed.
bool MainFrame::ReportTaskStatus(const std::string& idText, bool deleting) {
    DownloadTaskDTO task;
    if (!DownloadTaskDao::GetInstance()->GetTaskById(idText, &task)) return false;
    std::string status;
    if (deleting) {
        status = "deletetask";
    } else if (task.GetDisplayIcon() == "kpg") {
        if (task.state == kTaskPaused)
            status = "pause";
        else if (task.state == kTaskFailed)
            status = "failed";
        else if (task.state == kTaskFinished)
            status = "loadfailed";
    }
    if (status.empty()) return false;
    SendToServer("/upgradeLib.cgi?method=KELDOWISP_TASK_CHANGESTATUS&taskid=" + Twice(idText) + "&status=" + status +
                 "&downloadurl=" + Twice(task.GetUrl()));
    return true;
}

bool MainFrame::ReloadPackage(const std::string& idText) {
    DownloadTaskDTO task;
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    if (!dao->GetTaskById(idText, &task) || task.state != kTaskFinished || task.GetDisplayIcon() != "kpg") return false;
    // A load that is waiting or under way is not started a second time; loaded, failed and not yet
    // handed-over packages may be.
    if (task.GetLibLoadState() == "-1" || task.GetLibLoadState() == "100") return false;
    dao->SetTaskAttribute(task.id, "libloadstate", "-1");
    ShowItemWaiting(FindListItem(m_finishedBox, "taskitem", task.id), true);
    task.SetAttribute("libloadstate", "-1");
    return SendKpgLoad(task);
}
