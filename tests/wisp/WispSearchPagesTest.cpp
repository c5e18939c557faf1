// The result pages of the search pane: page slices and the more-results
// block, the paging bar's numbers, display names, icon keys, the stable
// sorts, and reply texts that try to add markup.
#include <gtest/gtest.h>

#include "KeldoWisp/src/dao/WispSearchDao.h"
#include "support/HostileInputs.h"
#include "support/HtmlTags.h"
#include "utils/core/StringConvert.h"
#include "wisp/WispTestRoot.h"

namespace {

using wisptest::TestRoot;

// Puts made-up search results into the search store, asks it for HTML and checks that text by
// searching for tags and classes. The store is a singleton whose result list outlives a test, so
// SetUp empties it and tests refill it before each case that depends on its contents or order.
// Expected labels come from the same resource texts the pages use, so the checks follow the loaded
// language.
class WispSearchPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestRoot::Get();
        Fill({});
    }
    // Replaces the whole list and does not append, under the store's own lock, because Results()
    // hands out the shared list itself.
    static void Fill(const std::vector<SearchResultItem>& items) {
        WispSearchDao* dao = WispSearchDao::GetInstance();
        dao->EnterLock();
        dao->Results() = items;
        dao->LeaveLock();
    }
    static SearchResultItem Item(const std::string& name, const std::string& date = "2012-01-01") {
        SearchResultItem item;
        item.id = u"1";
        item.name = SysToWide(name);
        item.date = SysToWide(date);
        item.downloadUrl = u"http://d/x";
        item.fileType = u"FT-pdf";
        return item;
    }
    // The search text stops after the closing quote of the class, so a div with further attributes
    // matches, but one whose class merely begins with the name does not. The text runs to the
    // first "</div>": complete for a div without inner divs, cut short for a container such as
    // "resultitem", where only the count is of use.
    static std::vector<std::string> Texts(const std::string& html, const std::string& cls) {
        std::vector<std::string> texts;
        const std::string open = "<div class=\"" + cls + "\"";
        for (size_t p = html.find(open); p != std::string::npos; p = html.find(open, p + 1)) {
            const size_t start = html.find('>', p) + 1;
            texts.push_back(html.substr(start, html.find("</div>", start) - start));
        }
        return texts;
    }
    static size_t Count(const std::string& html, const std::string& cls) { return Texts(html, cls).size(); }
    static std::string Text(const char* key) { return GlobalResource::GetInstance()->GetTextNarrow(SysToWide(key)); }
};

TEST_F(WispSearchPagesTest, PagesHoldTenItemsAndTheLastOneTheMoreResultsBlock) {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    // Ten results give two pages: the first with all ten, the second with none, and both with the
    // block. With 23 results the pages hold 10, 10 and 3, and only the third has the block; page 4
    // lies past the end and gets neither.
    struct Case {
        int results;
        int page;
        size_t items;
        bool more;
    } cases[] = {{10, 1, 10, true},  {10, 2, 0, true}, {23, 1, 10, false},
                 {23, 2, 10, false}, {23, 3, 3, true}, {23, 4, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.results) + " results, page " + std::to_string(c.page));
        Fill(std::vector<SearchResultItem>(static_cast<size_t>(c.results), Item("n")));
        const std::string html = SysText(dao->GetResultPageHtml(c.page, 10));
        EXPECT_EQ(Count(html, "resultitem"), c.items);
        EXPECT_EQ(Count(html, "moresearchresult"), c.more ? 1u : 0u);
    }
    EXPECT_EQ(WispSearchDao::PageCount(10, 10), 2);
    EXPECT_EQ(WispSearchDao::PageCount(23, 10), 3);
    EXPECT_EQ(WispSearchDao::PageCount(5, 1), 5);
    EXPECT_EQ(WispSearchDao::PageCount(0, 10), 0);
    Fill({});
    EXPECT_TRUE(dao->GetDefaultFirstPageHtml(10).IsEmpty());
    // One result is stored first, so the empty answers below come from the page number 0 and the
    // page size 0 and not from an empty list.
    Fill({Item("n")});
    EXPECT_TRUE(dao->GetResultPageHtml(0, 10).IsEmpty());
    EXPECT_TRUE(dao->GetResultPageHtml(1, 0).IsEmpty());
}

TEST_F(WispSearchPagesTest, ThePagingBarShowsTheNumbersAroundThePage) {
    // Near the end the bar shows the last five pages: page 6 of 9 gives 5 to 9, while page 5 of 9
    // gives only its neighbours 4 and 6 between two gaps. Six pages fit without a gap. A single
    // page, a page past the end and no pages at all give no bar.
    struct Case {
        int pages;
        int page;
        const char* numbers;
    } cases[] = {{9, 1, "1 2 3 4 5 ... 9"},
                 {9, 5, "1 ... 4 5 6 ... 9"},
                 {9, 6, "1 ... 5 6 7 8 9"},
                 {9, 9, "1 ... 5 6 7 8 9"},
                 {12, 6, "1 ... 5 6 7 ... 12"},
                 {12, 9, "1 ... 8 9 10 11 12"},
                 {7, 5, "1 ... 3 4 5 6 7"},
                 {6, 3, "1 2 3 4 5 6"},
                 {1, 1, ""},
                 {3, 4, ""},
                 {0, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + "/" + std::to_string(c.page));
        const std::string html = SysText(WispSearchDao::GetInstance()->BuildPagingHtml(c.pages, c.page));
        std::string numbers;
        for (size_t p = html.find("<div class=\""); p != std::string::npos; p = html.find("<div class=\"", p + 1)) {
            const size_t start = html.find('>', p) + 1;
            // The opening text is 12 characters long, so the class name starts at p + 12 and ends
            // at the next quote. Numbers and dots are collected in page order; the other divs are
            // passed over.
            const std::string cls = html.substr(p + 12, html.find('"', p + 12) - p - 12);
            if (cls != "pagenumber" && cls != "dotpage") continue;
            numbers += (numbers.empty() ? "" : " ") + html.substr(start, html.find("</div>", start) - start);
        }
        EXPECT_EQ(numbers, c.numbers);
        if (*c.numbers) {
            EXPECT_EQ(Texts(html, "previouspage"),
                      std::vector<std::string>{Text("keldowisp.tab.search.search_result.page.previous")});
            EXPECT_EQ(Count(html, "nextpage"), 1u);
        } else {
            EXPECT_EQ(html, "");
        }
    }
}

TEST_F(WispSearchPagesTest, DisplayNamesAndIconKeys) {
    const std::string version = Text("keldowisp.tab.search.search_result.item.version");
    // The ending is removed in any case of letters, but only at the very end: "a<b>&.kpg.pdf"
    // below keeps its ".kpg" and has its markup characters escaped. An unknown language leaves its
    // place after the comma empty, and without version and language there are no brackets.
    SearchResultItem a = Item("Router.KPG");
    a.productVersion = u"V3";
    a.language = u"EN";
    EXPECT_EQ(SysText(WispSearchDao::DisplayName(a)),
              "Router (" + version + " V3, " + Text("keldowisp.tab.search.search_keyword.language_english") + ")");
    a.language = u"fr";
    EXPECT_EQ(SysText(WispSearchDao::DisplayName(a)), "Router (" + version + " V3, )");
    EXPECT_EQ(SysText(WispSearchDao::DisplayName(Item("a<b>&.kpg.pdf"))), "a&lt;b&gt;&amp;.kpg.pdf");
    // Types are matched without regard to case, and an unknown or empty one falls back to "zip".
    struct Case {
        const char16_t* type;
        const char* key;
    } cases[] = {{u"ft-WORD", "doc"}, {u"FT-txt", "txt"}, {u"FT-KPG", "kpg"}, {u"FT-htm", "html"}, {u"FT-pdf", "pdf"},
                 {u"FT-xls", "xls"},  {u"FT-ppt", "ppt"}, {u"FT-odt", "zip"}, {u"", "zip"}};
    for (const Case& c : cases) EXPECT_EQ(WispSearchDao::FileTypeKey(c.type), c.key) << c.key;
}

TEST_F(WispSearchPagesTest, SortsAreStable) {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    // Alpha and alpha tie by name, and a date without a time ties with midnight of that day, so
    // beta and Gamma tie by time. In both directions the tied items keep their stored order:
    // descending by name gives G, b, A, a and not G, b, a, A.
    std::vector<SearchResultItem> items = {Item("beta", "2012-01-02"), Item("Alpha", "2012-01-02 08:00:00"),
                                           Item("alpha", "2011-05-05"), Item("Gamma", "2012-01-02 00:00:00")};
    items[0].id = u"b";
    items[1].id = u"A";
    items[2].id = u"a";
    items[3].id = u"G";
    auto order = [&] {
        std::string ids;
        for (const SearchResultItem& item : dao->CopyResults()) ids += SysText(item.id);
        return ids;
    };
    struct Case {
        const char* key;
        const char* ids;
    } cases[] = {{"keldowisp.tab.search.search_result.sort_nameasc", "AabG"},
                 {"keldowisp.tab.search.search_result.sort_namedesc", "GbAa"},
                 {"keldowisp.tab.search.search_result.sort_timeasc", "abGA"},
                 {"keldowisp.tab.search.search_result.sort_timedesc", "AbGa"}};
    for (const Case& c : cases) {
        // Refilled for each case, since the order left by the previous sort would otherwise decide
        // the ties.
        Fill(items);
        // The sort is chosen by the label shown to the user, not by its resource key; an unknown
        // label leaves the order as it was.
        dao->SortResults(Text(c.key));
        EXPECT_EQ(order(), c.ids) << c.key;
    }
    Fill(items);
    dao->SortResults("no such order");
    EXPECT_EQ(order(), "bAaG");
    Fill(items);
    // The stored list begins with beta, so Alpha in front shows that the default page sorts before
    // it is built.
    const std::string first = SysText(dao->GetDefaultFirstPageHtml(10));
    EXPECT_EQ(Texts(first, "itemname").front(), "Alpha");
}

TEST_F(WispSearchPagesTest, HostileReplyTextsComeOutAsText) {
    std::vector<std::u16string> values = HostileInputs();
    // Imitates the page's own download button. Inserted unescaped, it would raise the button count
    // to two, add a tag and bring in an attribute with the foreign address, and each of the three
    // checks below would notice.
    values.push_back(u"<div class=\"itemdownloadbtn\" downloadurl=\"http://evil\">");
    for (const std::u16string& value : values) {
        if (value.size() > 1000) continue;
        SearchResultItem item = Item("n");
        item.description = value;
        item.date = value;
        item.updateDate = value;
        item.fileType = value;
        item.productVersion = u"1";
        Fill({item});
        const std::string html = SysText(WispSearchDao::GetInstance()->GetResultPageHtml(1, 10));
        // resultitem, img, iteminfo, itemname, itemadditioninfo, itemdesc,
        // itempubdate, itemdownload, two buttons, moresearchresult and its
        // text: each opened once and closed once.
        size_t tags = 0;
        for (const HtmlTag& tag : HtmlTags(html)) {
            tags += tag.name == "div" || tag.name == "img";
            EXPECT_TRUE(tag.name == "div" || tag.name == "img") << tag.name;
            for (const auto& attr : tag.attrs) EXPECT_NE(attr.second, "http://evil") << attr.first;
        }
        // Twelve elements with an opening and a closing tag each make 24; a single tag let through
        // from a reply text changes the sum.
        EXPECT_EQ(tags, 2u * 12u) << WideToUtf8(value);
        EXPECT_EQ(Count(html, "itemdownloadbtn"), 1u) << WideToUtf8(value);
    }
}

TEST_F(WispSearchPagesTest, MessagePanesAndOptions) {
    WispSearchDao* dao = WispSearchDao::GetInstance();
    const std::string wait = SysText(dao->BuildWaitHtml());
    EXPECT_NE(wait.find("img/waiting.gif"), std::string::npos);
    EXPECT_EQ(Texts(wait, "waittingtext"), std::vector<std::string>{Text("keldowisp.tab.search.search_wait.text")});
    EXPECT_NE(SysText(dao->BuildErrorHtml()).find("img/error.png"), std::string::npos);
    // The search word is repeated in this pane, so it has to be escaped there too.
    const std::string none = SysText(dao->BuildNoResultHtml(u"<b>x"));
    EXPECT_NE(none.find("&lt;b&gt;x"), std::string::npos);
    EXPECT_NE(none.find("feedbackurl=\"http://"), std::string::npos);
    const std::string sort = SysText(dao->BuildSortOptionsHtml());
    // The label follows the option's value directly, and it is the same text that SortResults
    // accepts as its order.
    EXPECT_NE(sort.find("<option value=\"name_desc\">" + Text("keldowisp.tab.search.search_result.sort_namedesc")),
              std::string::npos);
    EXPECT_NE(SysText(dao->BuildLanguageOptionsHtml()).find("<option value=\"en_us\">"), std::string::npos);
}

}  // namespace
