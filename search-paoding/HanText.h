// Which characters the Chinese analyzer cuts: those of the Han script
// (ideographs of every plane, their radicals, U+3005 and U+3007).
#pragma once

#include <cstddef>

namespace paoding {

// The placeholder a Han unit becomes in the text the standard tokenizer
// reads: a letter to it, so a Han run stays one token whatever its
// character tables know, and its offsets stay those of the text.
constexpr wchar_t kHanPlaceholder = 0x4E00;

bool IsHan(char32_t c);

inline bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
inline char32_t JoinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The code point of the character at text[i] (a pair when it is one) and
// its length in units (1 or 2).
template <class Unit>
char32_t CodePointAt(const Unit* text, size_t length, size_t i, size_t& units) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
        units = 2;
        return JoinSurrogates(c, static_cast<char32_t>(text[i + 1]));
    }
    units = 1;
    return c;
}

}  // namespace paoding
