// The alternative words of /spellCheck.cgi: the replacement occurrences and
// their expansion, and the candidates kept only when they find something.
#include <gtest/gtest.h>

#include <filesystem>

#include "httpd/Config.h"
#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"
#include "search/dao/SearchScope.h"
#include "search/dao/SpellCheckIni.h"
#include "search/dto/SearchSortDTO.h"
#include "servlet/SpellCheckServlet.h"
#include "spell/SpellDictFixture.h"
#include "support/TempDir.h"
#include "support/TopicIndexFixture.h"
#include "utils/HFile.h"
#include "utils/HSocket.h"
#include "utils/core/StringConvert.h"
#include "virtualfolder/service/VtlFldrService.h"

namespace {

std::vector<std::u16string> Texts(const std::vector<StdString>& v) {
    std::vector<std::u16string> r;
    for (const StdString& s : v) r.push_back(s.Str());
    return r;
}

TEST(SpellCheckServletTest, OccurrencesAndTheirExpansion) {
    const std::map<StdString, StdString> map = {
        {StdString(u"ab"), StdString(u"x;y;z")},
        // Its value holds the key: never used.
        {StdString(u"cd"), StdString(u"cde")},
        // At one position the shorter key wins.
        {StdString(u"abc"), StdString(u"q")},
    };
    const std::vector<TextReplacement> found = SpellCheckServlet::FindReplaceableWords(u"ab cd ab", map);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].position, 0);
    EXPECT_EQ(found[1].position, 6);
    EXPECT_EQ(found[1].text.Str(), u"x;y;z");

    // Two occurrences of three pieces: the last level is entered at 6 and
    // adds nothing; the answer cuts to five.
    std::vector<StdString> candidates;
    SpellCheckServlet::ExpandAlternatives(found, u"AB cd AB", candidates);
    EXPECT_EQ(Texts(candidates),
              (std::vector<std::u16string>{u"x cd x", u"y cd x", u"z cd x", u"x cd y", u"y cd y", u"z cd y"}));
    EXPECT_EQ(SpellCheckServlet::ApplyReplacements(found, u"AB cd AB").Str(), u"x;y;z cd x;y;z");
}

// A virtual folder as the search scope; its index holds the one topic "a".
class SpellScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::GetInstance()->ResetForTest();
        Config::GetInstance()->SetRootPath(root.Slash());
        SpellCheckIni::GetInstance()->ClearForTest();
        SpellCheckSearchDao::ResetDictionaryForTest();
        VirtualFolderInfo folder;
        folder.tmId = "vf1";
        folder.indexPath = root / "idx";
        folder.correctIndexPath = root / "spell";
        std::filesystem::create_directories(folder.indexPath);
        std::filesystem::create_directories(folder.correctIndexPath);
        WriteTopicIndex(folder.indexPath, {{u"resources/a.html", u"a", u"router colour 0x1f b switch"}});
        WriteTopicIndex(folder.correctIndexPath, {{u"resources/a.html", u"a", u"router"}});
        GetVirtualFolderTable()->PutFolder(folder);
        std::filesystem::create_directories(root / "appearance");
    }
    void TearDown() override {
        SpellCheckSearchDao::ResetDictionaryForTest();
        SpellCheckIni::GetInstance()->ClearForTest();
        Config::GetInstance()->ResetForTest();
    }

    TempDir root;
    SpellCheckServlet servlet;
    const StdString lib{u"vfSearch===vf1"};
    const StdString v{u"productSearch"};
};

TEST_F(SpellScopeTest, CandidatesFindSomethingInTheScope) {
    WriteAll(root / "appearance/SpellCheck.ini", "rooter=router;rotor;colour\n");

    struct Case {
        const char16_t* text;
        const char16_t* hasResult;
        const char16_t* expected;
    } cases[] = {
        // "rotor" finds nothing.
        {u"Rooter", u"1", u"router\ncolour"},
        {u"1f", u"1", u"0x1f"},
        {u"0X1f", u"1", u""},
        {u"nothing", u"1", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(servlet.GetSuggestionWords(c.text, c.hasResult, lib, v, StdString()).Str(), c.expected)
            << WideToUtf8(c.text);
    // A scope without index folders answers nothing.
    EXPECT_TRUE(servlet.GetSuggestionWords(u"Rooter", u"1", u"c", u"1.0", StdString()).IsEmpty());

    // The request: plain text, not sniffed; a page already spell-checked
    // gets "1"; a text with markup comes back as it is.
    for (const char16_t* checked : {u"1", u"0"}) {
        HttpServletRequest request(u"GET /spellCheck.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", nullptr, 0,
                                   kInvalidSocket, StdString(u"127.0.0.1"), 0);
        request.SetParameter(u"originInput", u"<b>Rooter</b>");
        request.SetParameter(u"hasResult", u"1");
        request.SetParameter(u"lib", lib);
        request.SetParameter(u"v", v);
        request.SetParameter(u"hasSpellChecked", checked);
        HttpServletResponse response;
        servlet.DoGet(request, response);
        EXPECT_EQ(response.GetContentType().Str(), u"text/plain;charset=UTF-8");
        EXPECT_NE(response.BuildHeader().Find(u"X-Content-Type-Options: nosniff"), -1);
        EXPECT_EQ(response.GetTextBody().Str(), checked[0] == u'1' ? u"1" : u"<b>router</b>\n<b>colour</b>");
    }

    // Typographic quotes count as ASCII ones.
    const SearchPathMap paths = ResolveSearchScopePaths(lib, v);
    EXPECT_EQ(SpellCheckSearchDao::CountHits(paths, u"\u201Crouter colour\u201D", lib, v, StdString()), 1);
    EXPECT_EQ(SpellCheckSearchDao::CountHits(paths, u"\u201Ccolour router\u201D", lib, v, StdString()), 0);

    // A correction that finds nothing leaves the query as it was.
    SearchSortDTO dto;
    dto.SetUserInput(u"zzz");
    dto.SetQuery(u"before");
    dto.SetNormalizedInput(u"normalized");
    EXPECT_TRUE(servlet.CheckSearchSpelling(dto, lib, v, StdString()).IsEmpty());
    EXPECT_EQ(dto.GetQuery().Str(), u"before");
    EXPECT_EQ(dto.GetNormalizedInput().Str(), u"normalized");
    EXPECT_TRUE(dto.GetCorrectedText().IsEmpty());
    EXPECT_TRUE(dto.IsSpellChecked());
}

TEST_F(SpellScopeTest, TheDictionaryStepAndTheNavigationPositions) {
    WriteAll(root / "appearance/SpellCheck.ini", "qq=router;colour;switch\nZed=router\n");
    BuildSpellDictZip("router\nswitch\n", root / "appearance/SpellCheckIndex.zip");
    // Positions under which the scope has no topic.
    const char16_t* nowhere = u"9\t0";
    struct Case {
        const char16_t* text;
        const char16_t* hasResult;
        const char16_t* naviHids;
        const char16_t* expected;
    } cases[] = {
        // Six alternatives that all find the topic: five answered.
        {u"qq qq", u"1", u"", u"router router\ncolour router\nswitch router\nrouter colour\ncolour colour"},
        {u"qq", u"1", u"", u"router\ncolour\nswitch"},
        // Keys are looked for in the lower-cased text.
        {u"Zed", u"1", u"", u""},
        // The dictionary only for a page whose search found nothing.
        {u"Ruoter", u"0", u"", u"router"},
        {u"Ruoter", u"1", u"", u""},
        {u"Ruoter", u"", u"", u""},
        // Hits count only under the chosen positions.
        {u"Ruoter", u"0", nowhere, u""},
        {u"qq", u"1", nowhere, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text) + " " + WideToUtf8(c.hasResult) + " " + WideToUtf8(c.naviHids));
        EXPECT_EQ(servlet.GetSuggestionWords(c.text, c.hasResult, lib, v, c.naviHids).Str(), c.expected);
    }
    const SearchPathMap paths = ResolveSearchScopePaths(lib, v);
    EXPECT_EQ(SpellCheckSearchDao::CountHits(paths, u"router", lib, v, StdString()), 1);
    // No hits, or the failure of a scope that has no navigation.
    EXPECT_LE(SpellCheckSearchDao::CountHits(paths, u"router", lib, v, nowhere), 0);
}

}  // namespace
