#include "utils/core/StringConvert.h"

#include <gtest/gtest.h>

namespace {
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}
}  // namespace

TEST(Utf8Codec, EncodeAndDecodeTable) {
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", ""},
        {u"A", "A"},
        {u"\x00E9", B({0xC3, 0xA9})},
        {u"\x4E2D", B({0xE4, 0xB8, 0xAD})},
        // A pair is one character of four bytes.
        {u"\xD83D\xDE00", B({0xF0, 0x9F, 0x98, 0x80})},
        // A lone surrogate stays three bytes.
        {u"\xD83Dx", B({0xED, 0xA0, 0xBD, 'x'})},
        {u"\xDE00", B({0xED, 0xB8, 0x80})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WStringToUtf8(c.text), c.bytes);
        EXPECT_EQ(Utf8ToWString(c.bytes), c.text);
    }
}

TEST(Utf8Codec, LongTextsGoInRunsAndAgreeUnitByUnit) {
    // ASCII runs of every length around the other units, a pair split by a
    // block edge, units just above ASCII: the same bytes as each character
    // encoded alone.
    const std::u16string others[] = {u"\x0080", u"\x00FF", u"\x0100", u"\x4E2D", u"\xD83D\xDE00", u"\xD83D", u"\xDE00"};
    for (size_t run = 0; run < 40; ++run) {
        for (const std::u16string& other : others) {
            std::u16string text;
            std::string expected;
            for (int piece = 0; piece < 3; ++piece) {
                for (size_t i = 0; i < run; ++i) {
                    char16_t c = static_cast<char16_t>(u'a' + (i + static_cast<size_t>(piece)) % 26);
                    text.push_back(c);
                    expected.push_back(static_cast<char>(c));
                }
                text += other;
                expected += WStringToUtf8(other);
            }
            ASSERT_EQ(WStringToUtf8(text), expected) << run;
            EXPECT_EQ(Utf8ToWString(expected), text) << run;
        }
    }
}

TEST(Utf8Codec, DecoderNeverRejects) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        // The six-byte form of a pair that older files hold.
        {B({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), u"\xD83D\xDE00"},
        // A lone lead at the end takes 0 for what is missing.
        {B({0xC3}), u"\x00C0"},
        {B({0xE4, 0xB8}), u"\x4E00"},
        // A stray continuation byte is a three-byte lead.
        {B({0x80, 'a', 'b'}), std::u16string(1, static_cast<char16_t>((('a' & 0x3F) << 6) | ('b' & 0x3F)))},
        // Overlong forms decode to their value.
        {B({0xC1, 0x81}), u"A"},
        {B({0xF0, 0x81, 0x81, 0x81}), u"\x1041"},
        // Beyond U+10FFFF.
        {B({0xF7, 0xBF, 0xBF, 0xBF}), u"\xFFFD"},
        // A four-byte sequence cut short.
        {B({0xF0, 0x9F}), u"\xD83C\xDC00"},
        // A lone four-byte lead at the end: two units from one byte.
        {B({'a', 0xF4}), u"a\xDBC0\xDC00"},
        {B({0xF4}), u"\xDBC0\xDC00"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWString(c.bytes), c.text);
        EXPECT_EQ(Utf8ToWString(c.bytes.data(), c.bytes.size()), c.text);
    }
}

// ASCII runs are widened sixteen bytes at a time: every split of a run and a
// character of each length around those pieces decodes the same.
TEST(Utf8Codec, LongAsciiRunsAroundOtherCharacters) {
    const std::pair<std::string, std::u16string> others[] = {
        {B({0xC3, 0xA9}), u"\x00E9"},
        {B({0xE4, 0xB8, 0xAD}), u"\x4E2D"},
        {B({0xF0, 0x9F, 0x98, 0x80}), u"\xD83D\xDE00"},
        {std::string(1, '\0'), std::u16string(1, u'\0')},
    };
    for (size_t before = 0; before <= 40; ++before)
        for (size_t after = 0; after <= 20; after += 3)
            for (const auto& other : others) {
                const std::string bytes = std::string(before, 'a') + other.first + std::string(after, 'z');
                const std::u16string text = std::u16string(before, u'a') + other.second + std::u16string(after, u'z');
                EXPECT_EQ(Utf8ToWString(bytes), text) << before << " " << after;
            }
    // Only ASCII, of every length to 70, and a lead cut off after a long run.
    for (size_t n = 0; n <= 70; ++n) EXPECT_EQ(Utf8ToWString(std::string(n, 'q')), std::u16string(n, u'q')) << n;
    EXPECT_EQ(Utf8ToWString(std::string(32, 'a') + B({0xF4})), std::u16string(32, u'a') + u"\xDBC0\xDC00");
    EXPECT_EQ(Utf8ToWString(std::string(17, 'a') + B({0xC3})), std::u16string(17, u'a') + u"\x00C0");
}

TEST(GbkCodec, ValidAndInvalid) {
    EXPECT_EQ(WStringToGbk(u"\x4E2D\x6587"
                           u"abc"),
              B({0xD6, 0xD0, 0xCE, 0xC4, 'a', 'b', 'c'}));
    EXPECT_EQ(GbkToWString(B({0xD6, 0xD0, 0xCE, 0xC4, 'a'})),
              u"\x4E2D\x6587"
              u"a");
    // Read up to the first NUL.
    EXPECT_EQ(GbkToWString(std::string("ab\0cd", 5)), u"ab");
    // Unmappable characters become the default character and it goes on.
    EXPECT_EQ(WStringToGbk(u"a\x0E01"
                           u"b"),
              "a?b");
    EXPECT_EQ(WStringToGbk(u"a\xD83D"
                           u"b"),
              "a?b");
    // Bad and truncated sequences never stop the conversion.
    EXPECT_EQ(GbkToWString(B({'a', 0xFF, 'b'})), u"a?b");
    EXPECT_EQ(GbkToWString(B({'a', 0xD6})), u"a?");
    EXPECT_EQ(GbkCStrToWString(nullptr), u"");
    EXPECT_EQ(WideToGbk(static_cast<const char16_t*>(nullptr)), "");
    EXPECT_EQ(GbkToUtf8(B({0xD6, 0xD0})), B({0xE4, 0xB8, 0xAD}));
    EXPECT_EQ(Utf8ToGbk(B({0xE4, 0xB8, 0xAD})), B({0xD6, 0xD0}));
}

TEST(TextTests, BomUtf8HashFold) {
    EXPECT_EQ(GetBomType(B({0xFF, 0xFE})), 2);
    EXPECT_EQ(GetBomType(B({0xFE, 0xFF, 0x00})), 3);
    EXPECT_EQ(GetBomType(B({0xEF, 0xBB, 0xBF})), 1);
    EXPECT_EQ(GetBomType(B({0xEF, 0xBB})), 0);
    EXPECT_EQ(GetBomType(B({0xFF})), 0);

    EXPECT_TRUE(IsUtf8Text(""));
    EXPECT_FALSE(IsUtf8Text(B({0x80})));
    EXPECT_TRUE(IsUtf8Text(B({0xC3, 0xA9})));
    EXPECT_FALSE(IsUtf8Text(B({0xE4, 0xB8})));
    EXPECT_TRUE(IsUtf8Text(B({0xF0, 0x9F, 0x98, 0x80})));
    EXPECT_FALSE(IsUtf8Text(B({0xF8, 0x80})));

    EXPECT_EQ(HashText("abc"), "96354");
    EXPECT_EQ(HashText(B({0xFF})), "_1");
    EXPECT_EQ(FullWidthToHalfWidth(u"\xFF21\xFF22\xFF11\x3000"), u"AB1 ");
    EXPECT_TRUE(IsAsciiText(u"ab\x0080"));
    EXPECT_FALSE(IsAsciiText(u"\x0081"));
}

// A text fed in pieces, cut at any byte or fed a byte at a time, is UTF-8
// text exactly when the whole is: the mark, the first NUL and a sequence
// may fall on either side of a cut.
TEST(TextTests, Utf8TextInPiecesAsWhole) {
    const std::string nul(1, '\0');
    struct Case {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain ascii text, longer than eight bytes", true},
        {"abcdefg\xC3\xA9hijklmnop\xE4\xB8\xAD", true},
        {"abcdefgh\xF0\x9F\x98\x80", true},
        {"abcdefghijklmno\xE4\xB8", false},  // cut at the end
        {"abcdefghijklmno\x80", false},
        {"\xEF\xBB\xBF\xFF\xFE", true},  // the mark outweighs what follows
        {"\xEF\xBB", false},
        {"\xEF\xBB\xBF", true},
        {"\xEF\xBB" "z", false},
        {"ok" + nul + "\xFF\xFE", true},  // only what comes before the NUL counts
        {"\xC3" + nul + "\xA9", false},
        {"\xFF" + nul + "ok", false},
        {nul + nul + "\xFF", true},
        {"abcdefghij\xC3\xA9" + nul, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(IsUtf8Text(c.text), c.utf8);
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            Utf8TextPieces pieces;
            pieces.Feed(c.text.data(), cut);
            pieces.Feed(c.text.data() + cut, c.text.size() - cut);
            EXPECT_EQ(pieces.IsUtf8(), c.utf8) << "cut at " << cut;
        }
        Utf8TextPieces bytes;
        for (char b : c.text) bytes.Feed(&b, 1);
        EXPECT_EQ(bytes.IsUtf8(), c.utf8) << "byte by byte";
    }
}

TEST(PercentEncoding, Table) {
    EXPECT_EQ(UrlEncode(u"a b/\x00E9"), StdString(u"a+b%2F%C3%A9"));
    EXPECT_EQ(UrlEncode(u"\t"), StdString(u"%09"));
    EXPECT_EQ(UrlEncode(u"*-.@_"), StdString(u"*-.@_"));
    EXPECT_EQ(UrlEncode(u"\xD83D\xDE00"), StdString(u"%F0%9F%98%80"));
    EXPECT_EQ(UrlEncodeFileName(u"my file.old.kpg"), StdString(u"my%20file%2Eold.kpg"));
    EXPECT_EQ(UrlEncodeFileName(u".profile"), StdString(u".profile"));

    struct D {
        const char16_t *in, *out;
    };
    const D ds[] = {{u"a+b%2F%C3%A9", u"a b/\x00E9"},
                    {u"%zz", u"?"},
                    {u"%", u"?"},
                    {u"x%4", u"x\x0004"},
                    {u"%F0%9F%98%80", u"\xD83D\xDE00"},
                    {u"\x4E2D+", u"\x4E2D "},
                    {u"\xD83D\xDE00", u"\xD83D\xDE00"}};
    for (const auto& d : ds) EXPECT_EQ(UrlDecode(d.in), StdString(d.out)) << "decode";

    EXPECT_EQ(Escape(u"a b\x4E2D"), StdString(u"a%20b%u4e2d"));
    EXPECT_EQ(Escape(u"*@-_+./"), StdString(u"%2a%40%2d%5f%2b%2e%2f"));
    EXPECT_EQ(UnEscape(u"a%20b%u4e2d"), StdString(u"a b\x4E2D"));
    EXPECT_EQ(UnEscape(u"%zz"), StdString(std::u16string(1, u'\0')));
    EXPECT_EQ(EscapePercentSemicolon(u"50%;x"), StdString(u"50%25%3Bx"));
}

TEST(Utf16Bytes, LittleEndianBothWays) {
    EXPECT_EQ(Utf16ToBytes(u"A\x4E2D"), B({'A', 0, 0x2D, 0x4E}));
    EXPECT_EQ(BytesToUtf16(B({'A', 0, 0x2D, 0x4E})), u"A\x4E2D");
    EXPECT_EQ(BytesToUtf16(B({'A', 0, 0x2D})), u"A");  // an odd last byte is ignored
}

TEST(HexText, BytesGoThereAndBack) {
    const std::string bytes("\x00\x7f\x80\xff" "Ab", 6);
    EXPECT_EQ(BytesToHex(bytes), "007f80ff4162");
    std::string back = "left over";
    EXPECT_TRUE(HexToBytes("007F80fF4162", &back));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(HexToBytes("", &back));
    EXPECT_EQ(back, "");
    for (const char* bad : {"0", "0g", "12 3", "zz"}) {
        back = "left over";
        EXPECT_FALSE(HexToBytes(bad, &back)) << bad;
        EXPECT_EQ(back, "") << bad;
    }
}
