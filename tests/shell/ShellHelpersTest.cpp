// The shell's helpers for paths, files, text and XML.
#include "KeldoVell/src/utils/ShellHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

namespace {

namespace fs = std::filesystem;

TEST(ShellHelpersTest, HexDigitsAndTheRestCountAsTheyShould) {
    // Eight digits fill the 32 bits, so "FFFFFFFF" reads as -1, and the leading 1 of "100000000"
    // is shifted out, which leaves 0. A character that is no hex digit still takes a place, as a
    // zero: "1g" is 1 * 16 + 0 = 16. The "x" of "0x10" and the minus of "-1" therefore do no harm
    // but carry no meaning either.
    const std::vector<std::pair<std::string, int32_t>> rows = {
        {"1F", 31},       {"1f", 31},  {"1g", 16}, {"", 0},           {"ff", 255},
        {"0x10", 16},     {"-1", 1},   {"zz", 0},  {"FFFFFFFF", -1},  {"100000000", 0},
        {"7FFFFFFF", INT32_MAX},
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(HexToInt(text), value) << text;
}

TEST(ShellHelpersTest, TextTests) {
    // The decimal point goes too, so the digits on both sides of it run together: -3.5 becomes
    // -35, not -3.
    EXPECT_EQ(KeepDigitsAndMinus("-3.5em"), "-35");
    EXPECT_EQ(KeepDigitsAndMinus("12px"), "12");
    EXPECT_EQ(KeepDigitsAndMinus("none"), "");
    // An empty set of characters finds nothing, even in a text that isn't empty. StrContains
    // differs here: it finds the empty text everywhere.
    const std::vector<std::tuple<std::string, std::string, bool>> any = {
        {"a/b", "\\/:", true},      {"abc", "", false},       {"", "abc", false},
        {"plain", "\\/:*?", false}, {"\xe4\xb8\xad\xe6\x96\x87", "\xe6\x96\x87", true},
    };
    for (const auto& [text, chars, found] : any) EXPECT_EQ(ContainsAnyChar(text, chars), found) << text << " " << chars;
    // Control characters, narrow and wide alike; bytes of longer UTF-8
    // characters are none.
    const std::vector<std::pair<std::string, bool>> control = {
        {"1.0.2", false}, {"", false},         {"a\nb", true},  {std::string("a\0b", 3), true},
        {"\x7f", true},   {"\x1f", true},     {"~ ", false},   {"\xe4\xb8\xad\xc2\x80\xef\xbf\xbf", false},
    };
    for (const auto& [text, has] : control) {
        EXPECT_EQ(HasControlCharacter(text), has) << text;
        // The wide overload has to agree on every row. In the last row U+0080 is the bytes C2 80
        // in narrow text but a single unit in wide text, and neither form counts as a control
        // character.
        EXPECT_EQ(HasControlCharacter(StdString(Utf8ToWString(text))), has) << text;
    }
    EXPECT_TRUE(StrEquals("ab", "ab"));
    EXPECT_FALSE(StrEquals("ab", "AB"));
    EXPECT_TRUE(StrContains("plugin manager", "in m"));
    EXPECT_FALSE(StrContains("plugin", "Plug"));
    EXPECT_TRUE(StrContains("x", ""));
    // The text is changed in place. The multiplication sign U+00D7 becomes an asterisk along with
    // the curly quotes.
    StdString quoted(u"\u201cA\u201d \u2018b\u2019 2\u00d73");
    NormalizeQuotes(quoted);
    EXPECT_EQ(quoted, StdString(u"\"A\" 'b' 2*3"));
    // Only the shape can be checked, because the value changes with the clock.
    EXPECT_TRUE(std::regex_match(SysText(GetNowText()), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})")));
}

TEST(ShellHelpersTest, WebAndHttpsAddressesNeedTheirSchemeInAnyCaseAndSomethingAfterIt) {
    struct Row {
        std::string url;
        bool web;
        bool https;
    };
    // The scheme must stand at the very start with both slashes, so a leading space or "https:/a"
    // fails. Every https row is a web address as well, but not the other way round.
    const std::vector<Row> rows = {
        {"http://a", true, false},    {"HTTP://a", true, false},
        {"https://a", true, true},    {"HtTpS://a/b", true, true},
        {"http://", false, false},    {"https://", false, false},
        {"ftp://a", false, false},    {"file:///etc", false, false},
        {" https://a", false, false}, {"https:/a", false, false},
        {"", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsWebAddress(row.url), row.web) << row.url;
        EXPECT_EQ(IsWebAddress(SysToWide(row.url)), row.web) << row.url;
        EXPECT_EQ(IsHttpsAddress(row.url), row.https) << row.url;
    }
}

TEST(ShellHelpersTest, TwoSpellingsOfOnePathAreEqual) {
    TempDir dir;
    fs::create_directories(dir / "Plug/sub");
    WriteAll(dir / "Plug/file.txt", "x");
    fs::create_symlink(dir / "Plug", dir / "link");
    const std::string file = dir / "Plug/file.txt";
    // The last pair doesn't exist on disk, so its slashes, backslashes and letter case must be
    // evened out from the text alone.
    const std::vector<std::pair<std::string, std::string>> equal = {
        {file, dir.Path() + "/Plug//file.txt"},
        {file, dir.Path() + "/./Plug/sub/../file.txt"},
        {file, dir / "link/file.txt"},
        {file, dir.Path() + "\\Plug\\file.txt"},
        {dir / "Plug", dir / "Plug/"},
        {dir / "Plug", dir / "link"},
        // Another letter case: the same for the shell (the Windows rule).
        {file, dir / "PLUG/FILE.TXT"},
        {"/no/such/place/a.txt", "\\no\\such//place\\A.TXT"},
    };
    for (const auto& [a, b] : equal) EXPECT_TRUE(PathsEqual(a, b)) << a << " " << b;
    EXPECT_FALSE(PathsEqual(file, dir / "Plug/sub"));
    EXPECT_FALSE(PathsEqual("/no/such/a", "/no/such/b"));
    // The expected side is canonical too, since the temporary directory may itself lie behind a
    // symbolic link.
    EXPECT_EQ(GetLongPath(dir / "link/./file.txt"), fs::canonical(file).string());
    // A path that can't be resolved comes back as it was, double slash included.
    EXPECT_EQ(GetLongPath("/no/such//place"), "/no/such//place");
}

TEST(ShellHelpersTest, AFilesTextEndsAtItsFirstZeroByte) {
    TempDir dir;
    // A marker value, to show that a failed read leaves the caller's text alone. An empty file
    // counts as a failure, just like a missing one.
    std::string out = "untouched";
    WriteAll(dir / "empty", "");
    EXPECT_FALSE(ReadFileText(dir / "empty", out));
    EXPECT_FALSE(ReadFileText(dir / "missing", out));
    EXPECT_EQ(out, "untouched");
    // The length is given (6 + 1 + 5 = 12) because a plain literal would end at the zero byte and
    // "after" would never reach the file.
    WriteAll(dir / "zero", std::string("before\0after", 12));
    EXPECT_TRUE(ReadFileText(dir / "zero", out));
    EXPECT_EQ(out, "before");
    WriteAll(dir / "text", "whole text\n");
    EXPECT_TRUE(ReadFileText(dir / "text", out));
    EXPECT_EQ(out, "whole text\n");
}

TEST(ShellHelpersTest, UniqueNamesFromManyThreadsNeverMeet) {
    const std::string first = MakeUniqueName();
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d+l\d{4,}l)"))) << first;
    const int kThreads = 8, kEach = 500;
    // Sized before the threads start, so the outer vector never moves its elements. Each thread
    // appends only to its own list, which is why no lock is needed here.
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&names, t] {
            for (int i = 0; i < kEach; ++i) names[static_cast<size_t>(t)].push_back(MakeUniqueName());
        });
    // The lists may be read only after every thread has ended.
    for (std::thread& t : threads) t.join();
    std::set<std::string> all{first};
    for (const auto& list : names) all.insert(list.begin(), list.end());
    // A set drops duplicates, so one repeated name would make it smaller than 8 * 500 + 1 = 4001.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach + 1));
}

// The start element itself is not a candidate: the root has no id, yet a search for an empty id
// passes it over and returns the group inside the first item.
TEST(ShellHelpersTest, TheSearchTestsANodeBeforeItsChildrenAndChildrenBeforeLaterSiblings) {
    TiXmlDocument doc;
    doc.Parse(
        "<root>"
        "<item id=\"1\"><group><item id=\"7\" downloadid=\"grandchild\"/></group></item>"
        "<item id=\"7\" downloadid=\"sibling\"/>"
        "<item/>"
        "</root>");
    ASSERT_FALSE(doc.Error());
    // Two items have the id 7. The one nested in the first item comes earlier in document order,
    // while a search level by level would return "sibling".
    TiXmlElement* found = FindElementByAttribute(doc.RootElement(), "id", "7");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(XmlGetDownloadId(found), StdString(u"grandchild"));
    TiXmlElement* first = FindElementByAttribute(doc.RootElement(), "id", "1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(XmlGetDownloadId(first), StdString());
    // A missing attribute reads as empty.
    EXPECT_EQ(FindElementByAttribute(doc.RootElement(), "id", ""), doc.RootElement()->FirstChildElement()
                                                                           ->FirstChildElement("group"));
    EXPECT_EQ(FindElementByAttribute(doc.RootElement(), "id", "9"), nullptr);
    EXPECT_EQ(FindElementByAttribute(nullptr, "id", "7"), nullptr);
    EXPECT_EQ(XmlGetDownloadId(nullptr), StdString());
}

}  // namespace
