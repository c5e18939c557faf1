// Small CLucene indexes for the search-core tests, written with the stock
// writer and StandardAnalyzer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <CLucene.h>

// One document: stored fields, tokenized or kept as one term.
struct TestField {
    std::wstring name;
    std::wstring value;
    bool tokenized = true;
};
using TestDocument = std::vector<TestField>;

inline void AddTestDocuments(lucene::index::IndexWriter& writer, const std::vector<TestDocument>& docs) {
    for (const TestDocument& fields : docs) {
        lucene::document::Document doc;
        for (const TestField& f : fields) {
            const int flags =
                lucene::document::Field::STORE_YES |
                (f.tokenized ? lucene::document::Field::INDEX_TOKENIZED : lucene::document::Field::INDEX_UNTOKENIZED);
            doc.add(*_CLNEW lucene::document::Field(f.name.c_str(), f.value.c_str(), flags));
        }
        writer.addDocument(&doc);
    }
}

// Writes (create) or extends an index folder on disk.
inline void WriteTestIndex(const std::string& path, const std::vector<TestDocument>& docs, bool create = true) {
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::index::IndexWriter writer(path.c_str(), &analyzer, create);
    AddTestDocuments(writer, docs);
    writer.close();
}

// An index in memory, with a searcher over it.
class MemoryIndex {
public:
    explicit MemoryIndex(const std::vector<TestDocument>& docs) {
        lucene::analysis::standard::StandardAnalyzer analyzer;
        lucene::index::IndexWriter writer(&m_dir, &analyzer, true);
        AddTestDocuments(writer, docs);
        writer.close();
        m_searcher = _CLNEW lucene::search::IndexSearcher(&m_dir);
    }
    ~MemoryIndex() {
        m_searcher->close();
        _CLDELETE(m_searcher);
        m_dir.close();
    }
    MemoryIndex(const MemoryIndex&) = delete;
    MemoryIndex& operator=(const MemoryIndex&) = delete;

    lucene::search::IndexSearcher* Searcher() { return m_searcher; }
    lucene::index::IndexReader* Reader() { return m_searcher->getReader(); }

private:
    lucene::store::RAMDirectory m_dir;
    lucene::search::IndexSearcher* m_searcher = nullptr;
};
