// The search of the command and alarm reference: keyword matches, the last
// ten words searched per library and list (remembered in a small file beside
// the library's unpacked command and alarm file), and name suggestions while
// the user types.
//
// The action names the list: "getCommandList" or "getAlarmlist".
#pragma once

#include <string>
#include <vector>

#include "libraries/dto/LibraryRecords.h"
#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class CommandAlarmSuggestDAO {
public:
    // Fills the list the action names with the records whose text holds the
    // keyword (case and line breaks aside); nothing for an empty keyword or
    // a library that is not installed.
    static void SearchCommandAlarm(const StdString& libId, const StdString& libVersion, const StdString& action,
                                   const StdString& keyword, std::vector<tagCommandDTO>& commands,
                                   std::vector<tagAlarmDTO>& alarms);

    static std::vector<StdString> GetHistoryRecords(const StdString& libId, const StdString& libVersion,
                                                    const StdString& action);
    // The word first, without repeating it; at most ten are kept.
    static void AddHistoryRecord(const StdString& libId, const StdString& libVersion, const StdString& action,
                                 const StdString& word);
    static void DeleteHistoryRecord(const StdString& libId, const StdString& libVersion, const StdString& action,
                                    const StdString& word);
    // The names sharing the longest run of text with the typed word, those
    // where it begins earlier first.
    static std::vector<StdString> GetInputSuggest(const StdString& libId, const StdString& libVersion,
                                                  const StdString& action, const StdString& word);

    // The record file of the library and list; empty (never opened) for a
    // library that is not installed, one without command data, or another
    // action. Only the registry's library folder names it.
    static std::string GetRecordFilePath(const StdString& libId, const StdString& libVersion, const StdString& action);
    // The remembered words (at most ten); a missing file is created empty.
    static std::vector<StdString> ReadRecords(const StdString& libId, const StdString& libVersion,
                                              const StdString& action);
    // Replaces the file whole with the first ten words.
    static bool WriteRecords(const StdString& libId, const StdString& libVersion, const StdString& action,
                             const std::vector<StdString>& words);

    // Held over every read and write of a record file, and over the whole
    // read, change and write of an add or a delete.
    static HLock& GetRecordFileLock();

    static constexpr size_t kMaxRecords = 10;
};
