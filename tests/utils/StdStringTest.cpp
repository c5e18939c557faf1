/*
 * Pins down the text rules of StdString, a string of UTF-16 units that can hold a NUL inside but
 * passes on only the part before it. The tests build short strings, call an operation and compare
 * a length, an index or a whole StdString, so many checks also lean on the constructor from
 * literals and on equality. Edits that start past the end throw std::out_of_range, while a forward
 * search from there answers -1. The tests share no state and can run in any order.
 */
#include "utils/core/StdString.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

TEST(StdString, NullAndNulRule) {
    StdString empty(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Length(), 0);

    // A NUL inside the other text ends it for copies, appends, comparisons.
    StdString withNul(std::u16string(u"ab\0cd", 5));
    // Building from a std::u16string keeps all 5 units, so Length is not the distance to the first
    // NUL; the copy below is therefore shorter than its source.
    EXPECT_EQ(withNul.Length(), 5);
    StdString copy(withNul);
    EXPECT_EQ(copy.Length(), 2);
    EXPECT_TRUE(withNul == u"ab");
    StdString a(u"x");
    a.Append(withNul);
    EXPECT_EQ(a, StdString(u"xab"));
    EXPECT_EQ((StdString(u"1") + withNul), StdString(u"1ab"));
    StdString self(u"same");
    // An assignment that emptied the target before reading the source would lose the text here.
    self = self;
    EXPECT_EQ(self, StdString(u"same"));
}

// The NUL is found wherever it falls: in the first, a middle or the last of
// the units looked at together, or in the tail after them.
TEST(StdString, NulRuleAtEveryPosition) {
    for (size_t length = 0; length <= 40; ++length) {
        // The last round, with at equal to length, writes no NUL, so the copy must then keep all
        // units.
        for (size_t at = 0; at <= length; ++at) {
            std::u16string units(length, u'a');
            for (size_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(u'a' + i % 26);
            const std::u16string before = units.substr(0, at);
            if (at < length) units[at] = u'\0';
            const StdString text(units);
            const StdString copy(text);
            EXPECT_EQ(copy.Length(), static_cast<int>(at)) << length << " " << at;
            EXPECT_TRUE(copy == StdString(before)) << length << " " << at;
            StdString assigned(u"x");
            assigned = text;
            EXPECT_EQ(assigned.Length(), static_cast<int>(at));
            StdString appended(u"-");
            appended.Append(text);
            EXPECT_EQ(appended.Length(), static_cast<int>(at) + 1);
            std::u16string upper = before;
            for (char16_t& c : upper) c = static_cast<char16_t>(c - 32);
            EXPECT_TRUE(StdString(upper).EqualsIgnoreCase(text)) << length << " " << at;
            // The needle ends at its NUL too: with length 5 and at 2 it is "ab", found at 1 in
            // "<ab>". With at 0 it is empty, and an empty needle is found at 0.
            EXPECT_EQ(StdString(u"<" + before + u">").Find(text), at ? 1 : 0) << length << " " << at;
        }
    }
}

TEST(StdString, OrdinalComparison) {
    // Order goes by unit value and not by alphabet: B is 66 and a is 97.
    EXPECT_TRUE(StdString(u"B") < StdString(u"a"));
    EXPECT_TRUE(StdString(u"ab") < StdString(u"abc"));
    EXPECT_TRUE(StdString(u"\xFFFF") > StdString(u"z"));  // unsigned units
    EXPECT_TRUE(StdString(u"ab").EqualsIgnoreCase(u"AB"));
    EXPECT_FALSE(StdString(u"ab").EqualsIgnoreCase(u"abc"));
    EXPECT_TRUE(u"x" == StdString(u"x"));
    EXPECT_TRUE(StdString(u"a") <= StdString(u"a"));
    std::map<StdString, int> m{{u"B", 1}, {u"a", 2}, {u"A", 3}};
    std::vector<StdString> order;
    for (auto& kv : m) order.push_back(kv.first);
    EXPECT_EQ(order, (std::vector<StdString>{u"A", u"B", u"a"}));
}

TEST(StdString, FindAndReverseFind) {
    struct Case {
        const char16_t* text;
        const char16_t* what;
        int start;  // -2: no start given
        int find;
        int rfind;
    };
    // In "abcb" from 2, Find goes forward to the b at 3 and ReverseFind goes back to the b at 1.
    // An empty needle matches at the start itself, up to and including the length; from 4 in "abc"
    // Find gives -1, but ReverseFind falls back to 3.
    const Case cases[] = {
        {u"abc", u"", -2, 0, 3},       {u"abc", u"", 3, 3, 3},    {u"abc", u"", 4, -1, 3},
        {u"abc", u"c", 3, -1, 2},      {u"abcb", u"b", -2, 1, 3}, {u"abcb", u"b", 2, 3, 1},
        {u"abc", u"abcd", -2, -1, -1}, {u"abc", u"bc", 1, 1, 1},  {u"", u"a", -2, -1, -1},
    };
    for (const auto& c : cases) {
        StdString t(c.text), w(c.what);
        if (c.start == -2) {
            EXPECT_EQ(t.Find(w), c.find) << "find " << c.start;
            EXPECT_EQ(t.ReverseFind(w), c.rfind);
        } else {
            EXPECT_EQ(t.Find(w, c.start), c.find);
            EXPECT_EQ(t.ReverseFind(w, c.start), c.rfind);
        }
    }
    EXPECT_EQ(StdString(u"abc").Find(u'c', 3), -1);
    EXPECT_EQ(StdString(u"abcb").ReverseFind(u'b'), 3);
}

TEST(StdString, PrefixSuffix) {
    EXPECT_TRUE(StdString(u"").StartsWith(u""));
    EXPECT_TRUE(StdString(u"abc").StartsWith(u""));
    EXPECT_TRUE(StdString(u"abc").EndsWith(u""));
    EXPECT_FALSE(StdString(u"abc").EndsWith(u"abcd"));
    StdString f(u"a.kpg");
    EXPECT_TRUE(f.EndsWithIgnoreCase(u".KPG"));
    EXPECT_EQ(f, StdString(u"a.kpg"));
    EXPECT_TRUE(StdString(u"ABC.kpg").StartsWithIgnoreCase(u"abc"));
}

TEST(StdString, TrimReplaceEdit) {
    StdString t(u" \t\r\n ");
    t.Trim();
    EXPECT_TRUE(t.IsEmpty());
    StdString t2(u" a b ");
    t2.Trim();
    EXPECT_EQ(t2, StdString(u"a b"));
    StdString t3(u"\x3000x\x3000");  // ideographic space is white space
    t3.Trim();
    EXPECT_EQ(t3, StdString(u"x"));

    struct R {
        const char16_t *text, *from, *to, *out;
    };
    // Inserted text is not searched again, or replacing a by aa would never end. Matches are taken
    // from the left without overlap, so "aaa" turns its first two units into b and keeps the last
    // a. An empty search text changes nothing.
    const R rs[] = {{u"aa", u"a", u"aa", u"aaaa"},
                    {u"aaa", u"aa", u"b", u"ba"},
                    {u"abc", u"", u"x", u"abc"},
                    {u"xyz", u"q", u"r", u"xyz"}};
    for (const auto& r : rs) {
        StdString s(r.text);
        s.ReplaceAll(r.from, r.to);
        EXPECT_EQ(s, StdString(r.out));
    }
    StdString self(u"ab");
    // The search text is the edited string itself, so the result must not depend on reading it
    // after the edit has begun.
    self.ReplaceAll(self, u"c");
    EXPECT_EQ(self, StdString(u"c"));
    StdString p(u"a\\b\\c");
    p.ReplaceChar(u'\\', u'/');
    EXPECT_EQ(p, StdString(u"a/b/c"));

    StdString e(u"abcdef");
    // The count is cut to what remains: only 2 units are left from position 4.
    e.Erase(4, 100);
    EXPECT_EQ(e, StdString(u"abcd"));
    e.Insert(4, u"!");
    e.Insert(0, u'>');
    EXPECT_EQ(e, StdString(u">abcd!"));
    EXPECT_THROW(e.Insert(99, u"x"), std::out_of_range);
    EXPECT_THROW(e.Erase(99, 1), std::out_of_range);
    StdString u(u"MiXed\x00C9");
    u.ToLower();
    EXPECT_EQ(u, StdString(u"mixed\x00E9"));
}

TEST(StdString, SubStringBounds) {
    StdString abc(u"abc");
    // A start equal to the length gives an empty string; one further throws, with or without a
    // count.
    EXPECT_TRUE(abc.SubString(3).IsEmpty());
    EXPECT_EQ(abc.SubString(1, 100), StdString(u"bc"));
    EXPECT_EQ(abc.SubString(0, 2), StdString(u"ab"));
    EXPECT_THROW(abc.SubString(4), std::out_of_range);
    EXPECT_THROW(abc.SubString(4, 1), std::out_of_range);
}

TEST(StdString, FormatCut) {
    std::u16string big(2000, u'z');
    StdString s;
    s.Format(u"%s", big.c_str());
    // The result is cut at 1023 units without an error.
    EXPECT_EQ(s.Length(), 1023);
    s.Format(u"%s-%d-%S", u"w", 5, "n");
    EXPECT_EQ(s, StdString(u"w-5-n"));
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StdString, Numbers) {
    struct I {
        const char16_t* text;
        int def;
        int dec;
        int hex;
    };
    // Reading stops at the first unit that is no digit of the base: "42abc" is 42 in decimal but
    // 0x42abc in hex, and "0xff" is 0 in decimal because the x ends it. Text that does not begin
    // with a number, after blanks and a sign, gives def.
    const I is[] = {
        {u"42abc", -1, 42, 0x42abc}, {u"abc", -1, -1, 0xabc}, {u"", -1, -1, -1},    {u"  -7", 0, -7, -7},
        {u"ff", 0, 0, 255},          {u"0xff", 0, 0, 255},    {u"0XFF", 0, 0, 255}, {u"+12", 0, 12, 0x12},
        {u"\t\n", 5, 5, 5},          {u"x1", 3, 3, 3},
    };
    for (const auto& c : is) {
        EXPECT_EQ(StdString(c.text).ToInt(c.def), c.dec) << "dec";
        EXPECT_EQ(StdString(c.text).ToHexInt(c.def), c.hex) << "hex";
    }
    EXPECT_EQ(StdString(u"18446744073709551615").ToUInt64(), 18446744073709551615ULL);
    // Too large a number sticks at the greatest 64-bit value instead of wrapping round.
    EXPECT_EQ(StdString(u"99999999999999999999999").ToUInt64(), 18446744073709551615ULL);
    EXPECT_EQ(StdString(u"x").ToUInt64(), 0u);
    EXPECT_EQ(StdString(u"12 34").ToUInt64(), 12u);
    EXPECT_TRUE(StdString(u"0x1A2b").IsHexNumber());
    // Empty text passes, so a caller that needs at least one digit must check for it separately.
    EXPECT_TRUE(StdString(u"").IsHexNumber());
    EXPECT_FALSE(StdString(u"0x1g").IsHexNumber());
}

TEST(StdString, WideBridge) {
    StdString s(u"a\x4E2D\xD83D\xDE00");
    std::wstring w = ToWString(s);
    // Four UTF-16 units become three wide characters, as the surrogate pair joins into one; this
    // needs a 32-bit wchar_t. The assertion also guards the access to w[2].
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(w[2]), 0x1F600u);
    EXPECT_EQ(FromWString(w), s);
}
