// The main window's copy-data hand-over: the start-up argument of a second
// KeldoWisp, the new-task windows' fields, KeldoHS's task files and the
// results of its package loads, the shell's server address and skins, and
// the login name from the refresh thread.
#include <climits>
#include <cstdlib>
#include <tinyxml.h>
#include <unistd.h>

#include "KeldoWisp/src/dao/BasicSetDao.h"
#include "KeldoWisp/src/dao/DownloadTaskDao.h"
#include "KeldoWisp/src/dao/MultiTaskStore.h"
#include "KeldoWisp/src/dlg/MainFrame.h"
#include "KeldoWisp/src/utils/FileNameCheck.h"
#include "KeldoWisp/src/menu/MenuMain.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/HsServerAddress.h"
#include "KeldoWisp/src/utils/UsageStatistics.h"
#include "KeldoWisp/src/utils/WispMessages.h"
#include "KeldoWisp/src/utils/WispUtils.h"
#include "platform/DesktopDialog.h"
#include "platform/gui/Messages.h"
#include "ui/UIControl.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/StrUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kCopyDataSource = "dlg/MainFrame";
// Counted in bytes of the title's narrow text, after unescaping and before TaskFileName turns it
// into a file name; web tasks and batch items share the limit.
constexpr size_t kMaxTitleBytes = 161;
// A web task's text file is a line or two: more is no task text.
constexpr size_t kMaxWebTaskBytes = 1 << 20;

// Decodes the message as UTF-16 and stops at the first NUL, so a terminator the sender counted
// into the length, or anything after it, does not become part of a path or of the last value.
StdString WideText(const std::string& bytes) {
    std::u16string text = BytesToUtf16(bytes);
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return StdString(text);
}

// The senders escape twice, so a single pass would leave one layer of escapes in addresses and
// paths.
StdString Unescaped(const StdString& text) {
    return UnEscape(UnEscape(text));
}

// "key=value" lines of a reply of KeldoHS, values unescaped twice.
std::map<StdString, StdString> ReplyValues(const StdString& text) {
    std::map<StdString, StdString> values;
    ParseKeyValueLinesW(text, values);
    // Lines are split before their values are unescaped: a line break or "=" that was escaped
    // inside a value stays in that value and cannot start a new pair. Keys are used as they came.
    for (auto& pair : values) pair.second = Unescaped(pair.second);
    return values;
}

std::string ValueOf(const std::map<StdString, StdString>& values, const char16_t* key) {
    return SysText(LookupKeyValueW(values, key));
}

// The file lies in the folder, links resolved on both sides.
bool LiesIn(const std::string& file, const std::string& folder) {
    char realFile[PATH_MAX], realFolder[PATH_MAX];
    // realpath fails for a path that does not exist, so a missing file or folder counts as "not
    // inside" and the caller deletes nothing.
    if (!realpath(file.c_str(), realFile) || !realpath(folder.c_str(), realFolder)) return false;
    // The closing slash makes the comparison stop at a folder boundary: with "/tmp/a/" as the
    // base, "/tmp/a/x" matches but "/tmp/ab/x" does not, which a bare "/tmp/a" would let through.
    const std::string base = HFile::AppendSlash(realFolder);
    return std::string(realFile).compare(0, base.size(), base) == 0;
}

// A file another program wrote for this one is removed once read, but only
// from the folder its sender writes to; any other file stays.
void RemoveHandedFile(const std::string& path, const std::string& senderFolder) {
    if (LiesIn(path, senderFolder)) {
        HFileEx::DeletePath(path);
        return;
    }
    Log::Write(Log::kWarning, kCopyDataSource, __LINE__, "the file [%s] lies outside [%s] and is kept", path.c_str(),
               senderFolder.c_str());
}

// A host of KeldoHS's address: letters, digits, "-" and "." only, so the
// addresses built on it are "http://host:port/..." and nothing else.
bool IsPlainHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

// One item element of a task or batch file. KeldoHS writes url and title
// as UTF-8, the browser plug-ins as narrow system text; both are UTF-8 here,
// and every text comes escaped twice.
// The task record an offered item becomes.
DownloadTaskDTO RecordOfItem(const MultiTaskItem& item) {
    // The folder is left unset here: each caller either sets the download directory itself or
    // passes the record to the window that asks for confirmation.
    DownloadTaskDTO record;
    const std::string url = SysText(item.url);
    record.SetFileName(TaskFileName(SysText(item.fileName), url));
    record.SetProposedName(SysText(item.proposedName));
    record.SetUrl(url);
    record.SetFromPage(item.frompage);
    // The three flags arrive as text and only the exact word "true" switches one on; an absent
    // attribute, "TRUE" or "1" leaves it false.
    record.isneedconf = item.isneedconf == "true";
    record.SetCookie(item.keldo_cookie);
    record.SetBrowseUrl(item.browseurl);
    record.SetDisplayIcon(item.displayicon);
    record.addtohs = item.addtohs == "true";
    record.SetKpgPathInZip(item.kpg_path_in_zip);
    record.delafterunzipkpg = item.delafterunzipkpg == "true";
    record.addtasktime = DecimalOf(GetCurrentTimeText());
    return record;
}

// A task or batch file, bounded before the parser sees it; false (logged)
// when it does not load or has no root.
bool LoadHandedFile(const std::string& path, TiXmlDocument* doc) {
    if (!XmlLimits::LoadDocument(*doc, path, true)) {
        Log::Write(Log::kInfo, kCopyDataSource, __LINE__, "BatchAddTaskFromFile:load %s xml file fail!", path.c_str());
        return false;
    }
    // A document can load and still hold no element. Both callers pass RootElement() straight to a
    // loop that dereferences it, so this check is what keeps a null root away from them.
    if (!doc->RootElement()) {
        Log::Write(Log::kInfo, kCopyDataSource, __LINE__, "BatchAddTaskFromFile:the xml string is null!");
        return false;
    }
    return true;
}

// Fills the item from one element and returns false, with the item untouched, when there is no
// url; the callers then skip that element and go on with the next.
bool ReadBatchItem(TiXmlElement* e, MultiTaskItem* item) {
    const std::string raw = Jquery::GetAttr(e, "url");
    if (raw.empty()) return false;
    // Attribute values go from UTF-8 to wide text, lose their two layers of escapes there, and
    // come back as narrow text.
    auto text = [e](const char* name) { return SysText(Unescaped(Utf8ToStdString(Jquery::GetAttr(e, name)))); };
    item->url = SysToWide(text("url"));
    const std::string url = SysText(item->url);
    // The order matters: the title is unescaped first, so the limit counts real text and cannot
    // cut an escape in half, and TaskFileName runs last, so the name it returns is what both
    // fields hold. The address is passed along for titles that give no usable name.
    item->fileName = item->proposedName = SysToWide(TaskFileName(TruncateToByteLength(text("title"), kMaxTitleBytes), url));
    item->browseurl = text("browseurl");
    item->kpg_path_in_zip = text("kpg_path_in_zip");
    item->frompage = text("frompage");
    item->keldo_cookie = text("keldo_cookie");
    // These four are copied as they stand, without unescaping; RecordOfItem compares the flags
    // among them with the plain word "true".
    item->isneedconf = Jquery::GetAttr(e, "isneedconf");
    item->displayicon = Jquery::GetAttr(e, "displayicon");
    item->addtohs = Jquery::GetAttr(e, "addtohs");
    item->delafterunzipkpg = Jquery::GetAttr(e, "delafterunzipkpg");
    return true;
}

}  // namespace

// Sorts a message by wParam first and, when that is none of the listed codes, by dwData in
// OnCopyDataOther. handled stays false when there is no data or no task list yet, and for codes
// neither switch knows; the return value is 0 in every case.
int64_t MainFrame::OnCopyData(uint32_t, uint64_t wParam, int64_t lParam, bool& handled) {
    handled = false;
    const auto* data = reinterpret_cast<const gui::CopyDataStruct*>(static_cast<intptr_t>(lParam));
    // Nothing is taken before the lists exist.
    if (!data || !m_taskListDiv) return 0;
    // The handlers work on this copy and not on the sender's buffer. A null pointer or a zero
    // length gives an empty string, which still reaches the handler of its code.
    const std::string bytes = data->lpData && data->cbData
                                  ? std::string(static_cast<const char*>(data->lpData), data->cbData)
                                  : std::string();
    handled = true;
    switch (wParam) {
        case WISP_CD_WEB_TASK: OnWebTask(WideText(bytes)); return 0;
        case WISP_CD_BROWSER_URLS: OnBrowserUrls(WideText(bytes)); return 0;
        case WISP_CD_BATCH_XML: OnBatchXml(WideText(bytes)); return 0;
        case WISP_CD_BATCH_FILE: OnBatchFile(WideText(bytes)); return 0;
        case WISP_CD_LIB_TASK: OnLibTaskTaken(WideText(bytes)); return 0;
        case WISP_CD_LIB_LOAD_RESULT: OnLibLoadResult(WideText(bytes)); return 0;
        case WISP_CD_UNZIP_RESULT: OnUnzipResult(WideText(bytes)); return 0;
        // This code and the login name carry narrow text, unlike the UTF-16 ones above. Without a
        // NUL, find returns npos and substr keeps the whole text.
        case WISP_CD_URL_PARAMS: OnUrlParams(bytes.substr(0, bytes.find('\0'))); return 0;
        case WISP_CD_LOGIN_NAME: OnLoginName(bytes.substr(0, bytes.find('\0'))); return 0;
        default: break;
    }
    handled = OnCopyDataOther(wParam, data->dwData, bytes);
    return 0;
}

// Here dwData names the kind of message, which leaves wParam (code) free to carry a number. Push
// data is the exception, recognised by wParam and only after dwData has matched nothing.
bool MainFrame::OnCopyDataOther(uint64_t code, uint64_t dwData, const std::string& bytes) {
    const std::string narrow = bytes.substr(0, bytes.find('\0'));
    switch (dwData) {
        case WISP_CD_SKIN_PREVIEW:
        case WISP_CD_SKIN_COMMIT:
        case WISP_CD_SKIN_CANCEL:
        case WISP_CD_SKIN_SET: OnSkin(dwData, narrow); return true;
        // For an address message wParam is the port and the text is the host.
        case WISP_CD_SERVER_ADDRESS: OnServerAddress(code, narrow); return true;
        default: break;
    }
    if (code == WISP_CD_PUSH_DATA) {
        OnPushData(narrow);
        return true;
    }
    return false;
}

// Shows the message itself when the program's root folder cannot be written, so a caller that gets
// true has only to stop.
bool MainFrame::IsFolderReadOnly() {
    if (!IsReadOnlyFolder(GlobalResource::GetInstance()->GetRootPath())) return false;
    ShowMessageBox(u"keldowisp.msgph.readonly", u"keldowisp.tip.none.file.caption");
    return true;
}

// ---- code 1: a page's download from the browser plug-ins ----

void MainFrame::OnWebTask(const StdString& argument) {
    SendFeatureStatistic("keldowisp_web_add");
    if (IsFolderReadOnly()) return;
    DownloadTaskDTO record;
    if (!ParseWebTaskText(ReadWebTaskText(argument), &record)) return;
    // Overrides what ParseWebTaskText read from the text: a task that comes this way is put up for
    // confirmation even if its file says 'isneedconf':'false'.
    record.isneedconf = true;
    OfferTaskInBrowserFrame(&record);
}

StdString MainFrame::ReadWebTaskText(const StdString& argument) {
    StdString path = argument;
    // A path taken from a command line may still wear its quotes. The length test keeps a lone
    // quote, which both starts and ends with one, from asking for a substring of length -1.
    if (path.Length() >= 2 && path.StartsWith(u"\"") && path.EndsWith(u"\"")) path = path.SubString(1, path.Length() - 2);
    const std::string file = SysText(path);
    // A missing file or one above 1 MiB (1 << 20 bytes) gives empty text, which ParseWebTaskText
    // refuses, so the caller needs no separate error path.
    if (!HFile::IsFileExist(file) || HFile::GetFileSize(file) > static_cast<int64_t>(kMaxWebTaskBytes))
        return StdString();
    HFile reader;
    if (!reader.Open(file, "rb")) return StdString();
    StdString text, line;
    // The lines are joined without their breaks, so an object written over several lines still
    // begins with "{" and ends with "}" for the parser.
    while (reader.ReadLine(line)) {
        line.ReplaceAll(u"\r", u"");
        line.ReplaceAll(u"\n", u"");
        text.Append(line);
    }
    reader.Close();
    return text;
}

// Reads {'key':'value','key':'value'} by plain splitting, not as JSON. Pairs that do not fit the
// pattern are passed over one by one; the text as a whole fails only without braces, with fewer
// than two pieces, or without a url. The record is written only once a url has been found.
bool MainFrame::ParseWebTaskText(const StdString& text, DownloadTaskDTO* record) {
    if (text.IsEmpty() || !text.StartsWith(u"{") || !text.EndsWith(u"}") || !record) return false;
    const StdString inner = text.SubString(1, text.Length() - 2);
    std::vector<StdString> pieces;
    for (const StdString& p : SplitString(inner, u","))
        if (!p.IsEmpty()) pieces.push_back(p);
    if (pieces.size() < 2) return false;
    std::map<StdString, StdString> pairs;
    for (const StdString& piece : pieces) {
        std::vector<StdString> parts;
        for (const StdString& p : SplitString(piece, u":"))
            if (!p.IsEmpty()) parts.push_back(p);
        if (parts.size() != 2) continue;
        StdString key = parts[0], value = parts[1];
        key.Trim();
        value.Trim();
        if (key.IsEmpty() || value.IsEmpty()) continue;
        // Both sides must be in single quotes. The length test refuses a lone quote, which would
        // pass as its own opening and closing mark and make the substring length negative.
        if (key.Length() < 2 || !key.StartsWith(u"'") || !key.EndsWith(u"'") || value.Length() < 2 ||
            !value.StartsWith(u"'") || !value.EndsWith(u"'"))
            continue;
        key = key.SubString(1, key.Length() - 2);
        value = value.SubString(1, value.Length() - 2);
        if (key.IsEmpty() || value.IsEmpty()) continue;
        // emplace keeps an existing entry, so when a key comes twice the first value counts.
        pairs.emplace(Unescaped(key), Unescaped(value));
    }
    auto it = pairs.find(u"url");
    if (it == pairs.end()) return false;
    const std::string url = SysText(it->second);
    const std::string title = SysText(LookupKeyValueW(pairs, u"title"));
    const std::string name = TaskFileName(TruncateToByteLength(title, kMaxTitleBytes), url);
    record->SetFileName(name);
    record->SetProposedName(name);
    record->SetUrl(url);
    record->SetCookie(SysText(LookupKeyValueW(pairs, u"keldo_cookie")));
    record->SetFromPage(SysText(LookupKeyValueW(pairs, u"frompage")));
    // The reverse of the batch files' rule: here confirmation is on unless the text says exactly
    // "false", so a missing key means true.
    record->isneedconf = LookupKeyValueW(pairs, u"isneedconf") != u"false";
    record->addtasktime = DecimalOf(GetCurrentTimeText());
    return true;
}

// ---- code 2: one task from the new-task windows ----

void MainFrame::OnBrowserUrls(const StdString& text) {
    std::vector<StdString> fields;
    // Empty pieces are dropped before counting, so positions refer to non-empty fields: an
    // address, an empty name, a folder and a proposed name make only three and the message is
    // refused.
    for (const StdString& f : SplitString(text, u"\r\n"))
        if (!f.IsEmpty()) fields.push_back(f);
    if (fields.size() < 4 || fields[0].IsEmpty()) return;
    DownloadTaskDTO record;
    const std::string url = SysText(fields[0]);
    record.SetUrl(url);
    // A name that would leave its folder becomes the address's.
    record.SetFileName(TaskFileName(SysText(fields[1]), url));
    record.SetPath(HFile::ToSlashPath(SysText(fields[2])));
    record.SetProposedName(SysText(fields[3]));
    record.addtasktime = DecimalOf(GetCurrentTimeText());
    if (fields.size() >= 5) record.SetCookie(SysText(fields[4]));
    // The browser window (which would take it and submit at once) comes
    // later: the task is added directly.
    AddTaskDirectly(&record, true);
}

// ---- code 1133: a task file of KeldoHS ----

void MainFrame::OnBatchXml(const StdString& path) {
    SwitchToDownloadTab();
    BatchAddTaskFromXml(SysText(path));
}

// The items are read into records before the file is removed, and a file that does not load stays
// where it is, with the failure in the log.
void MainFrame::BatchAddTaskFromXml(const std::string& path) {
    TiXmlDocument doc;
    if (!LoadHandedFile(path, &doc)) return;
    AddBatchItems(doc.RootElement());
    RemoveHandedFile(path, HFileEx::GetAppDataDir() + "Tavrel/keldovell/temp/");
}

void MainFrame::AddBatchItems(TiXmlElement* root) {
    MultiTaskStore* store = MultiTaskStore::GetInstance();
    // The list of repeats belongs to one batch; left uncleared, the window at the end would show
    // those of the batch before.
    store->ClearBatchRepeats();
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement()) {
        MultiTaskItem item;
        if (!ReadBatchItem(e, &item)) continue;
        // A repeat is not added in this loop; the repeats are put before the user together once
        // the whole file has been read.
        if (store->CheckBatchItemRepeat(item)) continue;
        AddTaskFromBatchItem(item);
    }
    // Mode 2 goes with this path and mode 1 with the browser plug-ins' files, and it is set before
    // the window opens.
    store->SetRepeatMode(2);
    ShowRepeatTasks(store->CopyBatchRepeats());
}

void MainFrame::AddTaskFromBatchItem(const MultiTaskItem& item) {
    DownloadTaskDTO record = RecordOfItem(item);
    // An item that needs confirmation goes to the single-download window without a folder.
    // Otherwise it gets the download directory and is added at once, and the list is written only
    // if the task was taken.
    if (record.isneedconf) {
        ShowSingleDownloadFrame(&record);
    } else {
        record.SetPath(BasicSetDao::GetInstance()->GetDownloadDirectory());
        if (AddTaskDirectly(&record, false)) DownloadTaskDao::GetInstance()->SaveTaskList(false);
    }
    // The search and resource panes mark the address as being downloaded.
    SendTaskUrlMessage(WISP_MSG_TASK_URL_ADDED, record.GetUrl());
}

// ---- code 1132: a batch file of the browser plug-ins ----

void MainFrame::OnBatchFile(const StdString& path) {
    if (IsFolderReadOnly()) return;
    BatchAddTaskFromFile(SysText(path));
}

// Differs from BatchAddTaskFromXml in two ways: the items are offered in the browser frame instead
// of being added, and the file may be removed only from the temporary folder, where the plug-ins
// write.
void MainFrame::BatchAddTaskFromFile(const std::string& path) {
    TiXmlDocument doc;
    if (!LoadHandedFile(path, &doc)) return;
    OfferBatchFileItems(doc.RootElement());
    RemoveHandedFile(path, HFile::GetTempDir());
}

// Gathers all readable items first and hands them over as one list. Repeats are not checked here,
// unlike in AddBatchItems, but the store's repeat list is cleared and its mode set before the
// frame gets the items.
void MainFrame::OfferBatchFileItems(TiXmlElement* root) {
    MultiTaskStore::GetInstance()->ClearBatchRepeats();
    std::vector<MultiTaskItem> items;
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement()) {
        MultiTaskItem item;
        if (!ReadBatchItem(e, &item)) continue;
        items.push_back(item);
    }
    MultiTaskStore::GetInstance()->SetRepeatMode(1);
    OfferItemsInBrowserFrame(items);
}

// A row is added to the list only after the store has accepted the task; false tells the caller
// that neither happened.
bool MainFrame::AddTaskFromOfferedItem(const MultiTaskItem& item) {
    DownloadTaskDTO record = RecordOfItem(item);
    record.SetPath(BasicSetDao::GetInstance()->GetDownloadDirectory());
    if (!DownloadTaskDao::GetInstance()->AddTask(&record, false)) return false;
    AddTask(record.BuildItemHtml(), true);
    return true;
}

// ---- codes 1139 and 1135: results of KeldoHS's loads ----

void MainFrame::EnableItemButtons(UIControl* item) {
    if (!item) return;
    if (UIControl* del = item->FindByClass("deltaskbtn")) {
        del->RemoveAttribute("disabled");
        del->SetCss("background-image", "url(img/delete.png)");
    }
    if (UIControl* open = item->FindByClass("openfile")) {
        open->RemoveAttribute("disabled");
        open->SetCss("background-image", "url(img/file.png)");
    }
}

namespace {

// The item's package state in its text and colour.
void ShowLoadState(UIControl* item, const std::string& state, const char16_t* textKey, const char* color) {
    if (!item) return;
    item->SetAttribute("libloadstate", state, false);
    if (UIControl* label = item->FindByClass("libloadstate")) {
        label->SetText(GlobalResource::GetInstance()->GetText(textKey));
        label->SetCss("color", color);
    }
}

}  // namespace

void MainFrame::OnLibLoadResult(const StdString& text) {
    const auto values = ReplyValues(text);
    const std::string taskId = ValueOf(values, u"taskid");
    Log::Write(Log::kInfo, kCopyDataSource, __LINE__, "KeldoHS placed the document of task [%s]: [%s]", taskId.c_str(),
               ValueOf(values, u"result").c_str());
    if (taskId.empty()) return;
    // This reply says "success", whereas the package reply in OnUnzipResult says "0" for the same
    // outcome. Both end as state "0" for loaded or "-2" for failed.
    const bool loaded = ValueOf(values, u"result") == "success";
    const std::string state = loaded ? "0" : "-2";
    DownloadTaskDao::GetInstance()->SetTaskAttribute(DecimalOf(taskId), "libloadstate", state);
    UIControl* item = FindListItem(m_finishedBox, "taskitem", DecimalOf(taskId));
    ShowLoadState(item, state, loaded ? u"keldowisp.libload.success.state.text" : u"keldowisp.libload.fail.state.text",
                  loaded ? "#000000" : "#ff005b");
    // Done after success and failure alike: the wait is over either way, and the user must be able
    // to open or delete the task again.
    EnableItemButtons(item);
    DownloadTaskDao::GetInstance()->SaveTaskList(false);
}

// On success the task is pointed at the file KeldoHS reports in unzippath; on failure it is marked
// "-2". Store, row, tip and detail pane hold the same facts separately, so each is updated in turn
// and the list is saved last.
void MainFrame::OnUnzipResult(const StdString& text) {
    const auto values = ReplyValues(text);
    const std::string taskId = ValueOf(values, u"taskid");
    if (taskId.empty()) return;
    const std::string unzipPath = ValueOf(values, u"unzippath"), result = ValueOf(values, u"result");
    const std::string taskType = ValueOf(values, u"tasktype"), parentId = ValueOf(values, u"parenttaskid");
    const std::string finished = ValueOf(values, u"isfinishedload");
    Log::Write(Log::kInfo, kCopyDataSource, __LINE__, "KeldoHS loaded the package of task [%s] (%s, last %s): [%s]",
               taskId.c_str(), taskType.c_str(), finished.c_str(), result.c_str());
    DownloadTaskDao* dao = DownloadTaskDao::GetInstance();
    const int64_t id = DecimalOf(taskId);
    // A package inside a zip has a row of its own below the zip's, so it is looked up in another
    // way than a top-level task.
    UIControl* item = taskType == "zip_kpg" ? FindZipMemberItem(m_finishedBox, id)
                                            : FindListItem(m_finishedBox, "taskitem", id);
    DownloadTaskDTO task;
    if (result == "0") {
        if (dao->GetTaskById(taskId, &task)) {
            // Taken from the copy read before the store's path and file name change, so it still
            // names the downloaded file. With "/d/a.kpg" here and "/h/a.kpg" as unzippath the
            // download is deleted; if both are the same path it stays, since deleting it would
            // remove the package just loaded.
            const std::string own = HFile::AppendSlash(task.GetPath()) + task.GetFileName();
            if (task.addtohs && task.delafterunzipkpg && unzipPath != own && HFile::IsFileExist(own))
                HFileEx::DeletePath(own);
            const std::string name = HFile::GetFileName(unzipPath), folder = HFile::GetDirPart(unzipPath);
            const int64_t size = HFile::GetFileSize(unzipPath);
            dao->SetTaskAttribute(id, "libloadstate", "0");
            dao->SetTaskAttribute(id, "filename", name);
            dao->SetTaskAttribute(id, "path", folder);
            // A negative size is not stored, so the earlier value remains; the row's text below
            // shows it as 0.
            if (size >= 0) dao->SetTaskAttribute(id, "filesize", std::to_string(size));
            // m_tipsTask is a separate record, so a change in the store does not reach it by
            // itself.
            if (m_tipsTask.id == id) {
                m_tipsTask.SetFileName(name);
                m_tipsTask.SetPath(folder);
            }
            if (item) {
                item->SetAttribute("path", folder, false);
                item->SetAttribute("filename", name, false);
                if (UIControl* title = item->FindByClass("tasktitle")) {
                    title->SetText(SysToWide(name));
                    title->SetTitle(SysToWide(name));
                }
                if (UIControl* sizeText = item->FindByClass("taskfilesize"))
                    sizeText->SetText(SysToWide(FormatFileSize(static_cast<uint64_t>(std::max<int64_t>(0, size)))));
                ShowLoadState(item, "0", u"keldowisp.libload.success.state.text", "#000000");
            }
            RefreshTaskDetails(taskId);
        }
    } else {
        ReportTaskStatus(taskId, false);
        dao->SetTaskAttribute(id, "libloadstate", "-2");
        ShowLoadState(item, "-2", u"keldowisp.libload.fail.state.text", "#ff005b");
    }
    EnableItemButtons(item);
    // Only the zip's last package is sent with isfinishedload "true", so the parent is settled
    // once per round. This member's own state was stored above and is therefore part of the count.
    if (taskType == "zip_kpg" && finished == "true") UpdateZipParentState(parentId);
    EnableTipOpenFile();
    dao->SaveTaskList(false);
}

// Only "-2" counts as a failure: members still waiting ("-1") or loading ("100") do not spoil the
// result, and neither does a parent the store does not know.
bool MainFrame::NoZipMemberFailed(const std::string& parentId) {
    DownloadTaskDTO parent;
    if (!DownloadTaskDao::GetInstance()->GetTaskById(parentId, &parent)) return true;
    for (const DownloadTaskDTO& member : parent.GetMemberTasks())
        if (member.GetLibLoadState() == "-2") return false;
    return true;
}

// One failed member marks the whole zip: states "0", "-2", "0" give "-2", while "0", "0", "0" give
// "0".
void MainFrame::UpdateZipParentState(const std::string& parentId) {
    const bool loaded = NoZipMemberFailed(parentId);
    const std::string state = loaded ? "0" : "-2";
    const int64_t id = DecimalOf(parentId);
    DownloadTaskDao::GetInstance()->SetTaskAttribute(id, "libloadstate", state);
    UIControl* item = FindListItem(m_finishedBox, "taskitem", id);
    ShowLoadState(item, state, loaded ? u"keldowisp.libload.success.state.text" : u"keldowisp.libload.fail.state.text",
                  loaded ? "#000000" : "#ff005b");
    EnableItemButtons(item);
}

// ---- code 11124: the parameters of one URL ----

void MainFrame::OnUrlParams(const std::string& text) {
    std::map<StdString, StdString> values;
    // The values are used as they come; unlike KeldoHS's replies they do not go through Unescaped.
    ParseKeyValueLinesW(SysToWide(text), values);
    DownloadTaskDTO record;
    const std::string url = SysText(LookupKeyValue(values, "strUrl"));
    record.SetUrl(url);
    record.SetFromPage(SysText(LookupKeyValue(values, "frompage")));
    record.SetFileName(TaskFileName(SysText(LookupKeyValue(values, "filename")), url));
    record.addtasktime = DecimalOf(GetCurrentTimeText());
    // No folder is set: the store refuses a task without one.
    if (DownloadTaskDao::GetInstance()->AddTask(&record, true)) {
        AddTask(record.BuildItemHtml(), true);
        ShowDownloadingList(true);
    }
}

// ---- code 1131: the login name ----

void MainFrame::OnLoginName(const std::string& name) {
    // The name is kept even if the button does not exist yet; button and menu are updated only
    // when present.
    m_loginName = SysToWide(name);
    GlobalResource* global = GlobalResource::GetInstance();
    if (m_loginButton) {
        m_loginButton->SetText(global->GetText(u"keldowisp.title.txt.welcome") + u" " + m_loginName);
        m_loginButton->SetTitle(global->GetText(u"keldowisp.button.relogin"));
    }
    if (m_mainMenu) {
        m_mainMenu->SetLoggedIn();
        m_mainMenu->UpdateLoginItem();
    }
    ShowStoredFailures();
}

// ---- the shell's skin codes ----

void MainFrame::OnSkin(uint64_t code, const std::string& name) {
    if (code == WISP_CD_SKIN_PREVIEW) {
        m_previewSkin = name;
        SetCaptionObjSkin(m_previewSkin);
    } else if (code == WISP_CD_SKIN_COMMIT) {
        m_savedSkin = m_previewSkin;
        SetCaptionObjSkin(m_savedSkin);
        BasicSetDao::GetInstance()->SetOtherNodeSkin(m_savedSkin);
    } else if (code == WISP_CD_SKIN_CANCEL) {
        SetCaptionObjSkin(m_savedSkin);
    } else {
        m_previewSkin = m_savedSkin = name;
        SetCaptionObjSkin(m_savedSkin);
        BasicSetDao::GetInstance()->SetOtherNodeSkin(m_savedSkin);
    }
}

// ---- code 1127: KeldoHS's address ----

void MainFrame::OnServerAddress(uint64_t port, const std::string& host) {
    // The port is checked as the full 64-bit number it arrived as, before it is narrowed to int; 0
    // is refused because SendToServer reads it as "no address yet".
    if (port == 0 || port > 65535 || !IsPlainHost(host)) {
        Log::Write(Log::kWarning, kCopyDataSource, __LINE__, "the server address [%s:%llu] is refused", host.c_str(),
                   static_cast<unsigned long long>(port));
        return;
    }
    // Must come before ResendPendingPackages: SendToServer takes host and port from GlobalResource
    // and returns without sending while no port is set.
    GlobalResource::GetInstance()->SetServerAddress(static_cast<int>(port), SysToWide(host));
    ResendPendingPackages();
    HsServerAddress::GetInstance()->Set(host, static_cast<int>(port));
}

// ---- code 1360: pushed content of the resource pane ----

void MainFrame::OnPushData(const std::string& text) {
    const StdString markup = SysToWide(text);
    // Empty content leaves the pane as it was. Otherwise the markup is filled in first, because
    // the two binding calls need the elements it creates.
    if (markup.IsEmpty()) return;
    m_pushDataPresent = true;
    FillPushData(markup);
    BindPushDataTexts();
    BindPushDataButtons();
}
