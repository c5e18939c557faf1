// Windows icon files and SVG pictures through gdk-pixbuf (SVG by the
// librsvg loader it finds), under the same limits as the layer's own
// decoders: the loader is told the size before it renders, so a picture
// that claims too many pixels is refused before it is drawn.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/ImageDecoders.h"
#include "utils/core/Log.h"

namespace gui {
namespace decode {

namespace {

constexpr size_t kIcoHeaderBytes = 6;
constexpr size_t kIcoEntryBytes = 16;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct LoadState {
    const char* format = "";
    int wantWidth = 0;  // 0: the picture's own size
    int wantHeight = 0;
    ImageStatus refused = ImageStatus::kOk;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* state = static_cast<LoadState*>(data);
    int w = state->wantWidth > 0 ? state->wantWidth : width;
    int h = state->wantHeight > 0 ? state->wantHeight : height;
    ImageStatus status = CheckSize(state->format, w, h);
    if (status == ImageStatus::kOk && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxImagePixels) {
        LOG_ERROR("image refused: %s of %d x %d pixels is over the pixel limit", state->format, w, h);
        status = ImageStatus::kValueOverflow;
    }
    if (status != ImageStatus::kOk) {
        // Rendered as one pixel and dropped: nothing of the claimed size is made.
        state->refused = status;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
        return;
    }
    if (w != width || h != height) gdk_pixbuf_loader_set_size(loader, w, h);
}

// The loader's picture as the layer's 32-bit pixels (blue, green, red,
// alpha, not premultiplied).
ImageStatus FromPixbuf(GdkPixbuf* pixbuf, Image* out) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        (channels != 3 && channels != 4) || width <= 0 || height <= 0)
        return ImageStatus::kGenericError;
    const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const guint8* in = src + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* o = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, in += channels, o += 4) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
            o[3] = channels == 4 ? in[3] : 255;
        }
    }
    std::vector<std::vector<uint8_t>> frames;
    frames.push_back(std::move(pixels));
    out->Assign(width, height, std::move(frames), std::vector<int>{0});
    return ImageStatus::kOk;
}

ImageStatus LoadWithPixbuf(const char* type, const char* format, const uint8_t* data, size_t size, int width,
                           int height, Image* out) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (!loader) {
        LOG_ERROR("image refused: no %s loader (%s)", format, error ? error->message : "");
        if (error) g_error_free(error);
        return ImageStatus::kUnknownImageFormat;
    }
    LoadState state;
    state.format = format;
    state.wantWidth = width;
    state.wantHeight = height;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &state);
    bool ok = gdk_pixbuf_loader_write(loader, data, size, &error) != FALSE;
    if (error) {
        LOG_ERROR("image refused: damaged %s (%s)", format, error->message);
        g_error_free(error);
        error = nullptr;
    }
    // Closed in every case: the loader finishes (or drops) what it began.
    const bool closed = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) != FALSE;
    if (error) {
        LOG_ERROR("image refused: damaged %s (%s)", format, error->message);
        g_error_free(error);
    }
    ImageStatus status = ImageStatus::kGenericError;
    GdkPixbuf* pixbuf = ok && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (state.refused != ImageStatus::kOk)
        status = state.refused;
    else if (pixbuf)
        status = FromPixbuf(pixbuf, out);
    g_object_unref(loader);
    return status;
}

struct IcoEntry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    uint32_t bytes = 0;
    uint32_t offset = 0;
};

// The directory of an icon file; false when the bytes are not one or an
// entry points outside them.
bool ReadIcoDirectory(const uint8_t* data, size_t size, std::vector<IcoEntry>* entries) {
    if (!IsIco(data, size)) return false;
    const size_t count = Le16(data + 4);
    if (count == 0 || size < kIcoHeaderBytes + count * kIcoEntryBytes) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kIcoHeaderBytes + i * kIcoEntryBytes;
        IcoEntry entry;
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.bitCount = Le16(e + 6);
        entry.bytes = Le32(e + 8);
        entry.offset = Le32(e + 12);
        if (entry.bytes == 0 || entry.offset > size || entry.bytes > size - entry.offset) return false;
        entries->push_back(entry);
    }
    return true;
}

ImageStatus DecodeIcoImage(const uint8_t* data, const std::vector<IcoEntry>& entries, size_t index, Image* out) {
    const IcoEntry& e = entries[index];
    const uint8_t* image = data + e.offset;
    // Icons of the newer kind keep a whole PNG file as their image.
    if (e.bytes >= 8 && memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(image, e.bytes, out);
    // Any other image goes to the icon loader as a file of that one image.
    std::string one(reinterpret_cast<const char*>(data), kIcoHeaderBytes);
    one[4] = 1;
    one[5] = 0;
    one.append(reinterpret_cast<const char*>(data + kIcoHeaderBytes + index * kIcoEntryBytes), 12);
    PutLe32(&one, static_cast<uint32_t>(kIcoHeaderBytes + kIcoEntryBytes));
    one.append(reinterpret_cast<const char*>(image), e.bytes);
    return LoadWithPixbuf("ico", "ICO", reinterpret_cast<const uint8_t*>(one.data()), one.size(), 0, 0, out);
}

}  // namespace

bool IsIco(const uint8_t* data, size_t size) {
    return size >= kIcoHeaderBytes && Le16(data) == 0 && Le16(data + 2) == 1;
}

bool IsSvg(const uint8_t* data, size_t size) {
    // An XML text whose start names the svg element.
    const size_t head = std::min<size_t>(size, 4096);
    size_t i = 0;
    if (head >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < head && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    if (i >= head || data[i] != '<') return false;
    const std::string start(reinterpret_cast<const char*>(data) + i, head - i);
    return start.find("<svg") != std::string::npos;
}

ImageStatus DecodeIco(const uint8_t* data, size_t size, Image* out) {
    std::vector<IcoEntry> entries;
    if (!ReadIcoDirectory(data, size, &entries)) {
        LOG_ERROR("image refused: damaged ICO directory (%zu bytes)", size);
        return ImageStatus::kGenericError;
    }
    // The largest image, of the most colours among those.
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const IcoEntry& a = entries[i];
        const IcoEntry& b = entries[best];
        if (a.width * a.height > b.width * b.height ||
            (a.width * a.height == b.width * b.height && a.bitCount > b.bitCount))
            best = i;
    }
    return DecodeIcoImage(data, entries, best, out);
}

int IcoImageCount(const uint8_t* data, size_t size) {
    std::vector<IcoEntry> entries;
    return ReadIcoDirectory(data, size, &entries) ? static_cast<int>(entries.size()) : 0;
}

ImageStatus DecodeIcoAt(const uint8_t* data, size_t size, int index, Image* out) {
    std::vector<IcoEntry> entries;
    if (!ReadIcoDirectory(data, size, &entries)) {
        LOG_ERROR("image refused: damaged ICO directory (%zu bytes)", size);
        return ImageStatus::kGenericError;
    }
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return ImageStatus::kInvalidParameter;
    return DecodeIcoImage(data, entries, static_cast<size_t>(index), out);
}

ImageStatus DecodeIcoNearest(const uint8_t* data, size_t size, int width, int height, Image* out) {
    std::vector<IcoEntry> entries;
    if (!ReadIcoDirectory(data, size, &entries)) {
        LOG_ERROR("image refused: damaged ICO directory (%zu bytes)", size);
        return ImageStatus::kGenericError;
    }
    // The nearest size; of two as near, the larger, then the one of more
    // colours (the icon loader's choice for a display of full colour).
    auto distance = [&](const IcoEntry& e) { return std::abs(e.width - width) + std::abs(e.height - height); };
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const IcoEntry& a = entries[i];
        const IcoEntry& b = entries[best];
        const int da = distance(a), db = distance(b);
        if (da < db || (da == db && (a.width * a.height > b.width * b.height ||
                                     (a.width * a.height == b.width * b.height && a.bitCount > b.bitCount))))
            best = i;
    }
    return DecodeIcoImage(data, entries, best, out);
}

ImageStatus DecodeSvg(const uint8_t* data, size_t size, int width, int height, Image* out) {
    return LoadWithPixbuf("svg", "SVG", data, size, width, height, out);
}

}  // namespace decode
}  // namespace gui
