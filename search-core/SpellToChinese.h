// Pinyin of Chinese characters for the spell component: a Chinese word is
// also keyed by its pinyin, so that the pinyin of a mistyped run of
// characters finds the words it may have meant.
#pragma once

#include <string>

#include "utils/core/StdString.h"

namespace searchcore {

class SpellToChinese {
public:
    // The pinyin of one character of U+4E00..U+9FA5 in lower-case ASCII
    // without tones ("v" for "ü"), its first reading; empty for any other
    // character or one without a reading.
    static std::string ChangtoPinyin(char16_t character);
    // True when every unit of the text lies in U+4E00..U+9FA5 (an empty text
    // too).
    static bool IsAllChinese(const StdString& text);
    // The joined pinyin of a text of Chinese characters; empty when a
    // character has none.
    static StdString PinyinOf(const StdString& text);
};

}  // namespace searchcore
