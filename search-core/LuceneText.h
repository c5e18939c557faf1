// Text at the CLucene boundary. This CLucene keeps wide text as 16-bit units
// in its files, so a wchar_t above U+FFFF is stored cut down (a stored
// "a😀b" reads back "a\uF600b"). Each UTF-16 unit therefore crosses as one
// wchar_t, halves of a pair included: stored texts round-trip, and terms
// match indexes written by programs whose wide text is 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

namespace searchcore {

// Calls put with each UTF-16 unit of the wide text as FromLuceneText makes
// them: a wchar_t above U+FFFF becomes its surrogate pair, one above
// U+10FFFF U+FFFD.
template <class Put>
void ForEachUnit(const wchar_t* text, size_t length, Put put) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint32_t>(text[i]);
        if (c <= 0xFFFF) {
            put(static_cast<char16_t>(c));
        } else if (c <= 0x10FFFF) {
            const uint32_t v = c - 0x10000;
            put(static_cast<char16_t>(0xD800 + (v >> 10)));
            put(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            put(u'\uFFFD');
        }
    }
}

std::wstring ToLuceneText(const StdString& text);
// A null text gives an empty one. A wchar_t above U+FFFF (never read from an
// index, but an analyzer may make one) becomes its surrogate pair.
StdString FromLuceneText(const wchar_t* text);
StdString FromLuceneText(const std::wstring& text);
// A new NUL-terminated copy for CLucene, which frees its text arrays with
// free().
wchar_t* NewLuceneArray(const std::wstring& text);
// The text of an array CLucene made (empty for null), which is freed.
std::wstring TakeLuceneArray(wchar_t* array);

}  // namespace searchcore
