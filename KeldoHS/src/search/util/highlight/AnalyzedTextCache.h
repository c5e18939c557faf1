// The analysed words of stored texts the result pages highlighted lately,
// found again by where the text was read: the index folder as opened (a
// number SearcherPool gives each opening, never given twice), the
// document, the stored field and the field the analyzer cut it for. A
// folder's entries go when its opening is closed (the folder was replaced
// or dropped); when the words held pass the budget the entries used longest
// ago go. Entries are shared: one dropped while a search reads it stays
// alive until that search lets go. Safe for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "search-core/AnalyzedText.h"

class AnalyzedTextCache {
public:
    typedef std::shared_ptr<const searchcore::AnalyzedText> TextPtr;

    struct Key {
        uint64_t folder;
        int32_t doc;
        const void* analyzer;
        std::wstring fields;  // the analyzer's field, NUL, the stored field
        bool operator==(const Key& other) const {
            return folder == other.folder && doc == other.doc && analyzer == other.analyzer && fields == other.fields;
        }
    };

    // The process-wide cache (32 MiB of words).
    static AnalyzedTextCache& GetInstance();
    explicit AnalyzedTextCache(size_t budgetBytes);
    AnalyzedTextCache(const AnalyzedTextCache&) = delete;
    AnalyzedTextCache& operator=(const AnalyzedTextCache&) = delete;

    // Null when the key is not kept or was kept for a text of another length.
    TextPtr Find(const Key& key, size_t textLength);
    void Put(const Key& key, TextPtr text);
    // Lets go of every entry of the folder's opening.
    void DropFolder(uint64_t folder);
    size_t Count() const;
    size_t Bytes() const;

private:
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Entry {
        Key key;
        TextPtr text;
        size_t cost;
    };
    void EraseLocked(std::list<Entry>::iterator entry);

    const size_t m_budget;
    mutable std::mutex m_lock;
    size_t m_bytes = 0;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    // The entries of each folder's opening, for DropFolder.
    std::unordered_map<uint64_t, std::unordered_map<const Entry*, std::list<Entry>::iterator>> m_byFolder;
};
