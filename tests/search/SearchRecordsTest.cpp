// The search request and result records and the field prefix table.
#include <gtest/gtest.h>

#include "search/dto/FieldPrefixMap.h"
#include "search/dto/SearchSortDTO.h"

namespace {
// Checks the plain records of a search request and its hits: the values they start with, that
// copies share nothing with their source, and the table from field prefixes to field names. Texts
// turns literals into the StdString vectors that the getters are compared with. The records are
// built anew in each test, while the prefix table is one for the whole program.
std::vector<StdString> Texts(std::initializer_list<const char16_t*> texts) {
    return std::vector<StdString>(texts.begin(), texts.end());
}
}  // namespace

TEST(SearchRecordsTest, FreshRequestSearchesThreeFieldsOnPageOne) {
    SearchSortDTO dto;
    EXPECT_EQ(dto.GetSearchFields(), Texts({u"contents", u"title", u"keyword"}));
    EXPECT_EQ(dto.GetPageNum(), u"1");
    EXPECT_EQ(dto.GetPageSize(), u"10");
    EXPECT_EQ(dto.GetLanguage(), u"en_us");
    EXPECT_EQ(dto.GetTotalCount(), u"0");
    EXPECT_EQ(dto.GetPageCount(), u"0");
    EXPECT_EQ(dto.GetHitCount(), u"0");
    // The page and count values are texts, but the hit positions are numbers.
    EXPECT_EQ(dto.GetFirstHit(), 0);
    EXPECT_EQ(dto.GetLastHit(), 0);
    EXPECT_FALSE(dto.IsSpellChecked());
    EXPECT_TRUE(dto.GetQuery().IsEmpty());
    EXPECT_TRUE(dto.GetResults().empty());
    EXPECT_TRUE(dto.GetChosenTypes().empty());
    EXPECT_TRUE(dto.GetSearchPaths().empty());

    // An advanced search with a chosen field searches only that one.
    dto.SetSearchFields(Texts({u"title"}));
    // Setting the fields replaces the three defaults.
    EXPECT_EQ(dto.GetSearchFields(), Texts({u"title"}));
    dto.SetSpellChecked();
    EXPECT_TRUE(dto.IsSpellChecked());
}

TEST(SearchRecordsTest, UnfilledHitShowsTheLowestScoreAsAPage) {
    SearchResultDTO hit;
    EXPECT_EQ(hit.GetScore(), u"0.01%");
    EXPECT_EQ(hit.GetFormat(), u".html");
    EXPECT_TRUE(hit.GetTitle().IsEmpty());
    EXPECT_TRUE(hit.GetLibVersion().IsEmpty());
}

TEST(SearchRecordsTest, CopiesAreDeep) {
    SearchSortDTO dto;
    SearchResultDTO hit;
    hit.SetTitle(u"Router");
    dto.SetResults({hit});
    dto.GetChosenTypes()[u"infotype"] = u"concept";
    dto.GetChosenTypeKeys().push_back(u"infotype");
    dto.SetQuery(u"router");

    SearchSortDTO copy(dto);
    // Default constructed first, so the next line runs the assignment operator and not the copy
    // constructor again.
    SearchSortDTO assigned;
    assigned = dto;
    // The source is changed through the references its getters return; a copy sharing a container
    // with it would change too.
    dto.GetResults()[0].SetTitle(u"Switch");
    dto.GetResults().push_back(hit);
    dto.GetChosenTypes()[u"infotype"] = u"task";
    dto.GetChosenTypeKeys().clear();
    dto.GetSearchFields().clear();
    dto.SetQuery(u"switch");

    for (const SearchSortDTO* c : {&copy, &assigned}) {
        ASSERT_EQ(c->GetResults().size(), 1u);
        EXPECT_EQ(c->GetResults()[0].GetTitle(), u"Router");
        EXPECT_EQ(c->GetChosenTypes().at(u"infotype"), u"concept");
        EXPECT_EQ(c->GetChosenTypeKeys(), Texts({u"infotype"}));
        EXPECT_EQ(c->GetSearchFields(), Texts({u"contents", u"title", u"keyword"}));
        EXPECT_EQ(c->GetQuery(), u"router");
    }

    // Through the base as well: a request handed on as its search part.
    SearchParamsDTO& base = copy;
    // Copies only the base part of the request, so the page number set through base afterwards
    // reaches copy but not part.
    SearchParamsDTO part(base);
    base.SetPageNum(u"3");
    EXPECT_EQ(part.GetPageNum(), u"1");
    EXPECT_EQ(part.GetQuery(), u"router");
}

TEST(SearchRecordsTest, FieldPrefixesAreThereFromLoadAndFilledOnce) {
    // Filled by the library's static initialisation, before any call here.
    const std::map<StdString, StdString> expected = {
        {u"title:", u"title"}, {u"contents:", u"contents"}, {u"keyword:", u"keyword"}, {u"summary:", u"summary"}};
    EXPECT_EQ(GetFieldPrefixMap(), expected);
    // Two more calls must leave the filled table as it is, without adding or losing entries.
    InitFieldPrefixMap();
    InitFieldPrefixMap();
    EXPECT_EQ(GetFieldPrefixMap(), expected);
}
