// The analysed words of stored texts the result pages highlighted lately,
// found again by where the text was read (the index folder as opened, a
// number SearcherPool gives each opening, never given twice, and the
// document) or by the text itself (its TextHash, for the same page that
// several libraries carry, as versions of one manual do), the stored field
// and the field the analyzer cut it for. A folder's entries go when its
// opening is closed (the folder was replaced or dropped); when the words
// held pass the budget the entries used longest ago go. Entries are shared: one dropped while a search reads it stays
// alive until that search lets go. Safe for any thread; the keys are spread
// over shards of their own lock and an equal part of the budget, so the
// searches of many threads seldom wait for one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search-core/AnalyzedText.h"

class AnalyzedTextCache {
public:
    typedef std::shared_ptr<const searchcore::AnalyzedText> TextPtr;

    typedef std::pair<uint64_t, uint64_t> Hash;

    struct Key {
        uint64_t folder;  // 0 with doc 0 for a text found by its hash
        int32_t doc;
        const void* analyzer;
        std::wstring fields;  // the analyzer's field, NUL, the stored field
        Hash text{};          // TextHash of the text, or zeros
        bool operator==(const Key& other) const {
            return folder == other.folder && doc == other.doc && analyzer == other.analyzer && text == other.text &&
                   fields == other.fields;
        }
    };

    // 128 bits of the text's units, for keys that find a text by itself
    // (together with its length, which Find compares).
    static Hash TextHash(std::wstring_view text);

    // The process-wide cache (32 MiB of words, 16 shards).
    static AnalyzedTextCache& GetInstance();
    explicit AnalyzedTextCache(size_t budgetBytes, size_t shards = 1);
    AnalyzedTextCache(const AnalyzedTextCache&) = delete;
    AnalyzedTextCache& operator=(const AnalyzedTextCache&) = delete;

    // Null when the key is not kept or was kept for a text of another length.
    TextPtr Find(const Key& key, size_t textLength);
    // Keeps the words of the key's text, unless those kept for it already
    // reach as far (the words of a text may be its first ones only).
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
    struct Shard {
        mutable std::mutex lock;
        size_t bytes = 0;
        std::list<Entry> order;  // most recently used first
        std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index;
        // The entries of each folder's opening, for DropFolder.
        std::unordered_map<uint64_t, std::unordered_map<const Entry*, std::list<Entry>::iterator>> byFolder;
        void EraseLocked(std::list<Entry>::iterator entry);
    };
    Shard& ShardOf(const Key& key);

    const size_t m_shardBudget;
    std::vector<Shard> m_shards;
};
