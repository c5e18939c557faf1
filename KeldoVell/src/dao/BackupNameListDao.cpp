/*
 * Fetches the list of cloud backups on the worker's thread and keeps it for callers on other
 * threads. Run downloads an XML file, parses it into a map of its own, swaps that into m_records
 * under the lock and reports the outcome. The lookup and copy methods hand out copies, so callers
 * hold no reference into the shared map. m_bListValid tells whether the last finished fetch
 * succeeded; the records themselves outlive a failed one.
 */
#include "KeldoVell/src/dao/BackupNameListDao.h"

#include <algorithm>

#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/utils/CopyDataMap.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/Jquery.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kNameListSource = "src/dao/BackupNameListDao.cpp";
const char* const kListFile = "backnamelist.xml";
}  // namespace

bool BackupNameListDao::SetParam(const ParamMap& params) {
    StdString hwnd;
    if (!GetMapValue(params, u"hwnd", hwnd)) return false;
    auto job = std::make_shared<Job>();
    {
        HAutoLock g(m_lock);
        job->resultWnd = ReadWindowNumber(hwnd);
    }
    return Restart(job);
}

void BackupNameListDao::Run() {
    std::shared_ptr<Job> job = RunJob<Job>();
    if (!job) return;
    const bool ok = GetNameList();
    Report(job->resultWnd, CloudBackupManager::kCopyDataNameList, ok ? "getNameListSuccess" : "getNameListFailed");
}

bool BackupNameListDao::GetNameList() {
    std::string folder = HFileEx::NormalizeDirPath(ProgramFolder() + "temp/");
    HFile::CreateDirs(folder);
    // A leftover list is removed first, so that old data under the same name is not taken for the
    // new download.
    if (HFile::IsFileExist(folder + kListFile)) HFileEx::DeletePath(folder + kListFile);
    const std::string url = SysText(Global()->GetText(u"keldovell.cloudbackup.backuplist.url"));
    std::string name = kListFile;
    const bool fetched = IsHttpsUrl(url, "backup list address") && RequestServerData(url, folder, name);
    // Built after the download, because RequestServerData writes back the folder and name the
    // engine really used.
    const std::string path = HFileEx::NormalizeDirPath(folder) + name;
    RecordMap records;
    // Parsed into a local map without the lock, so that readers wait only for the swap below.
    if (fetched) ParseNameList(path, records);
    HAutoLock g(m_lock);
    // A stopped run's outcome belongs to no list any more.
    if (IsStopped()) return false;
    if (!fetched) {
        // Only the flag drops: the records of the last good fetch stay and can still be copied or
        // searched.
        m_bListValid = false;
        return false;
    }
    m_records.swap(records);
    m_bListValid = true;
    return true;
}

void BackupNameListDao::ParseNameList(const std::string& path, RecordMap& records) {
    records.clear();
    Jquery doc;
    // A file that does not load, or has no backupname element, leaves the map empty; GetNameList
    // then stores an empty list that counts as valid.
    if (!doc.LoadFile(path, true)) return;
    TiXmlElement* names = Jquery::FindFirst(doc.GetDocument(), "backupname");
    if (!names) return;
    for (TiXmlElement* item : Jquery::Find(names, ">item")) {
        CloudBackupRecord record;
        record.strBackupName = SysText(UrlDecode(Jquery::GetAttrW(item, "value")));
        record.strLastUpdateTime = Jquery::GetAttr(item, "lastupdatetime");
        record.strVellVersion = Jquery::GetAttr(item, "vellversion");
        record.strUrlDownload = Jquery::GetAttr(item, "URLDownload");
        record.strUrlDelete = Jquery::GetAttr(item, "URLDelete");
        // emplace keeps the first entry when two items decode to the same name.
        records.emplace(record.strBackupName, record);
    }
}

bool BackupNameListDao::CompareByLastUpdateTime(const CloudBackupRecord& a, const CloudBackupRecord& b) {
    // Newest first, by comparing text: "2024-02-01" comes before "2024-01-31". This matches the
    // order in time only while the times have a fixed width with leading zeros, as "9:00" would
    // rank above "10:00".
    return SysToWide(a.strLastUpdateTime) > SysToWide(b.strLastUpdateTime);
}

std::vector<CloudBackupRecord> BackupNameListDao::SortedList(const RecordMap& records) {
    std::vector<CloudBackupRecord> list;
    for (const auto& entry : records) list.push_back(entry.second);
    // The stable sort leaves records of equal time in the map's order, so the list does not
    // shuffle between calls.
    std::stable_sort(list.begin(), list.end(), CompareByLastUpdateTime);
    return list;
}

bool BackupNameListDao::CopySortedList(std::vector<CloudBackupRecord>& list) const {
    HAutoLock g(m_lock);
    // Filled even when the return value is false, so a caller must look at the flag to know
    // whether the list is current.
    list = SortedList(m_records);
    return m_bListValid;
}

bool BackupNameListDao::CopyRecordMap(RecordMap& records) const {
    HAutoLock g(m_lock);
    records = m_records;
    return m_bListValid;
}

bool BackupNameListDao::FindRecord(const std::string& name, CloudBackupRecord& record) const {
    RecordMap records;
    // The validity flag is ignored here, so a record from an earlier fetch is still found.
    CopyRecordMap(records);
    auto it = records.find(name);
    if (it == records.end()) {
        Log::Write(Log::kWarning, kNameListSource, __LINE__, "CloudBackupDataDao::DeleteRecordById Not found backupname");
        return false;
    }
    record = it->second;
    return true;
}

bool BackupNameListDao::DeleteRecordById(const std::string& name) {
    std::string url;
    {
        HAutoLock g(m_lock);
        auto it = m_records.find(name);
        if (it == m_records.end()) {
            Log::Write(Log::kWarning, kNameListSource, __LINE__,
                       "CloudBackupDataDao::DeleteRecordById Not found backupname");
            return false;
        }
        // The address is copied so that the lock can be released: the post may poll 50 times at
        // 200 ms, about 10 s, and readers would be blocked meanwhile.
        url = it->second.strUrlDelete;
    }
    if (!IsHttpsUrl(url, "backup delete address")) return false;
    const bool posted = RequestAjaxPost(url, std::string(), std::string());
    if (posted) {
        HAutoLock g(m_lock);
        // Erased by name, not through the iterator found above, because a fetch may have swapped
        // the map during the post. True means that the engine took the request, not that the
        // server confirmed the deletion.
        m_records.erase(name);
    }
    return posted;
}

bool BackupNameListDao::IsListValid() const {
    HAutoLock g(m_lock);
    return m_bListValid;
}

void BackupNameListDao::ClearListValid() {
    HAutoLock g(m_lock);
    // Marks the list as out of date without emptying it; the next successful fetch sets the flag
    // again.
    m_bListValid = false;
}
