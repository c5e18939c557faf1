// Search execution: counts and paging of the three searches, the library
// pages' first page and the caller's first-page count, the navigation
// filter, error codes, the records' fields and texts, the score text, the
// folders of an advanced search, and the highlights of a replaced folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>

#include "libraries/dto/LibraryDTO.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "libraries/service/LibManage.h"
#include "print/PrintTopics.h"
#include "search/dao/SearchDao.h"
#include "search/util/highlight/CommonHighlight.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "SearchFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QueryEnvironment);

class SearchExecution : public ::testing::Test {
protected:
    // This runs before each test of the fixture, so the tests that compare markup with the class
    // h_en do not depend on a language an earlier test left set. The plain TEST SearchNumbers
    // below does not go through it.
    void SetUp() override {
        InitHighlightResources("en_us");
    }
    // The ids keep the order of the results, so comparing two of these lists checks the ranking as
    // well as the set of hits. A hit whose fields were not read gives an empty id.
    static std::vector<StdString> Ids(const std::vector<SearchResultDTO>& results) {
        std::vector<StdString> ids;
        for (const SearchResultDTO& r : results) ids.push_back(r.GetTopicId());
        return ids;
    }
    // All hits of the query in score order, through pages of one size.
    static std::vector<StdString> AllIds(const StdString& query, const SearchPathMap& paths) {
        // The size of 1000 is well above the 130 hits "router" has in both libraries, so one page
        // holds them all.
        SearchSortDTO dto = Request(query, u"1", u"1000");
        std::vector<SearchResultDTO> results;
        // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(SearchDao::SearchPage(dto, paths, nullptr, results), SearchDao::kSearchDone);
        return Ids(results);
    }
};

// SearchPage and SearchHits must report the same numbers for the same request. With 130 hits and
// ten to a page there are 13 pages, and page 13 holds hits 121 to 130. Past the end, the first and
// last hit both become 130 while the result list is empty.
TEST_F(SearchExecution, PagesOfTheSearchesTable) {
    const int total = kBigLive + 1;  // "router" in every live page of big and one of small
    struct Case {
        const char16_t* page;
        const char16_t* size;
        int results;
        int first;
        int last;
        int pageCount;
    } cases[] = {
        {u"1", u"10", 10, 1, 10, 13},
        {u"2", u"10", 10, 11, 20, 13},
        {u"13", u"10", total - 120, 121, total, 13},
        {u"14", u"10", 0, total, total, 13},  // beyond the last page: first hit = total
        {u"2147483647", u"10", 0, total, total, 13},
        {u"-1", u"10", 10, 1, 10, 13},  // below 1 counts as 1
        {u"1", u"-5", 0, 1, 0, 0},      // a negative size counts as 0
        {u"x", u"10", 10, 1, 10, 13},   // no number: 0, then 1
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            // The search writes its counts back into the request, so each run needs a fresh one; a
            // reused record could pass on numbers left by the run before.
            SearchSortDTO dto = Request(u"router", c.page, c.size);
            std::vector<SearchResultDTO> results;
            if (kind == 0)
                ASSERT_EQ(SearchDao::SearchPage(dto, Libraries().Both(), nullptr, results), SearchDao::kSearchDone);
            else
                ASSERT_TRUE(SearchDao::SearchHits(Libraries().Both(), dto, nullptr, results));
            const std::string label = WideToUtf8(c.page) + "/" + WideToUtf8(c.size) + (kind ? " hits" : " page");
            // The counts are held as text, so the expected number is turned into a StdString
            // before the comparison, while the first and last hit below are plain numbers.
            EXPECT_EQ(dto.GetHitCount(), StdString(Utf8ToWString(std::to_string(total)))) << label;
            EXPECT_EQ(dto.GetTotalCount(), dto.GetHitCount()) << label;
            EXPECT_EQ(dto.GetPageCount(), StdString(Utf8ToWString(std::to_string(c.pageCount)))) << label;
            EXPECT_EQ(static_cast<int>(results.size()), c.results) << label;
            EXPECT_EQ(dto.GetFirstHit(), c.first) << label;
            EXPECT_EQ(dto.GetLastHit(), c.last) << label;
        }
    }
}

// The same search runs once without a picker and once with one, and the hits are compared index by
// index. The first run is the reference for full, highlighted records.
TEST_F(SearchExecution, PickedHitsAloneAreReadInFullAndShownOnesHighlighted) {
    SearchSortDTO fullDto = Request(u"router", u"1", u"10");
    std::vector<SearchResultDTO> full;
    ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), fullDto, nullptr, full, 100, u""), SearchDao::kSearchDone);
    // Index 3 is read at the end as the hit nobody picked, so fewer than four hits would make that
    // access invalid.
    ASSERT_GE(full.size(), 4u);
    SearchSortDTO dto = Request(u"router", u"1", u"10");
    std::vector<SearchResultDTO> picked;
    std::vector<SearchResultDTO> given;
    // The picker gets the hits before most fields are loaded and answers with indexes into that
    // list. Copying them into given keeps this early state, which the search later fills in for
    // the picked hits.
    auto pick = [&](const std::vector<SearchResultDTO>& hits) {
        given = hits;
        SearchDao::ShownHits shown;
        // The indexes are deliberately out of order, so the search may not rely on a sorted list.
        shown.full = {2, 0, hits.size() + 5};  // one past the end is ignored
        shown.listed = {1};
        return shown;
    };
    ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), dto, nullptr, picked, 100, u"", pick),
              SearchDao::kSearchDone);
    ASSERT_EQ(picked.size(), full.size());
    ASSERT_EQ(given.size(), full.size());
    // The picker sees what grouping needs, read alone.
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(given[i].GetTitle(), full[i].GetTitle()) << i;
        EXPECT_EQ(given[i].GetTopicPath(), full[i].GetTopicPath()) << i;
        EXPECT_EQ(given[i].GetScore(), full[i].GetScore()) << i;
        // An empty id and summary show that these fields had not been loaded when the picker was
        // called, although both are filled in later for picked hits.
        EXPECT_EQ(given[i].GetTopicId(), StdString()) << i;
        EXPECT_EQ(given[i].GetSummary(), StdString()) << i;
    }
    SearchSortDTO storedDto = Request(u"router", u"1", u"10");
    std::vector<SearchResultDTO> stored;
    // SearchHits returns the stored texts without highlighting, which makes it the reference for
    // the hit that was only listed.
    ASSERT_TRUE(SearchDao::SearchHits(Libraries().Both(), storedDto, nullptr, stored));
    std::map<StdString, SearchResultDTO> storedById;
    // Keyed by topic id, so the listed hit can be found without assuming its place in this second
    // search.
    for (const SearchResultDTO& r : stored) storedById[r.GetTopicId()] = r;
    for (size_t i = 0; i < 3; ++i) {
        // Titles are always highlighted; the other texts only when shown in
        // full; a listed hit has every field but the contents.
        EXPECT_EQ(picked[i].GetTitle(), full[i].GetTitle()) << i;
        EXPECT_EQ(picked[i].GetTopicId(), full[i].GetTopicId()) << i;
        EXPECT_EQ(picked[i].GetLibName(), full[i].GetLibName()) << i;
        EXPECT_EQ(picked[i].GetTopicUrl(), full[i].GetTopicUrl()) << i;
        // Index 1 was only listed, so its summary and keyword must equal the stored text; indexes
        // 0 and 2 were shown and must equal the highlighted text of the full run.
        const SearchResultDTO& texts = i == 1 ? storedById[picked[i].GetTopicId()] : full[i];
        EXPECT_EQ(picked[i].GetSummary(), texts.GetSummary()) << i;
        EXPECT_EQ(picked[i].GetContents(), i == 1 ? StdString() : texts.GetContents()) << i;
        EXPECT_EQ(picked[i].GetOriginKeyword(), texts.GetOriginKeyword()) << i;
        EXPECT_EQ(picked[i].GetProdFeature(), texts.GetProdFeature()) << i;
    }
    // A hit neither shown nor listed keeps what the picker saw.
    EXPECT_EQ(picked[3].GetTitle(), full[3].GetTitle());
    // Four or more hits were found but only 0, 1 and 2 were picked, so the id of hit 3 was never
    // loaded.
    EXPECT_EQ(picked[3].GetTopicId(), StdString());
    // A shown hit's contents are the highlighted ones, not the stored text.
    EXPECT_NE(picked[0].GetContents().Find(u"h_en"), -1);
}

// The first page has a length of its own, passed by the caller, and the requested page size
// applies only from page 2 on.
TEST_F(SearchExecution, LibraryPagesUseTheCallersFirstPageCount) {
    const std::vector<StdString> all = AllIds(u"router", Libraries().Both());
    // The iterator ranges below reach up to begin() + 105, so the list must be known to be long
    // enough before they are formed.
    ASSERT_EQ(all.size(), static_cast<size_t>(kBigLive + 1));
    for (const char16_t* size : {u"10", u"3", u"500"}) {
        SearchSortDTO dto = Request(u"router", u"1", size);
        std::vector<SearchResultDTO> results;
        ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), dto, nullptr, results, 100, u""),
                  SearchDao::kSearchDone);
        // Sizes 3, 10 and 500 all have to give the same first 100 hits, in score order.
        EXPECT_EQ(Ids(results), std::vector<StdString>(all.begin(), all.begin() + 100)) << WideToUtf8(size);
    }
    // Page 2 starts at the caller's count (say the first page showed 95).
    SearchSortDTO dto = Request(u"router", u"2", u"10");
    std::vector<SearchResultDTO> results;
    ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), dto, nullptr, results, 95, u""), SearchDao::kSearchDone);
    // Page 2 begins right after the 95 hits of page 1 and holds ten, so it covers indexes 95 to
    // 104; a start computed from the page size would repeat or skip hits.
    EXPECT_EQ(Ids(results), std::vector<StdString>(all.begin() + 95, all.begin() + 105));
    // Deep and absurd pages read nothing outside the hits.
    for (const char16_t* page : {u"13", u"14", u"2147483647", u"9223372036854775807"}) {
        // With 100 hits on page 1 and ten on each later page, page 13 would start at 100 + 11 * 10
        // = 210, beyond the 130 hits. The last value is the largest 64-bit number, where a plain
        // multiplication by the size would overflow.
        SearchSortDTO deep = Request(u"router", page, u"10");
        std::vector<SearchResultDTO> none;
        ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), deep, nullptr, none, 100, u""), SearchDao::kSearchDone);
        EXPECT_LE(none.size(), 10u) << WideToUtf8(page);
    }
}

// The navigation belongs to library S, while the search runs over big and small; the topics are
// matched by id, which is why one filter can keep p001 from big and s0 from small.
TEST_F(SearchExecution, NavigationFilterKeepsTheGivenTopics) {
    // The positions name topics of a library's navigation.
    TempDir dir;
    const std::string navi = dir / "navi.xml";
    WriteAll(navi,
             "<topics><topic id=\"p001\" txt=\"a\"><topic id=\"p002\" txt=\"b\"/></topic>"
             "<topic id=\"s0\" txt=\"c\"/><topic id=\"p129\" txt=\"d\"/><topic id=\"p007\" txt=\"e\"/></topics>");
    LibraryDTO lib(dir / "S.kpg");
    lib.SetLibId(u"S");
    lib.SetLibVersion(u"1");
    lib.SetNaviPath(navi);
    // The request below names S only by id and version, so the library has to be registered for
    // its navigation file to be found.
    ASSERT_TRUE(LibraryDataDTO::GetInstance()->SyncInsertLibrary(lib));
    // Each line of positions is a position, a tab and a flag. The first case keeps p001 with its
    // child p002, and s0. In the third, p129 is document 129 counted from 0 while only 129
    // documents of big are live, so a bound taken from the live count would lose it.
    struct Case {
        const char16_t* positions;
        std::vector<StdString> expected;
    } cases[] = {
        {u"1\t1\n2\t0", {u"p001", u"p002", u"s0"}},
        {u"9\t0", {}},
        // The last document of an index with a deletion before it.
        {u"3\t0", {u"p129"}},
        {u"4\t0", {}},  // deleted
    };
    for (const Case& c : cases) {
        SearchSortDTO dto = Request(u"router");
        dto.SetLibId(u"S");
        dto.SetLibVersion(u"1");
        std::vector<SearchResultDTO> results;
        ASSERT_EQ(SearchDao::SearchLibrary(Libraries().Both(), dto, nullptr, results, 100, c.positions),
                  SearchDao::kSearchDone);
        std::vector<StdString> ids = Ids(results);
        // Only membership matters here, so the ids are sorted to match the expected lists, which
        // are written in ascending order.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.expected);
        // The count must be that of the filtered hits, such as 3 for the first case, not the 130
        // the query has without the filter.
        EXPECT_EQ(dto.GetHitCount(), StdString(Utf8ToWString(std::to_string(c.expected.size()))));
    }
    // The registry is shared by the whole test program, and the navigation file goes away with the
    // temporary folder, so the entry is taken out again.
    LibraryDataDTO::GetInstance()->SyncEraseLibrary(lib);
}

TEST_F(SearchExecution, ErrorCodes) {
    LogCapture log;
    std::vector<SearchResultDTO> results;
    // More than 2048 terms behind a wildcard.
    SearchSortDTO many = Request(u"t*");
    EXPECT_EQ(SearchDao::SearchPage(many, Libraries().BigOnly(), nullptr, results), SearchDao::kTooManyClauses);
    SearchSortDTO star = Request(u"*");
    const int starCode = SearchDao::SearchPage(star, Libraries().BigOnly(), nullptr, results);
    EXPECT_TRUE(starCode == SearchDao::kTooManyClauses) << starCode;
    // A folder without an index.
    SearchSortDTO dto = Request(u"router");
    SearchPathMap broken = Libraries().Both();
    // The working libraries stay in the map, so this shows that one unreadable folder fails the
    // whole search instead of giving partial results.
    broken[u"plain 1.0"] = Libraries().NotIndex();
    EXPECT_EQ(SearchDao::SearchPage(dto, broken, nullptr, results), SearchDao::kSearchError);
    EXPECT_EQ(SearchDao::SearchLibrary(broken, dto, nullptr, results, 100, u""), SearchDao::kSearchError);
    EXPECT_FALSE(SearchDao::SearchHits(broken, dto, nullptr, results));
    EXPECT_TRUE(log.Contains("search error, message is '"));
    // All the calls above share this list, so it also shows that none of the failed searches left
    // records behind.
    EXPECT_TRUE(results.empty());
}

TEST_F(SearchExecution, RecordsComeFromStoredFields) {
    SearchSortDTO dto = Request(u"basics");
    std::vector<SearchResultDTO> results;
    ASSERT_EQ(SearchDao::SearchPage(dto, Libraries().Both(), nullptr, results), SearchDao::kSearchDone);
    ASSERT_EQ(results.size(), 2u);
    // "basics" is in the titles of both s0 and s1, and their order by score is not assumed. If
    // neither record were s0, the next line would fail.
    const SearchResultDTO& r = results[0].GetTopicId() == StdString(u"s0") ? results[0] : results[1];
    EXPECT_EQ(r.GetTopicId(), StdString(u"s0"));
    EXPECT_EQ(r.GetLibId(), StdString(u"small"));
    EXPECT_EQ(r.GetLibVersion(), StdString(u"1.0"));
    EXPECT_EQ(r.GetLibName(), StdString(u"small name"));
    EXPECT_EQ(r.GetFormat(), StdString(u".html"));
    // The document was written with the url s0.html; the resources/ prefix is part of the indexed
    // url, as the fixture's deletion of p007 also relies on.
    EXPECT_EQ(r.GetTopicUrl(), StdString(u"resources/s0.html"));
    EXPECT_EQ(r.GetProductType(), StdString(u"prod"));
    // Only the matched word is wrapped, and the rest of the title keeps its case.
    EXPECT_EQ(r.GetTitle(), StdString(u"Router <span class=\"h_en\">basics</span>"));
    EXPECT_TRUE(r.GetContents().StartsWith(u"Router <span class=\"h_en\">basics</span> contents"));
    EXPECT_EQ(r.GetQuery(), StdString(u"basics"));
    // The pages of small are written without a summary, and the record must leave it empty, not
    // fill it from the contents.
    EXPECT_EQ(r.GetSummary(), StdString());
}

TEST_F(SearchExecution, ContentsOfOtherFormatsAreCutAndEscaped) {
    SearchSortDTO dto = Request(u"pdf");
    std::vector<SearchResultDTO> results;
    ASSERT_EQ(SearchDao::SearchPage(dto, Libraries().BigOnly(), nullptr, results), SearchDao::kSearchDone);
    ASSERT_EQ(results.size(), 1u);
    const StdString contents = results[0].GetContents();
    EXPECT_EQ(contents.Find(u"<script>"), -1);
    // The query word "pdf" stands here without a span: contents of this format are escaped and cut
    // but not highlighted.
    EXPECT_TRUE(contents.StartsWith(u"&lt;script&gt;alert(1)&lt;/script&gt; router pdf text"));
    // The stored text runs past one hundred characters, so the cut takes effect and the ellipsis
    // markup follows it unescaped.
    EXPECT_TRUE(contents.EndsWith(u"&nbsp;<b>...</b>&nbsp;"));
    // Without highlighting the stored text stays as it is; the pages escape it.
    std::vector<SearchResultDTO> raw;
    SearchSortDTO hits = Request(u"pdf");
    ASSERT_TRUE(SearchDao::SearchHits(Libraries().BigOnly(), hits, nullptr, raw));
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_TRUE(raw[0].GetContents().StartsWith(u"<script>alert(1)</script>"));
}

// These helpers are pure functions, so no library is opened. ComputePageRange takes the page, the
// total, the page size and the first page's count, and gives a half-open range of hits.
TEST(SearchNumbers, ScorePagesAndCollectCounts) {
    EXPECT_EQ(FormatScore(0.4567), StdString(u"45.67%"));
    EXPECT_EQ(FormatScore(0), StdString(u"0.00%"));
    EXPECT_EQ(FormatScore(1), StdString(u"100.00%"));
    typedef std::pair<int64_t, int64_t> Range;
    EXPECT_EQ(ComputePageRange(1, 250, 10, 100), Range(0, 100));
    EXPECT_EQ(ComputePageRange(1, 30, 10, 100), Range(0, 30));
    EXPECT_EQ(ComputePageRange(2, 250, 10, 100), Range(100, 110));
    // Page 3 would start at 100 + 10 = 110, but there are only 105 hits, so both ends are held at
    // 105 and the range is empty.
    EXPECT_EQ(ComputePageRange(3, 105, 10, 100), Range(105, 105));
    EXPECT_EQ(ComputePageRange(0, 250, 10, 100), Range(0, 100));
    EXPECT_EQ(ComputePageRange(std::numeric_limits<int64_t>::max(), 250, 10, 100), Range(250, 250));
    // A negative size counts as 0, so every page after the first is empty and starts where the
    // first one ended.
    EXPECT_EQ(ComputePageRange(5, 250, -5, 100), Range(100, 100));
    // The results fit a count that starts at 500 and doubles until it covers the hits needed: 501
    // needs 1000, and 3000 passes 2000 and gets 4000. The second argument caps it, and the result
    // stays at least 1 even when that cap is 0.
    EXPECT_EQ(CollectCount(1, 100000), 500);
    EXPECT_EQ(CollectCount(501, 100000), 1000);
    EXPECT_EQ(CollectCount(3000, 100000), 4000);
    EXPECT_EQ(CollectCount(std::numeric_limits<int64_t>::max(), 70000), 70000);
    EXPECT_EQ(CollectCount(10, 0), 1);
    // Parsing skips leading spaces and stops at the first character that is no digit; text without
    // a number gives 0, and a number too large gives the largest 64-bit value instead of wrapping.
    EXPECT_EQ(ParseDecimal(u" 42x"), 42);
    EXPECT_EQ(ParseDecimal(u"-3"), -3);
    EXPECT_EQ(ParseDecimal(u"abc"), 0);
    EXPECT_EQ(ParseDecimal(u"99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(IsPageFormat(u".HTM"));
    EXPECT_TRUE(IsPageFormat(u".txt"));
    EXPECT_FALSE(IsPageFormat(u".pdf"));
}

TEST_F(SearchExecution, AdvanceSearchFolders) {
    LogCapture log;
    LibraryDataDTO* reg = LibraryDataDTO::GetInstance();
    // The package file does not exist; the folder to search comes from the index path set below.
    LibraryDTO lib("/nowhere/big.kpg");
    lib.SetLibId(u"big");
    lib.SetLibVersion(u"1.0");
    lib.SetLibType(u"0");
    lib.SetIndexPath(Libraries().Big());
    ASSERT_TRUE(reg->SyncInsertLibrary(lib));
    VirtualFolderInfo folder;
    folder.tmId = "vf9";
    folder.indexPath = Libraries().Small();
    // The virtual folder table is shared by the whole program, so the current one is kept and put
    // back at the end, while the test works on an empty table holding just vf9.
    auto saved = GetVirtualFolderTable();
    SetVirtualFolderTable(std::make_shared<VirtualFolderTable>());
    GetVirtualFolderTable()->PutFolder(folder);

    // One entry is registered, one is unknown and one is a virtual folder, recognised by the text
    // virtualFolder in place of a version.
    const StdString xml =
        u"<root><lib libId=\"big\" libVersion=\"1.0\"/><lib libId=\"gone\" libVersion=\"1\"/>"
        u"<lib libId=\"vf9\" libVersion=\"virtualFolder\"/></root>";
    SearchPathMap paths = SearchDao::AdvanceSearch(xml, false);
    // The unknown library is skipped without failing the others. The size is checked before the
    // lookups below because operator[] would add a missing key.
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[u"big 1.0"], Libraries().Big());
    EXPECT_EQ(paths[u"vf9 virtualFolder"], Libraries().Small());
    // With true the virtual folder is left out and only big remains.
    EXPECT_EQ(SearchDao::AdvanceSearch(xml, true).size(), 1u);
    // Spaces of the page (no-break and wide ones) inside the markup.
    EXPECT_EQ(SearchDao::AdvanceSearch(u"<root><lib\u00A0libId=\"big\"\u2002libVersion=\"1.0\"/></root>", true).size(),
              1u);

    EXPECT_TRUE(SearchDao::AdvanceSearch(u"", false).empty());
    EXPECT_TRUE(log.Contains("AdvanceSearch: root of packageXml does not exist."));
    // A parser that recurses once per level could run out of stack on 100,000 nested elements; the
    // call has to return an empty map instead.
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<a>";
    for (int i = 0; i < 100000; ++i) deep += u"</a>";
    EXPECT_TRUE(SearchDao::AdvanceSearch(StdString(deep), false).empty());
    // Each opening tag is three characters, so the first 300,000 are exactly the opening tags,
    // with nothing closed.
    EXPECT_TRUE(SearchDao::AdvanceSearch(StdString(deep.substr(0, 300000)), false).empty());

    reg->SyncEraseLibrary(lib);
    SetVirtualFolderTable(saved);
}

// A folder replaced by another index whose document has texts of the same
// lengths with the words elsewhere, as an index update puts a new folder in
// place: the next search highlights the new texts, never from the words
// kept for the old ones.
TEST_F(SearchExecution, AReplacedFolderIsHighlightedFromItsNewTexts) {
    Libraries();  // the installed field configuration
    TempDir dir;
    const std::string folder = dir.Slash() + "lib";
    // Writes an index of a single document whose ids never change, so two folders written this way
    // differ only in title and contents.
    auto write = [](const std::string& to, const StdString& title, const StdString& contents) {
        IndexDocumentWriter writer;
        writer.Open(to, SharedAnalyzerRoot().Root(), true, IndexDocumentWriter::kFolderMergeFactor);
        LibraryTopicDocument doc;
        doc.topicId = u"r0";
        doc.url = u"r0.html";
        doc.format = u".html";
        doc.libId = u"r";
        doc.libVersion = u"1.0";
        doc.title = title;
        doc.contents = contents;
        writer.AddLibraryDocument(doc);
        writer.Close();
    };
    // The map keeps the same key and path throughout, so nothing in the request itself tells the
    // search that the folder was replaced.
    const SearchPathMap paths = {{u"r 1.0", folder}};
    auto shown = [&]() {
        SearchSortDTO dto = Request(u"router");
        std::vector<SearchResultDTO> results;
        EXPECT_EQ(SearchDao::SearchLibrary(paths, dto, nullptr, results, 10, u""), SearchDao::kSearchDone);
        EXPECT_EQ(results.size(), 1u);
        // EXPECT does not stop the lambda, so an empty result returns an empty list instead of
        // reading a record that is not there.
        return results.empty() ? std::vector<StdString>() : std::vector<StdString>{results[0].GetTitle(), results[0].GetContents()};
    };
    // The contents end with this markup even when the text is as short as these 18 characters.
    const StdString ellipsis = u"&nbsp;<b>...</b>&nbsp;";
    write(folder, u"router guide", u"router alpha bravo");
    const std::vector<StdString> before = {u"<span class=\"h_en\">router</span> guide",
                                           u"<span class=\"h_en\">router</span> alpha bravo" + ellipsis};
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(shown(), before);  // from the kept words

    // The title stays at 12 characters and the contents at 18, so a check of lengths would not
    // notice the change. Positions kept from the old title, 0 to 6, would wrap "guide " instead of
    // "router".
    write(folder + ".new", u"guide router", u"alpha router bravo");
    {
        // Between the two renames no folder exists at the searched path, so the guard is held over
        // the whole swap and released at the end of the block, before the next search.
        SearchIndexWriteGuard indexLock;
        // The old folder has to move away first, because a directory cannot be renamed onto one
        // that is not empty.
        std::filesystem::rename(folder, folder + ".old");
        std::filesystem::rename(folder + ".new", folder);
        std::filesystem::remove_all(folder + ".old");
    }
    const std::vector<StdString> after = {u"guide <span class=\"h_en\">router</span>",
                                          u"alpha <span class=\"h_en\">router</span> bravo" + ellipsis};
    EXPECT_EQ(shown(), after);
    // The second search may use words kept by the first, which must by now be those of the new
    // texts.
    EXPECT_EQ(shown(), after);
}

}  // namespace
