#include "platform/RegExprFind.h"
#include "platform/RegExprReplace.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "utils/core/StringConvert.h"

TEST(RegExprTest, Find) {
    const std::string dated = R"(\(\d{4}-\d{2}-\d{2}\)$)";
    struct Case {
        std::string pattern;
        const char16_t* text;
        int start;
        bool found;
    } cases[] = {
        {dated, u"Library(2024-01-31)", 0, true},
        {dated, u"\x4E2D\x6587(2024-01-31)", 0, true},
        {dated, u"Library(2024-1-31)", 0, false},
        {dated, u"Library(2024-01-31) copy", 0, false},
        {dated, u"", 0, false},
        {"a", u"ba", 0, true},
        {"a", u"ba", 1, true},
        {"a", u"ba", 2, false},
        {"a", u"ba", 3, false},
        {"a", u"ba", -1, false},
        {"\xE4\xB8\xAD", u"x\x4E2D", 0, true},
    };
    for (const auto& c : cases) {
        RegExprFind re(c.pattern);
        EXPECT_TRUE(re.IsValid());
        EXPECT_EQ(re.Find(c.text, c.start), c.found) << c.pattern << " " << WideToUtf8(c.text) << " " << c.start;
    }
}

TEST(RegExprTest, PatternThatDoesNotCompileMatchesNothing) {
    LogCapture log;
    RegExprFind re(std::string("(unclosed"));
    EXPECT_FALSE(re.IsValid());
    EXPECT_FALSE(re.Find(u"(unclosed", 0));
    EXPECT_TRUE(log.Contains("pattern [(unclosed] does not compile"));
    RegExprReplace rep(StdString(u"[z-a]"));
    EXPECT_FALSE(rep.IsValid());
    EXPECT_EQ(rep.Replace(u"abc", u"x"), StdString(u"abc"));
}

TEST(RegExprTest, ReplaceEveryMatch) {
    RegExprReplace rep(std::string(R"((\d+))"));
    EXPECT_EQ(rep.Replace(u"a1b22c", u"<$1>"), StdString(u"a<1>b<22>c"));
    EXPECT_EQ(rep.Replace(u"none", u"x"), StdString(u"none"));
    EXPECT_EQ(RegExprReplace(StdString(u"\\s+")).Replace(u"a \t b", u" "), StdString(u"a b"));
}
