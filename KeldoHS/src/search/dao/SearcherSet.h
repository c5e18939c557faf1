// The searchers of one search: the process's open searcher of each folder
// of the map (SearcherPool), in map order, and a MultiSearcher over them.
// The set holds the folders' searchers while it lives and closes none of
// them: they stay open for the next searches.
#pragma once

#include <CLucene.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "search-core/MultiSearcher.h"
#include "search-core/StoredFieldsFile.h"
#include "search/dao/SearcherPool.h"
#include "virtualfolder/service/VtlFldrService.h"

class SearcherSet {
public:
    SearcherSet() = default;
    SearcherSet(const SearcherSet&) = delete;
    SearcherSet& operator=(const SearcherSet&) = delete;
    // The MultiSearcher goes first, without closing the searchers under it.
    ~SearcherSet() {
        m_multi.reset();
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_entries[i]->Release(static_cast<lucene::search::IndexSearcher*>(m_searchables[i]));
    }
    // Throws CLuceneError when a folder holds no index.
    void Open(const SearchPathMap& paths) {
        m_entries.reserve(paths.size());
        m_searchables.reserve(paths.size() + 1);
        for (const auto& entry : paths) {
            SearcherPool::EntryPtr folder = SearcherPool::GetInstance().Get(entry.second);
            m_searchables.push_back(folder->Acquire());
            m_entries.push_back(std::move(folder));
        }
        m_searchables.push_back(nullptr);
        m_multi.reset(new searchcore::MultiSearcher(m_searchables.data()));
    }
    searchcore::MultiSearcher& Multi() { return *m_multi; }
    // The openings of the folders, in map order (SearcherPool::Entry::Serial).
    std::vector<uint64_t> Serials() const {
        std::vector<uint64_t> serials;
        for (const SearcherPool::EntryPtr& entry : m_entries) serials.push_back(entry->Serial());
        return serials;
    }
    // The stored texts of document n of the whole set read straight from
    // its folder's stored fields, as SearcherPool::Entry::Stored reads them
    // (the field cutField cut to its first cutUnits units); false, with
    // texts cleared, where the engine has to read it (MultiSearcher::doc)
    // or n is no document of the set. The texts are read while the set
    // lives.
    bool ReadStored(int32_t n, searchcore::StoredTexts& texts, const lucene::document::FieldSelector* selector,
                    const wchar_t* cutField = nullptr, size_t cutUnits = 0) {
        texts.Clear();
        if (n < 0 || n >= m_multi->maxDoc()) return false;
        const int32_t index = m_multi->subSearcher(n);
        if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return false;
        const searchcore::StoredFieldsFile* stored = m_entries[static_cast<size_t>(index)]->Stored();
        return stored && stored->Texts(m_multi->subDoc(n), texts, selector, cutField, cutUnits);
    }
    // The searcher of the first folder when every folder of the set holds
    // the same index (SearcherPool::Entry::ContentStamp), with their count
    // in copies; null otherwise.
    lucene::search::Searchable* FirstOfCopies(int& copies) {
        copies = static_cast<int>(m_entries.size());
        if (m_entries.empty() || m_entries.front()->ContentStamp().empty()) return nullptr;
        for (const SearcherPool::EntryPtr& entry : m_entries)
            if (entry->ContentStamp() != m_entries.front()->ContentStamp()) return nullptr;
        return m_searchables.front();
    }
    // Where document n of the whole set lives: its folder's opening and
    // its number there; false when n is no document of the set.
    bool Source(int32_t n, uint64_t& folder, int32_t& doc) {
        if (n < 0 || n >= m_multi->maxDoc()) return false;
        const int32_t index = m_multi->subSearcher(n);
        if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return false;
        folder = m_entries[static_cast<size_t>(index)]->Serial();
        doc = m_multi->subDoc(n);
        return true;
    }

private:
    std::vector<SearcherPool::EntryPtr> m_entries;
    std::vector<lucene::search::Searchable*> m_searchables;
    std::unique_ptr<searchcore::MultiSearcher> m_multi;
};
