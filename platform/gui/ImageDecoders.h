// The picture decoders behind Image::Load (internal to the window layer).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/Image.h"

namespace gui {
namespace decode {

// Picks the decoder by the file's first bytes; fills *out on success.
ImageStatus DecodeAny(const uint8_t* data, size_t size, Image* out);

ImageStatus DecodePng(const uint8_t* data, size_t size, Image* out);
ImageStatus DecodeJpeg(const uint8_t* data, size_t size, Image* out);
ImageStatus DecodeGif(const uint8_t* data, size_t size, Image* out);

// Windows icon files and SVG pictures, through gdk-pixbuf.
bool IsIco(const uint8_t* data, size_t size);
bool IsSvg(const uint8_t* data, size_t size);
// The icon's largest image (of the most colours among those).
ImageStatus DecodeIco(const uint8_t* data, size_t size, Image* out);
// The images of the icon's directory; 0 when it is none.
int IcoImageCount(const uint8_t* data, size_t size);
// The image at that place of the directory.
ImageStatus DecodeIcoAt(const uint8_t* data, size_t size, int index, Image* out);
// The image nearest that size, as stored.
ImageStatus DecodeIcoNearest(const uint8_t* data, size_t size, int width, int height, Image* out);
// Rendered at width x height; 0 for both: at the picture's own size.
ImageStatus DecodeSvg(const uint8_t* data, size_t size, int width, int height, Image* out);

// Refuses (logged) a side beyond the limit or a picture without pixels.
ImageStatus CheckSize(const char* format, long width, long height);

}  // namespace decode
}  // namespace gui
