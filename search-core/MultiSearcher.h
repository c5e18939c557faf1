// A searcher over several indexes that can load a hit's document with only
// the fields a selector admits, read through the sub-index's own reader.
#pragma once

#include <vector>

#include <CLucene.h>
#include <CLucene/document/FieldSelector.h>

namespace searchcore {

class MultiSearcher : public lucene::search::MultiSearcher {
public:
    // subSearchers: NULL-terminated, as the stock searcher takes them; the
    // caller keeps and deletes them after this searcher.
    explicit MultiSearcher(lucene::search::Searchable** subSearchers);
    ~MultiSearcher() override;

    using lucene::search::MultiSearcher::_search;
    using lucene::search::MultiSearcher::doc;

    // Document n of the whole set, with the fields the selector admits (all
    // when it is null) added to document; false when n is no document of the
    // set. A sub-searcher that is not an IndexSearcher loads every field.
    bool doc(int32_t n, lucene::document::Document* document, const lucene::document::FieldSelector* selector);

    // Closes every sub-searcher; doc finds nothing afterwards.
    void close() override;

    // The best n documents by score; the flag asks for nothing more.
    lucene::search::TopDocs* _search(lucene::search::Query* query, lucene::search::Filter* filter, int32_t n,
                                     bool flag);

private:
    std::vector<lucene::search::Searchable*> m_searchables;
};

}  // namespace searchcore
