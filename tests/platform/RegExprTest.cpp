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
    EXPECT_EQ(rep.ReplaceAll("abc", "x"), "abc");
    EXPECT_EQ(rep.ReplaceFirst("abc", "x"), "abc");
}

TEST(RegExprTest, ReplaceAllAndFirst) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* all;
        const char* first;
    } cases[] = {
        {R"((\d+))", "a1b22c", "<\\1>", "a<1>b<22>c", "a<1>b22c"},
        {"x", "none", "y", "none", "none"},
        {R"(\s+)", "a \t b  c", " ", "a b c", "a b  c"},
        // The cleaning of printed topics: a base path between two groups.
        {R"((?i)(href\s*=\s*")([^"]*\.css"))", "<LINK HREF = \"s.css\"><link href=\"t.css\">", "\\1pages/l/v/\\2",
         "<LINK HREF = \"pages/l/v/s.css\"><link href=\"pages/l/v/t.css\">",
         "<LINK HREF = \"pages/l/v/s.css\"><link href=\"t.css\">"},
        {R"((?ims)(<xml>.*?</xml>))", "a<XML>1\n2</xml>b<xml>3</xml>", "<!-- \\1 -->",
         "a<!-- <XML>1\n2</xml> -->b<!-- <xml>3</xml> -->", "a<!-- <XML>1\n2</xml> -->b<xml>3</xml>"},
        // Without (?s) "." stops at a line end; without (?m) "^" is the start only.
        {"(<b>.*</b>)", "<b>1\n</b>", "[\\1]", "<b>1\n</b>", "<b>1\n</b>"},
        {"(?m)^(\\w)", "ab\ncd", "_\\1", "_ab\n_cd", "_ab\ncd"},
        {"^(\\w)", "ab\ncd", "_\\1", "_ab\ncd", "_ab\ncd"},
        // Literal "$", "\\" and digits, a digit after a group, a group the
        // pattern lacks, the whole match.
        {"(a)", "a", "$1\\\\\\12\\9\\0", "$1\\a2a", "$1\\a2a"},
        {"(a)(b)", "ab", "\\2\\1", "ba", "ba"},
        // UTF-8 text; the text of no match comes back byte for byte.
        {"\xE4\xB8\xAD(\\d)",
         "\xE4\xB8\xAD"
         "1\xE4\xB8\xAD"
         "2",
         "\\1\xE6\x96\x87",
         "1\xE6\x96\x87"
         "2\xE6\x96\x87",
         "1\xE6\x96\x87\xE4\xB8\xAD"
         "2"},
        {"z", "bad \xFF bytes", "y", "bad \xFF bytes", "bad \xFF bytes"},
    };
    for (const auto& c : cases) {
        RegExprReplace rep(std::string(c.pattern));
        EXPECT_TRUE(rep.IsValid()) << c.pattern;
        EXPECT_EQ(rep.ReplaceAll(c.text, c.replacement), c.all) << c.pattern << " / " << c.replacement;
        EXPECT_EQ(rep.ReplaceFirst(c.text, c.replacement), c.first) << c.pattern << " / " << c.replacement;
    }
}
