// Searches on several threads at once: eight threads search both libraries
// with highlighting while a ninth checks the folders and builds sort XML.
// Each must see the answers a lone search sees (ThreadSanitizer runs this
// through scripts/extra-tests.d/tsan-search.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "search/dao/SearchDao.h"
#include "search/util/highlight/CommonHighlight.h"
#include "SearchFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QueryEnvironment);

std::vector<StdString> Titles(const std::vector<SearchResultDTO>& results) {
    std::vector<StdString> titles;
    for (const SearchResultDTO& r : results) titles.push_back(r.GetTitle() + u"|" + r.GetContents());
    return titles;
}

}  // namespace

TEST(SearchConcurrency, ParallelSearchesSeeTheAnswersOfALoneSearch) {
    InitHighlightResources("en_us");
    const SearchPathMap paths = Libraries().Both();
    const StdString queries[] = {u"router", u"basics", u"packets switch", u"\"router forwards\"", u"t0001*"};
    std::vector<std::vector<StdString>> expected;
    for (const StdString& q : queries) {
        SearchSortDTO dto = Request(q);
        std::vector<SearchResultDTO> results;
        ASSERT_EQ(SearchDao::SearchPage(dto, paths, nullptr, results), SearchDao::kSearchDone);
        expected.push_back(Titles(results));
    }
    std::atomic<int> mismatches{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 12; ++round) {
                const size_t k = static_cast<size_t>(t + round) % 5;
                SearchSortDTO dto = Request(queries[k]);
                std::vector<SearchResultDTO> results;
                int code = round % 2 ? SearchDao::SearchPage(dto, paths, nullptr, results)
                                     : SearchDao::SearchLibrary(paths, dto, nullptr, results, 10, u"");
                // The library page 1 holds up to 100 hits; the first ten are the page's.
                if (results.size() > 10) results.resize(10);
                if (code != SearchDao::kSearchDone || Titles(results) != expected[k]) {
                    ++mismatches;
                    ADD_FAILURE() << "query " << k << " code " << code << " hits " << results.size() << "/"
                                  << expected[k].size() << (round % 2 ? " page" : " library");
                }
            }
        });
    }
    std::thread checker([&]() {
        const std::vector<tagSearchType> types = {{u"en", u"infotype", u"concept"}, {u"en", u"infotype", u"task"}};
        while (!stop) {
            SearchPathMap copy = paths;
            SearchDao::CheckSearchPaths(copy);
            if (copy.size() != 2) ++mismatches;
            SearchSortDTO dto = Request(u"router");
            dto.SetBigType(u"infotype");
            if (SearchDao::SortSearch(dto, paths, types, u"").Find(u"smallSortValue") == -1) ++mismatches;
        }
    });
    for (std::thread& t : threads) t.join();
    stop = true;
    checker.join();
    EXPECT_EQ(mismatches.load(), 0);
}
