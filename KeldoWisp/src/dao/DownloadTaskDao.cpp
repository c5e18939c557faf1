/*
 * Keeps the download tasks in memory, mirrors them in an XML file and passes starts, pauses and
 * deletions on to the download engine through DownloadUtils. m_tasks owns the records; m_refresh
 * holds plain pointers to those the refresh follows, so a record must leave m_refresh before it is
 * erased. A typical change locks m_lock, asks the engine, updates the record and saves when told
 * to. The lock is recursive because these methods call one another while holding it. StartUp comes
 * first: it prepares the stamp, the proxy record and the engine module, then loads the list.
 */
#include "KeldoWisp/src/dao/DownloadTaskDao.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "KeldoWisp/src/dao/ComparionStampDAO.h"
#include "KeldoWisp/src/utils/GlobalResource.h"
#include "KeldoWisp/src/utils/TickClock.h"
#include "platform/AtomicFile.h"
#include "utils/DownloadRecords.h"
#include "utils/DownloadUtils.h"
#include "utils/HFile.h"
#include "utils/StrUtils.h"
#include "utils/UserUtils.h"
#include "utils/XmlLimits.h"
#include "utils/core/Log.h"

namespace {

const char* const kDaoSource = "dao/DownloadTaskDao";
// Serves twice in SaveTaskList: as the whole file when there are no tasks, and as the document the
// task elements are added to.
const char kEmptyTaskList[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root></root>";
constexpr uint32_t kTaskTypeSameName = 3;
constexpr uint32_t kTaskTypeOtherName = 2;

using Guard = std::lock_guard<std::recursive_mutex>;

int64_t IdOf(const std::string& idText) {
    return DecimalOf(idText);
}

std::string Field(const char* field, size_t size) {
    return DownloadUtils::BlockText(field, size);
}

}  // namespace

DownloadTaskDao* DownloadTaskDao::GetInstance() {
    // Never destroyed: the refresh thread may still run while the process
    // ends.
    static DownloadTaskDao* store = new DownloadTaskDao;
    return store;
}

// ---- start-up ----

void DownloadTaskDao::StartUp() {
    // Has to run before LoadProxyRecord: it may delete the very data file whose presence decides
    // there which proxy record is used.
    CheckAccountDataStamp();
    LoadProxyRecord();
    UserUtils::Init(GlobalResource::GetInstance()->GetRootPath());
    InitDownloadModule();
    LoadTaskList();
}

void DownloadTaskDao::CheckAccountDataStamp() {
    GlobalResource* global = GlobalResource::GetInstance();
    const ComparionStampDAO stamp(global->GetWispAppDataDir() + "userdata/checkaccountinfostamp",
                                  u"Software\\Keldo\\KeldoWisp", u"checkaccountinfostamp");
    const std::string fileStamp = stamp.ReadFileStamp();
    // An empty file stamp never counts as a match, so two missing stamps do not pass for equal
    // ones and a first start goes through the reset below.
    if (!fileStamp.empty() && fileStamp == stamp.ReadRegStamp()) return;
    // The stamps go before the data. If the program ends between the two steps, the next start
    // finds no file stamp and comes here again to finish the deletion.
    stamp.Clear();
    AesIVProxyDAO own;
    own.Init(global->GetWispProxyDataFile(), AesIVProxyDAO::kWispProgram);
    own.DeleteDataFile();
    const int64_t now = static_cast<int64_t>(time(nullptr));
    // Both sides get the same number, so the next start finds them equal. If one of the two writes
    // fails they differ, and the reset is repeated then.
    stamp.WriteRegStamp(now);
    stamp.WriteFileStamp(now);
}

void DownloadTaskDao::LoadProxyRecord() {
    GlobalResource* global = GlobalResource::GetInstance();
    // KeldoWisp's own proxy file wins when it exists; otherwise the record is read from the Vell
    // file, with the program constant that belongs to it.
    if (HFile::IsFileExist(global->GetWispProxyDataFile()))
        m_proxy.Init(global->GetWispProxyDataFile(), AesIVProxyDAO::kWispProgram);
    else
        m_proxy.Init(global->GetVellProxyDataFile(), AesIVProxyDAO::kVellProgram);
}

void DownloadTaskDao::InitDownloadModule() {
    const std::string root = GlobalResource::GetInstance()->GetRootPath();
    DownloadUtils::InitLibFromDLL(root);
    DownloadUtils::InitDownloadParamKeldoWisp(root, root + "userdata/keldowisp/", root + "log/");
    m_moduleId = DownloadUtils::CallModuleEntry("Download_AddModule", kModuleName);
    // m_startLimit remembers whether the engine accepted the limit, so LiftStartLimit has nothing
    // to undo when it did not.
    m_startLimit = DownloadUtils::SetModuleTaskLimitStart(true, kModuleName);
    DownloadUserConfig config{};
    DownloadUtils::SetUserConfig(config);
}

int DownloadTaskDao::GetModuleId() {
    // -1 means that no module id is known yet. The engine is then asked again at each call, so an
    // id that was missing at start-up can still be picked up later.
    if (m_moduleId == -1) m_moduleId = DownloadUtils::GetModuleId(kModuleName);
    return m_moduleId;
}

void DownloadTaskDao::LiftStartLimit() {
    if (!m_startLimit) return;
    // The flag is cleared after the engine has agreed, so a failed attempt can be repeated by
    // calling again, and a call after success returns at once.
    if (!DownloadUtils::SetModuleTaskLimitStart(false, kModuleName)) return;
    m_startLimit = false;
    Log::Write(Log::kInfo, kDaoSource, __LINE__, "the start-up limit of the download tasks is lifted");
}

// ---- tasks ----

bool DownloadTaskDao::InitTaskBlock(DownloadTaskBlock& block, const std::string& idText) {
    const int module = GetModuleId();
    // Without a module id the block is left unprepared, so callers must test the result before
    // they hand the block to the engine; they do it with && in front of the call.
    if (module == -1) return false;
    DownloadUtils::InitBlock(block, module, static_cast<uint64_t>(IdOf(idText)));
    return true;
}

bool DownloadTaskDao::AcceptsNewTask(const DownloadTaskDTO& record) {
    // The file goes into its folder and nowhere else.
    const std::string& folder = record.GetPath();
    const std::string& name = record.GetFileName();
    // First the name alone is checked, before a folder is created for it; the resolved path is
    // checked once the folder exists.
    if (folder.empty() || !HFile::IsPlainFileName(name)) {
        Log::Write(Log::kWarning, kDaoSource, __LINE__, "AddTask: refused the file name [%s] in [%s]", name.c_str(),
                   folder.c_str());
        return false;
    }
    HFile::CreateDirs(folder);
    if (HFile::ResolveUnder(folder, name).empty()) {
        Log::Write(Log::kWarning, kDaoSource, __LINE__, "AddTask: [%s] leaves the folder [%s]", name.c_str(),
                   folder.c_str());
        return false;
    }
    // The module is tested here too, so that ReplaceTask learns of a missing engine before it
    // gives up the old files.
    return GetModuleId() != -1;
}

bool DownloadTaskDao::AddTask(DownloadTaskDTO* record, bool save) {
    // The engine calls below run before the lock is taken; m_lock is needed from the point where
    // the lists change.
    if (!record || !AcceptsNewTask(*record)) return false;
    const std::string& folder = record->GetPath();
    const std::string& name = record->GetFileName();
    const int module = GetModuleId();
    auto block = std::make_unique<DownloadTaskBlock>();
    // Id 0 stands for a task that has no id yet; the engine's id is read from llTaskId after the
    // start.
    DownloadUtils::InitBlock(*block, module, 0);
    DownloadUtils::SetBlockText(block->szUrl, sizeof block->szUrl, record->GetUrl());
    DownloadUtils::SetBlockText(block->szFolder, sizeof block->szFolder, folder);
    DownloadUtils::SetBlockText(block->szFileName, sizeof block->szFileName, name);
    // Tells the engine whether the task keeps its proposed name: 3 when the two names are equal, 2
    // when another name was chosen.
    block->nFlag1 = static_cast<int32_t>(name == record->GetProposedName() ? kTaskTypeSameName : kTaskTypeOtherName);
    if (!DownloadUtils::CallTaskEntry("Download_AddTask", block.get())) return false;
    if (!record->GetCookie().empty()) DownloadUtils::SetTaskCookies(block.get(), record->GetCookie());
    if (!DownloadUtils::CallTaskEntry("Download_StartTask", block.get())) return false;
    record->id = block->llTaskId;
    Guard g(m_lock);
    // The store keeps its own copy, so the caller still owns the record passed in and finds the
    // new id in it. The refresh list points at the stored copy, which stays at its address when
    // m_tasks grows, as the list holds pointers.
    m_tasks.push_back(std::make_unique<DownloadTaskDTO>(*record));
    m_refresh.push_back(m_tasks.back().get());
    if (save) SaveTaskList(false);
    return true;
}

bool DownloadTaskDao::StartTask(const std::string& idText, bool save) {
    Guard g(m_lock);
    auto block = std::make_unique<DownloadTaskBlock>();
    if (!InitTaskBlock(*block, idText)) return false;
    if (!DownloadUtils::CallTaskEntry("Download_StartTask", block.get())) return false;
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    // A task that is already followed is not entered a second time; the list file is written here
    // just when the task joins the refresh list.
    if (std::find(m_refresh.begin(), m_refresh.end(), record) == m_refresh.end()) {
        m_refresh.push_back(record);
        if (save) SaveTaskList(false);
    }
    record->state = kTaskWaiting;
    return true;
}

// Copies the engine's view of the task into the record. When the module or the query fails, the
// record is left untouched. No lock is taken and nothing is saved here; both are up to the caller.
bool DownloadTaskDao::QueryTask(DownloadTaskDTO* record) {
    if (!record || GetModuleId() == -1) return false;
    auto block = std::make_unique<DownloadTaskBlock>();
    DownloadUtils::InitBlock(*block, GetModuleId(), static_cast<uint64_t>(record->id));
    if (!DownloadUtils::CallTaskEntry("Download_QueryTask", block.get())) return false;
    record->SetUrl(Field(block->szUrlInUse, sizeof block->szUrlInUse));
    std::string name = Field(block->szFileName, sizeof block->szFileName);
    // The engine may not have a name to give yet; the proposed one then stands in, so the record
    // does not lose its name.
    if (name.empty()) name = record->GetProposedName();
    // A package KeldoHS loaded moved to its library: its place stays.
    if (!(record->state == kTaskFinished && record->GetLibLoadState() == "0")) {
        record->SetFileName(name);
        record->SetPath(Field(block->szFolder, sizeof block->szFolder));
    }
    // Just these four engine states are taken over. With any other value the record keeps the
    // state it had, for instance a paused one.
    const int32_t status = block->nState;
    if (status == kTaskWaiting || status == kTaskDownloading || status == kTaskFinished || status == kTaskFailed)
        record->state = status;
    // The engine's sizes are signed. A negative one such as -1 becomes 0, where a plain cast would
    // turn it into a huge number.
    record->filesize = static_cast<uint64_t>(std::max<int64_t>(0, block->llTotalSize));
    record->SetDownloadSize(static_cast<uint64_t>(std::max<int64_t>(0, block->llDownloadedSize)));
    record->SetErrorMsg(Field(block->szErrorText, sizeof block->szErrorText));
    record->SetApplyDec(Field(block->szSecondText, sizeof block->szSecondText));
    record->error = block->nErrorCode;
    return true;
}

bool DownloadTaskDao::PauseTask(const std::string& idText, bool save) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    auto block = std::make_unique<DownloadTaskBlock>();
    // Found is the answer; the record changes only when the engine paused it.
    if (!InitTaskBlock(*block, idText) || !DownloadUtils::CallTaskEntry("Download_PauseTask", block.get())) return true;
    // The old samples would otherwise count into the speed shown after a later start.
    record->ClearSpeedSamples();
    record->state = kTaskPaused;
    DropFromRefreshList(record->id);
    if (save) SaveTaskList(false);
    return true;
}

// Gives the full path of the task's file, or an empty text when the folder is empty, the name is
// not a plain file name or the path would leave the folder. ReleaseTask takes the empty text as an
// order to leave files alone.
std::string DownloadTaskDao::OwnFileOf(const DownloadTaskDTO& record) {
    const std::string& folder = record.GetPath();
    const std::string& name = record.GetFileName();
    if (folder.empty() || !HFile::IsPlainFileName(name)) return std::string();
    return HFile::ResolveUnder(folder, name);
}

// Ends the task in the engine and removes its files, but leaves the record in m_tasks, so that
// ReplaceTask can still keep it. The callers hold m_lock. A null record is allowed: the engine is
// asked to delete the id, and no file is removed here.
bool DownloadTaskDao::ReleaseTask(DownloadTaskDTO* record, const std::string& idText) {
    // Only the task's own file goes, and only one inside its folder: a
    // record of an older list file with another name keeps its file.
    std::string own;
    if (record) {
        own = OwnFileOf(*record);
        if (own.empty()) {
            Log::Write(Log::kWarning, kDaoSource, __LINE__, "DeleteTask: [%s] in [%s] is not the task's own file, kept",
                       record->GetFileName().c_str(), record->GetPath().c_str());
            auto block = std::make_unique<DownloadTaskBlock>();
            const bool done = InitTaskBlock(*block, idText) &&
                              DownloadUtils::CallTaskEntry("Download_DeleteTaskExceptFile", block.get());
            DropFromRefreshList(IdOf(idText));
            return done;
        }
    }
    const bool finished = record && record->state == kTaskFinished;
    auto block = std::make_unique<DownloadTaskBlock>();
    bool done = InitTaskBlock(*block, idText) && DownloadUtils::CallTaskEntry("Download_DeleteTask", block.get());
    // The file the record names (an unpacked file may have taken the
    // archive's place), and the engine's partial file.
    if (!own.empty()) {
        // The file itself is removed here just for a finished task; for an unfinished one the
        // partial file below is what remains of it.
        if (finished && HFile::IsFileExist(own)) std::remove(own.c_str());
        const std::string partial = own + kDownloadPartialSuffix;
        if (HFile::IsFileExist(partial)) std::remove(partial.c_str());
    }
    DropFromRefreshList(IdOf(idText));
    return done;
}

// Removes the first record with this id. It must be off the refresh list by then, or m_refresh
// would keep a pointer to freed memory; ReleaseTask sees to that.
void DownloadTaskDao::EraseTask(int64_t id) {
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->id != id) continue;
        (*it)->DeleteMembers();
        // The erase makes the iterator invalid, so the loop is left at once.
        m_tasks.erase(it);
        return;
    }
}

bool DownloadTaskDao::DeleteTask(const std::string& idText, bool save) {
    Guard g(m_lock);
    const int64_t id = IdOf(idText);
    // The id may be unknown to the list; the engine is asked all the same. The record is erased
    // whatever the engine answers, and the answer is what the caller gets.
    const bool done = ReleaseTask(FindTop(id), idText);
    EraseTask(id);
    if (save) SaveTaskList(false);
    return done;
}

bool DownloadTaskDao::DeleteTaskKeepFile(const std::string& idText, bool save) {
    Guard g(m_lock);
    auto block = std::make_unique<DownloadTaskBlock>();
    bool done = InitTaskBlock(*block, idText) &&
                DownloadUtils::CallTaskEntry("Download_DeleteTaskExceptFile", block.get());
    const int64_t id = IdOf(idText);
    // Before the erase below, because this compares ids through the pointers and needs the record
    // alive.
    DropFromRefreshList(id);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->id != id) continue;
        m_tasks.erase(it);
        break;
    }
    if (save) SaveTaskList(false);
    return done;
}

bool DownloadTaskDao::ReplaceTask(const std::string& idText, DownloadTaskDTO* fresh, bool save) {
    Guard g(m_lock);
    const int64_t id = IdOf(idText);
    DownloadTaskDTO* old = FindTop(id);
    // The new record is checked in full before anything is released, so a refused name or a
    // missing module costs the old task nothing.
    if (!old || !fresh || !AcceptsNewTask(*fresh)) return false;
    // The old files go first, so that the new download takes their name.
    ReleaseTask(old, idText);
    // Not saved inside, so the file is not written while both records are in the list. The new
    // record is added at the back, so EraseTask, which takes the first match, meets the old one
    // first.
    if (!AddTask(fresh, false)) {
        Log::Write(Log::kWarning, kDaoSource, __LINE__, "ReplaceTask: the new download of [%s] was refused, task %s kept",
                   fresh->GetFileName().c_str(), idText.c_str());
        // The old record is still listed, but it has left the refresh list and its files have been
        // released.
        if (save) SaveTaskList(false);
        return false;
    }
    EraseTask(id);
    if (save) SaveTaskList(false);
    return true;
}

bool DownloadTaskDao::SetCategory(const std::string& idText, const std::string& category, bool save) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    record->SetCategory(category);
    if (save) SaveTaskList(false);
    return true;
}

bool DownloadTaskDao::MoveToFront(const std::string& idText) {
    Guard g(m_lock);
    const int64_t id = IdOf(idText);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->id != id) continue;
        // Moves one task and keeps the order of the others: with A, B, C, D and the task C the
        // result is C, A, B, D.
        std::rotate(m_tasks.begin(), it, it + 1);
        return true;
    }
    return false;
}

bool DownloadTaskDao::MoveToBack(const std::string& idText) {
    Guard g(m_lock);
    const int64_t id = IdOf(idText);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if ((*it)->id != id) continue;
        // The mirror of MoveToFront: with A, B, C, D and the task B the result is A, C, D, B.
        std::rotate(it, it + 1, m_tasks.end());
        return true;
    }
    return false;
}

bool DownloadTaskDao::MarkFinished(const std::string& idText, bool save) {
    Guard g(m_lock);
    // The move itself does not save; the new order reaches the file with the save in SetCategory.
    MoveToFront(idText);
    return SetCategory(idText, kCategoryFinished, save);
}

bool DownloadTaskDao::RestoreTask(const std::string& idText, bool save) {
    Guard g(m_lock);
    MoveToBack(idText);
    // The answer comes from SetCategory and tells whether the record was found, not whether the
    // engine started the task.
    StartTask(idText, true);
    return SetCategory(idText, kCategoryDownloading, save);
}

bool DownloadTaskDao::MoveTaskToDustbin(const std::string& idText, bool save) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    // A task that is waiting or downloading is paused first, so the engine does not go on loading
    // into the dustbin. Finished, failed and paused tasks keep their state.
    if (record->state == kTaskWaiting || record->state == kTaskDownloading) PauseTask(idText, true);
    MoveToFront(idText);
    return SetCategory(idText, kCategoryDustbin, save);
}

bool DownloadTaskDao::SetState(const std::string& idText, int32_t state) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    record->state = state;
    return true;
}

bool DownloadTaskDao::ClearTaskSpeed(const std::string& idText) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    record->ClearSpeedSamples();
    return true;
}

void DownloadTaskDao::SetTaskAttribute(int64_t id, const std::string& key, const std::string& value) {
    Guard g(m_lock);
    // FindTaskPtr also looks among the members, so this reaches a package inside a task as well;
    // an unknown id is ignored.
    if (DownloadTaskDTO* record = FindTaskPtr(id)) record->SetAttribute(key, value);
}

// The pointers lead into the store and the lock ends with the return, so they hold just until the
// record is deleted or the list is loaded again. A caller that keeps the data longer takes
// CopyTasksByCategory.
std::vector<DownloadTaskDTO*> DownloadTaskDao::GetTasksByCategory(const std::string& category) {
    Guard g(m_lock);
    std::vector<DownloadTaskDTO*> records;
    for (const auto& t : m_tasks)
        if (t->GetCategory() == category) records.push_back(t.get());
    return records;
}

std::vector<DownloadTaskDTO> DownloadTaskDao::CopyTasksByCategory(const std::string& category) {
    Guard g(m_lock);
    std::vector<DownloadTaskDTO> records;
    for (const auto& t : m_tasks)
        if (t->GetCategory() == category) records.push_back(*t);
    return records;
}

std::vector<DownloadTaskDTO> DownloadTaskDao::GetAllTasks() {
    Guard g(m_lock);
    std::vector<DownloadTaskDTO> records;
    for (const auto& t : m_tasks) records.push_back(*t);
    return records;
}

bool DownloadTaskDao::GetTaskByIdCopy(const std::string& idText, DownloadTaskDTO* out) {
    Guard g(m_lock);
    // Looks at the top-level tasks alone, where GetTaskById also finds members. In both, a null
    // out turns the call into a test of whether the id exists.
    DownloadTaskDTO* record = FindTop(IdOf(idText));
    if (!record) return false;
    if (out) *out = *record;
    return true;
}

bool DownloadTaskDao::GetTaskById(const std::string& idText, DownloadTaskDTO* out) {
    if (idText.empty()) return false;
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTaskPtr(IdOf(idText));
    if (!record) return false;
    if (out) *out = *record;
    return true;
}

// Takes no lock itself, so the caller must hold m_lock, and for as long as it uses the pointer.
DownloadTaskDTO* DownloadTaskDao::FindTop(int64_t id) {
    for (const auto& t : m_tasks)
        if (t->id == id) return t.get();
    return nullptr;
}

DownloadTaskDTO* DownloadTaskDao::FindTaskPtr(int64_t id) {
    Guard g(m_lock);
    // All top-level tasks are tried before any member, so a member with the same id cannot hide a
    // task.
    if (DownloadTaskDTO* top = FindTop(id)) return top;
    for (const auto& t : m_tasks)
        if (DownloadTaskDTO* member = t->FindMember(id)) return member;
    return nullptr;
}

uint64_t DownloadTaskDao::AddDownloadingTime(int64_t id) {
    Guard g(m_lock);
    DownloadTaskDTO* record = FindTaskPtr(id);
    if (!record) return 0;
    // Adds the span between the two marks and then sets both to the present tick. With marks 1000
    // and 4000 the total grows by 3000; a second call adds nothing until lastMark has moved on.
    if (record->lastMark != record->startMark) record->downloadingtimes += record->lastMark - record->startMark;
    record->startMark = record->lastMark = wisp::GetTickCount();
    return record->downloadingtimes;
}

void DownloadTaskDao::SetFirstDownloadTime(int64_t id, const std::string& text) {
    Guard g(m_lock);
    if (DownloadTaskDTO* record = FindTaskPtr(id)) record->SetFirstDownloadTime(text);
}

bool DownloadTaskDao::AddMemberTask(int64_t parentId, std::unique_ptr<DownloadTaskDTO> member) {
    if (!member) return false;
    Guard g(m_lock);
    DownloadTaskDTO* parent = FindTaskPtr(parentId);
    if (!parent) return false;
    // One path inside the archive stands for one member. A second one is refused, and the record
    // passed in is freed with the unique_ptr.
    if (parent->HasMemberWithKpgPath(member->GetKpgPathInZip())) return false;
    parent->AddMember(std::move(member));
    return true;
}

bool DownloadTaskDao::SortTasks(int mode, const std::string& tabName) {
    Guard g(m_lock);
    // Checked before the mode, so a list with fewer than two tasks answers true for any mode. An
    // unknown tab name also answers true and changes nothing.
    if (m_tasks.size() < 2) return true;
    if (mode < 0 || mode > 2) return false;
    std::string category;
    if (tabName == "downloadingbtn")
        category = kCategoryDownloading;
    else if (tabName == "downloadfinishedbtn")
        category = kCategoryFinished;
    else if (tabName == "downloaddusbinbtn")
        category = kCategoryDustbin;
    else
        return true;
    // True when j belongs in front of i. Mode 0 puts the larger addtasktime first, mode 1 sorts by
    // name and mode 2 by size, both rising.
    auto before = [mode](const DownloadTaskDTO& j, const DownloadTaskDTO& i) {
        if (mode == 0) return i.addtasktime < j.addtasktime;
        if (mode == 1) return j.GetFileName() < i.GetFileName();
        return j.filesize < i.filesize;
    };
    // The records themselves change places, so the refresh list keeps
    // pointing at the same tasks.
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        for (size_t j = i + 1; j < m_tasks.size(); ++j) {
            // Tasks of other categories keep their places. With the sizes 30, x, 10, where x
            // belongs to another tab, mode 2 gives 10, x, 30.
            if (m_tasks[i]->GetCategory() != category || m_tasks[j]->GetCategory() != category) continue;
            if (before(*m_tasks[j], *m_tasks[i])) std::swap(m_tasks[i], m_tasks[j]);
        }
    }
    return true;
}

std::string DownloadTaskDao::TaskListPath() {
    return GlobalResource::GetInstance()->GetUserDataDir() + "keldowisptask.xml";
}

void DownloadTaskDao::SaveTaskList(bool foldTime) {
    Guard g(m_lock);
    const std::string path = TaskListPath();
    std::string text = kEmptyTaskList;
    if (!m_tasks.empty()) {
        TiXmlDocument doc;
        doc.Parse(kEmptyTaskList, nullptr, TIXML_ENCODING_UTF8);
        TiXmlElement* root = doc.RootElement();
        if (!root) return;
        for (const auto& t : m_tasks) {
            TiXmlElement task("task");
            t->WriteXml(&task, foldTime);
            root->InsertEndChild(task);
        }
        TiXmlPrinter printer;
        // No indent and no line breaks, so the same records give the same compact text, which the
        // comparison below relies on.
        printer.SetIndent("");
        printer.SetLineBreak("");
        doc.Accept(&printer);
        text = printer.Str();
    }
    // The refresh saves every second: a list that did not change since it
    // was written stays as it is on the disk.
    if (path == m_savedPath && text == m_savedText && HFile::IsFileExist(path)) return;
    // Written whole and renamed: a kill at any moment leaves the old list or
    // the new one.
    if (!WriteFileAtomic(path, text)) {
        Log::Write(Log::kError, kDaoSource, __LINE__, "SaveTaskList: cannot write [%s]", path.c_str());
        return;
    }
    // Remembered just after a successful write, so a failed one is tried again at the next save
    // even when the list has not changed.
    m_savedPath = path;
    m_savedText = std::move(text);
}

bool DownloadTaskDao::LoadTaskList() {
    const std::string path = TaskListPath();
    // Without a file the list in memory stays as it is; it is cleared further down, once a
    // document has been parsed.
    if (!HFile::IsFileExist(path)) return false;
    TiXmlDocument doc;
    if (!XmlLimits::LoadDocument(doc, path, true) || !doc.RootElement()) {
        // Kept aside for a person to look at; the next save writes a new one.
        const std::string aside = path + ".broken-" + UInt64ToString(static_cast<uint64_t>(time(nullptr)));
        rename(path.c_str(), aside.c_str());
        Log::Write(Log::kError, kDaoSource, __LINE__, "LoadTaskList: [%s] does not parse, kept as [%s]", path.c_str(),
                   aside.c_str());
        return false;
    }
    Guard g(m_lock);
    // The pointers go before the records they point at.
    m_refresh.clear();
    m_tasks.clear();
    // The file read need not be what this store would write for it.
    m_savedText.clear();
    std::set<int64_t> seen;
    for (const TiXmlElement* e = doc.RootElement()->FirstChildElement("task"); e;
         e = e->NextSiblingElement("task")) {
        auto record = std::make_unique<DownloadTaskDTO>();
        record->ReadXml(e);
        // The first record with an id wins: of the ids 5, 7, 5 the last is dropped. FindTop would
        // never reach it anyway.
        if (!seen.insert(record->id).second) continue;
        // Read before the move below, which leaves record empty. Only waiting and downloading
        // tasks return to the refresh list; the others are just listed.
        const bool active = record->state == kTaskWaiting || record->state == kTaskDownloading;
        m_tasks.push_back(std::move(record));
        if (active) m_refresh.push_back(m_tasks.back().get());
    }
    return true;
}

bool DownloadTaskDao::IsKeepRefresh() {
    // The flag has a lock of its own, so asking for it does not wait for a thread that holds
    // m_lock during an engine call or a save.
    std::lock_guard<std::mutex> g(m_keepLock);
    return m_keepRefresh;
}

void DownloadTaskDao::SetKeepRefresh(bool on) {
    std::lock_guard<std::mutex> g(m_keepLock);
    m_keepRefresh = on;
}

size_t DownloadTaskDao::RefreshListSize() {
    Guard g(m_lock);
    return m_refresh.size();
}

bool DownloadTaskDao::IsOnRefreshList(int64_t id) {
    Guard g(m_lock);
    for (DownloadTaskDTO* r : m_refresh)
        if (r->id == id) return true;
    return false;
}

void DownloadTaskDao::DropFromRefreshList(int64_t id) {
    Guard g(m_lock);
    // Takes out every entry with this id, and does nothing when there is none. It reads the id
    // through the stored pointers, so it must run while the records still exist.
    m_refresh.erase(std::remove_if(m_refresh.begin(), m_refresh.end(), [id](DownloadTaskDTO* r) { return r->id == id; }),
                    m_refresh.end());
}

// Empties the store in memory; neither the engine nor the list file is touched. Forgetting the
// saved text makes the next SaveTaskList write the file again.
void DownloadTaskDao::Clear() {
    Guard g(m_lock);
    m_refresh.clear();
    m_tasks.clear();
    m_savedText.clear();
}
