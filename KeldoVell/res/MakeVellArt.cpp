// Draws the shell's pictures at build time: its icon (a white "V" under a
// gold dot on a rounded blue square) as PNG files of 16, 32 and 48 pixels,
// and the start-up picture (550 x 395, the name over a blue ground) as a
// JPEG file. Shapes are drawn from their distance fields, so every edge is
// smooth at each size without a drawing library.
//
//     MakeVellArt OUTPUT_FOLDER   writes icon16.png icon32.png icon48.png splash.jpg,
//                                 msgicon16.png msgicon32.png msgicon48.png and
//                                 msg_nodata.png msg_forum_ad.png msg_menutablebk.jpg
//                                 msg_menutablebk_line.jpg settings_navi.jpg
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

struct Color {
    float r, g, b;
};

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Premultiplied RGBA pixels, rows top-down.
class Picture {
public:
    Picture(int width, int height) : m_width(width), m_height(height), m_px(static_cast<size_t>(width * height) * 4, 0.f) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Paints color with the coverage that cover(x, y) gives for each pixel
    // centre (0 outside, 1 inside) and the opacity alpha.
    template <class Cover, class Paint>
    void Fill(Cover cover, Paint paint, float alpha = 1.f) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                float a = cover(px, py) * alpha;
                if (a <= 0.f) continue;
                Color c = paint(px, py);
                float* p = &m_px[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
                p[0] = c.r * a + p[0] * (1.f - a);
                p[1] = c.g * a + p[1] * (1.f - a);
                p[2] = c.b * a + p[2] * (1.f - a);
                p[3] = a + p[3] * (1.f - a);
            }
        }
    }

    // 8-bit RGBA with straight alpha (PNG), or RGB on black (JPEG).
    std::vector<uint8_t> Rgba() const {
        std::vector<uint8_t> out(m_px.size());
        for (size_t i = 0; i < m_px.size(); i += 4) {
            float a = m_px[i + 3];
            for (int k = 0; k < 3; ++k) out[i + static_cast<size_t>(k)] = Byte(a > 0.f ? m_px[i + static_cast<size_t>(k)] / a : 0.f);
            out[i + 3] = Byte(a);
        }
        return out;
    }
    std::vector<uint8_t> Rgb() const {
        std::vector<uint8_t> out;
        out.reserve(m_px.size() / 4 * 3);
        for (size_t i = 0; i < m_px.size(); i += 4)
            for (int k = 0; k < 3; ++k) out.push_back(Byte(m_px[i + static_cast<size_t>(k)]));
        return out;
    }

private:
    static uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

    int m_width, m_height;
    std::vector<float> m_px;
};

// Coverage of a pixel whose centre lies at signed distance d (pixels) from
// an edge, negative inside.
float Coverage(float d) {
    return std::clamp(0.5f - d, 0.f, 1.f);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0.f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.f, 1.f) : 0.f;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

float RoundedBoxDistance(float px, float py, float cx, float cy, float half, float radius) {
    float qx = std::fabs(px - cx) - (half - radius), qy = std::fabs(py - cy) - (half - radius);
    float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

struct Stroke {
    float ax, ay, bx, by;
};

// Strokes of round-ended lines, as one shape.
float StrokesDistance(const std::vector<Stroke>& strokes, float halfWidth, float px, float py) {
    float d = 1e9f;
    for (const Stroke& s : strokes) d = std::min(d, SegmentDistance(px, py, s.ax, s.ay, s.bx, s.by));
    return d - halfWidth;
}

const Color kWhite{1.f, 1.f, 1.f};
const Color kGold{0.98f, 0.76f, 0.22f};
const Color kBlueTop{0.20f, 0.56f, 0.93f};
const Color kBlueBottom{0.06f, 0.23f, 0.55f};

// The icon's motif in a square of side size at (ox, oy).
void DrawIcon(Picture& pic, float ox, float oy, float size) {
    const float c = size / 2.f;
    pic.Fill([&](float x, float y) { return Coverage(RoundedBoxDistance(x - ox, y - oy, c, c, c - size * 0.02f, size * 0.22f)); },
             [&](float x, float y) { return Mix(kBlueTop, kBlueBottom, std::clamp((x - ox + y - oy) / (2.f * size), 0.f, 1.f)); });
    const std::vector<Stroke> v = {{0.27f * size, 0.36f * size, 0.5f * size, 0.78f * size},
                                   {0.5f * size, 0.78f * size, 0.73f * size, 0.36f * size}};
    const float half = std::max(0.08f * size, 1.1f);
    pic.Fill([&](float x, float y) { return Coverage(StrokesDistance(v, half, x - ox, y - oy)); },
             [&](float, float) { return kWhite; });
    const float dot = std::max(0.09f * size, 1.3f);
    pic.Fill([&](float x, float y) { return Coverage(std::hypot(x - ox - c, y - oy - 0.25f * size) - dot); },
             [&](float, float) { return kGold; });
}

// The tray icon's message picture: the icon with an envelope over its
// lower right part, so that a blinking icon reads as "messages".
void DrawMessageIcon(Picture& pic, float size) {
    DrawIcon(pic, 0.f, 0.f, size);
    const float l = 0.38f * size, t = 0.50f * size, r = 0.98f * size, b = 0.92f * size;
    const float edge = std::max(0.05f * size, 0.9f);
    auto box = [&](float x, float y) {
        const float d = std::max(std::max(l - x, x - r), std::max(t - y, y - b));
        return Coverage(d);
    };
    pic.Fill(box, [](float, float) { return kGold; });
    const std::vector<Stroke> flap = {{l + edge, t + edge, 0.5f * (l + r), 0.5f * (t + b)},
                                      {0.5f * (l + r), 0.5f * (t + b), r - edge, t + edge}};
    pic.Fill([&](float x, float y) { return Coverage(StrokesDistance(flap, std::max(0.035f * size, 0.6f), x, y)); },
             [](float, float) { return Color{0.45f, 0.30f, 0.02f}; });
}

// The message manager's tab backgrounds: the selected tab light with a
// blue foot, the others white with a light line at their right.
Picture TabPicture(bool selected) {
    const int w = 100, h = 36;
    Picture pic(w, h);
    const Color light{0.93f, 0.96f, 1.f}, blue{0.18f, 0.40f, 0.68f}, line{0.87f, 0.87f, 0.87f};
    pic.Fill([](float, float) { return 1.f; },
             [&](float, float y) { return selected ? Mix(kWhite, light, y / static_cast<float>(h)) : kWhite; });
    if (selected)
        pic.Fill([&](float, float y) { return std::clamp(y - static_cast<float>(h - 3), 0.f, 1.f); },
                 [&](float, float) { return blue; });
    else
        pic.Fill([&](float x, float) { return std::clamp(x - static_cast<float>(w - 1), 0.f, 1.f); },
                 [&](float, float) { return line; });
    return pic;
}

// The picture beside "no messages": an empty tray.
Picture NoDataPicture() {
    const int w = 83, h = 76;
    Picture pic(w, h);
    const Color grey{0.74f, 0.78f, 0.84f}, pale{0.93f, 0.95f, 0.97f};
    pic.Fill([&](float x, float y) { return Coverage(RoundedBoxDistance(x, y * 1.6f - 22.f, 41.5f, 41.5f, 36.f, 8.f)); },
             [&](float, float) { return pale; });
    const std::vector<Stroke> tray = {{8, 44, 22, 18}, {22, 18, 61, 18}, {61, 18, 75, 44}, {8, 44, 8, 66},
                                      {8, 66, 75, 66}, {75, 66, 75, 44}, {8, 44, 28, 44}, {28, 44, 33, 53},
                                      {33, 53, 50, 53}, {50, 53, 55, 44}, {55, 44, 75, 44}};
    pic.Fill([&](float x, float y) { return Coverage(StrokesDistance(tray, 1.6f, x, y)); },
             [&](float, float) { return grey; });
    return pic;
}

// The strokes of a capital letter in a box one unit high (y downwards);
// its advance is the box width plus the spacing.
std::vector<Stroke> Letter(char ch, float& width) {
    std::vector<Stroke> s;
    auto arc = [&s](float cx, float cy, float rx, float ry, float from, float to, int pieces) {
        for (int i = 0; i < pieces; ++i) {
            float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(pieces);
            float b = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(pieces);
            s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), cx + rx * std::cos(b), cy + ry * std::sin(b)});
        }
    };
    const float pi = 3.14159265f;
    switch (ch) {
        case 'K':
            width = 0.62f;
            s = {{0, 0, 0, 1}, {0.62f, 0, 0.02f, 0.6f}, {0.2f, 0.42f, 0.64f, 1}};
            break;
        case 'E':
            width = 0.55f;
            s = {{0, 0, 0, 1}, {0, 0, 0.55f, 0}, {0, 0.5f, 0.45f, 0.5f}, {0, 1, 0.55f, 1}};
            break;
        case 'L':
            width = 0.52f;
            s = {{0, 0, 0, 1}, {0, 1, 0.52f, 1}};
            break;
        case 'D':
            width = 0.66f;
            s = {{0, 0, 0, 1}, {0, 0, 0.18f, 0}, {0, 1, 0.18f, 1}};
            arc(0.18f, 0.5f, 0.48f, 0.5f, -pi / 2, pi / 2, 16);
            break;
        case 'O':
            width = 0.84f;
            arc(0.42f, 0.5f, 0.42f, 0.5f, 0, 2 * pi, 32);
            break;
        case 'V':
            width = 0.7f;
            s = {{0, 0, 0.35f, 1}, {0.35f, 1, 0.7f, 0}};
            break;
        default:
            width = 0.3f;
            break;
    }
    return s;
}

// The text in capitals, height pixels high, from (x, y) (top left).
void DrawWord(Picture& pic, const std::string& text, float x, float y, float height, float halfWidth, Color color) {
    std::vector<Stroke> all;
    for (char ch : text) {
        float width = 0;
        for (Stroke s : Letter(ch, width))
            all.push_back({x + s.ax * height, y + s.ay * height, x + s.bx * height, y + s.by * height});
        x += (width + 0.24f) * height;
    }
    pic.Fill([&](float px, float py) { return Coverage(StrokesDistance(all, halfWidth, px, py)); },
             [&](float, float) { return color; });
}

// The message manager's default advertisement: the user forum, the icon
// and the product's name on the blue of the splash.
Picture ForumAdPicture() {
    const int w = 214, h = 183;
    Picture pic(w, h);
    const Color top{0.10f, 0.34f, 0.68f}, bottom{0.05f, 0.15f, 0.36f};
    pic.Fill([](float, float) { return 1.f; },
             [&](float, float y) { return Mix(top, bottom, y / static_cast<float>(h)); });
    DrawIcon(pic, 75.f, 26.f, 64.f);
    DrawWord(pic, "KELDO", 50.f, 112.f, 20.f, 1.8f, kWhite);
    pic.Fill([&](float x, float y) { return Coverage(SegmentDistance(x, y, 40.f, 146.f, 174.f, 146.f) - 0.8f); },
             [](float, float) { return kGold; });
    return pic;
}

Picture Splash() {
    const int w = 550, h = 395;
    Picture pic(w, h);
    const Color top{0.05f, 0.15f, 0.36f}, bottom{0.10f, 0.34f, 0.68f};
    pic.Fill([](float, float) { return 1.f; },
             [&](float x, float y) {
                 Color base = Mix(top, bottom, y / static_cast<float>(h));
                 float glow = std::max(0.f, 1.f - std::hypot(x - 150.f, y - 150.f) / 330.f);
                 return Mix(base, Color{0.35f, 0.62f, 0.95f}, 0.35f * glow * glow);
             });
    // Faint rings on the right.
    for (int i = 0; i < 4; ++i) {
        float r = 120.f + 46.f * static_cast<float>(i);
        pic.Fill([&](float x, float y) { return Coverage(std::fabs(std::hypot(x - 560.f, y - 40.f) - r) - 1.2f); },
                 [](float, float) { return kWhite; }, 0.10f);
    }
    DrawIcon(pic, 58.f, 96.f, 124.f);
    DrawWord(pic, "KELDO VELL", 216.f, 128.f, 36.f, 3.2f, kWhite);
    pic.Fill([&](float x, float y) { return Coverage(SegmentDistance(x, y, 218.f, 188.f, 508.f, 188.f) - 1.f); },
             [](float, float) { return kGold; }, 0.9f);
    // A darker band at the foot, under the wait text and the progress bar.
    pic.Fill([&](float, float y) { return std::clamp(y - 300.f, 0.f, 1.f); }, [](float, float) { return Color{0, 0, 0}; },
             0.28f);
    return pic;
}

bool WritePng(const Picture& pic, const std::string& path) {
    std::vector<uint8_t> rgba = pic.Rgba();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pic.Width());
    image.height = static_cast<png_uint_32>(pic.Height());
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WriteJpeg(const Picture& pic, const std::string& path, int quality) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    std::vector<uint8_t> rgb = pic.Rgb();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(pic.Width());
    info.image_height = static_cast<JDIMENSION>(pic.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(pic.Width()) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[info.next_scanline * stride];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    for (int size : {16, 32, 48}) {
        Picture icon(size, size);
        DrawIcon(icon, 0.f, 0.f, static_cast<float>(size));
        if (!WritePng(icon, folder + "icon" + std::to_string(size) + ".png")) {
            fprintf(stderr, "cannot write the %d px icon\n", size);
            return 1;
        }
    }
    for (int size : {16, 32, 48}) {
        Picture icon(size, size);
        DrawMessageIcon(icon, static_cast<float>(size));
        if (!WritePng(icon, folder + "msgicon" + std::to_string(size) + ".png")) {
            fprintf(stderr, "cannot write the %d px message icon\n", size);
            return 1;
        }
    }
    if (!WritePng(NoDataPicture(), folder + "msg_nodata.png") || !WritePng(ForumAdPicture(), folder + "msg_forum_ad.png") ||
        !WriteJpeg(TabPicture(true), folder + "msg_menutablebk.jpg", 92) ||
        !WriteJpeg(TabPicture(false), folder + "msg_menutablebk_line.jpg", 92)) {
        fprintf(stderr, "cannot write the message manager's pictures\n");
        return 1;
    }
    // The settings window's navigation strip: a soft grey-blue from top to
    // bottom.
    Picture navi(150, 530);
    navi.Fill([](float, float) { return 1.f; },
              [](float, float y) { return Mix(Color{0.93f, 0.95f, 0.98f}, Color{0.85f, 0.89f, 0.95f}, y / 530.f); });
    if (!WriteJpeg(navi, folder + "settings_navi.jpg", 92)) {
        fprintf(stderr, "cannot write the settings window's navigation picture\n");
        return 1;
    }
    if (!WriteJpeg(Splash(), folder + "splash.jpg", 90)) {
        fprintf(stderr, "cannot write the splash picture\n");
        return 1;
    }
    return 0;
}
