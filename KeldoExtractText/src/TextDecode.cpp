/*
 * Turns a file's bytes into UTF-16 by looking for a byte-order mark first and testing for UTF-8
 * second.
 */
#include "KeldoExtractText/src/TextDecode.h"

#include "utils/core/StringConvert.h"

namespace extract_text {

std::u16string DecodeText(const std::string& bytes) {
    switch (GetBomType(bytes)) {
        case 2:
            return BytesToUtf16(bytes.substr(2));
        case 3: {
            std::string swapped = bytes.substr(2);
            // Bytes 00 41 become 41 00; an odd last byte has no partner and stays put.
            for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
            return BytesToUtf16(swapped);
        }
        default:
            break;
    }
    return IsUtf8Text(bytes) ? Utf8ToWString(bytes) : GbkToWString(bytes);
}
}  // namespace extract_text
