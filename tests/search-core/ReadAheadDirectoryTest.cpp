// Index folders read through aligned blocks: every stored field and every
// search answers as through the engine's own folder, with compound and
// plain segments, texts that cross many blocks and fields skipped on the
// way.
#include <gtest/gtest.h>

#include <CLucene.h>
#include <CLucene/document/FieldSelector.h>

#include <memory>
#include <string>
#include <vector>

#include "TestIndex.h"
#include "search-core/LuceneClose.h"
#include "search-core/ReadAheadDirectory.h"
#include "support/TempDir.h"

namespace {

using lucene::document::Document;
using lucene::index::IndexReader;

// Texts from empty to several blocks long, each telling which document it
// belongs to at every position.
std::vector<TestDocument> Docs() {
    std::vector<TestDocument> docs;
    for (int i = 0; i < 40; ++i) {
        std::wstring text;
        // Lengths run from 0 for the first document through 8185 for i = 5 to 63843 for the last.
        // The loop adds whole words, each carrying its own offset, so a text can end slightly past
        // its length.
        const size_t length = static_cast<size_t>(i) * 1637 % 70000;
        while (text.size() < length) text += L"w" + std::to_wstring(i) + L"x" + std::to_wstring(text.size()) + L" ";
        // The searched word closes the text of every third document, and the field after it can
        // only be reached by getting past that text.
        docs.push_back({{L"title", L"title " + std::to_wstring(i)},
                        {L"contents", text + (i % 3 == 0 ? L" router" : L"")},
                        {L"after", L"after " + std::to_wstring(i), false}});
    }
    return docs;
}

void WriteIndex(const std::string& path, bool compound) {
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::index::IndexWriter writer(path.c_str(), &analyzer, true);
    writer.setUseCompoundFile(compound);
    // The searched word stands last, so a term limit shorter than the longest text would cut it
    // from the index and lower the hit count.
    writer.setMaxFieldLength(1000000);
    AddTestDocuments(writer, Docs());
    writer.close();
}

std::vector<std::wstring> Fields(Document& doc) {
    std::vector<std::wstring> out;
    for (const TCHAR* name : {L"title", L"contents", L"after"}) {
        const TCHAR* value = doc.get(name);
        // A missing field gets a marker, so that it does not compare equal to a stored empty text
        // such as a lost one.
        out.push_back(value ? value : L"<none>");
    }
    return out;
}

// Turns down title and contents, so a read has to pass over the long text and still find the start
// of the last field.
class OnlyAfter : public lucene::document::FieldSelector {
public:
    FieldSelectorResult accept(const TCHAR* name) const override {
        return std::wstring(name) == L"after" ? LOAD : NO_LOAD;
    }
};

}  // namespace

TEST(ReadAheadDirectory, ReadsAsTheEngineFolderDoes) {
    for (bool compound : {true, false}) {
        TempDir dir;
        WriteIndex(dir.Path(), compound);
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> plain(IndexReader::open(dir.Path().c_str()));
        // Reference counted: the test keeps its own reference until the end, and the inner block
        // destroys the searcher before that is given up.
        auto* blocks = _CLNEW searchcore::ReadAheadDirectory(dir.Path().c_str());
        {
            lucene::search::IndexSearcher searcher(blocks);
            IndexReader* reader = searcher.getReader();
            ASSERT_EQ(reader->maxDoc(), plain->maxDoc());
            OnlyAfter onlyAfter;
            // Back to front as well, so blocks are left and found again.
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 0; k < reader->maxDoc(); ++k) {
                    // With 40 documents the second pass reads 39 first and 0 last.
                    const int n = pass == 0 ? k : reader->maxDoc() - 1 - k;
                    // Fresh documents in each round, so no field of an earlier read can hide one
                    // that is missing now.
                    Document ours, theirs, skipped;
                    ASSERT_TRUE(reader->document(n, ours));
                    ASSERT_TRUE(plain->document(n, theirs));
                    EXPECT_EQ(Fields(ours), Fields(theirs)) << compound << " " << n;
                    ASSERT_TRUE(reader->document(n, skipped, &onlyAfter));
                    EXPECT_EQ(std::wstring(skipped.get(L"after")), std::wstring(theirs.get(L"after"))) << n;
                    EXPECT_EQ(skipped.get(L"contents"), nullptr);
                }
            }
            lucene::index::Term term(L"contents", L"router");
            lucene::search::TermQuery query(&term);
            std::unique_ptr<lucene::search::Hits> hits(searcher.search(&query));
            // The multiples of three from 0 to 39 are 14 documents.
            EXPECT_EQ(hits->length(), 14u);
            searcher.close();
        }
        _CLDECDELETE(blocks);
    }
}

TEST(ReadAheadDirectory, MissingIndexThrows) {
    TempDir dir;
    // Creating the folder object over an empty directory must succeed; the error is expected when
    // the searcher opens the index. The reference is still the test's to release afterwards.
    auto* blocks = _CLNEW searchcore::ReadAheadDirectory(dir.Path().c_str());
    EXPECT_THROW(lucene::search::IndexSearcher searcher(blocks), CLuceneError);
    _CLDECDELETE(blocks);
}
