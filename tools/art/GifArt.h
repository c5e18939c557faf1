// Looping GIF animations of the build-time pictures (giflib): frames drawn
// with cairo over white, each pixel taken as a step of a ramp of colours
// from white to one ink colour (the frames' only colour besides white).
#pragma once

#include <cairo.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/art/CairoArt.h"

namespace art {

// Writes frames of w x h pixels, drawFrame(cr, i) for i in [0, frames),
// delayCs hundredths of a second each, looping; false, with a line naming
// the program on the standard error, when it cannot be written.
inline bool WriteGifAnimation(const char* program, const std::string& path, int w, int h, int frames, int delayCs,
                              Rgb ink, const std::function<void(cairo_t*, int)>& drawFrame) {
    constexpr int kColours = 16;
    std::vector<GifColorType> colours(kColours);
    for (int i = 0; i < kColours; ++i) {
        const double t = static_cast<double>(i) / (kColours - 1);
        colours[static_cast<size_t>(i)].Red = static_cast<GifByteType>(std::lround(255 * (1 - t) + ink.r * 255 * t));
        colours[static_cast<size_t>(i)].Green = static_cast<GifByteType>(std::lround(255 * (1 - t) + ink.g * 255 * t));
        colours[static_cast<size_t>(i)].Blue = static_cast<GifByteType>(std::lround(255 * (1 - t) + ink.b * 255 * t));
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) {
        fprintf(stderr, "%s: cannot write %s (%d)\n", program, path.c_str(), error);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(kColours, colours.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    static const GifByteType kLoop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    // How far from white toward the ink, by the channel that moves most.
    const double span[3] = {255.0 - ink.b * 255, 255.0 - ink.g * 255, 255.0 - ink.r * 255};
    int channel = 0;
    for (int c = 1; c < 3; ++c)
        if (span[c] > span[channel]) channel = c;
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int frame = 0; ok && frame < frames; ++frame) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        drawFrame(cr, frame);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = data + y * stride + x * 4;  // blue, green, red, alpha (opaque here)
                const double t = span[channel] > 0 ? (255.0 - p[channel]) / span[channel] : 0;
                line[static_cast<size_t>(x)] =
                    static_cast<GifPixelType>(std::lround(std::fmin(1, std::fmax(0, t)) * (kColours - 1)));
            }
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
        }
        cairo_surface_destroy(surface);
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    return ok;
}

}  // namespace art
