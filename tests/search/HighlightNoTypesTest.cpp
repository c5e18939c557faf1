// Highlighting before any search type is known: the classification field
// set is empty. The warning is logged once and the matches are still marked.
#include <gtest/gtest.h>

#include <memory>

#include "search/dao/SearchQuery.h"
#include "search/dao/SearchQueryText.h"
#include "search/util/highlight/CommonHighlight.h"
#include "support/LogCapture.h"
#include "QueryTestSupport.h"

TEST(HighlightWithoutTypes, WarnsOnceAndStillMarks) {
    LogCapture log;
    InitHighlightResources("en_us");
    lucene::analysis::Analyzer* analyzer = SharedAnalyzerRoot().Analyzer();
    std::unique_ptr<lucene::search::Query> query(BuildQuery(u"router", analyzer, true, {u"title"}));
    CommonHighlight highlight;
    ASSERT_TRUE(GetClassificationFieldSet().empty());
    EXPECT_EQ(highlight.GetBestFragments(u"title", query.get(), u"a router", analyzer),
              StdString(u"a <span class=\"h_en\">router</span>"));
    EXPECT_NE(highlight.GetSummaryHighlight(u"summary", query.get(), u"a router", analyzer, false).Find(u"h_en"), -1);
    EXPECT_NE(highlight.GetAllHighlight(query.get(), u"a router", analyzer).Find(u"keldo_vell_highlight_result"), -1);
    int warnings = 0;
    for (const std::string& line : log.Lines()) warnings += line.find("setFieldSet size is 0") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}
