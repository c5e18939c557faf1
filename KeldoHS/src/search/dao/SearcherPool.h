// One open searcher per index folder, shared by every search of the process:
// opening a folder's reader (its segments, term index and norms) cost more
// than a search of it. A folder's searcher is opened again when the folder
// was replaced or rewritten (its identity, or that of its segments.gen,
// changed), and dropped when the folder is gone; searches that still hold
// the old one finish on it. At most FolderBound() are kept, those used
// longest ago closed first.
//
// Each folder is read through its own ReadAheadDirectory, never through the
// engine's shared table of open folders: that table counts its users in two
// counters of which one is read unlocked, and concurrent opens and closes of
// one folder freed it twice.
#pragma once

#include <CLucene.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace searchcore {
class StoredFieldsFile;
}

class SearcherPool {
public:
    // The folders kept: every installed library's index and spell folders
    // (a search without hits corrects its text over the spell folders of
    // the libraries it searched), so that searches over all of them in turn
    // never close what the next one opens, and kMinFolders more for the
    // virtual folders'.
    static constexpr size_t kMinFolders = 32;
    static size_t FolderBound();

    // Readers of one folder at most: a reader loads stored fields under a
    // lock of its own, so searches of many threads share a few.
    static constexpr size_t kReadersPerFolder = 4;

    // The open searchers of one folder (one at first, more while searches
    // run side by side); closed when the last holder lets go.
    class Entry {
    public:
        Entry(const std::string& folder, const std::string& stamp);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // A searcher for one search, the one with the fewest users (a new
        // one while there are fewer than kReadersPerFolder); given back
        // with Release.
        lucene::search::IndexSearcher* Acquire();
        void Release(lucene::search::IndexSearcher* searcher);
        const std::string& Stamp() const { return m_stamp; }
        // This opening's number, never given to another: what the kept
        // analysed texts of its documents are found by.
        uint64_t Serial() const { return m_serial; }
        // The folder's stored fields read straight from its file, shared by
        // every searcher of this opening; null where the engine reads them.
        const searchcore::StoredFieldsFile* Stored() const { return m_stored.get(); }
        // What tells this opening's index from another's
        // (StoredFieldsFile::ContentStamp), worked out at the first call;
        // empty when it cannot be told (no Stored()).
        const std::string& ContentStamp();

    private:
        struct Slot {
            lucene::store::Directory* directory = nullptr;
            lucene::search::IndexSearcher* searcher = nullptr;
            int users = 0;
        };
        // Throws CLuceneError when the folder holds no index that opens.
        Slot Open() const;
        std::string m_folder;
        std::string m_stamp;
        const uint64_t m_serial;
        std::mutex m_mutex;
        std::vector<Slot> m_slots;
        std::unique_ptr<searchcore::StoredFieldsFile> m_stored;
        std::once_flag m_stampOnce;
        std::string m_contentStamp;
    };
    typedef std::shared_ptr<Entry> EntryPtr;

    static SearcherPool& GetInstance();

    // The searcher of the folder as it is now. Throws CLuceneError when the
    // folder holds no index that opens.
    EntryPtr Get(const std::string& folder);
    // Whether a searcher of the folder as it is now is kept (no opening).
    bool HasCurrent(const std::string& folder);
    // Closes every kept searcher (held ones when their holders let go).
    void Clear();
    size_t GetCount();

    // What identifies the folder's current index: empty when the folder is missing.
    static std::string FolderStamp(const std::string& folder);

private:
    SearcherPool() = default;
    // Drops the folders that changed or went, after an index change.
    void PruneLocked();

    struct Kept {
        EntryPtr entry;
        std::list<std::string>::iterator use;
    };
    std::mutex m_mutex;
    std::map<std::string, Kept> m_folders;
    std::list<std::string> m_uses;  // most recently used first
    uint64_t m_seenChanges = 0;
};
