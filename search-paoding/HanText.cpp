#include "search-paoding/HanText.h"

#include <unicode/uscript.h>

#include <bitset>

namespace paoding {

namespace {

constexpr char32_t kFirstHan = 0x2E80;  // nothing below is of the Han script

bool IsHanScript(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// The basic plane looked up once: the analyzer asks for every character of
// every text it reads.
const std::bitset<0x10000>& BasicPlaneHan() {
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> t;
        for (char32_t c = kFirstHan; c < 0x10000; ++c) t[c] = IsHanScript(c);
        return t;
    }();
    return table;
}

}  // namespace

bool IsHan(char32_t c) {
    if (c < kFirstHan) return false;
    if (c < 0x10000) return BasicPlaneHan()[c];
    return c <= 0x10FFFF && IsHanScript(c);
}

}  // namespace paoding
