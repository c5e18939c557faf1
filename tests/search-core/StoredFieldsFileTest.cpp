// Stored fields read straight from a compound segment: every document, with
// and without a cut field and under each selector answer the searches use,
// holds what the engine's reader gives; layouts the reader does not know
// are left to the engine.
#include <gtest/gtest.h>

#include <CLucene.h>
#include <CLucene/document/FieldSelector.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestIndex.h"
#include "search-core/LuceneClose.h"
#include "search-core/StoredFieldsFile.h"
#include "support/TempDir.h"

namespace {

using lucene::document::Document;
using lucene::document::FieldSelector;
using lucene::index::IndexReader;
using searchcore::StoredFieldsFile;

// Texts of one, two and three bytes a character, empty ones, and page texts
// up to a few hundred thousand characters, with fields after them; one page
// text of plain letters in runs of every length from 1 to 37 between wider
// characters (read sixteen at a time where they come so).
std::vector<TestDocument> Docs() {
    const std::wstring pieces[] = {L"router ", L"caf\u00e9 ", L"\u4e2d\u6587 ", L"a\u07ffb\u0800c\uffff "};
    std::vector<TestDocument> docs;
    for (int i = 0; i < 12; ++i) {
        std::wstring text;
        const size_t length = i == 11 ? 300000 : static_cast<size_t>(i) * 9001 % 70000;
        for (size_t k = 0; text.size() < length; ++k) {
            if (i != 10) {
                text += pieces[(k + static_cast<size_t>(i)) % 4];
                continue;
            }
            text += std::wstring(k % 37 + 1, static_cast<wchar_t>(L'a' + k % 26));
            text += k % 2 ? L'\u00e9' : L'\u4e2d';
        }
        docs.push_back({{L"topicid", L"t" + std::to_wstring(i), false},
                        {L"title", i % 4 == 1 ? std::wstring() : L"title \u00e9 " + std::to_wstring(i)},
                        {L"contents", text},
                        {L"after", L"after \u4e2d " + std::to_wstring(i), false}});
    }
    return docs;
}

void WriteIndex(const std::string& path, bool optimize) {
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::index::IndexWriter writer(path.c_str(), &analyzer, true);
    writer.setMaxFieldLength(1000000);
    AddTestDocuments(writer, Docs());
    if (optimize) writer.optimize();
    writer.close();
}

// Each field's name and text, in order.
std::vector<std::pair<std::wstring, std::wstring>> FieldsOf(const Document& doc) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (lucene::document::Field* field : *doc.getFields())
        out.emplace_back(field->name(), field->stringValue() ? field->stringValue() : L"<none>");
    return out;
}

// The same of texts read without the engine's documents.
std::vector<std::pair<std::wstring, std::wstring>> FieldsOf(const searchcore::StoredTexts& texts) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (size_t i = 0; i < texts.Size(); ++i) out.emplace_back(texts.Name(i), texts.Text(i));
    return out;
}

// One answer for one field, another for the rest.
class Selector : public FieldSelector {
public:
    Selector(std::wstring name, FieldSelectorResult forName, FieldSelectorResult forOthers)
        : m_name(std::move(name)), m_forName(forName), m_forOthers(forOthers) {}
    FieldSelectorResult accept(const TCHAR* name) const override { return m_name == name ? m_forName : m_forOthers; }

private:
    std::wstring m_name;
    FieldSelectorResult m_forName, m_forOthers;
};

struct Reading {
    const char* what;
    std::unique_ptr<FieldSelector> selector;
};

std::vector<Reading> Readings() {
    std::vector<Reading> out;
    out.push_back({"every field", nullptr});
    out.push_back({"without the page text", std::make_unique<Selector>(L"contents", FieldSelector::NO_LOAD,
                                                                       FieldSelector::LOAD)});
    out.push_back({"up to the title", std::make_unique<Selector>(L"title", FieldSelector::LOAD_AND_BREAK,
                                                                 FieldSelector::LOAD)});
    out.push_back({"the page text alone", std::make_unique<Selector>(L"contents", FieldSelector::LOAD,
                                                                     FieldSelector::NO_LOAD)});
    out.push_back({"up to the page text", std::make_unique<Selector>(L"contents", FieldSelector::LOAD_AND_BREAK,
                                                                     FieldSelector::NO_LOAD)});
    return out;
}

}  // namespace

TEST(StoredFieldsFile, ReadsWhatTheEngineReads) {
    TempDir dir;
    WriteIndex(dir.Path(), true);
    std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(dir.Path().c_str()));
    std::unique_ptr<StoredFieldsFile> file = StoredFieldsFile::Open(dir.Path(), *reader);
    ASSERT_TRUE(file);
    for (const Reading& reading : Readings()) {
        for (int32_t n = 0; n < reader->maxDoc(); ++n) {
            SCOPED_TRACE(std::string(reading.what) + ", document " + std::to_string(n));
            Document theirs;
            ASSERT_TRUE(reader->document(n, theirs, reading.selector.get()));
            const auto expected = FieldsOf(theirs);
            Document whole;
            ASSERT_TRUE(file->Document(n, whole, reading.selector.get()));
            EXPECT_EQ(FieldsOf(whole), expected);
            searchcore::StoredTexts texts;
            ASSERT_TRUE(file->Texts(n, texts, reading.selector.get()));
            EXPECT_EQ(FieldsOf(texts), expected);
            for (const auto& field : expected)
                EXPECT_EQ(std::wstring(texts.Get(field.first.c_str())), field.second);
            // Cut at no character, inside the first ones, one short, at
            // and past the end: the page text is its first characters, the
            // other fields whole, the fields after it still found.
            const std::wstring* contents = nullptr;
            for (const auto& field : expected)
                if (field.first == L"contents") contents = &field.second;
            const size_t length = contents ? contents->size() : 0;
            for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, length ? length - 1 : 0, length, length + 10}) {
                Document part;
                ASSERT_TRUE(file->Document(n, part, reading.selector.get(), L"contents", cut));
                auto cutExpected = expected;
                for (auto& field : cutExpected)
                    if (field.first == L"contents") field.second = field.second.substr(0, cut);
                EXPECT_EQ(FieldsOf(part), cutExpected) << "cut at " << cut;
                ASSERT_TRUE(file->Texts(n, texts, reading.selector.get(), L"contents", cut));
                EXPECT_EQ(FieldsOf(texts), cutExpected) << "cut at " << cut;
            }
        }
    }
}

TEST(StoredFieldsFile, LeavesWhatItDoesNotKnowToTheEngine) {
    {
        // Two segments: the stored fields are not in one compound file.
        TempDir dir;
        WriteIndex(dir.Path(), false);
        WriteTestIndex(dir.Path(), {{{L"title", L"more"}}}, false);
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(dir.Path().c_str()));
        EXPECT_FALSE(StoredFieldsFile::Open(dir.Path(), *reader));
    }
    {
        // Not compound at all.
        TempDir dir;
        lucene::analysis::standard::StandardAnalyzer analyzer;
        lucene::index::IndexWriter writer(dir.Path().c_str(), &analyzer, true);
        writer.setUseCompoundFile(false);
        writer.setMaxFieldLength(1000000);
        AddTestDocuments(writer, Docs());
        writer.optimize();
        writer.close();
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(dir.Path().c_str()));
        EXPECT_FALSE(StoredFieldsFile::Open(dir.Path(), *reader));
    }
    {
        // A reader of another index than the folder's: its documents differ.
        TempDir dir, other;
        WriteIndex(dir.Path(), true);
        WriteTestIndex(other.Path(), {{{L"title", L"one"}}, {{L"title", L"two"}}});
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(other.Path().c_str()));
        EXPECT_FALSE(StoredFieldsFile::Open(dir.Path(), *reader));
    }
    {
        // A compound file cut short under an open reader: its table points
        // past its end.
        TempDir dir;
        WriteIndex(dir.Path(), true);
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(dir.Path().c_str()));
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().extension() == ".cfs")
                std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) / 2);
        EXPECT_FALSE(StoredFieldsFile::Open(dir.Path(), *reader));
    }
    {
        // Documents past the end and unknown selector answers: nothing added.
        TempDir dir;
        WriteIndex(dir.Path(), true);
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(dir.Path().c_str()));
        std::unique_ptr<StoredFieldsFile> file = StoredFieldsFile::Open(dir.Path(), *reader);
        ASSERT_TRUE(file);
        Selector lazy(L"contents", FieldSelector::LAZY_LOAD, FieldSelector::LOAD);
        for (int32_t n : {-1, reader->maxDoc(), reader->maxDoc() + 5}) {
            Document doc;
            EXPECT_FALSE(file->Document(n, doc, nullptr)) << n;
            EXPECT_TRUE(doc.getFields()->empty());
        }
        Document doc;
        EXPECT_FALSE(file->Document(0, doc, &lazy));
        EXPECT_TRUE(doc.getFields()->empty());
    }
}

TEST(StoredFieldsFile, TheStampTellsIndexesApart) {
    TempDir same, copy, other, deleted;
    WriteIndex(same.Path(), true);
    WriteIndex(copy.Path(), true);
    WriteTestIndex(other.Path(), {{{L"title", L"one"}}});
    WriteIndex(deleted.Path(), true);
    {
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(deleted.Path().c_str()));
        reader->deleteDocument(3);
    }
    auto stamp = [](const std::string& path) {
        std::unique_ptr<IndexReader, searchcore::LuceneCloser> reader(IndexReader::open(path.c_str()));
        std::unique_ptr<StoredFieldsFile> file = StoredFieldsFile::Open(path, *reader);
        return file ? file->ContentStamp() : std::string("no file");
    };
    const std::string first = stamp(same.Path());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(stamp(copy.Path()), first);
    EXPECT_NE(stamp(other.Path()), first);
    EXPECT_FALSE(stamp(other.Path()).empty());
    // Deletions beside the compound file: the documents are not all its.
    EXPECT_EQ(stamp(deleted.Path()), "");
}
