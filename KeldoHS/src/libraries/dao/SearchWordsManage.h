// The user's ten most recent search words, most recent first, for the
// search box of the result pages. The list lives in
// userdata/LatelySearchWord.ini of the program folder: UTF-8, one word per
// line, each ended by a line feed. One lock guards the list and the file;
// every change is saved while it is held.
#pragma once

#include <string>
#include <vector>

#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class SearchWordsManage {
public:
    static SearchWordsManage* GetInstance();

    // rootFolder ends with "/"; empty means the configured program folder.
    explicit SearchWordsManage(const std::string& rootFolder = std::string());

    // Replaces the list by the file's words (a missing file is created
    // empty); false when the file cannot be read.
    bool Load();
    // Writes the list; the file is replaced whole, so a crash leaves the
    // old list or the new one.
    bool Save();
    // Puts the trimmed word first (moved when it is there already, the
    // oldest dropped beyond ten). A line break inside it becomes a blank,
    // so one word stays one line. False for a blank word (nothing saved).
    bool AddWord(const StdString& word);
    bool RemoveWord(const StdString& word);
    std::vector<StdString> GetWords();
    int GetMaxCount() const { return kMaxCount; }
    // The file's path; its folder is created when missing.
    std::string GetFilePath();

    static constexpr int kMaxCount = 10;

private:
    bool SaveLocked();

    HLock m_lock;
    std::string m_rootFolder;
    std::vector<StdString> m_words;
};
