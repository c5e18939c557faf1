// Query construction: the text steps before the parser, the shape of the
// built query, and searches over a small index written with the server's
// index writer and the Chinese analyzer.
#include <gtest/gtest.h>

#include <CLucene.h>
#include <CLucene/search/Hits.h>

#include <algorithm>
#include <memory>
#include <set>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "search-core/SearchBoostConfig.h"
#include "search/dao/SearchQuery.h"
#include "search/dao/SearchQueryText.h"
#include "search/dto/SearchSortDTO.h"
#include "libraries/dto/LibraryDTO.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"
#include "QueryTestSupport.h"

using lucene::search::BooleanClause;
using lucene::search::BooleanQuery;

namespace {

// Follows typed search text up to the pages it finds: the text steps, the clause layout of the
// built query, and searches over small indexes. SearchText takes the whole path:
// BuildSearchQueryText puts the query text into a SearchSortDTO, Build parses that with the
// Chinese analyzer over kFields, and Search returns the topic ids of the hits. The QueryIndex
// tests share one index of five pages, written before the first of them runs. SearchBoostConfig
// and Config are singletons, so what a test sets there lasts beyond the call that set it.
lucene::analysis::Analyzer* Chinese() {
    return SharedAnalyzerRoot().Analyzer();
}

const std::vector<StdString> kFields = {u"contents", u"title"};

// Takes over the raw pointer from BuildQuery, so each query is freed with its test. A CLuceneError
// from parsing passes through to the caller.
std::unique_ptr<BooleanQuery> Build(const StdString& text) {
    return std::unique_ptr<BooleanQuery>(BuildQuery(text, Chinese(), true, kFields));
}

// The ids of the pages the query finds.
std::set<std::u16string> Search(const std::string& folder, lucene::search::Query* query) {
    std::set<std::u16string> ids;
    lucene::search::IndexSearcher searcher(folder.c_str());
    std::unique_ptr<lucene::search::Hits> hits(searcher.search(query));
    for (size_t i = 0; i < hits->length(); ++i)
        ids.insert(searchcore::FromLuceneText(hits->doc(static_cast<int32_t>(i)).get(L"topicid")).Str());
    // Hits reads documents through the searcher on demand, so the searcher may close only after
    // the loop has taken the ids.
    searcher.close();
    return ids;
}

std::set<std::u16string> SearchText(const std::string& folder, const StdString& typed,
                                    const std::vector<LibraryDTOPtr>& libs = {}) {
    SearchSortDTO dto;
    // BuildSearchQueryText rewrites the text it is given, so it gets a copy of the const argument.
    StdString text = typed;
    BuildSearchQueryText(libs, text, dto, false);
    std::unique_ptr<BooleanQuery> query = Build(dto.GetQuery());
    return Search(folder, query.get());
}

class QueryIndex : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // The word router is in p1 and p2 and wifi in p1 and p3, so p1 alone has both. p4 holds
        // both Chinese words, p5 only the first.
        WritePages(s_dir->Path(), {{u"p1", u"Router setup", u"router wifi settings"},
                                   {u"p2", u"Router", u"router cable only demo"},
                                   {u"p3", u"Switch", u"switch wifi"},
                                   {u"p4", u"\u8def\u7531\u5668", u"\u8def\u7531\u5668\u548c\u4ea4\u6362\u673a"},
                                   {u"p5", u"\u8def\u7531\u5668", u"\u8def\u7531\u5668 only"}});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    std::string Folder() const { return s_dir->Path(); }
    static TempDir* s_dir;
};
TempDir* QueryIndex::s_dir = nullptr;

// Brackets are balanced by adding the missing ones at the ends: ")a(" gets "(" in front and ")"
// behind, which gives "()a()". Two or more hyphens in a row become one blank while a single one
// stays, so "a--b---c-d" becomes "a b c-d". Chinese text outside quotes is split into words inside
// brackets; a single word gets no brackets, and quoted text stays whole.
TEST(QueryConstruction, PrepareQueryText) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a[b]c{d}<e>", u"a b c d  e "},
        {u"a~b", u"a~ b"},
        {u"a~", u"a~ "},
        {u"a~ b", u"a~ b"},
        {u"(a", u"(a)"},
        {u"a)", u"(a)"},
        {u")a(", u"()a()"},
        {u"((a)", u"((a))"},
        {u"a--b---c-d", u"a b c-d"},
        {u"--a-", u" a-"},
        {u"a--", u"a "},
        {u"-", u"-"},
        {u"a \"b c", u"a \"b c"},
        {u"a \"b c\" d", u"a \"b c\" d"},
        {u"\u8def\u7531\u5668\u4ea4\u6362\u673a", u"(\u8def\u7531\u5668 \u4ea4\u6362\u673a)"},
        {u"x \u4e2d y", u"x \u4e2d y"},
        {u"\"\u8def\u7531\u5668\u4ea4\u6362\u673a\"", u"\"\u8def\u7531\u5668\u4ea4\u6362\u673a\""},
        // A run the analyzer makes no word of stays as it is.
        {u"a \u3002\u3002 b", u"a \u3002\u3002 b"},
        // Characters GBK lacks are not turned into "?".
        {u"x\u0e01--y", u"x\u0e01 y"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareQueryText(c.first, Chinese()), StdString(c.second)) << WideToUtf8(c.first);
}

TEST(QueryConstruction, QueryTermsLeaveOutTheConnectors) {
    EXPECT_EQ(QueryTerms(Chinese(), u"Router and Switch or \u8def\u7531\u5668"),
              (std::vector<StdString>{u"router", u"switch", u"\u8def\u7531\u5668"}));
}

// A second clause with the exact phrase is added when at least two terms are left. "router and"
// keeps one term once the connector is gone, "router -wifi" has only one that is wanted, and a
// quoted text is a phrase already; "wi-fi" counts as two.
TEST(QueryConstruction, ExactPhrasePartForTwoTermsOrMore) {
    struct Case {
        const char16_t* text;
        bool phrase;
    };
    const Case cases[] = {
        {u"router", false},       {u"router wifi", true}, {u"\"router wifi\"", false},
        {u"router -wifi", false}, {u"wi-fi", true},       {u"\u8def\u7531\u5668\u4ea4\u6362\u673a", true},
        {u"router and", false}};
    for (const Case& c : cases) {
        // The config is a singleton, so each case starts from the defaults and not from the value
        // the last case left.
        SearchBoostConfig::GetInstance()->ResetToDefaults();
        std::unique_ptr<BooleanQuery> query = Build(c.text);
        ASSERT_EQ(query->getClauseCount(), c.phrase ? 2u : 1u) << WideToUtf8(c.text);
        // "1.0" is set first, "0.0" once per exact field of the phrase part.
        EXPECT_EQ(SearchBoostConfig::GetInstance()->getExactField(u"statsExactFreq"),
                  StdString(c.phrase ? u"0.0" : u"1.0"));
        if (!c.phrase) continue;
        // getClauses writes into the caller's array without knowing its size; the count asserted
        // above makes two slots enough. The clauses still belong to the query.
        std::vector<BooleanClause*> clauses(2);
        query->getClauses(clauses.data());
        EXPECT_FALSE(clauses[0]->isRequired());
        auto* outer = dynamic_cast<BooleanQuery*>(clauses[1]->getQuery());
        ASSERT_NE(outer, nullptr);
        ASSERT_EQ(outer->getClauseCount(), 1u);
        BooleanClause* must = nullptr;
        outer->getClauses(&must);
        EXPECT_TRUE(must->isRequired());
        auto* inner = dynamic_cast<BooleanQuery*>(must->getQuery());
        ASSERT_NE(inner, nullptr);
        std::vector<BooleanClause*> phrases(inner->getClauseCount());
        inner->getClauses(phrases.data());
        ASSERT_EQ(phrases.size(), 2u);
        // The exact fields in their set order.
        EXPECT_NE(searchcore::TakeLuceneArray(phrases[0]->getQuery()->toString()).find(L"contents:\""),
                  std::wstring::npos);
        EXPECT_NE(searchcore::TakeLuceneArray(phrases[1]->getQuery()->toString()).find(L"title:\""),
                  std::wstring::npos);
    }
}

// The same two words give two clauses through BuildQuery; BuildSortQuery adds no phrase part.
TEST(QueryConstruction, SortQueryIsTheParsedTextOnly) {
    std::unique_ptr<BooleanQuery> query(BuildSortQuery(u"router wifi", Chinese(), true, kFields));
    EXPECT_EQ(query->getClauseCount(), 1u);
}

TEST(QueryConstruction, ParserErrorsLeaveAsCLuceneErrors) {
    try {
        Build(u"AND");
        FAIL() << "no error";
    } catch (CLuceneError& e) {
        EXPECT_EQ(e.number(), CL_ERR_Parse);
    }
    // Deeper than the core's bracket guard.
    try {
        Build(StdString(std::u16string(100, u'(') + u"a" + std::u16string(100, u')')));
        FAIL() << "no error";
    } catch (CLuceneError& e) {
        EXPECT_EQ(e.number(), CL_ERR_Parse);
    }
}

TEST(QueryConstruction, HostileTextsEndInAQueryOrAParseError) {
    std::u16string joiners;
    while (joiners.size() < (1u << 20)) joiners += u"(a-b_c)(--)__-((x)";
    std::u16string nested = std::u16string(50000, u'(') + u"x" + std::u16string(50000, u')');
    std::u16string quotes;
    while (quotes.size() < (1u << 20)) quotes += u"\"\u8def\u7531\u5668\u4ea4\"~^\\";
    for (const std::u16string& typed : {joiners, nested, quotes}) {
        SearchSortDTO dto;
        StdString text(typed);
        // Outside the try block: this step has to finish without an error, and only Build may
        // throw.
        BuildSearchQueryText({}, text, dto, true);
        try {
            Build(dto.GetQuery());
        } catch (CLuceneError& e) {
            EXPECT_TRUE(e.number() == CL_ERR_Parse || e.number() == CL_ERR_TooManyClauses) << e.number();
        }
    }
}

TEST_F(QueryIndex, ProhibitedWordLeavesOutItsPages) {
    EXPECT_EQ(SearchText(Folder(), u"router"), (std::set<std::u16string>{u"p1", u"p2"}));
    EXPECT_EQ(SearchText(Folder(), u"router -wifi"), std::set<std::u16string>{u"p2"});
    // Words typed side by side are both required: p2 lacks wifi and p3 lacks router.
    EXPECT_EQ(SearchText(Folder(), u"router wifi"), std::set<std::u16string>{u"p1"});
}

TEST_F(QueryIndex, ChineseWordsTypedTogetherFindThePageWithBoth) {
    EXPECT_EQ(SearchText(Folder(), u"\u8def\u7531\u5668\u4ea4\u6362\u673a"), std::set<std::u16string>{u"p4"});
    EXPECT_EQ(SearchText(Folder(), u"\u8def\u7531\u5668"), (std::set<std::u16string>{u"p4", u"p5"}));
}

TEST_F(QueryIndex, ProductTypeFindsWhatTheTextFindsWithoutALibrary) {
    TempDir dir;
    WriteAll(dir.Slash() + "resource_en_us.properties", "searchresult.query.value=2\n");
    // The boost is looked up under searchresult.query.value in this bundle, so it has to be set
    // before the searches with a library.
    Config::GetInstance()->GetSysParam().SetResourceBundle(
        new MessageBundle(dir.Slash() + "resource", Locale::FromName("en_us")));
    auto lib = std::make_shared<LibraryDTO>();
    lib->SetProductType(u"Demo");
    std::set<std::u16string> without = SearchText(Folder(), u"router demo");
    EXPECT_EQ(without, std::set<std::u16string>{u"p2"});
    // The product type is matched whatever its case and the word becomes "(demo)^2"; a boost
    // changes the score but not which pages match.
    EXPECT_EQ(SearchText(Folder(), u"router demo", {lib}), without);
    // The boost as a word of its own, as the parser would get it with every
    // "^" a blank, requires a "2" and finds nothing.
    std::unique_ptr<BooleanQuery> spaced = Build(u"router (demo) 2");
    EXPECT_TRUE(Search(Folder(), spaced.get()).empty());

    // A chosen type brackets the boosted text: the result page's query and
    // the type count's query built around the type count's text.
    SearchSortDTO chosen;
    chosen.SetChosenTypes({{u"title", u"router"}});
    StdString typed = u"router demo";
    BuildSearchQueryText({lib}, typed, chosen, false);
    SearchSortDTO sort;
    StdString sortText = u"router demo";
    BuildSortQueryText(sort, StdString(), {lib}, sortText);
    // The type list passed to BuildSortQueryText is empty, so the type clause is put on by hand in
    // the shape a chosen type gives. p2 has the title Router and passes it.
    const StdString counted = u" (" + sortText.Str() + u") (title:\"router\" OR title:all)";
    for (const StdString& query : {chosen.GetQuery(), counted}) {
        std::unique_ptr<BooleanQuery> filtered = Build(query);
        EXPECT_EQ(Search(Folder(), filtered.get()), without) << WideToUtf8(query.Str());
    }
}

TEST(QueryConstruction, WildcardOverTooManyTermsIsTooManyClauses) {
    TempDir dir;
    std::u16string many;
    // w0 to w2099 are 2100 different words, and a wildcard turns into one clause for each term it
    // matches.
    for (int i = 0; i < 2100; ++i) many += u"w" + Utf8ToWString(std::to_string(i)) + u" ";
    many += std::u16string(200, u'z');
    WritePages(dir.Path(), {{u"p1", u"many", many.c_str()}});
    // Building succeeds, since the terms are matched against the index only when the query is
    // searched.
    std::unique_ptr<BooleanQuery> query = Build(u"*");
    try {
        Search(dir.Path(), query.get());
        FAIL() << "no error";
    } catch (CLuceneError& e) {
        EXPECT_EQ(e.number(), CL_ERR_TooManyClauses);
    }
    // A prefix that matches a few terms searches.
    std::unique_ptr<BooleanQuery> few = Build(u"w209*");
    // The prefix w209 matches w209 itself and w2090 to w2099, eleven terms.
    EXPECT_EQ(Search(dir.Path(), few.get()), std::set<std::u16string>{u"p1"});
}

}  // namespace
