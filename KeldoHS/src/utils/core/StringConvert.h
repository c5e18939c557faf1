// Conversions between UTF-16 text and narrow text (GBK, UTF-8), byte-order
// mark and UTF-8 tests, a short text hash, the full-width fold and the
// percent-style encodings of the pages. None of them fails: bad input always
// gives some text.
//
// Narrow system text (paths, the console, the log) is UTF-8 on Linux; GBK
// stays where it is a content format (files, pages, peers that use it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utils/core/StdString.h"
#include "utils/core/Utf8Checker.h"

// GBK (code page 936).
std::u16string GbkToWString(const std::string& s);
std::u16string GbkCStrToWString(const char* s);
std::string WStringToGbk(const std::u16string& s);
std::string WideToGbk(const char16_t* s);
inline std::string WideToGbk(const StdString& s) {
    return WideToGbk(s.CStr());
}

// UTF-8 through the system's own codec.
std::u16string Utf8ToWString(const std::string& s);
// n bytes from s (a text that is not kept in a std::string).
std::u16string Utf8ToWString(const char* s, size_t n);
std::u16string Utf8CStrToWString(const char* s);
std::string WStringToUtf8(const std::u16string& s);
std::string WideToUtf8(const char16_t* s);
// UTF-8 text as a StdString.
inline StdString Utf8ToStdString(const std::string& s) {
    return StdString(Utf8ToWString(s));
}
inline std::string WideToUtf8(const StdString& s) {
    return WideToUtf8(s.CStr());
}
std::string GbkToUtf8(const std::string& s);
std::string Utf8ToGbk(const std::string& s);

// UTF-16 text as little-endian bytes (as copy-data records and iconv carry
// it) and back; an odd last byte is ignored.
std::string Utf16ToBytes(const std::u16string& s);
std::u16string BytesToUtf16(const std::string& bytes);

bool IsAsciiText(const StdString& s);
// A..Z become a..z; every other byte (UTF-8 included) stays.
std::string AsciiLower(std::string s);
// 0 none, 1 UTF-8, 2 UTF-16 little-endian, 3 UTF-16 big-endian.
int GetBomType(const std::string& s);
// Whether the bytes are UTF-8 text: a UTF-8 byte-order mark, or UTF-8 up
// to the first NUL.
bool IsUtf8Text(const std::string& s);
// IsUtf8Text of a text fed piece by piece (a stream that is never held
// whole): the same verdict as of the whole, wherever the pieces are cut.
class Utf8TextPieces {
public:
    void Feed(const char* data, size_t n);
    bool IsUtf8() const;

private:
    char m_start[3] = {};
    size_t m_started = 0;
    Utf8Checker m_checker;
    bool m_ended = false;  // past the first NUL
};
bool HasUtf8Continuation(const std::string& s, int pos, int count);
std::string HashText(const std::string& s);
std::u16string FullWidthToHalfWidth(const std::u16string& s);

bool IsUrlUnsafeByte(unsigned char b);
StdString UrlEncode(const StdString& s);
StdString UrlEncodeFileName(const StdString& s);
StdString UrlDecode(const StdString& s);
// The bytes as a value of a URL's query: letters, digits, "-", ".", "_"
// and "~" stay as they are, every other byte becomes "%" and two
// upper-case hexadecimal digits (a blank, CR or LF cannot end the value).
std::string UrlEncodeQueryValue(const std::string& bytes);
StdString Escape(const StdString& s);
// The typographic quotation marks made plain (U+201C and U+201D a double
// quote, U+2018 and U+2019 an apostrophe) and the multiplication sign
// U+00D7 an asterisk, as the search's query syntax reads them.
StdString PlainQuotesText(const StdString& s);
StdString EscapeText(StdString s);
StdString UnEscape(const StdString& s);
StdString EscapePercentSemicolon(const StdString& s);

// Narrow system text (UTF-8 on Linux) to and from UTF-16: paths, command
// lines, console and log text.
inline std::string SysText(const StdString& s) {
    return WideToUtf8(s);
}
inline StdString SysToWide(const std::string& s) {
    return StdString(Utf8ToWString(s));
}

// A whole number as decimal digits, with a leading '-' below zero.
inline StdString DecimalText(int64_t n) {
    return StdString(Utf8ToWString(std::to_string(n)));
}

// The bytes as lower-case hexadecimal digits, two per byte.
std::string BytesToHex(const std::string& bytes);
// The bytes two hexadecimal digits (either case) spell; false, with *bytes
// emptied, for an odd count or another character.
bool HexToBytes(const std::string& hex, std::string* bytes);
