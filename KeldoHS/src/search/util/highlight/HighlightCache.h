// The fragments the result pages highlighted lately, found again by what
// they were made of: field, query, analyzer, fragment settings, marks and
// the text itself (each part goes into a SHA-256 digest, the entry's key).
// Equal inputs give equal fragments, so an entry never goes stale; when the
// texts held pass the budget the entries used longest ago go. A search that
// runs again (the next page, a type filter, the same word later) then skips
// the analysis of every text it already highlighted. Safe for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "utils/core/StdString.h"

class HighlightCache {
public:
    // The process-wide cache (16 MiB of fragment text).
    static HighlightCache& GetInstance();
    explicit HighlightCache(size_t budgetBytes);
    HighlightCache(const HighlightCache&) = delete;
    HighlightCache& operator=(const HighlightCache&) = delete;

    // Builds a key from its parts in order; each part is taken with its
    // length, so no two part lists share a key.
    class KeyBuilder {
    public:
        KeyBuilder();
        ~KeyBuilder();
        KeyBuilder(const KeyBuilder&) = delete;
        KeyBuilder& operator=(const KeyBuilder&) = delete;
        KeyBuilder& Add(std::u16string_view part);
        KeyBuilder& Add(std::wstring_view part);
        KeyBuilder& Add(uint64_t number);
        std::string Finish();

    private:
        KeyBuilder& AddBytes(const void* data, size_t length);
        struct evp_md_ctx_st* m_context;
    };

    bool Find(const std::string& key, StdString& fragments);
    void Put(const std::string& key, const StdString& fragments);
    size_t Count() const;

private:
    using Entry = std::pair<std::string, StdString>;
    static size_t Cost(const Entry& entry);

    const size_t m_budget;
    mutable std::mutex m_lock;
    size_t m_bytes = 0;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};
