// The worker that fetches the list of the user's backups from the cloud
// data service (backnamelist.xml, into <program folder>temp/), keeps it as
// records by backup name, reports 2124 "getNameListSuccess" or
// "getNameListFailed", and deletes one backup on the service. The records
// and the list-valid flag are guarded by the worker's lock; a delete holds
// it only to look the name up and to erase the record, never while its
// request runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "KeldoVell/src/dao/BackupActionDao.h"
#include "KeldoVell/src/dto/CloudBackupRecord.h"

class BackupNameListDao : public BackupActionDao {
public:
    // Byte-wise ordered names; the first of equal names wins.
    using RecordMap = std::map<std::string, CloudBackupRecord>;

    // "hwnd": the window of the result.
    bool SetParam(const ParamMap& params) override;
    void Run() override;

    // Downloads and reads the list: true (the list valid, also when empty)
    // once it came; false (the old records kept, not valid) when not.
    bool GetNameList();
    // The "item"s of the first "backupname" element into the map (a file
    // that is not XML gives none).
    static void ParseNameList(const std::string& path, RecordMap& records);
    // The records, newest lastupdatetime first (ties in name order); the
    // list-valid flag.
    bool CopySortedList(std::vector<CloudBackupRecord>& list) const;
    bool CopyRecordMap(RecordMap& records) const;
    bool FindRecord(const std::string& name, CloudBackupRecord& record) const;
    // Asks the service to delete the backup (its URLDelete, https only) on
    // the caller's thread; the record goes once the engine ran the request.
    bool DeleteRecordById(const std::string& name);
    bool IsListValid() const;
    void ClearListValid();
    // The records in that order.
    static std::vector<CloudBackupRecord> SortedList(const RecordMap& records);
    // The order of CopySortedList: the greater time text first.
    static bool CompareByLastUpdateTime(const CloudBackupRecord& a, const CloudBackupRecord& b);

private:
    struct Job {
        gui::WindowHandle resultWnd = 0;
    };

    bool m_bListValid = false;
    RecordMap m_records;
};
