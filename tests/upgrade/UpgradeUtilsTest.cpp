#include <gtest/gtest.h>

#include "upgrade/utils/UpgradeUtils.h"
#include "utils/core/StringConvert.h"

namespace {
struct VersionCase {
    const char16_t* a;
    const char16_t* b;
    int expected;
};

std::string Describe(const VersionCase& c) {
    return "[" + WideToUtf8(c.a) + "] vs [" + WideToUtf8(c.b) + "]";
}
}  // namespace

TEST(UpgradeUtilsTest, ProductVersionCompare) {
    const VersionCase cases[] = {
        // First form: V, R and C numbers in turn, as texts.
        {u"V100R001C00", u"V100R001C00", 20},
        {u"V100R001C00", u"V200R001C00", 10},
        {u"V200R001C00", u"V100R009C99", 30},
        {u"V100R001C00", u"V100R002C00", 11},
        {u"V100R003C00", u"V100R002C99", 31},
        {u"V100R001C01", u"V100R001C02", 12},
        {u"V100R001C10", u"V100R001C02", 32},
        // Letters in either case; eight units or no ninth C mean C00.
        {u"v100r001c00", u"V100R001C00", 20},
        {u"V100R001", u"V100R001C00", 20},
        {u"V100R001", u"V100R001C01", 12},
        {u"V100R001SPC100", u"V100R001C00", 20},
        // Units after the eleventh are ignored.
        {u"V100R001C00SPC100", u"V100R001C00B010", 20},
        // Numbers compare as texts, unit by unit.
        {u"V1A0R001C00", u"V100R001C00", 30},
        {u"V100R0010C9", u"V100R001C00", 20},  // ninth unit no C: C00
        // Second form: R 2-4, C 6-7, L 12-13.
        {u"R001C01L0000A", u"R001C01L0000A", 20},
        {u"r001c01l0000A", u"R002C01L0000A", 11},
        {u"R002C01L0000A", u"R001C99L0099Z", 31},
        {u"R001C01L0000A", u"R001C02L0000A", 12},
        {u"R001C01LXXX10", u"R001C01LYYY09", 33},
        {u"R001C01LXXX09", u"R001C01LYYY10", 13},
        {u"R001C01LXXX09", u"R001C01LYYY09", 20},
        {u"R001C01L00001extra", u"R001C01L00001", 20},
        // Not both of one form.
        {u"V100R001C0", u"V100R001C00", 4},
        {u"V100R00", u"V100R001C00", 4},
        {u"X100R001C00", u"V100R001C00", 4},
        {u"V100R001C00", u"R001C01L0000A", 4},
        {u"R001C01L0000", u"R001C01L0000A", 4},
        {u"", u"", 4},
        {u"2.0", u"1.0", 4},
    };
    for (const VersionCase& c : cases) {
        StdString a(c.a), b(c.b);
        EXPECT_EQ(UpgradeUtils::ProductVersionCompare(a, b), c.expected) << Describe(c);
        EXPECT_EQ(a, StdString(c.a)) << "argument left unchanged";
        // Swapping the arguments mirrors the result.
        int mirrored = c.expected == 4 || c.expected == 20 ? c.expected
                       : c.expected < 20                   ? c.expected + 20
                                                           : c.expected - 20;
        EXPECT_EQ(UpgradeUtils::ProductVersionCompare(b, a), mirrored) << "swapped " << Describe(c);
    }
}

TEST(UpgradeUtilsTest, LibVersionCompare) {
    const VersionCase cases[] = {
        {u"01", u"01", 20},
        {u"01", u"02", 14},
        {u"10", u"09", 34},
        {u"99", u"01", 34},
        {u"01.10", u"01.9", 14},  // unit by unit
        {u"01", u"01a", 14},      // a beginning is the lesser
        {u"Draft A", u"Draft A", 20},
        {u"Draft A", u"Draft B", 14},
        {u"Draft Z", u"01", 14},
        {u"99", u"Draft A", 34},
        // Neither kind on one side.
        {u"00", u"01", 6},
        {u"1", u"01", 6},
        {u"A1", u"01", 6},
        {u"Draft a", u"Draft A", 6},
        {u"Draft AB", u"01", 6},
        {u"Draft", u"01", 6},
        {u"01", u"", 6},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(UpgradeUtils::LibVersionCompare(c.a, c.b), c.expected) << Describe(c);
        int mirrored = c.expected == 6 || c.expected == 20 ? c.expected : 48 - c.expected;
        EXPECT_EQ(UpgradeUtils::LibVersionCompare(c.b, c.a), mirrored) << "swapped " << Describe(c);
    }
}

TEST(UpgradeUtilsTest, GetLongestCommonSubstring) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        int length, start;
    } cases[] = {
        {u"user", u"ADD USER", 4, 4},
        {u"user", u"USER INFO", 4, 0},
        {u"user", u"LST ALARM", 1, 1},  // the S
        // Of repeats of one text in the second, the first.
        {u"ab", u"xABzab", 2, 1},
        // Of different texts of one length, the one the first text holds first.
        {u"abxcd", u"cdab", 2, 2},
        {u"cdxab", u"cdab", 2, 0},
        // Only ASCII letters ignore case.
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 1, 1},
        {u"\u00e9t\u00e9", u"x\u00e9T\u00e9", 3, 1},
        {u"abc", u"xyz", 0, 0},
        {u"", u"abc", 0, 0},
        {u"abc", u"", 0, 0},
    };
    for (const Case& c : cases) {
        StdString first(c.first), second(c.second);
        int start = -7;
        EXPECT_EQ(UpgradeUtils::GetLongestCommonSubstring(&first, &second, start), c.length)
            << WideToUtf8(first) << " / " << WideToUtf8(second);
        EXPECT_EQ(start, c.start) << WideToUtf8(first) << " / " << WideToUtf8(second);
    }
    StdString text(u"abc");
    int start = 0;
    EXPECT_EQ(UpgradeUtils::GetLongestCommonSubstring(nullptr, &text, start), -1);
    EXPECT_EQ(UpgradeUtils::GetLongestCommonSubstring(&text, nullptr, start), -1);
}
