// The spell component: word sources, the n-gram spell index and its
// suggestions, pinyin keys.
#include <gtest/gtest.h>

#include <algorithm>

#include <CLucene.h>

#include <memory>
#include <string>
#include <vector>

#include "search-core/MultiSearcher.h"
#include "search-core/SpellCorrect.h"
#include "search-core/SpellDictionary.h"
#include "search-core/SpellToChinese.h"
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
