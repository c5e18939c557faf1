// Small search indexes for tests, written and read with the search engine
// directly: one document per topic with the stored fields the package
// indexes carry (topicurl, topicid as single terms, title analysed).
#pragma once

#include <CLucene.h>

#include <string>
#include <vector>

#include "search-core/LuceneText.h"

using searchcore::FromLuceneText;
using searchcore::ToLuceneText;

struct IndexedTopic {
    std::u16string url;  // "resources/..."
    std::u16string id;
    std::u16string title;
};

// Creates (or replaces) the index in the folder.
inline void WriteTopicIndex(const std::string& folder, const std::vector<IndexedTopic>& topics) {
    using lucene::document::Field;
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::index::IndexWriter writer(folder.c_str(), &analyzer, true);
    for (const IndexedTopic& t : topics) {
        lucene::document::Document doc;
        const int term = Field::STORE_YES | Field::INDEX_UNTOKENIZED;
        doc.add(*new Field(L"topicurl", ToLuceneText(t.url).c_str(), term));
        doc.add(*new Field(L"topicid", ToLuceneText(t.id).c_str(), term));
        doc.add(*new Field(L"title", ToLuceneText(t.title).c_str(), Field::STORE_YES | Field::INDEX_TOKENIZED));
        writer.addDocument(&doc);
    }
    writer.close();
}

// Deletes the documents whose topicurl is the text; the index keeps their
// numbers.
inline void DeleteIndexedTopic(const std::string& folder, const std::u16string& url) {
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(folder.c_str());
    // Terms are reference counted: the reader may keep one.
    lucene::index::Term* term = new lucene::index::Term(L"topicurl", ToLuceneText(url).c_str());
    reader->deleteDocuments(term);
    _CLDECDELETE(term);
    reader->close();
    delete reader;
}

// The stored topicurl of every live document, in document order.
inline std::vector<std::u16string> ReadIndexedUrls(const std::string& folder) {
    std::vector<std::u16string> urls;
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(folder.c_str());
    for (int32_t i = 0; i < reader->maxDoc(); ++i) {
        if (reader->isDeleted(i)) continue;
        lucene::document::Document doc;
        if (reader->document(i, doc)) urls.push_back(FromLuceneText(doc.get(L"topicurl")).Str());
    }
    reader->close();
    delete reader;
    return urls;
}

// How many documents hold the indexed term (the field searchable, not just
// stored).
inline int CountIndexedTerm(const std::string& folder, const wchar_t* field, const std::u16string& text) {
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(folder.c_str());
    lucene::index::Term* term = new lucene::index::Term(field, ToLuceneText(text).c_str());
    int n = reader->docFreq(term);
    _CLDECDELETE(term);
    reader->close();
    delete reader;
    return n;
}
