/*
 * Checks that the user data file under the program's directory is the one a separate record lists
 * by path and size, and deletes it together with the proxy data file when it is not. The check
 * runs from the cheapest test to the dearest: user data present, record present, then the record's
 * pairs. Nothing is kept between calls.
 */
#include "KeldoVell/src/utils/AccountDataFiles.h"

#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/StrUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kAccountDataSource = "src/dlg/DlgMain.cpp";

// Whether the record holds the pair (path, size) of the file.
bool RecordNamesFile(const std::string& recordPath, const StdString& filePath, int64_t fileSize) {
    HFile record;
    // A record that cannot be opened counts as no match, so the caller deletes both files.
    if (!record.Open(recordPath, "rb")) return false;
    const StdString size = DecimalText(fileSize);
    bool found = false;
    bool pathPending = false;
    bool pathMatches = false;
    StdString line;
    // Lines are read in twos, path then size, and a blank line drops a half-read pair: "A", "",
    // "B", "10" yields only the pair (B, 10).
    while (!found && record.ReadLine(line)) {
        line.Trim();
        if (line.IsEmpty()) {
            pathPending = false;
            continue;
        }
        if (!pathPending) {
            pathMatches = line.EqualsIgnoreCase(filePath);
            pathPending = true;
        } else {
            found = pathMatches && line == size;
            pathPending = false;
        }
    }
    record.Close();
    return found;
}

void DeleteAccountData(const std::string& userData, const std::string& proxyData) {
    HFileEx::DeletePath(userData);
    HFileEx::DeletePath(proxyData);
}
}  // namespace

std::string GetAccountDataRecordPath() {
    std::string appData = HFileEx::GetAppDataDir();
    return appData.empty() ? std::string() : appData + "Common Files/tavrel/Keldo Vell/Data Sources/data.db";
}

void CheckAccountDataFiles(const std::string& exeDir, const std::string& recordPath) {
    // exeDir must end with a separator, since the names are appended directly.
    const std::string userData = exeDir + "userdata/userDllData_new";
    const std::string proxyData = exeDir + "userdata/proxyData_new";
    // Only the user data is tested, so proxy data on its own is left alone.
    if (!HFile::IsFileExist(userData)) {
        Log::Write(Log::kInfo, kAccountDataSource, __LINE__, "userDllData does not exit when program was launched first");
        return;
    }
    const std::string record = recordPath.empty() ? GetAccountDataRecordPath() : recordPath;
    if (record.empty() || !HFile::IsFileExist(record)) {
        DeleteAccountData(userData, proxyData);
        Log::Write(Log::kInfo, kAccountDataSource, __LINE__,
                   "userDllData and proxyData file had been deleted because of data.db does not exist.");
        return;
    }
    if (RecordNamesFile(record, SysToWide(userData), HFile::GetFileSize(userData))) return;
    DeleteAccountData(userData, proxyData);
    Log::Write(Log::kInfo, kAccountDataSource, __LINE__,
               "userDllData and proxyData file had been deleted because of data.db info error.");
}
