#include "search/util/highlight/AnalyzedTextCache.h"

#include <algorithm>
#include <functional>

namespace {

const size_t kProcessBudget = 32u << 20;
const size_t kProcessShards = 16;
// What an entry costs beside its words: list node, map nodes, buckets, key.
const size_t kEntryOverhead = 192;

}  // namespace

AnalyzedTextCache& AnalyzedTextCache::GetInstance() {
    // Never destroyed: a search may still run on another thread at exit.
    static AnalyzedTextCache* cache = new AnalyzedTextCache(kProcessBudget, kProcessShards);
    return *cache;
}

AnalyzedTextCache::AnalyzedTextCache(size_t budgetBytes, size_t shards)
    : m_shardBudget(budgetBytes / std::max<size_t>(1, shards)), m_shards(std::max<size_t>(1, shards)) {}

size_t AnalyzedTextCache::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<uint64_t>()(key.folder);
    h = h * 31 + std::hash<int32_t>()(key.doc);
    h = h * 31 + std::hash<const void*>()(key.analyzer);
    return h * 31 + std::hash<std::wstring>()(key.fields);
}

AnalyzedTextCache::Shard& AnalyzedTextCache::ShardOf(const Key& key) {
    // The document's number alone: cheap, and a folder's documents spread evenly.
    return m_shards[static_cast<size_t>(static_cast<uint32_t>(key.doc)) % m_shards.size()];
}

AnalyzedTextCache::TextPtr AnalyzedTextCache::Find(const Key& key, size_t textLength) {
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto found = shard.index.find(key);
    if (found == shard.index.end() || found->second->text->TextLength() != textLength) return TextPtr();
    shard.order.splice(shard.order.begin(), shard.order, found->second);
    return found->second->text;
}

void AnalyzedTextCache::Put(const Key& key, TextPtr text) {
    if (!text) return;
    const size_t cost = text->Bytes() + key.fields.capacity() * sizeof(wchar_t) + kEntryOverhead;
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto found = shard.index.find(key);
    if (found != shard.index.end()) shard.EraseLocked(found->second);
    if (cost > m_shardBudget) return;
    shard.order.push_front(Entry{key, std::move(text), cost});
    shard.index.emplace(key, shard.order.begin());
    shard.byFolder[key.folder].emplace(&shard.order.front(), shard.order.begin());
    shard.bytes += cost;
    while (shard.bytes > m_shardBudget) shard.EraseLocked(std::prev(shard.order.end()));
}

void AnalyzedTextCache::Shard::EraseLocked(std::list<Entry>::iterator entry) {
    auto folder = byFolder.find(entry->key.folder);
    if (folder != byFolder.end()) {
        folder->second.erase(&*entry);
        if (folder->second.empty()) byFolder.erase(folder);
    }
    index.erase(entry->key);
    bytes -= entry->cost;
    order.erase(entry);
}

void AnalyzedTextCache::DropFolder(uint64_t folder) {
    for (Shard& shard : m_shards) {
        std::list<Entry> dropped;  // freed after the lock is let go
        std::lock_guard<std::mutex> hold(shard.lock);
        auto found = shard.byFolder.find(folder);
        if (found == shard.byFolder.end()) continue;
        for (const auto& entry : found->second) {
            shard.index.erase(entry.second->key);
            shard.bytes -= entry.second->cost;
            dropped.splice(dropped.end(), shard.order, entry.second);
        }
        shard.byFolder.erase(found);
    }
}

size_t AnalyzedTextCache::Count() const {
    size_t count = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        count += shard.index.size();
    }
    return count;
}

size_t AnalyzedTextCache::Bytes() const {
    size_t bytes = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        bytes += shard.bytes;
    }
    return bytes;
}
