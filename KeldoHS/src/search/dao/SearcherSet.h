// The searchers of one search: one IndexSearcher per folder of the map, in
// map order (each reading its folder through a ReadAheadDirectory), and a
// MultiSearcher over them. Everything is closed and freed when the set goes,
// also after an error while opening.
#pragma once

#include <CLucene.h>

#include <memory>
#include <vector>

#include "search-core/MultiSearcher.h"
#include "search-core/ReadAheadDirectory.h"
#include "virtualfolder/service/VtlFldrService.h"

class SearcherSet {
public:
    SearcherSet() = default;
    SearcherSet(const SearcherSet&) = delete;
    SearcherSet& operator=(const SearcherSet&) = delete;
    ~SearcherSet() {
        if (m_multi) {
            try {
                m_multi->close();
            } catch (...) {
            }
        }
        m_multi.reset();
        for (lucene::search::Searchable* searcher : m_searchables) {
            if (searcher == nullptr) continue;
            try {
                searcher->close();
            } catch (...) {
            }
            _CLDELETE(searcher);
        }
        for (lucene::store::Directory* dir : m_directories) _CLDECDELETE(dir);
    }
    // Throws CLuceneError when a folder holds no index.
    void Open(const SearchPathMap& paths) {
        m_searchables.reserve(paths.size() + 1);
        m_directories.reserve(paths.size());
        for (const auto& entry : paths) {
            m_directories.push_back(_CLNEW searchcore::ReadAheadDirectory(entry.second.c_str()));
            m_searchables.push_back(_CLNEW lucene::search::IndexSearcher(m_directories.back()));
        }
        m_searchables.push_back(nullptr);
        m_multi.reset(new searchcore::MultiSearcher(m_searchables.data()));
    }
    searchcore::MultiSearcher& Multi() { return *m_multi; }

private:
    std::vector<lucene::store::Directory*> m_directories;
    std::vector<lucene::search::Searchable*> m_searchables;
    std::unique_ptr<searchcore::MultiSearcher> m_multi;
};
