/*
 * Pinyin comes from a table indexed by a character's offset from kPinyinFirst, and the same two
 * bounds decide what counts as Chinese.
 */
#include "search-core/SpellToChinese.h"

namespace searchcore {

namespace {
#include "PinyinTable.inc"
}  // namespace

std::string SpellToChinese::ChangtoPinyin(char16_t character) {
    if (character < kPinyinFirst || character > kPinyinLast) return std::string();
    return kPinyin[character - kPinyinFirst];
}

bool SpellToChinese::IsAllChinese(const StdString& text) {
    for (char16_t c : text.Str())
        if (c < kPinyinFirst || c > kPinyinLast) return false;
    return true;
}

StdString SpellToChinese::PinyinOf(const StdString& text) {
    std::u16string out;
    for (char16_t c : text.Str()) {
        const std::string pinyin = ChangtoPinyin(c);
        // One character without a reading voids the whole result, so no partial pinyin becomes a
        // key; KeyOf then keeps the word itself.
        if (pinyin.empty()) return StdString();
        out.append(pinyin.begin(), pinyin.end());
    }
    return StdString(out);
}

}  // namespace searchcore
