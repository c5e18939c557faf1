// "BuildSpellCheckerIndex" run through the installed worker over indexes
// written by the test; the spell index read back with the spell component.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "indexprocessor/WorkerFixture.h"
#include "search-core/SpellCorrect.h"

namespace fs = std::filesystem;

namespace {

// An index with whole-word fields as the test gives them (blank-separated
// words through the whitespace analyzer).
void WriteFieldIndex(const std::string& folder,
                     const std::vector<std::vector<std::pair<const wchar_t*, std::string>>>& docs) {
    fs::create_directories(folder);
    lucene::analysis::WhitespaceAnalyzer analyzer;
    lucene::index::IndexWriter writer(folder.c_str(), &analyzer, true);
    for (const auto& fields : docs) {
        lucene::document::Document doc;
        for (const auto& f : fields)
            doc.add(*_CLNEW lucene::document::Field(
                f.first, searchcore::ToLuceneText(StdString(Utf8ToWString(f.second))).c_str(),
                lucene::document::Field::STORE_YES | lucene::document::Field::INDEX_TOKENIZED));
        writer.addDocument(&doc);
    }
    writer.close();
}

// The first suggestion of the spell index in the folder (throws the
// engine's error when it does not open).
std::string FirstSuggestion(const std::string& folder, const std::string& word) {
    lucene::store::FSDirectory* dir = lucene::store::FSDirectory::getDirectory(folder.c_str());
    lucene::search::IndexSearcher searcher(dir);
    searchcore::SpellCorrect spell(dir);
    std::vector<StdString> got = spell.SuggestSimilar(StdString(Utf8ToWString(word)), 1, true, &searcher);
    searcher.close();
    dir->close();
    _CLDECDELETE(dir);
    return got.empty() ? std::string() : WideToUtf8(got[0]);
}

struct SpellLibrary {
    WorkerRoot root;
    std::string index = root / "lib/resources/index";
    std::string spell = root / "lib/resources/spellChecker";
    std::string terms = root / "lib/resources/SpellTermList.txt";
    unsigned int Build(const std::string& flag) const { return root.Run({"BuildSpellCheckerIndex", index, flag}); }
    bool HasSpell() const { return fs::exists(spell) && !fs::is_empty(spell); }
};

}  // namespace

TEST(SpellCheckerIndexTest, TermListAndSpellIndexOfTheTextFields) {
    SpellLibrary lib;
    WriteFieldIndex(lib.index, {{{L"title", "router guide"},
                                 {L"keyword", "vlan x"},
                                 {L"contents", "a router \xE4\xB8\xAD\xE6\x96\x87"},
                                 {L"topicid", "t1"},
                                 {L"url", "zz.html"}}});
    ASSERT_EQ(lib.Build("false"), 1u);
    // Field order, then term order; one-unit terms and other fields left
    // out; a word of two fields twice.
    EXPECT_EQ(ReadAll(lib.terms), "\xEF\xBB\xBFrouter\r\n\xE4\xB8\xAD\xE6\x96\x87\r\nvlan\r\nguide\r\nrouter\r\n");
    EXPECT_TRUE(lib.HasSpell());
    EXPECT_FALSE(fs::exists(lib.spell + ".new"));
    EXPECT_EQ(FirstSuggestion(lib.spell, "ruoter"), "router");

    // Built once: later runs without "true" do not open the index.
    fs::remove_all(lib.index);
    EXPECT_EQ(lib.Build("false"), 1u);
    EXPECT_EQ(lib.Build("TRUE"), 1u);
    // A rebuild that cannot read the index keeps the old spell index.
    EXPECT_EQ(lib.Build("true"), 0u);
    EXPECT_EQ(FirstSuggestion(lib.spell, "ruoter"), "router");
    EXPECT_FALSE(fs::exists(lib.spell + ".new"));
}

TEST(SpellCheckerIndexTest, PathsWithoutAFolderAndUnreadableIndexesFail) {
    SpellLibrary lib;
    EXPECT_EQ(lib.root.Run({"BuildSpellCheckerIndex", "lib\\resources\\index", "false"}), 0u);
    EXPECT_EQ(lib.root.Run({"BuildSpellCheckerIndex", "/index", "false"}), 0u);
    // A trailing "/" names the same folder.
    WriteFieldIndex(lib.index, {{{L"title", "router"}}});
    EXPECT_EQ(lib.root.Run({"BuildSpellCheckerIndex", lib.index + "/", "false"}), 1u);
    EXPECT_TRUE(lib.HasSpell());
    fs::remove_all(lib.spell);

    fs::remove_all(lib.index);
    fs::create_directories(lib.index);
    WriteAll(lib.index + "/segments_1", "not an index");
    WriteAll(lib.index + "/segments.gen", "broken");
    EXPECT_EQ(lib.Build("false"), 0u);
    EXPECT_FALSE(fs::exists(lib.spell));
    EXPECT_FALSE(fs::exists(lib.spell + ".new"));
    EXPECT_NE(lib.root.Log().find("BuildSpellCheckerIndex, [" + lib.index), std::string::npos);
}

// Killed at moments spread over a rebuild, the worker leaves the old spell
// index in place and answering; a last run builds the new one.
TEST(SpellCheckerIndexKillTest, TheOldSpellIndexStaysUsable) {
    SpellLibrary lib;
    WriteFieldIndex(lib.index, {{{L"title", "router"}}});
    ASSERT_EQ(lib.Build("false"), 1u);
    std::vector<std::vector<std::pair<const wchar_t*, std::string>>> docs;
    for (int i = 0; i < 3000; ++i)
        docs.push_back({{L"title", "router switch" + std::to_string(i)},
                        {L"contents", "word" + std::to_string(i * 7) + " text" + std::to_string(i * 13)}});
    WriteFieldIndex(lib.index, docs);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib.Build("true"), 1u);
    const auto whole = std::chrono::steady_clock::now() - start;
    WriteFieldIndex(lib.index, {{{L"title", "router"}}});
    ASSERT_EQ(lib.Build("true"), 1u);
    WriteFieldIndex(lib.index, docs);

    constexpr int kKills = 12;
    for (int k = 0; k < kKills; ++k) {
        plat::ChildProcess worker;
        ASSERT_TRUE(lib.root.Start({"BuildSpellCheckerIndex", lib.index, "true"}, worker));
        std::this_thread::sleep_for(whole * k / kKills);
        worker.Terminate();
        worker.Wait();
        std::string first;
        ASSERT_NO_THROW(first = FirstSuggestion(lib.spell, "ruoter")) << "kill " << k;
        EXPECT_EQ(first, "router") << "kill " << k;
    }
    ASSERT_EQ(lib.Build("true"), 1u);
    EXPECT_EQ(FirstSuggestion(lib.spell, "switch1999"), "switch1999");
    EXPECT_FALSE(fs::exists(lib.spell + ".new"));
}
