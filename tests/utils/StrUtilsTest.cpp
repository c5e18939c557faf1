/*
 * Checks free functions for trimming, searching and splitting text, converting numbers and dates,
 * looking up XML elements and parsing key=value lines. Two tests touch state of the whole process:
 * the date test changes TZ, and the page parameter test fills a store that keeps its values
 * between calls. The latter clears its page parameters again, but the slot name it sets in the
 * upgrade query cache remains.
 */
#include "utils/StrUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <tinyxml.h>

#include "support/ScopedEnv.h"

TEST(StrUtils, NarrowText) {
    std::string t = " \t a b \r\n";
    StrTrim(t);
    EXPECT_EQ(t, "a b");
    std::string blanks = "   ";
    StrTrim(blanks);
    EXPECT_EQ(blanks, "");
    std::string hi = "\xA0x\xA0";  // bytes of 0x80 and above are never white space
    StrTrim(hi);
    EXPECT_EQ(hi, "\xA0x\xA0");
    EXPECT_FALSE(StrIsDigits(""));
    EXPECT_TRUE(StrIsDigits("0123"));
    EXPECT_FALSE(StrIsDigits("12a"));
    EXPECT_TRUE(StrStartsWithIgnoreCase("ABC.kpg", "abc"));
    EXPECT_TRUE(StrEndsWithIgnoreCase("a.KPG", ".kpg"));
    EXPECT_FALSE(StrStartsWith("ab", "abc"));
    EXPECT_TRUE(StrEqualsIgnoreCase("AbC", "aBc"));
    EXPECT_EQ(StrFind("abc", "", 3), 3);
    EXPECT_EQ(StrFind("abc", "", 4), -1);
    EXPECT_EQ(StrFindIgnoreCase("xxABc", "abc"), 2);
    // The search goes back from 2, so the b at 3 is passed over.
    EXPECT_EQ(StrReverseFind("abcb", "b", 2), 1);
    std::string r = "aaa";
    StrReplaceAll(r, "aa", "b");
    EXPECT_EQ(r, "ba");
    EXPECT_EQ(StrSubStr("abc", 1, 100), "bc");
    EXPECT_THROW(StrSubStrFrom("abc", 4), std::out_of_range);
}

TEST(StrUtils, Splitting) {
    EXPECT_EQ(SplitString(u",a,,b,", u","), (std::vector<StdString>{u"a", u"b"}));
    EXPECT_EQ(SplitStr(",a,,b,", ","), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitStr("abc", "").empty());
    EXPECT_TRUE(SplitString(u"", u",").empty());
    // Unlike SplitString, this keeps an empty piece in the middle and drops just the one after a
    // final separator.
    EXPECT_EQ(SplitStringByChar(u"a,,b", u','), (std::vector<StdString>{u"a", u"", u"b"}));
    EXPECT_EQ(SplitStringByChar(u"a,", u','), (std::vector<StdString>{u"a"}));
    EXPECT_TRUE(SplitStringByChar(u"", u',').empty());
    EXPECT_EQ(IndexOfStdString({u"a", u"b", u"b"}, u"b"), 1);
    EXPECT_EQ(IndexOfStdString({u"a"}, u"c"), -1);
    EXPECT_EQ(IndexOfString({"x", "y"}, "y"), 1);
}

TEST(StrUtils, NumbersAtTheirLimits) {
    struct C {
        const char* text;
        int value;
    };
    // A number of 2147483647 or more comes back as 1 and not as the int limit, so 2146483646 plus
    // one million is the largest that is read as itself, and a result of 1 may stand for a number
    // that was too large.
    const C cs[] = {{"2147483647", 1}, {"2147483646", 2147483646}, {"99999999999", 1}, {"abc", 0}, {"-12", -12},
                    {"  34x", 34}};
    for (const auto& c : cs) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // The result is held to the int range in spite of the 64 in the name.
    EXPECT_EQ(StringToInt64("5000000000"), 2147483647);
    EXPECT_EQ(StringToInt64("-5000000000"), INT_MIN);
    EXPECT_EQ(StringToInt64(nullptr), 0);
    EXPECT_EQ(StringToInt64("-12"), -12);
    EXPECT_EQ(UInt64ToStr(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(IntToStr(-3), "-3");
    int n = std::stoi(RandomNumberText());
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 10000);
    // Milliseconds since 1970 have had 13 digits since 2001, while seconds have 10.
    EXPECT_GT(GetTimeMillisText().Length(), 12);
}

TEST(StrUtils, FormatDateEastOfGreenwich) {
    {
        ScopedEnv tz("TZ", "Asia/Shanghai");
        tzset();
        // Time 0 is already 08:00 on 1 January in this zone; a zone west of Greenwich would still
        // be in 1969.
        EXPECT_EQ(FormatDate(0), "1970-01-01");
    }
    // Comes after the block so that ScopedEnv is gone and the C library takes up the TZ value left
    // behind it, not the test's.
    tzset();
}

TEST(StrUtils, XmlHelpersWalkNestedElementsOfOneTag) {
    TiXmlDocument doc;
    doc.Parse(
        "<root><node id='A'><node id='a'/><other><node id='a'/></other></node>"
        "<node id='a'><node id='x'/></node></root>");
    std::vector<TiXmlElement*> found;
    FindXmlElementsByAttr(found, doc.RootElement(), "node", "id", "a");
    ASSERT_EQ(found.size(), 2u);  // the one under <other> is never visited
    std::vector<TiXmlElement*> ci;
    FindXmlElementsByAttrIgnoreCase(ci, doc.RootElement(), "node", "id", "a");
    // Ignoring case adds the outer A. A match does not stop the descent, since the a inside it is
    // found as well.
    ASSERT_EQ(ci.size(), 3u);
    // A parent is added before its children, so the outer A comes first.
    EXPECT_EQ(GetXmlAttribute(ci[0], "id"), "A");
    EXPECT_EQ(GetXmlAttribute(nullptr, "id"), "");
    EXPECT_EQ(GetXmlAttribute(ci[0], "missing"), "");
    // For an element the value is its tag name, not the text inside it.
    EXPECT_EQ(GetXmlNodeValue(doc.RootElement()), "root");
    EXPECT_EQ(GetXmlNodeValue(nullptr), "");
}

TEST(StrUtils, PageParams) {
    EXPECT_TRUE(GetPageParam(u"never").IsEmpty());
    SetPageParam(u"_lib", u"L1");
    SetPageParamGbk(u"_lib", "g");
    // Both setters used the key _lib, yet each getter returns its own value: the UTF-16 and GBK
    // parameters do not overwrite each other.
    EXPECT_EQ(GetPageParam(u"_lib"), StdString(u"L1"));
    EXPECT_EQ(GetPageParamGbk(u"_lib"), "g");
    ClearPageParams();
    EXPECT_TRUE(GetPageParam(u"_lib").IsEmpty());
    GetUpgradeQueryCache().SetSlotName(u"t");
    EXPECT_EQ(GetUpgradeQueryCache().GetSlotName(), StdString(u"t"));
}

TEST(StrUtils, KeyValueLines) {
    using Map = std::map<StdString, StdString>;
    const struct {
        const char* name;
        std::string text;
        Map want;
    } cases[] = {
        {"the server's check times",
         "tmLastUpgradeTime=3000000000\ntmLastPushTime=42\n",
         {{u"tmLastUpgradeTime", u"3000000000"}, {u"tmLastPushTime", u"42"}}},
        {"empty lines and no last line feed", "\n\na=1\n\n\nb=2", {{u"a", u"1"}, {u"b", u"2"}}},
        {"the key ends at the first =", "a==b=c", {{u"a", u"=b=c"}}},
        {"no =, an empty key: skipped; an empty value stays", "noequals\n=x\na=", {{u"a", u""}}},
        {"the first value of a key stays", "a=1\na=2\n", {{u"a", u"1"}}},
        {"nothing is trimmed", " a = 1 ", {{u" a ", u" 1 "}}},
        {"GBK text", "\xc3\xfb\xb3\xc6=\xd6\xb5\n", {{u"\u540d\u79f0", u"\u503c"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh map, because entries already present win over parsed ones.
        Map map;
        ParseKeyValueLines(c.text, map);
        EXPECT_EQ(map, c.want) << c.name;
    }
    // What the map held before stays too.
    Map map{{u"a", u"old"}};
    ParseKeyValueLines("a=new\nb=2", map);
    EXPECT_EQ(map, (Map{{u"a", u"old"}, {u"b", u"2"}}));
    EXPECT_EQ(MapValueOrEmpty(map, u"b"), StdString(u"2"));
    // A missing key reads the same as a key stored with an empty value.
    EXPECT_TRUE(MapValueOrEmpty(map, u"c").IsEmpty());
}
