// A decoded picture: 32 bits per pixel in the byte order blue, green, red,
// alpha (colour not multiplied by alpha unless IsPremultiplied), top-down
// rows. PNG (libpng), JPEG (libjpeg-turbo) and GIF (giflib) files load into
// it, and through gdk-pixbuf Windows icons (their largest image) and SVG
// (at its own size, rendered by librsvg); a GIF keeps every frame composed
// as it shows (disposal applied) with one delay each, and the active frame
// is the one the pixel calls see.
//
// Pictures can come from downloaded skins, so a decoder refuses (logged,
// status kValueOverflow) a file over kMaxImageFileBytes, a side over
// kMaxImageSide and frames over kMaxImagePixels pixels in all; a damaged
// or truncated file ends with kGenericError and no pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _cairo_surface;

namespace gui {

// The status values of the system's picture library that callers compare.
enum class ImageStatus {
    kOk = 0,
    kGenericError = 1,
    kInvalidParameter = 2,
    kOutOfMemory = 3,
    kFileNotFound = 10,
    kValueOverflow = 11,
    kUnknownImageFormat = 13,
};

constexpr uint64_t kMaxImageFileBytes = 64ull << 20;
constexpr int kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = 64ull * 1000 * 1000;

class Image {
public:
    Image() = default;  // holds no picture
    // A transparent picture of that size (no picture when a side is not
    // above 0 or beyond the limits).
    Image(int width, int height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Replaces what the image holds by the decoded file; on failure it
    // holds nothing. The status is also the last status.
    ImageStatus LoadFile(const std::string& path);
    ImageStatus Load(const void* data, size_t size);
    static std::unique_ptr<Image> FromFile(const std::string& path);
    // The picture of the file; null when it is missing or cannot be decoded.
    static std::unique_ptr<Image> FromFileOrNull(const std::string& path);
    static std::unique_ptr<Image> FromMemory(const void* data, size_t size);

    // The status of the last operation, reset to kOk by asking (as the
    // system's picture objects do).
    ImageStatus GetLastStatus();

    bool IsNull() const { return m_frames.empty(); }
    void Destroy();  // holds nothing afterwards

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_width * 4; }  // bytes per row
    static constexpr int kBitsPerPixel = 32;
    // The first row of the active frame; null without a picture. Writing
    // through Bits marks the pixels changed for the painting cache.
    uint8_t* Bits();
    const uint8_t* ConstBits() const;
    // 0xAARRGGBB of a pixel of the active frame (0 outside).
    uint32_t GetPixel(int x, int y) const;

    // Colour multiplied by alpha (ImageUtils' premultiply step sets it).
    bool IsPremultiplied() const { return m_premultiplied; }
    void SetPremultiplied(bool premultiplied);

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    // One delay per frame in hundredths of a second; 0 for a frame without
    // one (and for every frame of a still picture).
    const std::vector<int>& FrameDelays() const { return m_delays; }
    int ActiveFrame() const { return m_active; }
    bool SelectActiveFrame(int index);

    // The active frame as a premultiplied cairo image surface, kept until
    // the pixels change (for Canvas).
    _cairo_surface* Surface() const;

    // Decodes made by every image of the process so far (tests count the
    // work a cache saves).
    static uint64_t DecodeCount();

    // Internal: the decoders fill an image through these.
    void Assign(int width, int height, std::vector<std::vector<uint8_t>> frames, std::vector<int> delays);

private:
    void DropSurfaces() const;

    int m_width = 0;
    int m_height = 0;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<int> m_delays;
    int m_active = 0;
    bool m_premultiplied = false;
    ImageStatus m_lastStatus = ImageStatus::kOk;
    mutable std::vector<_cairo_surface*> m_surfaces;
};

// The number of frames of the picture, 0 for none.
int GetImageFrameCount(const Image* image);

// A copy of the active frame stretched smoothly to width x height; null
// without a picture or for a size beyond the limits.
std::unique_ptr<Image> ScaleImage(const Image& image, int width, int height);

// Windows icon files (".ico"): the number of images of the file's directory
// (0 when it is no icon file), one image by its place there, and the image
// the system's icon loader takes for a size (the nearest; of two as near,
// the larger and then the one of more colours) stretched to exactly that
// size. Null when there is none.
int GetIconImageCount(const std::string& path);
std::unique_ptr<Image> LoadIconImageAt(const std::string& path, int index);
std::unique_ptr<Image> LoadIconImage(const std::string& path, int width, int height);
// An SVG file rendered at width x height; null when it cannot be.
std::unique_ptr<Image> LoadSvgImage(const std::string& path, int width, int height);

}  // namespace gui
