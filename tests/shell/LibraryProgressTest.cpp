// The splash bar's library share: 70 whole steps over the reports of
// loaded libraries, the fractions carried from one report to the next.
#include "KeldoVell/src/dlg/LibraryProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Report {
    int loaded;
    int advance;
    bool nearlyDone;
};

int Play(LibraryProgress& progress, const std::vector<Report>& reports) {
    int sum = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const LibraryProgress::Step step = progress.OnLoaded(reports[i].loaded);
        EXPECT_EQ(step.advance, reports[i].advance);
        EXPECT_EQ(step.nearlyDone, reports[i].nearlyDone);
        sum += step.advance;
    }
    return sum;
}

}  // namespace

TEST(LibraryProgress, FourOfFourMoveTheBarBySeventyWithTheFractionsKept) {
    LibraryProgress progress;
    progress.SetTotal(4);
    EXPECT_EQ(Play(progress, {{1, 17, false}, {1, 18, false}, {1, 17, false}, {1, 18, true}}), 70);
}

TEST(LibraryProgress, UnevenSharesLoseNothing) {
    const struct {
        int total;
        std::vector<Report> reports;
    } cases[] = {
        // 70 / 3 = 23.33...: 23, 23 (.66), then 24 with the carried
        // fractions (a floating-point carry came out a hair short: 23).
        {3, {{1, 23, false}, {1, 23, false}, {1, 24, true}}},
        // Several at once, then the rest.
        {7, {{3, 30, false}, {4, 40, true}}},
        // One library: the whole share at once.
        {1, {{1, 70, true}}},
        // 70 / 9 = 7.77...: the fractions add up to whole steps on the way.
        {9, {{1, 7, false}, {1, 8, false}, {1, 8, false}, {6, 47, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        LibraryProgress progress;
        progress.SetTotal(c.total);
        EXPECT_EQ(Play(progress, c.reports), 70);
    }
}

TEST(LibraryProgress, ReportsBeforeTheTotalOnlyCount) {
    LibraryProgress progress;
    // No total yet: counted, no step of the share.
    Play(progress, {{1, 0, false}, {1, 0, false}});
    progress.SetTotal(4);
    // The two counted before make the fourth the last one.
    Play(progress, {{1, 17, false}, {1, 18, true}});
}

TEST(LibraryProgress, MoreThanTheTotalIsNotNearlyDoneAgain) {
    LibraryProgress progress;
    progress.SetTotal(2);
    Play(progress, {{2, 70, true}, {1, 35, false}});
}
