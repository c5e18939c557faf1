/*
 * Checks how Paging turns a page size, a requested page given as text and a row total into page
 * count, current page, neighbours, first row and page list. Two tests use a new object for each
 * case; the last calls Calculate repeatedly on one object, so its expectations depend on the calls
 * before.
 */
#include "utils/Paging.h"

#include <gtest/gtest.h>

#include <numeric>

#include "utils/core/StringConvert.h"

namespace {
// Both ends are included: Range(2, 11) holds ten values. A `to` below from - 1 would turn into a
// huge size.
std::vector<int> Range(int from, int to) {
    std::vector<int> v(static_cast<size_t>(to - from + 1));
    std::iota(v.begin(), v.end(), from);
    return v;
}
}  // namespace

TEST(PagingTest, PagesRowsAndNeighbours) {
    struct Case {
        int size;
        const char16_t* page;
        int total;
        // first counts rows from 1: at 15 rows a page, page 3 of 31 rows starts at 2 * 15 + 1 =
        // 31.
        int count, current, prev, next, first;
        std::vector<int> list;
    } cases[] = {
        {15, u"", 0, 1, 1, 1, 1, 1, {}},
        {15, u"7", 0, 1, 1, 1, 1, 1, {}},
        {15, u"3", 31, 3, 3, 2, 3, 31, {1, 2, 3}},
        {15, u"1", 15, 1, 1, 1, 1, 1, {}},
        {15, u"2", 16, 2, 2, 1, 2, 16, {1, 2}},
        {15, u"0", 31, 3, 1, 1, 2, 1, {1, 2, 3}},
        {15, u"-4", 31, 3, 1, 1, 2, 1, {1, 2, 3}},
        {15, u"abc", 31, 3, 1, 1, 2, 1, {1, 2, 3}},
        {15, u"99", 31, 3, 3, 2, 3, 31, {1, 2, 3}},
        {0, u"2", 31, 3, 2, 1, 3, 16, {1, 2, 3}},  // page size 0 keeps 15
        {-5, u"2", 31, 3, 2, 1, 3, 16, {1, 2, 3}},
        {10, u"2", 100, 10, 2, 1, 3, 11, Range(1, 10)},
    };
    for (const auto& c : cases) {
        Paging p(c.size, c.page, c.total);
        SCOPED_TRACE(WideToUtf8(c.page) + " total " + std::to_string(c.total));
        EXPECT_EQ(p.GetPageCount(), c.count);
        EXPECT_EQ(p.GetCurrentPage(), c.current);
        EXPECT_EQ(p.GetPrevPage(), c.prev);
        EXPECT_EQ(p.GetNextPage(), c.next);
        EXPECT_EQ(p.GetFirstRow(), c.first);
        EXPECT_EQ(p.GetPageList(), c.list);
    }
}

TEST(PagingTest, WindowOfTenAroundTheCurrentPage) {
    struct Case {
        int current;
        std::vector<int> list;
    } cases[] = {
        {1, Range(1, 10)}, {3, Range(1, 10)},   {5, Range(1, 10)},   {6, Range(1, 10)},   {7, Range(2, 11)},
        {8, Range(3, 12)}, {15, Range(10, 19)}, {16, Range(11, 20)}, {20, Range(11, 20)}, {25, Range(11, 20)},
    };
    for (const auto& c : cases) {
        // A moving window has five pages before the current one and four after: 7 gives 2 to 11.
        // From 16 on it stays at 11 to 20, the last ten.
        Paging p(10, SysToWide(std::to_string(c.current)), 200);
        EXPECT_EQ(p.GetPageCount(), 20);
        EXPECT_EQ(p.GetPageList(), c.list) << c.current;
    }
}

TEST(PagingTest, RecalculatingKeepsWhatIsNotGiven) {
    Paging p(10, u"2", 45);
    EXPECT_EQ(p.GetPageCount(), 5);
    p.Calculate(0, u"", 0);  // nothing given: the same page of the same list
    EXPECT_EQ(p.GetCurrentPage(), 2);
    EXPECT_EQ(p.GetPageCount(), 5);
    EXPECT_EQ(p.GetPageSize(), 10);
    EXPECT_EQ(p.GetTotalRows(), 45);
    // The kept total of 45 makes three pages of 20; page 9 is cut to 3, which starts at 2 * 20 + 1
    // = 41.
    p.Calculate(20, u"9", 0);
    EXPECT_EQ(p.GetPageCount(), 3);
    EXPECT_EQ(p.GetCurrentPage(), 3);
    EXPECT_EQ(p.GetFirstRow(), 41);
}
