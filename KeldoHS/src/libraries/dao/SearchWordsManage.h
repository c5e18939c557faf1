// The user's ten most recent search words, most recent first, for the
// search box of the result pages. The list lives in
// userdata/LatelySearchWord.ini of the program folder: UTF-8, one word per
// line, each ended by a line feed. One lock guards the list; a change is
// written behind the answers by a writer thread of its own, at most once an
// interval (and whole, by rename), so that a search never waits for the
// disk: a kill -9 loses at most the changes of the last interval, a clean
// stop (Flush) none.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/core/StdString.h"

class SearchWordsManage {
public:
    static SearchWordsManage* GetInstance();

    // The longest a change waits before it is on disk.
    static constexpr int kSaveIntervalMs = 1000;

    // rootFolder ends with "/"; empty means the configured program folder.
    explicit SearchWordsManage(const std::string& rootFolder = std::string(), int saveIntervalMs = kSaveIntervalMs);
    // Writes what is pending and ends the writer.
    ~SearchWordsManage();
    SearchWordsManage(const SearchWordsManage&) = delete;
    SearchWordsManage& operator=(const SearchWordsManage&) = delete;

    // Replaces the list by the file's words (a missing file is created
    // empty); false when the file cannot be read.
    bool Load();
    // Writes the list now; the file is replaced whole, so a crash leaves
    // the old list or the new one.
    bool Save();
    // Puts the trimmed word first (moved when it is there already, the
    // oldest dropped beyond ten) and has it written behind. A line break
    // inside it becomes a blank, so one word stays one line. False for a
    // blank word (nothing changes).
    bool AddWord(const StdString& word);
    bool RemoveWord(const StdString& word);
    std::vector<StdString> GetWords();
    int GetMaxCount() const { return kMaxCount; }
    // The file's path; its folder is created when missing.
    std::string GetFilePath();
    // Writes a pending change now and ends the writer; later changes are
    // written at once, as the server's stop leaves no writer behind.
    void Flush();

    static constexpr int kMaxCount = 10;

private:
    // After a change for the file at path, under the lock.
    void ChangedLocked(const std::string& path);
    void WriterLoop();
    // Writes the list as it is now unless a newer one is on disk already.
    bool WriteCurrent();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_rootFolder;
    std::vector<StdString> m_words;
    // Where the next write goes.
    std::string m_path;
    const int m_intervalMs;
    // Changes made and changes on disk, counted.
    uint64_t m_changes = 0;
    uint64_t m_written = 0;
    bool m_writeBehind = true;
    bool m_stop = false;
    std::thread m_writer;
    // One file write at a time, the newest list last.
    std::mutex m_fileMutex;
};
