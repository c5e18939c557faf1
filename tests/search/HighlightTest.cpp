// Highlighting of hit texts: the marks of the interface language, escaped
// fragments, the fallback to the first characters, the ellipsis rule, the
// type filter's words left unmarked and the whole-text marking of topic
// pages; fragments made from kept words, from words cut only as far as
// they settle the fragments and from such first words kept, as the stock
// highlighter makes them, and the cache of analysed texts.
#include <gtest/gtest.h>

#include <CLucene.h>
#include <CLucene/highlighter/SimpleFragmenter.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/dao/SearchQuery.h"
#include "utils/core/StringConvert.h"
#include "search/util/highlight/CommonHighlight.h"
#include "search-core/AnalyzedText.h"
#include "search-core/FragmentMaker.h"
#include "search-core/Highlighter.h"
#include "search-core/LuceneText.h"
#include "search-core/QueryScorer.h"
#include "search-core/SimpleHTMLFormatter.h"
#include "search/util/highlight/AnalyzedTextCache.h"
#include "QueryTestSupport.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QueryEnvironment);

lucene::analysis::Analyzer* Chinese() {
    return SharedAnalyzerRoot().Analyzer();
}

class Highlight : public ::testing::Test {
protected:
    void SetUp() override { InitHighlightResources("en_us"); }
    void TearDown() override { InitHighlightResources("en_us"); }

    std::unique_ptr<lucene::search::Query> Query(const StdString& text) {
        return std::unique_ptr<lucene::search::Query>(BuildQuery(text, Chinese(), true, {u"title", u"contents"}));
    }
    StdString Best(const StdString& field, const StdString& query, const StdString& text) {
        return highlight.GetBestFragments(field, Query(query).get(), text, Chinese());
    }
    StdString Summary(const StdString& query, const StdString& text, bool two = false) {
        return highlight.GetSummaryHighlight(u"summary", Query(query).get(), text, Chinese(), two);
    }

    CommonHighlight highlight;
};

}  // namespace

inline void PrintTo(const StdString& s, std::ostream* os) {
    *os << '"' << WideToUtf8(s) << '"';
}

namespace {

const StdString kEllipsis = u"&nbsp;<b>...</b>&nbsp;";

TEST_F(Highlight, MarksFollowTheLanguage) {
    EXPECT_EQ(Best(u"title", u"router", u"Router setup"), StdString(u"<span class=\"h_en\">Router</span> setup"));
    InitHighlightResources("zh_cn");
    EXPECT_EQ(Best(u"title", u"router", u"Router setup"), StdString(u"<span class=\"h_zh\">Router</span> setup"));
    EXPECT_NE(Best(u"title", u"路由器", u"无线 路由器").Find(u"<span class=\"h_zh\">路由器</span>"), -1);
}

// A stored text read from an index gives the fragments its text gives,
// angle brackets, characters beyond the basic plane and runs between them
// alike, and so does a long page, of which only the start is read.
TEST_F(Highlight, StoredTextsGiveTheFragmentsOfTheirText) {
    std::u16string longText, lateWord, longMarked;
    for (int i = 0; i < 20000; ++i) longText += i % 97 == 0 ? u"a router line " : u"a filler line ";
    for (int i = 0; i < 20000; ++i) lateWord += i == 9000 ? u"the router <b> " : u"a filler <i> x ";
    for (int i = 0; i < 9000; ++i) longMarked += u"<p>filler</p> ";
    longMarked += u"router";
    // Marks after plain runs of every length from 1 to 9 (the text is
    // looked through four units at a time).
    std::u16string runs;
    for (int i = 0; i < 90; ++i)
        runs += std::u16string(static_cast<size_t>(i % 9 + 1), u'r') + (i % 3 == 0 ? u"<" : i % 3 == 1 ? u">" : u"\U0001F600") +
                (i % 10 == 0 ? u" router " : u"");
    const std::u16string texts[] = {u"plain router text", u"<b> router </b>", u">>> router(x) < y > z",
                                    u"ab\U0001F600 router <\U0001F600> router", u"router<", u"<router",
                                    longText, lateWord, longMarked, runs};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(WideToUtf8(StdString(text.substr(0, 60))));
        const std::wstring stored = searchcore::ToLuceneText(StdString(text));
        const auto query = Query(u"router");
        const StoredTextSource source{L"contents"};
        EXPECT_EQ(highlight.GetBestFragments(u"contents", query.get(), stored.c_str(), source, Chinese()),
                  highlight.GetBestFragments(u"contents", query.get(), StdString(text), Chinese()));
        EXPECT_EQ(highlight.GetSummaryHighlight(u"contents", query.get(), stored.c_str(), source, Chinese(), true),
                  highlight.GetSummaryHighlight(u"contents", query.get(), StdString(text), Chinese(), true));
    }
}

TEST_F(Highlight, TheSameStoredTextIsCutOnceWhereverItWasRead) {
    // Two libraries holding one page: the second highlighting finds the
    // words the first kept; a text of the same length that differs does not.
    AnalyzedTextCache& cache = AnalyzedTextCache::GetInstance();
    const auto query = Query(u"router");
    const std::wstring page = L"a shared page of the cache test: the router forwards, the router routes";
    std::wstring other = page;
    other[2] = L'S';
    const StoredTextSource source{L"contents"};
    const size_t before = cache.Count();
    const StdString first = highlight.GetSummaryHighlight(u"contents", query.get(), page.c_str(), source, Chinese(), true);
    ASSERT_EQ(cache.Count(), before + 1);
    const std::wstring copy = page;
    EXPECT_EQ(highlight.GetSummaryHighlight(u"contents", query.get(), copy.c_str(), source, Chinese(), true), first);
    EXPECT_EQ(cache.Count(), before + 1);
    highlight.GetSummaryHighlight(u"contents", query.get(), other.c_str(), source, Chinese(), true);
    EXPECT_EQ(cache.Count(), before + 2);
}

TEST(AnalyzedTextCacheTest, TextHashesTellNearTextsApart) {
    const std::wstring base = L"The router forwards packets between networks: " + std::wstring(200, L'x') + L" end";
    std::vector<std::wstring> texts = {L"", L"a", L"b", L"ab", L"ba", L"abcd", L"abce", L"abcde", base};
    for (size_t at : {size_t{0}, base.size() / 2, base.size() - 1}) {
        std::wstring changed = base;
        changed[at] = L'#';
        texts.push_back(changed);
    }
    std::wstring swapped = base;
    std::swap(swapped[4], swapped[5]);
    texts.push_back(swapped);
    texts.push_back(base.substr(0, base.size() - 1) + L"\U0001F600");
    std::set<AnalyzedTextCache::Hash> seen;
    for (const std::wstring& text : texts) {
        EXPECT_EQ(AnalyzedTextCache::TextHash(text), AnalyzedTextCache::TextHash(std::wstring(text)));
        EXPECT_TRUE(seen.insert(AnalyzedTextCache::TextHash(text)).second) << WideToUtf8(searchcore::FromLuceneText(text));
    }
}

TEST_F(Highlight, FragmentsEscapeAngleBracketsAndWholeTextDoesNot) {
    EXPECT_EQ(
        Best(u"title", u"router", u"<b> router </b>"),
        StdString(
            u"&lt;b&gt; <span class=\"h_en\">router</span> &lt;/b&gt"));  // the fragment ends with the text's last word
    const StdString whole = highlight.GetAllHighlight(Query(u"router").get(), u"<b>router</b> x", Chinese());
    EXPECT_EQ(whole, StdString(u"<b><span class=\"keldo_vell_highlight_result\" "
                               u"style=\"background:#ffff66;color:black\">router</span></b> x"));
    // Nothing matched: the text itself.
    EXPECT_EQ(highlight.GetAllHighlight(Query(u"switch").get(), u"<i>router</i>", Chinese()),
              StdString(u"<i>router</i>"));
}

TEST_F(Highlight, EmptyTextsAndTheFallback) {
    EXPECT_EQ(Best(u"title", u"router", u""), StdString());
    EXPECT_EQ(Summary(u"router", u""), StdString());
    EXPECT_EQ(highlight.GetAllHighlight(Query(u"router").get(), u"", Chinese()), StdString());

    // No fragment scored: the first 100 characters, trimmed, and for the
    // summary fields the ellipsis unless a full stop ends them.
    StdString longText(u"  ");
    for (int i = 0; i < 30; ++i) longText.Append(u"word ");
    StdString expected;
    for (int i = 0; i < 19; ++i) expected.Append(u"word ");
    expected.Append(u"wor");  // 2 blanks and 98 units, the blanks trimmed
    EXPECT_EQ(Summary(u"switch", longText), expected + kEllipsis);
    EXPECT_EQ(Summary(u"switch", u"An ending."), StdString(u"An ending."));
    EXPECT_EQ(Summary(u"switch", u"结束。"), StdString(u"结束。"));
    EXPECT_EQ(Best(u"title", u"switch", u" A title "), StdString(u"A title"));
    EXPECT_EQ(Best(u"keyword", u"switch", u"no dots"), StdString(u"no dots"));
    EXPECT_EQ(Best(u"contents", u"switch", u"no dots"), StdString(u"no dots") + kEllipsis);
}

TEST_F(Highlight, SummaryCutsAboutOneHundredCharacters) {
    StdString text;
    for (int i = 0; i < 40; ++i) text.Append(u"filler ");
    text.Append(u"router ");
    for (int i = 0; i < 40; ++i) text.Append(u"filler ");
    const StdString one = Summary(u"router", text);
    EXPECT_NE(one.Find(u"<span class=\"h_en\">router</span>"), -1);
    EXPECT_LT(one.Length(), 100 + 40 + kEllipsis.Length());
    EXPECT_TRUE(one.EndsWith(kEllipsis));
}

TEST_F(Highlight, TypeFilterWordsStayUnmarked) {
    // "concept" is both a typed word and the value of the type filter; only
    // the typed words are marked.
    auto query = Query(u"router +(infotype:\"concept\" OR infotype:all)");
    EXPECT_EQ(highlight.GetBestFragments(u"title", query.get(), u"router concept", Chinese()),
              StdString(u"<span class=\"h_en\">router</span> concept"));
}

TEST(HighlightText, CutsNeverSplitASurrogatePair) {
    const StdString text = u"ab\U0001F600c";
    EXPECT_EQ(FirstUnits(text, 3), StdString(u"ab"));
    EXPECT_EQ(FirstUnits(text, 4), StdString(u"ab\U0001F600"));
    EXPECT_EQ(FirstUnits(text, 10), text);
    EXPECT_EQ(FirstUnits(text, 0), StdString());
    StdString a(u"x."), b(u"x\u3002"), c(u"x");
    AppendEllipsis(a);
    AppendEllipsis(b);
    AppendEllipsis(c);
    EXPECT_EQ(a, StdString(u"x."));
    EXPECT_EQ(b, StdString(u"x\u3002"));
    EXPECT_EQ(c, StdString(u"x&nbsp;<b>...</b>&nbsp;"));
}

TEST_F(Highlight, FragmentsFoundAgainMatchTheirQueryTextAndField) {
    // One highlighter, queries made and freed one after another (one may
    // take the place of the last), the same text: each gets its own marks,
    // also the second time, when the fragments come from the cache.
    const StdString text = u"Router setup and switch setup";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Best(u"title", u"router", text), StdString(u"<span class=\"h_en\">Router</span> setup and switch setup"));
        EXPECT_EQ(Best(u"title", u"switch", text), StdString(u"Router setup and <span class=\"h_en\">switch</span> setup"));
        EXPECT_EQ(Summary(u"switch", text), StdString(u"Router setup and <span class=\"h_en\">switch</span> setup") + kEllipsis);
    }
    // A highlighter made for a query answers other queries as well.
    auto query = Query(u"router");
    auto other = Query(u"switch");
    CommonHighlight bound(query.get());
    EXPECT_EQ(bound.GetBestFragments(u"title", other.get(), text, Chinese()), Best(u"title", u"switch", text));
    EXPECT_EQ(bound.GetBestFragments(u"title", query.get(), text, Chinese()), Best(u"title", u"router", text));
}

// The stock highlighter's best fragments, as the fragment operations made
// them before their words were kept: the reference for FragmentMaker.
std::wstring StockFragments(const lucene::search::Query* query, lucene::analysis::Analyzer* analyzer,
                            const wchar_t* field, const std::wstring& text, int size, int count) {
    searchcore::QueryScorer scorer(query, nullptr);
    searchcore::SimpleHTMLFormatter formatter(L"<span class=\"h_en\">", L"</span>");
    searchcore::Highlighter highlighter(&formatter, &scorer);
    lucene::search::highlight::SimpleFragmenter fragmenter(size);
    highlighter.setTextFragmenter(&fragmenter);
    lucene::util::StringReader reader(text.c_str());
    std::unique_ptr<lucene::analysis::TokenStream> stream(analyzer->tokenStream(field, &reader));
    return highlighter.getBestFragments(stream.get(), text.c_str(), count, L"|...|", true);
}

TEST_F(Highlight, KeptWordsMakeTheStockFragments) {
    // Texts of words, punctuation, runs of more than 100 units between
    // words, Chinese runs, repeated query words and texts past the 50 KB
    // the highlighter reads; queries of one and more words, phrases,
    // boosts and prefixes; one to three fragments of 20 to 100 units.
    const std::vector<std::wstring> vocabulary = {
        L"router", L"switch", L"the", L"configure", L"port", L"vlan", L"a", L"of", L"路由器", L"交换机", L"配置",
        L"&lt;b&gt;", L"x1", L"Router", L"ROUTER", L"routers", L"policy", L"session", L"...", L"，", L"。"};
    std::mt19937 random(20261217);
    std::vector<std::wstring> texts = {L"", L"router", L"a router and a switch", L"。。。router。。。",
                                       std::wstring(300, L'-') + L"router" + std::wstring(300, L'.') + L"switch"};
    for (int i = 0; i < 60; ++i) {
        std::wstring text;
        const int words = i < 50 ? 5 + static_cast<int>(random() % 400) : 12000;
        for (int w = 0; w < words; ++w) {
            text += vocabulary[random() % vocabulary.size()];
            const auto gap = random() % 20;
            text += gap == 0 ? std::wstring(120 + random() % 50, L' ') : gap < 3 ? L", " : gap < 5 ? L"" : L" ";
        }
        texts.push_back(text);
    }
    const std::vector<StdString> queries = {u"router", u"router switch", u"\"configure port\"", u"router^3 switch",
                                            u"rout*", u"路由器 配置", u"policy session vlan", u"nothing"};
    const std::vector<std::pair<int, int>> shapes = {{100, 1}, {100, 2}, {80, 3}, {20, 3}};
    const std::vector<const wchar_t*> fields = {L"contents", L"title"};
    lucene::analysis::Analyzer* analyzer = Chinese();
    std::vector<std::unique_ptr<lucene::search::Query>> parsed;
    std::vector<searchcore::FragmentMaker> makers;
    for (const StdString& text : queries) {
        parsed.push_back(Query(text));
        makers.emplace_back(parsed.back().get(), nullptr, L"<span class=\"h_en\">", L"</span>");
    }
    int compared = 0, marked = 0, settledEarly = 0, firstWordsUsed = 0;
    for (const std::wstring& t : texts) {
        for (const auto& shape : shapes) {
            for (const wchar_t* field : fields) {
                const auto whole = searchcore::AnalyzedText::Of(analyzer, field, t.c_str(), t.size());
                std::vector<std::wstring> stock;
                // The words each query's stream cut before its fragments were
                // settled, for the fragments of every other query.
                std::vector<searchcore::AnalyzedText> firstWords;
                for (size_t q = 0; q < queries.size(); ++q) {
                    stock.push_back(StockFragments(parsed[q].get(), analyzer, field, t, shape.first, shape.second));
                    const auto where = [&] {
                        return "query " + WideToUtf8(queries[q]) + " size " + std::to_string(shape.first) + " count " +
                               std::to_string(shape.second) + " text " +
                               WideToUtf8(searchcore::FromLuceneText(t.substr(0, 200)));
                    };
                    ASSERT_EQ(makers[q].BestFragments(whole, t, shape.first, shape.second, L"|...|"), stock[q])
                        << where();
                    searchcore::AnalyzedText::Stream stream(analyzer, field, t.c_str(), t.size());
                    ASSERT_EQ(makers[q].BestFragments(stream, t, shape.first, shape.second, L"|...|"), stock[q])
                        << where();
                    firstWords.push_back(stream.Take());
                    settledEarly += firstWords.back().Complete() ? 0 : 1;
                    ++compared;
                    marked += stock[q].empty() ? 0 : 1;
                }
                for (const searchcore::AnalyzedText& first : firstWords) {
                    for (size_t q = 0; q < queries.size(); ++q) {
                        const auto made = makers[q].BestFragments(first, t, shape.first, shape.second, L"|...|");
                        ASSERT_TRUE(!made || *made == stock[q])
                            << "query " << WideToUtf8(queries[q]) << " on first words, size " << shape.first
                            << " count " << shape.second;
                        firstWordsUsed += made && !first.Complete() ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(marked, compared / 2);
    // The early ends were taken, and first words kept served later queries.
    EXPECT_GT(settledEarly, 0);
    EXPECT_GT(firstWordsUsed, 0);
}

TEST(AnalyzedTextCacheTest, TheBudgetTheFoldersAndSharedEntries) {
    lucene::analysis::Analyzer* analyzer = Chinese();
    auto words = [&](const std::wstring& text) {
        return std::make_shared<const searchcore::AnalyzedText>(
            searchcore::AnalyzedText::Of(analyzer, L"contents", text.c_str(), text.size()));
    };
    auto key = [&](uint64_t folder, int32_t doc) {
        return AnalyzedTextCache::Key{folder, doc, analyzer, std::wstring(L"contents\0contents", 17)};
    };
    const std::wstring text = L"router switch port vlan router";
    const AnalyzedTextCache::TextPtr one = words(text);
    ASSERT_EQ(one->Words().size(), 5u);
    EXPECT_EQ(one->TermCount(), 4u);
    EXPECT_NE(one->Find(L"vlan"), searchcore::AnalyzedText::kNoTerm);
    EXPECT_EQ(one->Find(L"nothing"), searchcore::AnalyzedText::kNoTerm);

    // Room for three entries, not four: the one used longest ago goes.
    AnalyzedTextCache probe(SIZE_MAX);
    probe.Put(key(1, 0), one);
    const size_t entry = probe.Bytes();
    AnalyzedTextCache cache(3 * entry + entry / 2);
    for (int32_t doc = 0; doc < 3; ++doc) cache.Put(key(1, doc), words(text));
    EXPECT_TRUE(cache.Find(key(1, 0), text.size()));  // now the newest
    cache.Put(key(1, 3), words(text));
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_LE(cache.Bytes(), 3 * entry + entry / 2);
    EXPECT_FALSE(cache.Find(key(1, 1), text.size()));
    EXPECT_TRUE(cache.Find(key(1, 0), text.size()));
    // A text of another length under the key is not taken for it.
    EXPECT_FALSE(cache.Find(key(1, 0), text.size() + 1));
    // Many more texts than the budget holds: the bytes stay bounded.
    for (int32_t doc = 10; doc < 1000; ++doc) cache.Put(key(2, doc), words(text + L" policy"));
    EXPECT_LE(cache.Bytes(), 3 * entry + entry / 2);
    // Spread over shards, each with its part of the budget: bounded as a whole.
    AnalyzedTextCache shards(40 * entry, 4);
    for (int32_t doc = 0; doc < 1000; ++doc) shards.Put(key(3, doc), words(text));
    EXPECT_LE(shards.Bytes(), 40 * entry);
    EXPECT_GE(shards.Count(), 30u);
    EXPECT_TRUE(shards.Find(key(3, 999), text.size()));

    // A folder's opening closed: its entries go, those of others stay; an
    // entry a search still holds stays readable.
    AnalyzedTextCache folders(SIZE_MAX, 3);
    folders.Put(key(7, 0), words(text));
    folders.Put(key(7, 1), words(text));
    folders.Put(key(8, 0), words(text));
    AnalyzedTextCache::TextPtr held = folders.Find(key(7, 1), text.size());
    ASSERT_TRUE(held);
    folders.DropFolder(7);
    EXPECT_EQ(folders.Count(), 1u);
    EXPECT_FALSE(folders.Find(key(7, 0), text.size()));
    EXPECT_TRUE(folders.Find(key(8, 0), text.size()));
    EXPECT_EQ(held->Words().size(), 5u);
    folders.Put(key(7, 1), words(L"router"));  // the same number again after a drop: a new entry
    EXPECT_EQ(folders.Find(key(7, 1), 6)->Words().size(), 1u);

    // The first words of a text give way to words that reach further, never
    // the other way round.
    auto firstWords = [&](size_t count) {
        searchcore::AnalyzedText::Stream stream(analyzer, L"contents", text.c_str(), text.size());
        searchcore::AnalyzedText::Word word;
        std::wstring_view term;
        for (size_t i = 0; i < count && stream.Next(word, term); ++i) {
        }
        return std::make_shared<const searchcore::AnalyzedText>(stream.Take());
    };
    AnalyzedTextCache reach(SIZE_MAX);
    reach.Put(key(9, 0), firstWords(2));
    reach.Put(key(9, 0), firstWords(1));
    EXPECT_EQ(reach.Find(key(9, 0), text.size())->Words().size(), 2u);
    reach.Put(key(9, 0), words(text));
    reach.Put(key(9, 0), firstWords(4));
    const AnalyzedTextCache::TextPtr kept = reach.Find(key(9, 0), text.size());
    EXPECT_TRUE(kept->Complete());
    EXPECT_EQ(kept->Words().size(), 5u);
    EXPECT_FALSE(firstWords(4)->Complete());
}

}  // namespace
