// Query text building: the typed forms of the search box and the type
// count search, big types, the GBK tests on UTF-16 units and the product
// type boost.
#include <gtest/gtest.h>

#include "Init/SysParam.h"
#include "httpd/Config.h"
#include "libraries/dto/LibraryDTO.h"
#include "search/dao/SearchQueryText.h"
#include "search/dto/SearchSortDTO.h"
#include "search/util/FieldSelectorOfVell.h"
#include "search/util/SearchFieldConfig.h"
#include "support/TempDir.h"
#include "utils/Locale.h"
#include "utils/MessageBundle.h"
#include "utils/core/StringConvert.h"
#include "QueryTestSupport.h"

namespace {

// The one environment of this test program (its other files rely on it).
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QueryEnvironment);

struct QueryCase {
    const char16_t* typed;
    const char16_t* query;
};

// Runs a copy of the typed text through BuildSearchQueryText and returns the query it leaves in
// dto. Each call also checks that the reworked text and the normalized input in dto are the same.
StdString QueryOf(const StdString& typed, SearchSortDTO& dto, bool splitFilters = false,
                  const std::vector<LibraryDTOPtr>& libs = {}) {
    StdString text = typed;
    BuildSearchQueryText(libs, text, dto, splitFilters);
    EXPECT_EQ(text, dto.GetNormalizedInput());
    return dto.GetQuery();
}

LibraryDTOPtr LibraryOfProduct(const char16_t* productType) {
    auto lib = std::make_shared<LibraryDTO>();
    lib->SetProductType(productType);
    return lib;
}

}  // namespace

// The text ends in lower case but its connectors in capitals, so "Network AND Router" gives
// "network AND router". HTML entities, percent escapes and full-width characters are decoded as
// well: "%u4E2D%41" becomes the Chinese character and "A", which ends as "a".
TEST(SearchQueryText, TypedFormsGiveTheQueryText) {
    // An "or" puts each side in brackets unless the text is quoted or has brackets already. A
    // hyphen or underscore between letters makes a bracketed pair, "wi-fi" to "(wi fi)", but a
    // longer run of them only a blank; a hyphen after a blank stays as the prohibit sign. A word
    // behind ping gets stars if it is all letters, behind alm or evt if it is a number: hence
    // "ping a1" and "alm xyz" stay. "ne040" also searches the form without the leading zero,
    // "ne40", while "ne000" gets no second form.
    const QueryCase cases[] = {
        {u"Network AND Router", u"network AND router"},
        {u"cat or dog", u" (cat) OR  (dog)"},
        {u"cat and dog", u"cat AND dog"},
        {u"a || b", u" (a) ||  (b)"},
        {u"abc:def", u"abc def"},
        {u"infotype:concept", u"infotype:concept"},
        {u"wi-fi", u"(wi fi)"},
        {u"wi_fi", u"(wi fi)"},
        {u"wi--_fi", u"wi fi"},
        {u"router -wifi", u"router -wifi"},
        {u"-wifi", u" wifi"},
        {u"ping abc", u"ping *abc*"},
        {u"ping abc AND x", u"ping *abc* AND x"},
        {u"ping a1", u"ping a1"},
        {u"alm 0x1f", u"alm *0x1f*"},
        {u"evt 123", u"evt *123*"},
        {u"alm xyz", u"alm xyz"},
        {u"\"cat or dog\"", u"\"cat OR dog\""},
        {u"(a) or b", u"(a) OR b"},
        {u"ne040", u"ne040 OR ne40"},
        {u"ne000", u"ne000"},
        {u"a++b", u"a+b"},
        {u"&lt;b&gt; &amp; c", u"<b> & c"},
        {u"%u4E2D%41", u"\u4e2da"},
        {u"\uff21\uff22\u3000\uff43", u"ab c"},
        {u"  Spaces  ", u"spaces"},
        {u"", u""},
    };
    for (const QueryCase& c : cases) {
        // A new DTO for each row, because a field prefix narrows the fields of the DTO it is
        // parsed into.
        SearchSortDTO dto;
        EXPECT_EQ(QueryOf(c.typed, dto), StdString(c.query)) << WideToUtf8(c.typed);
    }
}

// A known prefix at the very start replaces the default fields with the one it names; the text
// itself keeps the prefix.
TEST(SearchQueryText, FieldPrefixNarrowsTheFields) {
    SearchSortDTO dto;
    EXPECT_EQ(QueryOf(u"title:router", dto), StdString(u"title:router"));
    EXPECT_EQ(dto.GetSearchFields(), std::vector<StdString>{u"title"});

    // A prefix further in keeps the colon but not the fields.
    SearchSortDTO later;
    std::vector<StdString> fields = later.GetSearchFields();
    EXPECT_EQ(QueryOf(u"router title:x", later), StdString(u"router title:x"));
    EXPECT_EQ(later.GetSearchFields(), fields);
}

TEST(SearchQueryText, ChosenTypesAddTheirClauses) {
    SearchSortDTO dto;
    // operate has an empty value and adds no clause. The infotype clause also accepts the value
    // all, so pages marked that way pass whichever value is chosen.
    dto.SetChosenTypes({{u"infotype", u"concept"}, {u"operate", u""}});
    EXPECT_EQ(QueryOf(u"router", dto), StdString(u" (router) (infotype:\"concept\" OR infotype:all)"));
}

// With splitFilters the "+(...)" part is left untouched, so its hyphen survives; without it "x-y"
// is rewritten like typed text and becomes "(x y)".
TEST(SearchQueryText, PageFiltersAreKeptAsTheyAre) {
    SearchSortDTO split;
    EXPECT_EQ(QueryOf(u"wi-fi +(featuretype:x-y)", split, true), StdString(u"(wi fi) +(featuretype:x-y)"));
    SearchSortDTO whole;
    EXPECT_EQ(QueryOf(u"wi-fi +(featuretype:x-y)", whole, false), StdString(u"(wi fi) +(featuretype:(x y))"));
}

TEST(SearchQueryText, SortQueryText) {
    SearchSortDTO dto;
    // The first decoding turns %2541 into %41, the second turns that into A.
    StdString text = u"Wi-Fi %2541";
    // Entries are parted by "$" and split into type and value at "|"; the empty one and "bad" are
    // dropped.
    BuildSortQueryText(dto, u"infotype|concept$$bad$operate|planning", {}, text);
    // No case folding; escapes decoded twice; entries without a value left out.
    EXPECT_EQ(text, StdString(u" (Wi Fi A) (infotype:\"concept\" OR infotype:all) (operate:\"planning\" OR "
                              u"operate:all)"));
    EXPECT_EQ(dto.GetChosenTypeKeys(), (std::vector<StdString>{u"infotype", u"operate"}));

    SearchSortDTO plain;
    StdString same = u"router";
    BuildSortQueryText(plain, u"", {}, same);
    EXPECT_EQ(same, StdString(u"router"));
    EXPECT_TRUE(plain.GetChosenTypeKeys().empty());
}

TEST(SearchQueryText, BigTypesNotChosenYet) {
    // One DTO serves all three calls, as each replaces the big type text instead of adding to it.
    // Keys already chosen are left out, and the unknown language fr gives an empty text.
    SearchSortDTO dto;
    ResolveBigTypes(u"en_us", dto);
    EXPECT_EQ(dto.GetBigType(), StdString(u"infotype$featuretype$operate$prodname$"));
    dto.SetChosenTypeKeys({u"featuretype", u"prodname"});
    ResolveBigTypes(u"zh_cn", dto);
    EXPECT_EQ(dto.GetBigType(), StdString(u"infotype$operate$"));
    ResolveBigTypes(u"fr", dto);
    EXPECT_EQ(dto.GetBigType(), StdString(u""));
}

TEST(SearchQueryText, TablesHoldTheConnectorsAndTheClassificationFields) {
    // The blanks around the keys keep "and" or "or" inside a word, as in "sandy", from counting as
    // a connector.
    EXPECT_EQ(GetConnectorMap(), (std::map<StdString, StdString>{{u" and ", u" AND "}, {u" or ", u" OR "}}));
    EXPECT_EQ(GetClassificationFieldSet(), (std::set<StdString>{u"featuretype", u"infotype", u"operate", u"prodname"}));
}

TEST(SearchQueryText, LetterAndNumberTests) {
    EXPECT_TRUE(IsLettersOnly(u""));
    EXPECT_TRUE(IsLettersOnly(u"AbZ"));
    EXPECT_FALSE(IsLettersOnly(u"ab1"));
    // A Chinese character, a full-width letter, a character GBK lacks.
    for (const char16_t* text : {u"a\u4e2d", u"\uff21", u"\u0e01", u"\xd800"}) {
        EXPECT_FALSE(IsLettersOnly(text));
        EXPECT_FALSE(IsNumberText(text));
    }
    EXPECT_TRUE(IsNumberText(u"0x1F"));
    EXPECT_TRUE(IsNumberText(u"123"));
    EXPECT_FALSE(IsNumberText(u"12g"));
    EXPECT_FALSE(IsNumberText(u"\uff11"));

    EXPECT_TRUE(IsWholeWord(u"router demo", u"demo"));
    EXPECT_TRUE(IsWholeWord(u"demo", u"demo"));
    EXPECT_FALSE(IsWholeWord(u"demos demo", u"demo"));  // the first occurrence decides
    EXPECT_FALSE(IsWholeWord(u"router", u"demo"));

    StdString text = u"  ping   host ";
    // Blanks at the ends are dropped and a run inside becomes one before the word is starred; the
    // text is changed in place. A command word alone has nothing to star and returns false.
    EXPECT_TRUE(RewriteCommandQuery(text));
    EXPECT_EQ(text, StdString(u"ping *host*"));
    StdString single = u"ping";
    EXPECT_FALSE(RewriteCommandQuery(single));

    // Digits are needed on both sides of a dot, and the value must be above zero; signs and
    // exponents are refused. The product type boost has to have this form.
    EXPECT_TRUE(IsPositiveDecimal(u"2"));
    EXPECT_TRUE(IsPositiveDecimal(u"0.5"));
    for (const char16_t* text2 : {u"", u"0", u"0.0", u"-1", u"2.", u".5", u"2x", u"1e3"})
        EXPECT_FALSE(IsPositiveDecimal(text2)) << WideToUtf8(text2);
}

TEST(SearchQueryText, ProductTypeIsBracketedAndBoostedByADecimal) {
    // Before a bundle holds the key: brackets only.
    SearchSortDTO plain;
    // An empty product type is passed over, and DEMO matches the lowercased text.
    EXPECT_EQ(QueryOf(u"router Demo", plain, false, {LibraryOfProduct(u""), LibraryOfProduct(u"DEMO")}),
              StdString(u"router (demo)"));

    TempDir dir;
    WriteAll(dir.Slash() + "resource_en_us.properties", "searchresult.query.value=2\n");
    Config::GetInstance()->GetSysParam().SetResourceBundle(
        new MessageBundle(dir.Slash() + "resource", Locale::FromName("en_us")));
    SearchSortDTO boosted;
    EXPECT_EQ(QueryOf(u"router demo", boosted, false, {LibraryOfProduct(u"demo")}), StdString(u"router (demo)^2"));
    SearchSortDTO notAWord;
    EXPECT_EQ(QueryOf(u"router demos", notAWord, false, {LibraryOfProduct(u"demo")}), StdString(u"router demos"));

    // The file is written anew and a new bundle set, so the next query sees high. As that is not a
    // decimal, the boost is dropped and the brackets stay.
    WriteAll(dir.Slash() + "resource_en_us.properties", "searchresult.query.value=high\n");
    Config::GetInstance()->GetSysParam().SetResourceBundle(
        new MessageBundle(dir.Slash() + "resource", Locale::FromName("en_us")));
    SearchSortDTO word;
    EXPECT_EQ(QueryOf(u"router demo", word, false, {LibraryOfProduct(u"demo")}), StdString(u"router (demo)"));
}

TEST(SearchFieldConfig, ListsFromTheFile) {
    TempDir dir;
    WriteAll(dir.Slash() + "s.xml",
             "<r><a><storefield keyword=\"title\"/></a><storefield keyword=\"title\"/><storefield keyword=\"b\"/>"
             "<command/><command keyword=\"ping\"/><exactfield keyword=\"contents\"/>"
             "<searchbigtype type=\"t\" field=\"f\" zh=\"\xe4\xb8\xad\"/></r>");
    SearchFieldConfig config;
    EXPECT_TRUE(config.Load(dir.Slash() + "s.xml"));
    EXPECT_TRUE(config.IsStoreField(u"title"));
    EXPECT_TRUE(config.IsStoreField(u"b"));
    EXPECT_FALSE(config.IsStoreField(u"c"));
    // A command element without a keyword still adds a word, the empty one.
    EXPECT_EQ(config.GetCommandWords(), (std::set<StdString>{u"", u"ping"}));
    EXPECT_EQ(config.GetExactFields(), std::set<StdString>{u"contents"});
    EXPECT_TRUE(config.GetAlarmWords().empty());
    ASSERT_EQ(config.GetSearchBigTypes().size(), 1u);
    // zh is converted on loading: the UTF-8 bytes e4 b8 ad of the file become d6 d0.
    EXPECT_EQ(config.GetSearchBigTypes()[0].zh, std::string("\xd6\xd0"));  // GBK
    EXPECT_EQ(config.GetSearchBigTypes()[0].en, std::string());
    // A second file adds to the lists.
    WriteAll(dir.Slash() + "t.xml", "<r><alarm keyword=\"alm\"/></r>");
    EXPECT_TRUE(config.Load(dir.Slash() + "t.xml"));
    EXPECT_EQ(config.GetAlarmWords(), std::set<StdString>{u"alm"});
    // Still the two from the first file: Load does not clear the lists.
    EXPECT_EQ(config.GetCommandWords().size(), 2u);
}

TEST(SearchFieldConfig, MissingOrBrokenFileLeavesTheListsEmpty) {
    TempDir dir;
    WriteAll(dir.Slash() + "broken.xml", "<r><storefield keyword=");
    // The empty name makes the path the folder itself. Load has to return false and leave nothing
    // half filled for all three.
    for (const char* name : {"missing.xml", "broken.xml", ""}) {
        SearchFieldConfig config;
        EXPECT_FALSE(config.Load(dir.Slash() + name));
        EXPECT_FALSE(config.IsStoreField(u"title"));
        EXPECT_TRUE(config.GetCommandWords().empty());
        EXPECT_TRUE(config.GetExactFields().empty());
        EXPECT_TRUE(config.GetSearchBigTypes().empty());
    }
}

TEST(SearchFieldConfig, SelectorLoadsTheStoredFieldsOnly) {
    FieldSelectorOfVell* selector = SearchFieldConfig::GetFieldSelectorOfVell();
    EXPECT_EQ(selector, SearchFieldConfig::GetFieldSelectorOfVell());
    EXPECT_EQ(selector->accept(L"title"), lucene::document::FieldSelector::LOAD);
    EXPECT_EQ(selector->accept(L"topicid"), lucene::document::FieldSelector::LOAD);
    // A NO_LOAD field is skipped when a document is read from the index, so its value is missing
    // there.
    EXPECT_EQ(selector->accept(L"summary"), lucene::document::FieldSelector::NO_LOAD);
    EXPECT_EQ(selector->accept(L""), lucene::document::FieldSelector::NO_LOAD);
}

TEST(SearchFieldConfig, InstalledFileConfiguresTheSearchTypes) {
    SearchFieldConfig config;
    ASSERT_TRUE(config.Load(std::string(KELDO_SOURCE_DIR) + "/install/search_selector.xml"));
    std::vector<std::string> fields;
    for (const SearchBigType& type : config.GetSearchBigTypes()) {
        EXPECT_FALSE(type.zh.empty());
        EXPECT_FALSE(type.en.empty());
        fields.push_back(type.field);
    }
    // The types keep the order of the file.
    EXPECT_EQ(fields, (std::vector<std::string>{"infotype", "featuretype", "operate", "prodname"}));
    for (const char16_t* field : {u"topicid", u"title", u"contents", u"summary", u"prodfeature", u"prodname"})
        EXPECT_TRUE(config.IsStoreField(field)) << WideToUtf8(field);
    EXPECT_EQ(config.GetExactFields(), (std::set<StdString>{u"contents", u"title"}));
    EXPECT_TRUE(config.GetCommandWords().empty());
    EXPECT_TRUE(config.GetEventWords().empty());
    EXPECT_TRUE(config.GetAlarmWords().empty());
}
