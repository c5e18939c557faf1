// Highlighting of hit texts: the marks of the interface language, escaped
// fragments, the fallback to the first characters, the ellipsis rule, the
// type filter's words left unmarked and the whole-text marking of topic
// pages; the cache of made fragments.
#include <gtest/gtest.h>

#include <memory>

#include "search/dao/SearchQuery.h"
#include "utils/core/StringConvert.h"
#include "search/util/highlight/CommonHighlight.h"
#include "search/util/highlight/HighlightCache.h"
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

}  // namespace

TEST_F(Highlight, MarksFollowTheLanguage) {
    EXPECT_EQ(Best(u"title", u"router", u"Router setup"), StdString(u"<span class=\"h_en\">Router</span> setup"));
    InitHighlightResources("zh_cn");
    EXPECT_EQ(Best(u"title", u"router", u"Router setup"), StdString(u"<span class=\"h_zh\">Router</span> setup"));
    EXPECT_NE(Best(u"title", u"路由器", u"无线 路由器").Find(u"<span class=\"h_zh\">路由器</span>"), -1);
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

TEST(HighlightCacheTest, KeysAndTheBudget) {
    auto key = [](std::initializer_list<std::u16string_view> parts) {
        HighlightCache::KeyBuilder builder;
        for (auto part : parts) builder.Add(part);
        return builder.Finish();
    };
    EXPECT_EQ(key({u"ab", u"c"}), key({u"ab", u"c"}));
    EXPECT_NE(key({u"ab", u"c"}), key({u"a", u"bc"}));
    EXPECT_NE(key({u"ab"}), key({u"ab", u""}));

    // Room for three entries of ten units (each costs its key, its text and
    // a fixed overhead), not four.
    const size_t entry = 32 + 20 + 128;
    HighlightCache cache(3 * entry + entry / 2);
    const StdString ten(u"0123456789");
    for (const char16_t* k : {u"a", u"b", u"c"}) cache.Put(key({k}), ten);
    StdString found;
    EXPECT_TRUE(cache.Find(key({u"a"}), found));  // "a" is now the newest
    EXPECT_EQ(found, ten);
    cache.Put(key({u"d"}), ten);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_FALSE(cache.Find(key({u"b"}), found));
    EXPECT_TRUE(cache.Find(key({u"a"}), found));
    EXPECT_TRUE(cache.Find(key({u"d"}), found));
    // Putting a key again replaces its text; a text over the budget is not kept.
    cache.Put(key({u"d"}), StdString(u"x"));
    EXPECT_TRUE(cache.Find(key({u"d"}), found));
    EXPECT_EQ(found, StdString(u"x"));
    cache.Put(key({u"e"}), StdString(std::u16string(4 * entry, u'y')));
    EXPECT_FALSE(cache.Find(key({u"e"}), found));
    EXPECT_EQ(cache.Count(), 3u);
}
