/*
 * Finds commands and alarms by keyword, keeps the recent search words on disk and suggests names
 * close to what was typed. Search and suggestion work on the lists LibraryDataDTO returns and
 * leave the record files alone. The history calls go through ReadRecords and WriteRecords, which
 * take their path from GetRecordFilePath and share one process-wide lock. Adding or deleting a
 * word holds that lock across read, change and write while both helpers take it again, so the lock
 * must let the same thread enter twice.
 */
#include "navi/dao/CommandAlarmSuggestDAO.h"

#include <algorithm>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "navi/dao/CommandAlarmDAO.h"
#include "platform/AtomicFile.h"
#include "upgrade/utils/UpgradeUtils.h"
#include "utils/HFile.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

// Both sides of a search comparison must pass through here; folding just one of them would lose
// matches that differ in case or spacing.
StdString Folded(const StdString& text) {
    StdString out(text);
    out.ToLower();
    return CommandAlarmDAO::NormalizeWhitespace(out);
}

void LogOpenFailed(const std::string& path) {
    LOG_INFO("open file:[%s] failed.", path.c_str());
}

// Takes out the first match only. That is enough because AddHistoryRecord removes a word before
// inserting it, so its lists gain no second copy.
void RemoveWord(std::vector<StdString>& words, const StdString& word) {
    auto it = std::find(words.begin(), words.end(), word);
    if (it != words.end()) words.erase(it);
}

// The name in whitespace-normalized form, with the position LongestCommonSubstring reported for
// the shared run, which later serves as the sort key.
struct Candidate {
    StdString name;
    int start;
};
}  // namespace

// One lock serves all libraries and both lists. As a function static it is built on first use,
// also when several threads arrive together.
HLock& CommandAlarmSuggestDAO::GetRecordFileLock() {
    static HLock lock;
    return lock;
}

// Clears and fills only the list the action names. On an empty keyword, a failed lookup or another
// action, both vectors keep what the caller passed in.
void CommandAlarmSuggestDAO::SearchCommandAlarm(const StdString& libId, const StdString& libVersion,
                                                const StdString& action, const StdString& keyword,
                                                std::vector<tagCommandDTO>& commands,
                                                std::vector<tagAlarmDTO>& alarms) {
    if (keyword.IsEmpty()) return;
    std::vector<tagCommandDTO> allCommands;
    std::vector<tagAlarmDTO> allAlarms;
    if (!LibraryDataDTO::GetInstance()->GetCommandAndAlarmLists(libId, libVersion, allCommands, allAlarms)) return;
    const StdString word = Folded(keyword);
    if (action == CommandAlarmDAO::kCommandAction) {
        commands.clear();
        // Name and format are joined by a blank, so one search covers both and the last word of
        // the name does not run into the first of the format.
        for (const tagCommandDTO& c : allCommands)
            if (Folded(c.cmdName + StdString(u" ") + c.cmdFormat).Find(word) >= 0) commands.push_back(c);
    } else if (action == CommandAlarmDAO::kAlarmAction) {
        alarms.clear();
        for (const tagAlarmDTO& a : allAlarms)
            if (Folded(a.alarmName).Find(word) >= 0) alarms.push_back(a);
    }
}

// Swaps the file name of the library's data file for the record name: "/data/lib/list.xml" with
// the command action gives "/data/lib/command_record.ini".
std::string CommandAlarmSuggestDAO::GetRecordFilePath(const StdString& libId, const StdString& libVersion,
                                                      const StdString& action) {
    const char* name = action == CommandAlarmDAO::kCommandAction ? "command_record.ini"
                       : action == CommandAlarmDAO::kAlarmAction ? "alarm_record.ini"
                                                                 : nullptr;
    if (!name) return std::string();
    LibraryDTOPtr lib = LibraryDataDTO::GetInstance()->GetLibrary(libId, libVersion);
    if (!lib) return std::string();
    // A library without command data has no folder to keep the words in:
    // an empty folder part would put the file at the file system's root.
    const std::string dataFile = lib->CopyCommandAndAlarmPath();
    // No slash at all and a slash at position 0 are both refused, since neither leaves a folder
    // name in front of it.
    const size_t slash = dataFile.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    return dataFile.substr(0, slash) + "/" + name;
}

// An empty result can mean no words yet or a file that could not be opened; only the log tells
// them apart.
std::vector<StdString> CommandAlarmSuggestDAO::ReadRecords(const StdString& libId, const StdString& libVersion,
                                                           const StdString& action) {
    std::vector<StdString> words;
    HAutoLock lock(GetRecordFileLock());
    const std::string path = GetRecordFilePath(libId, libVersion, action);
    HFile file;
    if (path.empty() || !file.Open(path, "a+")) {
        LogOpenFailed(path);
        return words;
    }
    StdString line;
    // The count is tested first, so reading stops at ten words. Blank lines are skipped and do not
    // use up a place.
    while (words.size() < kMaxRecords && file.ReadLine(line)) {
        line.Trim();
        if (!line.IsEmpty()) words.push_back(line);
    }
    file.Close();
    return words;
}

// Stores one word per line, so a word must not contain a line break; AddHistoryRecord sees to that
// by normalizing first. An empty list writes an empty file.
bool CommandAlarmSuggestDAO::WriteRecords(const StdString& libId, const StdString& libVersion, const StdString& action,
                                          const std::vector<StdString>& words) {
    HAutoLock lock(GetRecordFileLock());
    const std::string path = GetRecordFilePath(libId, libVersion, action);
    std::string data;
    for (size_t i = 0; i < words.size() && i < kMaxRecords; ++i) data += WideToUtf8(words[i]) + "\n";
    // Replaced whole: a crash while writing keeps the old words.
    if (path.empty() || !WriteFileAtomic(path, data)) {
        LogOpenFailed(path);
        return false;
    }
    return true;
}

std::vector<StdString> CommandAlarmSuggestDAO::GetHistoryRecords(const StdString& libId, const StdString& libVersion,
                                                                 const StdString& action) {
    return ReadRecords(libId, libVersion, action);
}

// Moves a known word to the front or adds a new one there. A word that is blank after trimming is
// not inserted.
void CommandAlarmSuggestDAO::AddHistoryRecord(const StdString& libId, const StdString& libVersion,
                                              const StdString& action, const StdString& word) {
    StdString normalized = CommandAlarmDAO::NormalizeWhitespace(word);
    normalized.Trim();
    // One locked step, so that two requests cannot lose each other's word.
    HAutoLock lock(GetRecordFileLock());
    std::vector<StdString> words = ReadRecords(libId, libVersion, action);
    RemoveWord(words, normalized);
    if (!normalized.IsEmpty()) {
        // Drops the oldest word before the insert. With ten stored, a new word makes it 10, 9, 10;
        // a word already among them was removed above, so nine remain and nothing else is lost.
        if (words.size() >= kMaxRecords) words.pop_back();
        words.insert(words.begin(), normalized);
    }
    WriteRecords(libId, libVersion, action, words);
}

// A word that is not in the list leaves the words as they were, though the file is still written
// again.
void CommandAlarmSuggestDAO::DeleteHistoryRecord(const StdString& libId, const StdString& libVersion,
                                                 const StdString& action, const StdString& word) {
    StdString trimmed(word);
    trimmed.Trim();
    HAutoLock lock(GetRecordFileLock());
    std::vector<StdString> words = ReadRecords(libId, libVersion, action);
    RemoveWord(words, trimmed);
    WriteRecords(libId, libVersion, action, words);
}

std::vector<StdString> CommandAlarmSuggestDAO::GetInputSuggest(const StdString& libId, const StdString& libVersion,
                                                               const StdString& action, const StdString& word) {
    std::vector<StdString> answer;
    std::vector<tagCommandDTO> commands;
    std::vector<tagAlarmDTO> alarms;
    if (!LibraryDataDTO::GetInstance()->GetCommandAndAlarmLists(libId, libVersion, commands, alarms)) return answer;
    std::vector<StdString> names;
    if (action == CommandAlarmDAO::kCommandAction) {
        for (const tagCommandDTO& c : commands) names.push_back(c.cmdName);
    } else if (action == CommandAlarmDAO::kAlarmAction) {
        for (const tagAlarmDTO& a : alarms) names.push_back(a.alarmName);
    } else {
        return answer;
    }
    // Only whitespace is levelled here; unlike the search, letter case is handed on as typed.
    const StdString typed = CommandAlarmDAO::NormalizeWhitespace(word);
    std::vector<Candidate> candidates;
    int best = 0;
    for (const StdString& raw : names) {
        const StdString name = CommandAlarmDAO::NormalizeWhitespace(raw);
        int start = 0;
        const int length = UpgradeUtils::LongestCommonSubstring(typed.CStr(), name.CStr(), start);
        // Keeps just the names that tie for the longest run. For lengths 2, 3, 3, 1 the first name
        // is dropped when the 3 arrives, the second 3 joins it and the 1 is skipped.
        if (length <= 0 || length < best) continue;
        if (length > best) {
            candidates.clear();
            best = length;
        }
        candidates.push_back({name, start});
    }
    // The stable sort keeps names with equal start in library order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
    // Names that are equal after normalizing appear once, at their earliest place.
    for (const Candidate& c : candidates)
        if (std::find(answer.begin(), answer.end(), c.name) == answer.end()) answer.push_back(c.name);
    return answer;
}
