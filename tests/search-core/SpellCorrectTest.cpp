// The spell component: word sources, the n-gram spell index and its
// suggestions, pinyin keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <CLucene.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search-core/LuceneClose.h"
#include "search-core/LuceneText.h"
#include "search-core/MultiSearcher.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "search-core/SpellToChinese.h"
#include "search-core/StoredFieldsFile.h"
#include "search-core/TestIndex.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

using searchcore::LuceneDictionary;
using searchcore::PlainTextDictionary;
using searchcore::SpellCheck;
using searchcore::SpellCorrect;
using searchcore::SpellToChinese;

namespace {

StdString U(const std::string& utf8) {
    return StdString(Utf8ToWString(utf8));
}

std::vector<std::string> Utf8s(const std::vector<StdString>& words) {
    std::vector<std::string> out;
    for (const StdString& w : words) out.push_back(WideToUtf8(w));
    return out;
}

std::vector<std::string> Drain(searchcore::SpellDictionary& dictionary) {
    std::vector<std::string> out;
    StdString w;
    while (dictionary.Next(w)) out.push_back(WideToUtf8(w));
    return out;
}

// A spell index in memory of the words of a plain word list.
struct SpellIndex {
    explicit SpellIndex(const std::string& lines) {
        WriteAll(dir / "words.txt", lines);
        PlainTextDictionary dictionary(dir / "words.txt");
        lucene::analysis::standard::StandardAnalyzer analyzer;
        SpellCorrect(&ram).IndexDictionary(dictionary, &analyzer, std::string());
    }
    TempDir dir;
    lucene::store::RAMDirectory ram;
};

const char kWords[] =
    "\xEF\xBB\xBFrouter\r\nrouters\r\nrouter\r\nswitch\r\ninstallation\r\ninstall\r\n"
    "\xE8\xB7\xAF\xE7\x94\xB1\r\n\xE9\x85\x8D\xE7\xBD\xAE\r\nvlan\r\n";  // 路由 配置

}  // namespace

TEST(SpellDictionaryTest, PlainTextAndIndexTermsAreReadInOrder) {
    TempDir dir;
    WriteAll(dir / "a.txt", "\xEF\xBB\xBFone\r\n\r\ntwo\nthree");
    PlainTextDictionary text(dir / "a.txt");
    EXPECT_EQ(Drain(text), (std::vector<std::string>{"one", "two", "three"}));
    PlainTextDictionary missing(dir / "none.txt");
    EXPECT_TRUE(Drain(missing).empty());

    WriteTestIndex(dir / "index", {{{L"spell", L"beta alpha"}, {L"other", L"zeta"}}, {{L"spell", L"gamma"}}});
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open((dir / "index").c_str());
    {
        LuceneDictionary spell(reader, StdString(u"spell"));
        EXPECT_EQ(Drain(spell), (std::vector<std::string>{"alpha", "beta", "gamma"}));
        LuceneDictionary none(reader, StdString(u"nofield"));
        EXPECT_TRUE(Drain(none).empty());
    }
    reader->close();
    _CLDELETE(reader);
}

TEST(SpellCorrectTest, FirstSuggestionsOverASmallSpellIndex) {
    SpellIndex index(kWords);
    lucene::search::IndexSearcher searcher(&index.ram);
    SpellCorrect spell(&index.ram);
    struct Case {
        const char* word;
        const char* first;  // "" for none
    } cases[] = {
        {"router", "router"},                                      // a word of the index never changes
        {"routr", "router"},                                       // one letter missing
        {"ruoter", "router"},                                      // two letters swapped
        {"instalation", "installation"},                           // one letter missing in a long word
        {"luyou", "\xE8\xB7\xAF\xE7\x94\xB1"},                     // the pinyin key of 路由
        {"\xE8\xB7\xAF\xE6\xB2\xB9", "\xE8\xB7\xAF\xE7\x94\xB1"},  // 路油, compared by its pinyin
        {"xyzzyq", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::vector<StdString> got = spell.SuggestSimilar(U(c.word), 10, true, &searcher);
        if (*c.first == '\0') {
            EXPECT_TRUE(got.empty()) << (got.empty() ? "" : WideToUtf8(got[0]));
        } else {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(WideToUtf8(got[0]), c.first);
        }
    }
    // The word itself first, then the nearest, the more frequent first.
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("routers"), 2, false, &searcher)),
              (std::vector<std::string>{"routers", "router"}));
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("ROUTR"), 1, true, &searcher)), (std::vector<std::string>{"router"}));
    EXPECT_TRUE(spell.SuggestSimilar(U("ROUTR"), 1, false, &searcher).empty());
    searcher.close();
}

TEST(SpellCorrectTest, SuggestionsComeFromEverySpellIndexOfASearcher) {
    SpellIndex a("router\n");
    SpellIndex b("switch\n");
    lucene::search::IndexSearcher sa(&a.ram), sb(&b.ram);
    lucene::search::Searchable* subs[] = {&sa, &sb, nullptr};
    searchcore::MultiSearcher both(subs);
    SpellCorrect spell(&a.ram);
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("swtich"), 1, true, &both)), (std::vector<std::string>{"switch"}));
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("ruoter"), 1, true, &both)), (std::vector<std::string>{"router"}));
}

// A searcher over several copies of one spell index keeps the best hits of
// them all, so that fewer distinct words are candidates than over one: the
// search of one copy that stands for them gives the same suggestions. The
// words tie in their n-gram scores by the hundred, the more frequent ones
// last, where only a search of every copy leaves them out.
TEST(SpellCorrectTest, OneOfIdenticalSpellIndexesSuggestsWhatAllOfThemDo) {
    std::string lines;
    for (char a = 'a'; a <= 'p'; ++a) {
        for (char b = 'a'; b <= 'p'; ++b) {
            const std::string word = std::string("rout") + a + b;
            for (int n = 0; n <= (a - 'a') / 4; ++n) lines += word + "\n";
        }
    }
    // Thirty long words nearer in n-grams than any other to "routzz" (more
    // than a hundred hits over four copies) but too far in edits, then six
    // near enough.
    for (int i = 0; i < 30; ++i) {
        std::string tail;
        for (int n = i, k = 0; k < 6; ++k, n /= 6) tail += static_cast<char>('a' + n % 6);
        lines += "routzz" + tail + "\n";
    }
    for (char a = 'a'; a <= 'f'; ++a) lines += std::string("routz") + a + "\n";
    lines += "router\nroute\nswitch\nswitches\nvlan\n";
    const char* const asked[] = {"routzz", "ROUTZZ", "routa", "rout", "router", "ruoter", "rouxaa",
                                 "xoutpp", "swtich", "zzzzzz", "r", "routeraa"};
    std::vector<std::unique_ptr<SpellIndex>> copies;
    std::vector<std::unique_ptr<lucene::search::IndexSearcher>> searchers;
    for (int k = 1; k <= 4; ++k) {
        copies.push_back(std::make_unique<SpellIndex>(lines));
        searchers.push_back(std::make_unique<lucene::search::IndexSearcher>(&copies.back()->ram));
        std::vector<lucene::search::Searchable*> subs;
        for (auto& searcher : searchers) subs.push_back(searcher.get());
        subs.push_back(nullptr);
        searchcore::MultiSearcher all(subs.data());
        SpellCorrect spell(nullptr);
        for (float accuracy : {0.5f, 0.7f}) {
            spell.SetAccuracy(accuracy);
            for (const char* word : asked) {
                for (int count : {1, 5, 12}) {
                    SCOPED_TRACE(std::to_string(k) + " copies, " + word + ", " + std::to_string(count));
                    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U(word), count, true, searchers.front().get(), k)),
                              Utf8s(spell.SuggestSimilar(U(word), count, true, &all)));
                }
            }
        }
    }
    // Over four copies the long words are all the candidates; one index
    // alone has room for the near ones.
    SpellCorrect spell(nullptr);
    spell.SetAccuracy(0.7f);
    EXPECT_TRUE(spell.SuggestSimilar(U("routzz"), 1, true, searchers.front().get(), 4).empty());
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("routzz"), 1, true, searchers.front().get(), 1)),
              (std::vector<std::string>{"routza"}));
    for (auto& searcher : searchers) searcher->close();
}

TEST(SpellCheckTest, DictionaryInMemoryAtItsAccuracy) {
    TempDir dir;
    WriteTestIndex(dir / "index", {{{L"spell", L"router installation"}}});
    lucene::store::RAMDirectory ram;
    SpellCheck check(&ram);
    check.ClearIndex();
    EXPECT_TRUE(check.SuggestSimilar(U("router"), 1).empty());
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open((dir / "index").c_str());
    LuceneDictionary dictionary(reader, StdString(u"spell"));
    lucene::analysis::standard::StandardAnalyzer analyzer;
    check.IndexDictionary(dictionary, &analyzer, std::string());
    reader->close();
    _CLDELETE(reader);

    check.SetAccuracy(0.7f);
    EXPECT_EQ(Utf8s(check.SuggestSimilar(U("instalation"), 1)), (std::vector<std::string>{"installation"}));
    // Two edits in six letters: 0.67, below the accuracy.
    EXPECT_TRUE(check.SuggestSimilar(U("rutr"), 1).empty());
    check.SetAccuracy(0.5f);
    EXPECT_EQ(Utf8s(check.SuggestSimilar(U("rutr"), 1)), (std::vector<std::string>{"router"}));
    check.ClearIndex();
    EXPECT_TRUE(check.SuggestSimilar(U("router"), 1).empty());
}

TEST(SpellCheckTest, AStopCutsTheIndexingShort) {
    TempDir dir;
    std::string words;
    for (int i = 0; i < 3000; ++i) words += "word" + std::to_string(i) + "\n";
    WriteAll(dir / "words.txt", words);
    lucene::analysis::standard::StandardAnalyzer analyzer;
    lucene::store::RAMDirectory ram;
    SpellCheck check(&ram);
    {
        // Stopped while the words are read, then while they are written.
        for (int stopAt : {2, 8}) {
            PlainTextDictionary dictionary(dir / "words.txt");
            int looks = 0;
            EXPECT_FALSE(check.IndexDictionary(dictionary, &analyzer, std::string(), [&] { return ++looks >= stopAt; }))
                << stopAt;
            EXPECT_EQ(looks, stopAt);
        }
    }
    PlainTextDictionary dictionary(dir / "words.txt");
    EXPECT_TRUE(check.IndexDictionary(dictionary, &analyzer, std::string(), [] { return false; }));
    EXPECT_EQ(Utf8s(check.SuggestSimilar(U("word2999"), 1)), (std::vector<std::string>{"word2999"}));
}

TEST(SpellToChineseTest, PinyinWithoutTones) {
    EXPECT_EQ(SpellToChinese::ChangtoPinyin(u'\u4E2D'), "zhong");  // 中
    EXPECT_EQ(SpellToChinese::ChangtoPinyin(u'\u7EFF'), "lv");     // 绿
    EXPECT_EQ(SpellToChinese::ChangtoPinyin(u'\u4E00'), "yi");     // 一
    EXPECT_EQ(SpellToChinese::ChangtoPinyin(u'a'), "");
    EXPECT_EQ(SpellToChinese::ChangtoPinyin(u'\u9FA6'), "");
    EXPECT_TRUE(SpellToChinese::IsAllChinese(StdString(u"")));
    EXPECT_FALSE(SpellToChinese::IsAllChinese(StdString(u"\u4E2Da")));
    EXPECT_EQ(WideToUtf8(SpellToChinese::PinyinOf(StdString(u"\u8DEF\u7531"))), "luyou");
}

TEST(SpellCorrectTest, EditDistanceCountsSwapsAsOne) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int edits;
    } cases[] = {{u"", u"", 0},
                 {u"abc", u"", 3},
                 {u"router", u"ruoter", 1},
                 {u"router", u"routr", 1},
                 {u"kitten", u"sitting", 3},
                 {u"ab", u"ba", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SpellCorrect::EditDistance(c.a, c.b), c.edits);
        // With a limit: the distance up to it, limit + 1 past it.
        for (int limit = 0; limit <= 4; ++limit)
            EXPECT_EQ(SpellCorrect::EditDistance(c.a, c.b, limit), std::min(c.edits, limit + 1)) << limit;
    }
    EXPECT_EQ(SpellCorrect::EditDistance(u"abcdefghij", u"jihgfedcbaxyz", 2), 3);
}

namespace {

// The words of a list, as a dictionary.
class WordList : public searchcore::SpellDictionary {
public:
    explicit WordList(std::vector<std::u16string> words) : m_words(std::move(words)) {}
    bool Next(StdString& word) override {
        if (m_next >= m_words.size()) return false;
        word = StdString(m_words[m_next++]);
        return true;
    }

private:
    std::vector<std::u16string> m_words;
    size_t m_next = 0;
};

// Writes the spell index of the words (those given twice counted twice).
bool IndexWords(SpellCorrect& spell, std::vector<std::u16string> words,
                const std::function<bool()>& stopped = nullptr) {
    lucene::analysis::standard::StandardAnalyzer analyzer;
    WordList list(std::move(words));
    return spell.IndexDictionary(list, &analyzer, std::string(), stopped);
}

// Words of many lengths and counts, near one another in edits and n-grams,
// Chinese words keyed by their pinyin among them.
std::vector<std::u16string> NearWords() {
    std::vector<std::u16string> words;
    int n = 0;
    for (const char16_t* stem : {u"rout", u"instal", u"swit", u"conf", u"vla"}) {
        for (const char16_t* tail : {u"", u"e", u"er", u"ers", u"es", u"ing", u"ch", u"ation", u"ig", u"n"}) {
            // Counts from 1 to 4, so that frequency orders some ties.
            for (int k = 0; k <= n % 4; ++k) words.push_back(std::u16string(stem) + tail);
            ++n;
        }
    }
    for (const char16_t* chinese : {u"\u8DEF\u7531", u"\u914D\u7F6E", u"\u8DEF\u7531\u5668", u"\u4EA4\u6362"})
        words.push_back(chinese);  // 路由 配置 路由器 交换
    words.push_back(u"luyou");
    return words;
}

const char16_t* const kAskedWords[] = {
    u"router",  u"routr",  u"ruoter",  u"instalation", u"install", u"swtich", u"confg", u"vlan", u"vlna",
    u"luyou",   u"luyouqi", u"jiaohuan", u"\u8DEF\u6CB9", u"\u8DEF\u7531", u"xyzzyq", u"r", u"routeraaaa",
    u"configuration", u"rou"};

// What the own searcher suggests against what a searcher of the same
// directory reads through the engine.
void ExpectOwnRoadReadsAsTheEngine(SpellCheck& check, lucene::store::Directory& ram) {
    lucene::search::IndexSearcher engine(&ram);
    for (float accuracy : {0.5f, 0.7f}) {
        check.SetAccuracy(accuracy);
        for (const char16_t* word : kAskedWords) {
            for (int count : {1, 3, 12}) {
                SCOPED_TRACE(WideToUtf8(StdString(word)) + ", " + std::to_string(count) + ", " +
                             std::to_string(accuracy));
                EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(word), count)),
                          Utf8s(check.SuggestSimilar(StdString(word), count, false, &engine, 1)));
            }
        }
    }
    engine.close();
}

}  // namespace

TEST(SpellCheckTest, TheTableOfItsOwnIndexSuggestsWhatTheEngineReads) {
    lucene::store::RAMDirectory ram;
    SpellCheck check(&ram);
    ASSERT_TRUE(IndexWords(check, NearWords()));
    check.OpenSearcher();
    EXPECT_GT(check.StoredTableBytes(), 0u);
    ExpectOwnRoadReadsAsTheEngine(check, ram);
    EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(u"routr"), 3)),
              (std::vector<std::string>{"router", "route", "routn"}));
    EXPECT_GT(check.StoredTableBytes(), 0u);

    // A NUL the engine's texts end at leaves every word to the engine.
    std::vector<std::u16string> withNul = NearWords();
    withNul.push_back(std::u16string(u"rou\0ter", 7));
    lucene::store::RAMDirectory nulRam;
    SpellCheck nulCheck(&nulRam);
    ASSERT_TRUE(IndexWords(nulCheck, withNul));
    EXPECT_EQ(nulCheck.StoredTableBytes(), 0u);
    ExpectOwnRoadReadsAsTheEngine(nulCheck, nulRam);
}

TEST(SpellCheckTest, TheTableGoesWithItsIndex) {
    lucene::store::RAMDirectory ram;
    SpellCheck check(&ram);
    ASSERT_TRUE(IndexWords(check, NearWords()));
    EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(u"routr"), 1)), (std::vector<std::string>{"router"}));
    check.ClearIndex();
    EXPECT_EQ(check.StoredTableBytes(), 0u);
    EXPECT_TRUE(check.SuggestSimilar(StdString(u"router"), 1).empty());

    // A second dictionary: its own table, of its own words.
    ASSERT_TRUE(IndexWords(check, {u"switch", u"swatch", u"swatch", u"route"}));
    EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(u"routr"), 1)), (std::vector<std::string>{"route"}));
    EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(u"swtch"), 2)), (std::vector<std::string>{"swatch", "switch"}));
    EXPECT_GT(check.StoredTableBytes(), 0u);
    ExpectOwnRoadReadsAsTheEngine(check, ram);

    // A dictionary stopped while its words are read leaves the index and
    // its table; one stopped while written leaves no table of the half
    // index.
    EXPECT_FALSE(IndexWords(check, NearWords(), [] { return true; }));
    EXPECT_GT(check.StoredTableBytes(), 0u);
    EXPECT_EQ(Utf8s(check.SuggestSimilar(StdString(u"routr"), 1)), (std::vector<std::string>{"route"}));
    int looks = 0;
    EXPECT_FALSE(IndexWords(check, NearWords(), [&] { return ++looks >= 2; }));
    EXPECT_EQ(check.StoredTableBytes(), 0u);

    // Another writer of the directory: the table no longer matches the
    // index, and the own searcher opened over it reads the engine's
    // documents. Once with fewer words, once with as many others.
    std::vector<std::u16string> asMany;
    for (const std::u16string& w : NearWords()) asMany.push_back(u"q" + w);
    const std::vector<std::vector<std::u16string>> others = {{u"switch", u"route"}, asMany};
    for (const auto& other : others) {
        SCOPED_TRACE(other.size());
        ASSERT_TRUE(IndexWords(check, NearWords()));
        SpellCorrect writer(&ram);
        ASSERT_TRUE(IndexWords(writer, other));
        check.OpenSearcher();
        EXPECT_EQ(check.StoredTableBytes(), 0u);
        ExpectOwnRoadReadsAsTheEngine(check, ram);
    }
}

TEST(SpellCorrectTest, AReaderOfStoredFieldsIsAskedFirstAndTheEngineWhereItDeclines) {
    SpellIndex index("router\nroutes\nroute\nroute\nswitch\n\xE8\xB7\xAF\xE7\x94\xB1\n");  // 路由
    lucene::search::IndexSearcher searcher(&index.ram);
    SpellCorrect spell(nullptr);
    // The engine's fields of a document, as the reader gives them.
    auto engineFields = [&](int32_t doc, std::u16string& word, std::u16string& key, std::u16string& freq) {
        lucene::document::Document d;
        if (!searcher.doc(doc, &d)) return false;
        word = searchcore::FromLuceneText(d.get(L"word")).Str();
        key = searchcore::FromLuceneText(d.get(L"key")).Str();
        freq = searchcore::FromLuceneText(d.get(L"freq")).Str();
        return true;
    };
    std::set<int32_t> asked;
    struct Case {
        const char* name;
        SpellCorrect::StoredReader reader;
    } cases[] = {
        {"none", nullptr},
        {"declines all",
         [&](int32_t doc, std::u16string& word, std::u16string&, std::u16string&) {
             asked.insert(doc);
             word = u"half written";  // what a declining reader left is not used
             return false;
         }},
        {"answers even documents",
         [&](int32_t doc, std::u16string& word, std::u16string& key, std::u16string& freq) {
             asked.insert(doc);
             return doc % 2 == 0 && engineFields(doc, word, key, freq);
         }},
        {"answers all", engineFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        for (const char* word : {"routr", "routez", "router", "luyou", "swtich", "xyzzyq"}) {
            for (int count : {1, 4}) {
                SCOPED_TRACE(std::string(word) + ", " + std::to_string(count));
                EXPECT_EQ(Utf8s(spell.SuggestSimilar(U(word), count, true, &searcher, 1, c.reader)),
                          Utf8s(spell.SuggestSimilar(U(word), count, true, &searcher)));
            }
        }
        if (c.reader && std::string(c.name) != "answers all") {
            EXPECT_FALSE(asked.empty());
        }
    }

    // What the reader answers is what is suggested: its word, compared by
    // its key, ordered by its frequency text's digits.
    auto changed = [&](int32_t doc, std::u16string& word, std::u16string& key, std::u16string& freq) {
        if (!engineFields(doc, word, key, freq)) return false;
        if (word == u"routes") freq = u"1x2";
        if (word == u"switch") word = u"Switch!";
        return true;
    };
    // route, router and routes are one edit from routez: the engine's
    // counts put route (twice) first, the others in text order.
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("routez"), 3, true, &searcher)),
              (std::vector<std::string>{"route", "router", "routes"}));
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("routez"), 3, true, &searcher, 1, changed)),
              (std::vector<std::string>{"routes", "route", "router"}));
    EXPECT_EQ(Utf8s(spell.SuggestSimilar(U("swtich"), 1, true, &searcher, 1, changed)),
              (std::vector<std::string>{"Switch!"}));
    searcher.close();
}

TEST(SpellCorrectTest, ASpellFoldersStoredTextsSuggestWhatItsEngineDocumentsDo) {
    // A spell folder as the indexer leaves it: one compound segment on disk,
    // read by the folder's stored-fields reader.
    TempDir words, folder;
    WriteAll(words / "words.txt", "router\nroutes\nroute\nroute\nswitch\nswitches\n\xE8\xB7\xAF\xE7\x94\xB1\n");
    PlainTextDictionary dictionary(words / "words.txt");
    lucene::analysis::standard::StandardAnalyzer analyzer;
    {
        // A directory is shared by its reference count.
        searchcore::LucenePtr<lucene::store::Directory> dir(
            lucene::store::FSDirectory::getDirectory(folder.Path().c_str()));
        ASSERT_TRUE(SpellCorrect(dir.get()).IndexDictionary(dictionary, &analyzer, std::string()));
    }
    lucene::search::IndexSearcher searcher(folder.Path().c_str());
    std::unique_ptr<searchcore::StoredFieldsFile> stored =
        searchcore::StoredFieldsFile::Open(folder.Path(), *searcher.getReader());
    ASSERT_TRUE(stored);
    int answered = 0;
    const SpellCorrect::StoredReader read = [&](int32_t doc, std::u16string& word, std::u16string& key,
                                                std::u16string& freq) {
        searchcore::StoredTexts texts;
        if (!stored->Texts(doc, texts, nullptr)) return false;
        SpellCorrect::CandidateOf(texts, word, key, freq);
        ++answered;
        return true;
    };
    SpellCorrect spell(nullptr);
    for (const char* word : {"routr", "routez", "router", "luyou", "swtich", "switchs", "xyzzyq"}) {
        for (int count : {1, 4}) {
            SCOPED_TRACE(std::string(word) + ", " + std::to_string(count));
            EXPECT_EQ(Utf8s(spell.SuggestSimilar(U(word), count, true, &searcher, 1, read)),
                      Utf8s(spell.SuggestSimilar(U(word), count, true, &searcher)));
        }
    }
    EXPECT_GT(answered, 0);
    searcher.close();
}
