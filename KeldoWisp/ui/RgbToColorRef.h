// The toolkit's colour turn: a Windows colour value (0x00BBGGRR) into an
// opaque drawing colour (0xFFRRGGBB), red and blue swapped and the top byte
// set. The desktop draws its skin's text colours through it.
#pragma once

#include <cstdint>

constexpr uint32_t RgbToColorRef(uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
