// Search types: the type links of a bsType text, the sort XML of the type
// count search, the type display of a hit and the maps of the advanced
// search pages.
#include <gtest/gtest.h>

#include <expat.h>

#include "Init/SysParam.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "search-core/StoredFieldsFile.h"
#include "search/dao/SearchDao.h"
#include "SearchFixture.h"

namespace {

// Element names with their attributes, as expat decodes them; false when
// the text does not parse.
struct ParsedXml {
    // Stays false until the parse has reached the end of the text without an error.
    bool ok = false;
    // In the order of the start tags, so a parent comes before its children.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
};

ParsedXml ParseXml(const std::string& text) {
    ParsedXml parsed;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &parsed);
    // expat takes a plain C function, so the lambda captures nothing and gets parsed back through
    // the user data pointer.
    XML_SetStartElementHandler(parser, [](void* data, const char* name, const char** attributes) {
        auto* p = static_cast<ParsedXml*>(data);
        std::map<std::string, std::string> attrs;
        // Names and values alternate in the array, which ends with a null pointer.
        for (size_t i = 0; attributes[i] != nullptr; i += 2) attrs[attributes[i]] = attributes[i + 1];
        p->elements.emplace_back(name, attrs);
    });
    // The last argument marks this as the final piece, so an element left open counts as an error.
    parsed.ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return parsed;
}

// The string literals of a script call, decoded as a script engine reads
// them (the escapes EscapeScriptString writes).
std::vector<std::u16string> ScriptStrings(const std::u16string& code) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != u'"') continue;
        std::u16string s;
        // Starts behind the opening quote and stops on the closing one, which the outer loop then
        // steps over.
        for (++i; i < code.size() && code[i] != u'"'; ++i) {
            if (code[i] != u'\\') {
                s.push_back(code[i]);
                continue;
            }
            const char16_t e = code[++i];
            if (e == u'u') {
                s.push_back(
                    static_cast<char16_t>(std::stoi(WideToUtf8(StdString(code.substr(i + 1, 4))), nullptr, 16)));
                // Moves to the last of the four hex digits; the loop's own step goes past it.
                i += 4;
            } else if (e == u'n') {
                s.push_back(u'\n');
            } else {
                // An escaped quote or backslash stands for itself.
                s.push_back(e);
            }
        }
        out.push_back(s);
    }
    return out;
}

class SearchTypes : public ::testing::Test {
protected:
    // The registry is a singleton, so these names, and the ones a test adds, stay for the tests
    // after it.
    void SetUp() override {
        Config::GetInstance()->GetSysParam().SetLanguage("en_us");
        LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
        reg->AddSearchType(tagSearchType(u"en", u"infotype", u"concept"), u"Concept");
        reg->AddSearchType(tagSearchType(u"en", u"infotype", u"task"), u"Task");
        reg->AddSearchType(tagSearchType(u"en", u"operate", u"install"), u"Install");
    }
};

TEST_F(SearchTypes, TypeLinksOfABsType) {
    SearchSortDTO dto;
    // "broken" has no "|" and gives no link. The key of the last good entry, operate, becomes the
    // chosen one.
    SearchDao::BuildTypeLinks(u"infotype|concept$operate|install$broken$", dto);
    EXPECT_EQ(dto.GetChosenTypeKey(), StdString(u"operate"));
    EXPECT_EQ(dto.GetChosenTypes().size(), 2u);
    EXPECT_EQ(dto.GetChosenTypes().at(u"infotype"), StdString(u"concept"));
    EXPECT_EQ(dto.GetChosenTypeKeys(), (std::vector<StdString>{u"infotype", u"operate"}));
    const StdString links = dto.GetTypeLinksHtml();
    // Each link is led by ">", so two links read as a path.
    EXPECT_TRUE(links.StartsWith(u"><a href='javascript:filterByType(\"infotype\",\"concept\",\""));
    EXPECT_NE(links.Find(u"class=\"sort\"> Concept</a>><a href="), -1);
    EXPECT_TRUE(links.EndsWith(u"> Install</a>"));
    // An unknown small type shows itself.
    SearchSortDTO other;
    SearchDao::BuildTypeLinks(u"infotype|odd", other);
    EXPECT_TRUE(other.GetTypeLinksHtml().EndsWith(u"> odd</a>"));
    SearchSortDTO none;
    SearchDao::BuildTypeLinks(u"nothing", none);
    EXPECT_TRUE(none.GetTypeLinksHtml().IsEmpty());
    EXPECT_TRUE(none.GetChosenTypeKeys().empty());
}

TEST_F(SearchTypes, HostileBsTypesStayInsideTheirAttributeAndStrings) {
    const StdString hostile = u"in\"fo'<x>|a</a>\"'<b>$operate|install";
    SearchSortDTO dto;
    SearchDao::BuildTypeLinks(hostile, dto);
    // The links have no single root, so r is put around them. Parsing undoes the escaping of the
    // attribute, and ScriptStrings then undoes that of the script strings; both layers have to be
    // right for the typed text to come back.
    ParsedXml parsed = ParseXml("<r>" + WideToUtf8(dto.GetTypeLinksHtml()) + "</r>");
    ASSERT_TRUE(parsed.ok) << WideToUtf8(dto.GetTypeLinksHtml());
    ASSERT_EQ(parsed.elements.size(), 3u);  // r and the two anchors, nothing more
    const auto& first = parsed.elements[1];
    EXPECT_EQ(first.first, "a");
    EXPECT_EQ(first.second.at("class"), "sort");
    const std::u16string href = Utf8ToWString(first.second.at("href"));
    // 26 units reach up to the first letter of the first argument.
    EXPECT_EQ(href.substr(0, 26), u"javascript:filterByType(\"i");
    EXPECT_EQ(href.substr(href.size() - 3), u"\");");
    const auto strings = ScriptStrings(href);
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], u"in\"fo'<x>");
    EXPECT_EQ(strings[1], u"a</a>\"'<b>");
    // The third argument carries the whole bsType text, not only the part up to this link.
    EXPECT_EQ(strings[2], hostile.Str());
}

TEST_F(SearchTypes, SortXmlCountsTheSmallTypesWithHits) {
    SearchSortDTO dto = Request(u"router");
    dto.SetBigType(u"infotype");
    // concept is listed twice but must give one row, and reference has no hits and gives none.
    const std::vector<tagSearchType> types = {{u"en", u"infotype", u"concept"},
                                              {u"en", u"infotype", u"task"},
                                              {u"en", u"infotype", u"concept"},
                                              {u"en", u"infotype", u"reference"}};
    const StdString xml = SearchDao::SortSearch(dto, Libraries().Both(), types, u"");
    // concept: the even pages of big and s0; task: the odd live pages.
    EXPECT_EQ(xml, StdString(u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><searchSort "
                             u"bigSortName=\"Information\">"
                             u"<searchSortList bigFieldType=\"infotype\" smallFieldType=\"concept\" "
                             u"smallSortName=\"Concept\" smallSortValue=\"66\"></searchSortList>"
                             u"<searchSortList bigFieldType=\"infotype\" smallFieldType=\"task\" "
                             u"smallSortName=\"Task\" smallSortValue=\"64\"></searchSortList>"
                             u"</searchSort></root>"));
    // No hits at all: the empty element.
    SearchSortDTO nothing = Request(u"nowhereword");
    nothing.SetBigType(u"infotype");
    EXPECT_EQ(SearchDao::SortSearch(nothing, Libraries().Both(), types, u""),
              StdString(u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root><searchSort bigSortName=\"Information\">"
                        u"</searchSort></root>"));
}

TEST_F(SearchTypes, EverySortXmlParses) {
    // The key ends in a blank, so it is a second type next to concept. Its display holds markup
    // and two characters that XML 1.0 does not allow, which escaping alone cannot carry.
    LibraryDataDTO::GetInstance()->AddSearchType(tagSearchType(u"en", u"infotype", u"concept "),
                                                 u"<b>\"odd\" & 'x'</b>\x01\uFFFF");
    // The same for the big type name: quotes that could end an attribute, a control character and
    // a surrogate without its partner.
    const char16_t* bigTypes[] = {u"infotype", u"\"><evil a='", u"a&b<c>\x02", u"\xD800x"};
    for (const char16_t* big : bigTypes) {
        SearchSortDTO dto = Request(u"router");
        dto.SetBigType(big);
        const std::vector<tagSearchType> types = {{u"en", big, u"concept"}, {u"en", big, u"concept "}};
        const StdString xml = SearchDao::SortSearch(dto, Libraries().Both(), types, u"");
        ParsedXml parsed = ParseXml(WideToUtf8(xml));
        EXPECT_TRUE(parsed.ok) << WideToUtf8(xml);
        // Guards the two fixed indexes below; there may be no searchSortList at all.
        ASSERT_GE(parsed.elements.size(), 2u);
        EXPECT_EQ(parsed.elements[0].first, "root");
        EXPECT_EQ(parsed.elements[1].first, "searchSort");
        for (size_t i = 2; i < parsed.elements.size(); ++i) EXPECT_EQ(parsed.elements[i].first, "searchSortList");
    }
}

TEST_F(SearchTypes, TypeDisplayOfAHit) {
    // The zh entry does not fit the en_us request, so Task is shown once.
    const std::vector<tagSearchType> types = {
        {u"en", u"infotype", u""}, {u"en", u"operate", u""}, {u"zh", u"infotype", u""}};
    lucene::document::Document doc;
    // The document takes over the field and deletes it, so it is not freed here.
    doc.add(*_CLNEW lucene::document::Field(
        L"infotype", L"Task", lucene::document::Field::STORE_YES | lucene::document::Field::INDEX_UNTOKENIZED));
    searchcore::StoredTexts texts;
    texts.CopyOf(doc);
    SearchSortDTO dto;
    dto.SetLanguage(u"en_us");
    EXPECT_EQ(SearchDao::TypeDisplayOfHit(texts, dto, types), StdString(u"Task"));
    // A chosen value wins over the stored one; two types are joined.
    dto.GetChosenTypes()[u"operate"] = u"install";
    // install comes from the request alone, as the document has no operate field; it is shown by
    // its registered name, Install.
    EXPECT_EQ(SearchDao::TypeDisplayOfHit(texts, dto, types), StdString(u"Task,Install"));
    // No value for a type: nothing shown for it.
    searchcore::StoredTexts empty;
    SearchSortDTO plain;
    plain.SetLanguage(u"en_us");
    EXPECT_EQ(SearchDao::TypeDisplayOfHit(empty, plain, types), StdString());
}

TEST_F(SearchTypes, GroupsAndBigTypeDisplays) {
    auto a = std::make_shared<LibraryDTO>("/x/a.kpg");
    a->SetSearchSmallTypeKeys({{u"en", u"infotype", u"task"}, {u"en", u"infotype", u"concept"}});
    auto b = std::make_shared<LibraryDTO>("/x/b.kpg");
    b->SetSearchSmallTypeKeys({{u"en", u"operate", u"install"}, {u"en", u"infotype", u"task"}});
    // The small types of all libraries are merged by big type: task is in both a and b but appears
    // once.
    const auto groups = SearchDao::GroupSmallTypes({a, b});
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at(u"infotype"), (std::set<StdString>{u"concept", u"task"}));
    const auto displays = SearchDao::BigTypeDisplays(u"en_us");
    EXPECT_EQ(displays.at(u"infotype"), StdString(u"Information"));
    EXPECT_EQ(displays.at(u"operate"), StdString(u"Operation"));
    const auto chinese = SearchDao::BigTypeDisplays(u"zh_cn");
    // Each language has its own displays for the same keys.
    EXPECT_EQ(chinese.at(u"infotype"), StdString(u"i"));
}

}  // namespace
