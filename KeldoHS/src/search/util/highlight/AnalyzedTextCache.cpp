#include "search/util/highlight/AnalyzedTextCache.h"

#include <functional>

namespace {

const size_t kProcessBudget = 32u << 20;
// What an entry costs beside its words: list node, map nodes, buckets, key.
const size_t kEntryOverhead = 192;

}  // namespace

AnalyzedTextCache& AnalyzedTextCache::GetInstance() {
    // Never destroyed: a search may still run on another thread at exit.
    static AnalyzedTextCache* cache = new AnalyzedTextCache(kProcessBudget);
    return *cache;
}

AnalyzedTextCache::AnalyzedTextCache(size_t budgetBytes) : m_budget(budgetBytes) {}

size_t AnalyzedTextCache::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<uint64_t>()(key.folder);
    h = h * 31 + std::hash<int32_t>()(key.doc);
    h = h * 31 + std::hash<const void*>()(key.analyzer);
    return h * 31 + std::hash<std::wstring>()(key.fields);
}

AnalyzedTextCache::TextPtr AnalyzedTextCache::Find(const Key& key, size_t textLength) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_index.find(key);
    if (found == m_index.end() || found->second->text->TextLength() != textLength) return TextPtr();
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->text;
}

void AnalyzedTextCache::Put(const Key& key, TextPtr text) {
    if (!text) return;
    const size_t cost = text->Bytes() + key.fields.capacity() * sizeof(wchar_t) + kEntryOverhead;
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_index.find(key);
    if (found != m_index.end()) EraseLocked(found->second);
    if (cost > m_budget) return;
    m_order.push_front(Entry{key, std::move(text), cost});
    m_index.emplace(key, m_order.begin());
    m_byFolder[key.folder].emplace(&m_order.front(), m_order.begin());
    m_bytes += cost;
    while (m_bytes > m_budget) EraseLocked(std::prev(m_order.end()));
}

void AnalyzedTextCache::EraseLocked(std::list<Entry>::iterator entry) {
    auto folder = m_byFolder.find(entry->key.folder);
    if (folder != m_byFolder.end()) {
        folder->second.erase(&*entry);
        if (folder->second.empty()) m_byFolder.erase(folder);
    }
    m_index.erase(entry->key);
    m_bytes -= entry->cost;
    m_order.erase(entry);
}

void AnalyzedTextCache::DropFolder(uint64_t folder) {
    std::list<Entry> dropped;  // freed after the lock is let go
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_byFolder.find(folder);
        if (found == m_byFolder.end()) return;
        for (const auto& entry : found->second) {
            m_index.erase(entry.second->key);
            m_bytes -= entry.second->cost;
            dropped.splice(dropped.end(), m_order, entry.second);
        }
        m_byFolder.erase(found);
    }
}

size_t AnalyzedTextCache::Count() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_index.size();
}

size_t AnalyzedTextCache::Bytes() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bytes;
}
