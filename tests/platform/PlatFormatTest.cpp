#include "utils/core/PlatFormat.h"

#include <gtest/gtest.h>

using plat::FormatA;
using plat::FormatW;

TEST(PlatFormat, WideFormatsFollowWindowsMeanings) {
    EXPECT_EQ(FormatW(1023, u"%s|%S|%hs|%ls|%ws", u"wide", "narrow", "h", u"l", u"w"), u"wide|narrow|h|l|w");
    EXPECT_EQ(FormatW(1023, u"%c%C", u'\x4E2D', 'a'),
              u"\x4E2D"
              u"a");
    EXPECT_EQ(FormatW(1023, u"%I64d %I64u %lld %d %u", -5000000000LL, 18446744073709551615ULL, 7LL, -1, 4294967295u),
              u"-5000000000 18446744073709551615 7 -1 4294967295");
    EXPECT_EQ(FormatW(1023, u"[%5d][%-5d][%05d][%x][%X][%#x][%.3d][%+d]", 42, 42, 42, 255, 255, 255, 7, 3),
              u"[   42][42   ][00042][ff][FF][0xff][007][+3]");
    EXPECT_EQ(FormatW(1023, u"[%*s][%.2s][%-4s]", 4, u"ab", u"abcdef", u"x"), u"[  ab][ab][x   ]");
    EXPECT_EQ(FormatW(1023, u"%.2f %%", 3.14159), u"3.14 %");
    EXPECT_EQ(FormatW(1023, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
    // Narrow text crosses to UTF-16 as UTF-8.
    EXPECT_EQ(FormatW(1023, u"%S", "\xE4\xB8\xAD"), u"\x4E2D");
}

TEST(PlatFormat, NarrowFormatsFollowWindowsMeanings) {
    EXPECT_EQ(FormatA(1022, "%s|%S|%ls", "n", u"\x4E2D", u"w"), "n|\xE4\xB8\xAD|w");
    EXPECT_EQ(FormatA(1022, "%I64d-%zu-%ld", 1234567890123LL, static_cast<size_t>(9), 5L), "1234567890123-9-5");
}

TEST(PlatFormat, CutsAtTheLimit) {
    std::u16string longText(2000, u'x');
    EXPECT_EQ(FormatW(1023, u"%s", longText.c_str()).size(), 1023u);
    std::string longNarrow(2000, 'y');
    EXPECT_EQ(FormatA(1022, "%s", longNarrow.c_str()).size(), 1022u);
}
