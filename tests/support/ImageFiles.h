// Picture files made at test time with the real encoders (libpng,
// libjpeg-turbo, giflib), and broken ones made by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

// Pixels as 0xAARRGGBB, row by row.
std::string Png(int width, int height, const std::vector<uint32_t>& argb);
// A palette PNG (indices into 0xAARRGGBB colours; alpha below 255 becomes
// the transparency chunk).
std::string PalettePng(int width, int height, const std::vector<uint8_t>& indices,
                       const std::vector<uint32_t>& palette);
// Pixels as 0xRRGGBB.
std::string Jpeg(int width, int height, const std::vector<uint32_t>& rgb, int quality = 95);

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;
    bool control = true;  // a graphics control block (delay, disposal, transparency)
    int delay = 0;  // hundredths of a second
    int disposal = 0;  // 0 unspecified, 1 keep, 2 to background, 3 to previous
    int transparent = -1;
};
// The palette holds 0xRRGGBB colours (padded to a power of two).
std::string Gif(int width, int height, const std::vector<uint32_t>& palette, const std::vector<GifFrame>& frames);

// A PNG of only a header claiming the size, and a few bytes of data.
std::string PngHeader(uint32_t width, uint32_t height);
// A GIF whose screen is width x height with frames of one pixel each.
std::string GifOfTinyFrames(int width, int height, int frames);

// A Windows icon file of the images, in order: each either a whole PNG or
// 32-bit pixels stored as a bitmap with its mask (the mask marks a pixel of
// alpha 0 transparent).
struct IcoImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // 0xAARRGGBB, row by row
    bool asPng = false;
};
std::string Ico(const std::vector<IcoImage>& images);
// A picture of one colour (0xAARRGGBB) of that size.
std::vector<uint32_t> Filled(int width, int height, uint32_t argb);

bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace imagefiles
