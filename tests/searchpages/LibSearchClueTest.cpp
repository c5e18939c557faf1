// The clue list of a library's search input in process: which words each
// kind of list offers, the count line, the page of "show" with the cached
// list, and the cache's bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "servlet/LibSearchClueServlet.h"
#include "ServletCall.h"
#include "support/WideText.h"
#include "utils/core/StringConvert.h"

namespace {

using test_text::W;

// The query is given without its question mark, and headers must be complete lines, each ending in
// CR LF.
ServletReply AskClue(const std::string& query, const std::string& headers = "") {
    return CallServlet<LibSearchClueServlet>("/libSearchClue.cgi?" + query, headers);
}

// An empty type makes an unclassified word. The description shows up only in classified lists, as
// the item's title and its second span. Unclassified items use the word itself as title.
tagSearchSuggestWordTimesPair Word(const std::string& type, const std::string& word, const std::string& desc = "") {
    tagSearchSuggestWordTimesPair entry;
    entry.strClassify = W(type);
    entry.strWord = W(word);
    entry.strDesc = W(desc);
    return entry;
}

class LibSearchClueTest : public ::testing::Test {
protected:
    // Every library is registered under version V1, so lookups must ask for that version.
    // ASSERT_TRUE leaves only this helper when the insert fails, and the library is then not added
    // to the list that TearDown erases.
    void Register(const std::string& id, const std::vector<tagSearchSuggestWordTimesPair>& words) {
        LibraryDTO lib;
        lib.SetLibId(W(id));
        lib.SetLibVersion(W("V1"));
        lib.SetSearchSuggestWords(words);
        ASSERT_TRUE(LibraryDataDTO::GetInstance()->SyncInsertLibrary(lib));
        m_libs.push_back(lib);
    }
    // The library table is a process-wide instance, so what a test registered must be erased or
    // later tests would find it.
    void TearDown() override {
        for (const LibraryDTO& lib : m_libs) LibraryDataDTO::GetInstance()->SyncEraseLibrary(lib);
    }
    std::vector<LibraryDTO> m_libs;
};

TEST_F(LibSearchClueTest, WhichWordsEachListOffers) {
    // Unclassified: the escaped word, case kept, must start with the lower-cased input.
    Register("CLU", {Word("", "router"), Word("", "Router guide"), Word("", "route&map"), Word("", "<tag>x"),
                     Word("", "rope")});
    // Classified: type and word compared lower-cased, the word as stored.
    Register("CLT", {Word("Command", "Router guide", "d1"), Word("command", "route&map", "d'2"),
                     Word("alarm", "router alarm", "d3"), Word("COMMAND", "<tag>x", "<b>")});
    // For "rout" in CLU, "Router guide" drops out because of its capital R and "rope" because its
    // third letter differs. For "route&m", the escaped word runs "route&amp;map", so the
    // comparison fails right after the ampersand, at "a" against "m". In CLT the type decides
    // first: "router" with "command" finds "Router guide" but not "router alarm". An empty type
    // offers nothing from a classified library.
    struct Case {
        const char* lib;
        const char* input;
        const char* doctype;
        const char* items;
    } cases[] = {
        {"CLU", "rout", "",
         "<li title='router' ><span class=\"keyword\" id=\"keyword\">router</span></li>"
         "<li title='route&amp;map' ><span class=\"keyword\" id=\"keyword\">route&amp;map</span></li>"},
        // An upper-case word is not offered in an unclassified list...
        {"CLU", "Router", "", "<li title='router' ><span class=\"keyword\" id=\"keyword\">router</span></li>"},
        // ...nor a word whose escaped form differs after "&" or "<".
        {"CLU", "route&m", "", ""},
        {"CLU", "<t", "", ""},
        {"CLT", "router", "command",
         "<li title='d1' ><span class=\"keyword\" id=\"keyword\">Router guide</span>"
         "<span class=\"desc\" id=\"desc\"> d1</span></li>"},
        {"CLT", "ROUTE&M", "Command",
         "<li title='d&apos;2' ><span class=\"keyword\" id=\"keyword\">route&amp;map</span>"
         "<span class=\"desc\" id=\"desc\"> d&apos;2</span></li>"},
        {"CLT", "<t", "command",
         "<li title='&lt;b&gt;' ><span class=\"keyword\" id=\"keyword\">&lt;tag&gt;x</span>"
         "<span class=\"desc\" id=\"desc\"> &lt;b&gt;</span></li>"},
        {"CLT", "router", "alarm",
         "<li title='d3' ><span class=\"keyword\" id=\"keyword\">router alarm</span>"
         "<span class=\"desc\" id=\"desc\"> d3</span></li>"},
        {"CLT", "router", "", ""},
        {"NONE", "router", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lib) + " " + c.input + " " + c.doctype);
        // Calls the list builder directly, without a request, so neither URL decoding nor the
        // cache plays a part in these rows.
        EXPECT_EQ(WideToUtf8(LibSearchClueServlet::BuildClueList(W(c.lib), W("V1"), W(c.doctype), W(c.input))),
                  c.items);
    }
}

TEST_F(LibSearchClueTest, ListsStopAtTheirLength) {
    std::vector<tagSearchSuggestWordTimesPair> plain, typed;
    // All 30 words start with "w", so every one would match and only the length limit decides how
    // many are listed.
    for (int i = 0; i < 30; ++i) {
        plain.push_back(Word("", "w" + std::to_string(i)));
        typed.push_back(Word("t", "w" + std::to_string(i)));
    }
    Register("CLN", plain);
    Register("CLM", typed);
    EXPECT_EQ(
        LibSearchClueServlet::CountClueItems(LibSearchClueServlet::BuildClueList(W("CLN"), W("V1"), W(""), W("w"))),
        10);
    // The type is stored as "t" and asked for as "T", which also shows that the longer limit of 20
    // applies after a match without regard to case.
    EXPECT_EQ(
        LibSearchClueServlet::CountClueItems(LibSearchClueServlet::BuildClueList(W("CLM"), W("V1"), W("T"), W("w"))),
        20);
    // The text has three closing tags and one opening tag, yet the count is 2. That fits counting
    // the non-empty pieces between closing tags, here "<li>a" and "b".
    EXPECT_EQ(LibSearchClueServlet::CountClueItems(W("</li><li>a</li></li>b")), 2);
}

TEST_F(LibSearchClueTest, CountLineThenShowTakesTheList) {
    // Both words start with "rout", which gives the count of 2 further down.
    Register("CLS", {Word("", "router"), Word("", "routing")});
    // libVer and input come escaped twice; libId and clueCurPos as they are.
    ServletReply count = AskClue("action=getNum&libId=CLS&libVer=V%25311&input=rou%2574&clueCurPos=%3Cb%3E%22x");
    // "V%25311" becomes "V%311" and then "V11", a version nobody registered, hence the 0.
    // "rou%2574" becomes "rou%74" and then "rout". The position is decoded once only. Tabs
    // separate the fields and a newline ends the line.
    EXPECT_EQ(count.body, "0\tCLS\tV11\trout\t<b>\"x\n");
    count = AskClue("action=getNum&libId=CLS&libVer=V1&input=rou%2574&clueCurPos=%3Cb%3E%22x");
    EXPECT_EQ(count.body, "2\tCLS\tV1\trout\t<b>\"x\n");
    // The line echoes the request: never read as a page.
    EXPECT_EQ(count.contentType, "text/plain;charset=utf-8");
    EXPECT_NE(count.head.find("X-Content-Type-Options: nosniff"), std::string::npos);

    // This input decodes to "ROUt" while the list was stored under "rout". The miss must leave the
    // stored list alone, because the next request still expects to get it.
    ServletReply shown = AskClue("action=show&libId=CLS&libVer=V1&input=ROU%2574&clueCurPos=1");
    // The key keeps the input's case: another case finds nothing.
    EXPECT_NE(shown.body.find("<ul id=\"search_clue_ul\">\n\n</ul>"), std::string::npos) << shown.body;
    shown = AskClue("action=show&libId=CLS&libVer=V1&input=rou%2574&clueCurPos=%22%3C/script%3E",
                "User-Agent: Mozilla/5.0 Chrome/120\r\n");
    EXPECT_EQ(shown.contentType, "text/html;charset=utf-8");
    for (const char* part :
         {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"", "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
          "var clueCurPos = \"\\\"\\u003C/script\\u003E\";", "var hightStr = \"rout\";",
          "js/navi/search_clue.js?time=", "css/navi/search_clue.css?time=", "<body class=\"search_clue_body\">",
          "<ul id=\"search_clue_ul\">\n<li title='router' ><span class=\"keyword\" id=\"keyword\">router</span></li>"
          "<li title='routing' ><span class=\"keyword\" id=\"keyword\">routing</span></li>\n</ul>\n</div>\n</body>\n"
          "</html>\n"})
        EXPECT_NE(shown.body.find(part), std::string::npos) << part << "\n" << shown.body;
    EXPECT_EQ(shown.body.find("X-UA-Compatible"), std::string::npos);
    // A second show finds the list gone.
    shown =
        AskClue("action=show&libId=CLS&libVer=V1&input=rou%2574", "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0)\r\n");
    EXPECT_NE(shown.body.find("<ul id=\"search_clue_ul\">\n\n</ul>"), std::string::npos);
    // The same request carries an Internet Explorer agent, so it also covers the compatibility
    // line that the Chrome request must not get.
    EXPECT_NE(shown.body.find("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7; IE=7\">"),
              std::string::npos);
    // The highlight text is the input escaped for markup, lower-cased, then
    // escaped for the script string.
    shown = AskClue("action=show&libId=CLS&libVer=V1&input=A%26%3C%22%27");
    EXPECT_NE(shown.body.find("var hightStr = \"a\\u0026amp;\\u0026lt;\\u0026quot;\\u0026apos;\";"), std::string::npos)
        << shown.body;
    EXPECT_EQ(AskClue("action=other&libId=CLS&libVer=V1&input=r").body, "");
}

TEST_F(LibSearchClueTest, AtMost64ListsWaitForTheirShow) {
    std::vector<tagSearchSuggestWordTimesPair> words;
    // The words run from w0 to w64, so every input asked for below matches at least itself and no
    // count can be 0. An input such as w1 also matches w10 to w19.
    for (int i = 0; i < 65; ++i) words.push_back(Word("", "w" + std::to_string(i)));
    Register("CLC", words);
    // 65 "getNum" without their "show": the first one stored goes.
    for (int i = 0; i < 65; ++i)
        EXPECT_NE(AskClue("action=getNum&libId=CLC&libVer=V1&input=w" + std::to_string(i)).body.substr(0, 2), "0\t")
            << i;
    // With 65 lists stored and room for 64, exactly one must have been dropped.
    EXPECT_EQ(LibSearchClueServlet::CachedClueCount(), 64u);
    // The key is the library id, version and decoded input joined by newlines. Taking a list that
    // is not there gives an empty text.
    EXPECT_EQ(LibSearchClueServlet::TakeCachedClue(W("CLC\nV1\nw0")).Length(), 0);
    // No other word starts with "w64", so this list has a single item and can be compared whole.
    EXPECT_EQ(WideToUtf8(LibSearchClueServlet::TakeCachedClue(W("CLC\nV1\nw64"))),
              "<li title='w64' ><span class=\"keyword\" id=\"keyword\">w64</span></li>");
    // An entry already there keeps its list.
    LibSearchClueServlet::StoreClue(W("CLC\nV1\nw63"), W("<li>new</li>"));
    EXPECT_NE(WideToUtf8(LibSearchClueServlet::TakeCachedClue(W("CLC\nV1\nw63"))), "<li>new</li>");
    // The cache is static and outlives the test, so every key is taken once to empty it. Keys
    // already taken or dropped simply find nothing.
    for (int i = 0; i < 65; ++i) LibSearchClueServlet::TakeCachedClue(W("CLC\nV1\nw" + std::to_string(i)));
    EXPECT_EQ(LibSearchClueServlet::CachedClueCount(), 0u);
}

}  // namespace
