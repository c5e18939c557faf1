/*
 * Draws rectangles, lines, images, arc paths and text through cairo on a 32-bit image surface, and
 * reads the pixels back. A canvas holds its own reference to the surface and one cairo context,
 * whose colour, line settings and clip carry over from call to call, so the drawing methods set
 * what they need each time. Shapes are drawn without antialiasing, text with grey antialiasing. A
 * base clip given at construction is laid down again whenever the clip is replaced, so drawing
 * stays inside it. Drawing, measuring and glyph counting share one cache of pango layouts per
 * thread, which owns the layouts it hands out.
 */
#include "platform/gui/Canvas.h"

#include <cairo.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <list>
#include <pango/pangocairo.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/Font.h"
#include "platform/gui/FontSystem.h"
#include "platform/gui/GraphicsPath.h"
#include "platform/gui/Image.h"
#include "platform/gui/Region.h"

namespace gui {

namespace {

void SetColor(cairo_t* cr, Color c) {
    // The colour goes in with straight alpha; cairo multiplies it by the alpha itself.
    cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, AlphaOf(c) / 255.0);
}

// Writes the shortest form for the code point's range: U+20AC becomes E2 82 AC. Surrogates must be
// replaced beforehand, since the three-byte branch would encode them as they stand.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Valid UTF-8 for pango: pairs joined, a lone surrogate shown as U+FFFD,
// NUL left out.
std::string TextForLayout(const StdString& text) {
    const std::u16string& s = text.Str();
    std::string out;
    // Three bytes a unit is the worst case: a single unit takes at most three, and a pair takes
    // four for two units.
    out.reserve(s.size() * 3);
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t u = s[i];
        if (u == 0) continue;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Ten bits from each half: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hexadecimal).
            u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(s[i + 1]) - 0xDC00);
            // The low half is used up; read again, it would add a U+FFFD of its own.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(&out, u);
    }
    return out;
}

// The room is negative when the text is larger than its box: with -10, centred text starts 5
// before the box and far text 10 before it, so the far edges still meet.
double AlignOffset(TextAlign align, double room) {
    switch (align) {
        case TextAlign::kCenter: return room / 2;
        case TextAlign::kFar: return room;
        default: return 0;
    }
}

// A layout size in pango units; a huge box (a hostile style) stays within
// the int pango keeps them in.
int PangoUnits(float pixels) {
    // Computed in double, as a float cannot hold INT_MAX exactly. 10.5 pixels give 10752 units;
    // from 2097152 pixels on the result stays at INT_MAX, and a negative size gives 0.
    double units = std::round(static_cast<double>(pixels) * PANGO_SCALE);
    return static_cast<int>(std::max(0.0, std::min(units, static_cast<double>(INT_MAX))));
}

// Only adds to the current path; the caller clips or fills. An empty region adds nothing, so
// clipping to it shuts out all drawing.
void PathRegion(cairo_t* cr, const Region& region) {
    for (const Rect& r : region.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
}

// The texts this thread laid out lately, by everything that shapes them:
// drawing the same text again (a repaint, a scrolled list) finds its
// shaping done. A layout serves any canvas of the thread; pango lays it
// out again by itself when the font configuration changes.
class LayoutCache {
public:
    // The list holds the one reference the cache has to each layout; the index holds only
    // iterators, with nothing to release.
    ~LayoutCache() {
        for (auto& entry : m_order) g_object_unref(entry.second);
    }
    // The pointer returned is borrowed: the cache keeps the reference and may drop the layout in a
    // later call, so use it at once and do not unref it. The configure step runs only when the key
    // is new, so whatever it sets must be told apart by the key.
    template <class Configure>
    PangoLayout* Get(cairo_t* cr, const std::string& key, Configure configure) {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            // Splicing moves the node itself, so the iterator kept in the index stays good, and
            // the entry is now the last to be evicted.
            m_order.splice(m_order.begin(), m_order, it->second);
            // Not brought to this context: pango would shape it again each
            // time (it counts every update as a change). The canvases of
            // a thread all draw untransformed on image surfaces with these
            // same font options, so the shaping holds for every one.
            return it->second->second;
        }
        PangoLayout* layout = pango_cairo_create_layout(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Unhinted metrics leave the advances unrounded, so text widths can be fractions of a
        // pixel.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        // The context copies the options, so they can be freed right after.
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        cairo_font_options_destroy(options);
        // The layout was made before its context got these options; this makes it drop anything
        // worked out with the old ones.
        pango_layout_context_changed(layout);
        configure(layout);
        m_order.emplace_front(key, layout);
        m_index[key] = m_order.begin();
        // Checked after the insertion, so the list briefly holds 1025 entries; the one dropped is
        // the longest unused, and the new layout at the front cannot be hit.
        if (m_order.size() > kEntries) {
            g_object_unref(m_order.back().second);
            // The key lives in the list node, so the index entry must go before the node does.
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        return layout;
    }

private:
    // A window's worth of texts many times over.
    static constexpr size_t kEntries = 1024;
    // The key is kept beside the layout so that eviction from the back can find its index entry.
    std::list<std::pair<std::string, PangoLayout*>> m_order;  // the latest first
    std::unordered_map<std::string, std::list<std::pair<std::string, PangoLayout*>>::iterator> m_index;
};

LayoutCache& TheLayoutCache() {
    // One cache per thread needs no lock, and its layouts are released when the thread ends.
    thread_local LayoutCache cache;
    return cache;
}

}  // namespace

Canvas::Canvas(int width, int height) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
    // The surface has at least one pixel even when the size is 0, while m_width and m_height keep
    // the 0, so GetPixel gives 0 everywhere on an empty canvas.
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(m_width, 1), std::max(m_height, 1));
    m_cr = cairo_create(m_surface);
    // A pixel is covered wholly or not at all, so shape edges leave no half-tinted pixels.
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
}

Canvas::Canvas(cairo_surface_t* target, const Region* baseClip) {
    // Its own reference, given back in the destructor: the caller may release the target first.
    // The target must be an image surface, as the size and the pixels are read from it directly.
    m_surface = cairo_surface_reference(target);
    m_width = cairo_image_surface_get_width(target);
    m_height = cairo_image_surface_get_height(target);
    m_cr = cairo_create(m_surface);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    if (baseClip) {
        // A copy, since every later clip change needs the region again and the caller's may be
        // gone by then.
        m_baseClip = std::make_unique<Region>(*baseClip);
        ApplyClip(nullptr, nullptr);
    }
}

Canvas::~Canvas() {
    cairo_destroy(m_cr);
    // Finishes pending drawing, so another holder of the surface finds the complete pixels.
    cairo_surface_flush(m_surface);
    cairo_surface_destroy(m_surface);
}

// A cairo clip can only shrink, so replacing one means resetting it and building it anew. The
// result is the intersection of the base clip, the region and the rectangle; each cairo_clip also
// empties the path for the next step.
void Canvas::ApplyClip(const Region* region, const RectF* rect) {
    cairo_reset_clip(m_cr);
    if (m_baseClip) {
        PathRegion(m_cr, *m_baseClip);
        cairo_clip(m_cr);
    }
    // Null means no limit, unlike an empty region, which lets nothing through.
    if (region) {
        PathRegion(m_cr, *region);
        cairo_clip(m_cr);
    }
    if (rect) {
        // Cairo would take a negative width as a rectangle reaching to the left; at 0 the clip is
        // empty instead.
        cairo_rectangle(m_cr, rect->x, rect->y, std::max(rect->width, 0.0f), std::max(rect->height, 0.0f));
        cairo_clip(m_cr);
    }
}

void Canvas::SetClip(const RectF& rect) {
    ApplyClip(nullptr, &rect);
}

void Canvas::SetClip(const Region& region) {
    ApplyClip(&region, nullptr);
}

// Narrows whatever clip is in force, where SetClip starts again from the base clip. Only SetClip
// or ResetClip widens it again.
void Canvas::IntersectClip(const RectF& rect) {
    cairo_rectangle(m_cr, rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f));
    cairo_clip(m_cr);
}

void Canvas::ResetClip() {
    ApplyClip(nullptr, nullptr);
}

void Canvas::Clear(Color color) {
    cairo_save(m_cr);
    // Replaces the pixels, alpha included, instead of blending, so a transparent colour really
    // empties them. The clip still holds, and the restore brings back the blending operator.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    SetColor(m_cr, color);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::FillRect(const RectF& rect, Color color) {
    if (rect.width <= 0 || rect.height <= 0) return;
    SetColor(m_cr, color);
    cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(m_cr);
}

void Canvas::DrawLine(PointF a, PointF b, float width, Color color) {
    if (width <= 0) return;
    // The system's pixels are centred on whole coordinates, cairo's on
    // halves: a one-pixel line at y covers the pixel row y.
    SetColor(m_cr, color);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(m_cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(m_cr, b.x + 0.5, b.y + 0.5);
    cairo_stroke(m_cr);
}

void Canvas::DrawRectangle(const RectF& rect, float width, Color color) {
    if (width <= 0) return;
    SetColor(m_cr, color);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    // The outline runs through pixel centres: a rectangle at 0 with width 9 and a one-pixel pen
    // covers columns 0 to 9, ten in all, one more than FillRect would with the same rectangle.
    cairo_rectangle(m_cr, rect.x + 0.5, rect.y + 0.5, rect.width, rect.height);
    cairo_stroke(m_cr);
}

void Canvas::DrawImage(const Image& image, float x, float y) {
    cairo_surface_t* s = image.Surface();
    if (!s) return;
    cairo_set_source_surface(m_cr, s, x, y);
    cairo_rectangle(m_cr, x, y, image.Width(), image.Height());
    cairo_fill(m_cr);
}

void Canvas::DrawImage(const Image& image, const RectF& target) {
    DrawImage(image, target, RectF(0, 0, static_cast<float>(image.Width()), static_cast<float>(image.Height())),
              ImageWrap::kClamp);
}

void Canvas::DrawImage(const Image& image, const RectF& target, const RectF& source, ImageWrap wrap) {
    PaintSurface(image.Surface(), image.Width(), image.Height(), target, source, wrap, 1.0);
}

// Opacity above 1 counts as 1; at 0 or below nothing is drawn. For grey, a converted copy is
// painted and the image itself is left unchanged.
void Canvas::DrawImage(const Image& image, const RectF& target, float opacity, ImageColors colors) {
    cairo_surface_t* s = image.Surface();
    if (!s || opacity <= 0) return;
    const RectF whole(0, 0, static_cast<float>(image.Width()), static_cast<float>(image.Height()));
    const double alpha = std::min(1.0f, opacity);
    if (colors == ImageColors::kAsStored) {
        PaintSurface(s, image.Width(), image.Height(), target, whole, ImageWrap::kClamp, alpha);
        return;
    }
    // The matrix's sums are linear, so it applies to premultiplied colour
    // as it stands.
    cairo_surface_t* grey = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.Width(), image.Height());
    // On failure cairo returns an error surface rather than null, and that too has to be
    // destroyed.
    if (cairo_surface_status(grey) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(grey);
        return;
    }
    // Cairo asks for a flush before its pixels are touched directly, and for the mark_dirty below
    // after they are written.
    cairo_surface_flush(s);
    cairo_surface_flush(grey);
    const unsigned char* in = cairo_image_surface_get_data(s);
    unsigned char* out = cairo_image_surface_get_data(grey);
    const int inStride = cairo_image_surface_get_stride(s);
    const int outStride = cairo_image_surface_get_stride(grey);
    for (int y = 0; y < image.Height(); ++y) {
        const unsigned char* p = in + static_cast<size_t>(y) * static_cast<size_t>(inStride);
        unsigned char* q = out + static_cast<size_t>(y) * static_cast<size_t>(outStride);
        for (int x = 0; x < image.Width(); ++x, p += 4, q += 4) {
            // The bytes lie as blue, green, red, alpha. Opaque pure green gives 0.59 * 255 =
            // 150.45, stored as 150 in all three colours.
            const double v = 0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0];
            // A premultiplied colour may not exceed its alpha, so rounding is capped there.
            const unsigned char g = static_cast<unsigned char>(std::min<double>(p[3], std::round(v)));
            q[0] = q[1] = q[2] = g;
            q[3] = p[3];
        }
    }
    cairo_surface_mark_dirty(grey);
    PaintSurface(grey, image.Width(), image.Height(), target, whole, ImageWrap::kClamp, alpha);
    cairo_surface_destroy(grey);
}

// The common end of the scaled image draws. Refusing empty targets here also keeps the scale
// divisions below from dividing by zero.
void Canvas::PaintSurface(cairo_surface_t* s, int width, int height, const RectF& target, const RectF& source,
                          ImageWrap wrap, double opacity) {
    if (!s || width <= 0 || height <= 0 || target.width <= 0 || target.height <= 0 || source.width <= 0 ||
        source.height <= 0)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
    // Padding repeats the edge pixels, so smoothing at the border does not mix in transparency.
    // Tiling starts the image over where the source rectangle runs past it.
    cairo_pattern_set_extend(pattern, wrap == ImageWrap::kTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    // Source pixels per target pixel: 32 shown on 16 gives 2.
    double sx = source.width / target.width;
    double sy = source.height / target.height;
    bool unscaled = std::fabs(sx - 1) < 1e-9 && std::fabs(sy - 1) < 1e-9;
    // At one to one no smoothing is wanted; it could only blur the pixels.
    cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_matrix_t m;
    // target point (tx, ty) shows source point source.x + (tx - target.x) * sx.
    cairo_matrix_init(&m, sx, 0, 0, sy, source.x - target.x * sx, source.y - target.y * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(m_cr, pattern);
    if (opacity >= 1.0) {
        cairo_rectangle(m_cr, target.x, target.y, target.width, target.height);
        cairo_fill(m_cr);
    } else {
        // A fill takes no opacity, so the target becomes a temporary clip and the paint covers it;
        // the restore lifts that clip.
        cairo_save(m_cr);
        cairo_rectangle(m_cr, target.x, target.y, target.width, target.height);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, opacity);
        cairo_restore(m_cr);
    }
    // The context keeps its own reference to the pattern, and the pattern one to the surface, so
    // callers may release a temporary surface after this.
    cairo_pattern_destroy(pattern);
}

// Leaves the path in the context for the caller to fill or stroke. Within a figure cairo joins
// each arc to the end of the one before with a straight line; a close part draws the line back to
// the figure's start.
void Canvas::TracePath(const GraphicsPath& path, double offset) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    cairo_new_path(m_cr);
    bool open = false;
    for (const GraphicsPath::Part& part : path.Parts()) {
        if (part.close) {
            cairo_close_path(m_cr);
            open = false;
            continue;
        }
        // Without this the first arc of a figure would be joined by a line to the point left by
        // the previous one.
        if (!open) cairo_new_sub_path(m_cr);
        open = true;
        const RectF& e = part.ellipse;
        // Angles are in degrees and, as y grows downwards, run clockwise when positive.
        const double a0 = part.startAngle * kRadians;
        const double a1 = (part.startAngle + part.sweepAngle) * kRadians;
        // The unit circle stretched over the ellipse; the pen is set after
        // the matrix is back, so a stroke keeps its width.
        cairo_save(m_cr);
        cairo_translate(m_cr, e.x + e.width / 2.0 + offset, e.y + e.height / 2.0 + offset);
        cairo_scale(m_cr, e.width / 2.0, e.height / 2.0);
        // cairo_arc adds full turns until the end lies past the start, so a sweep of -90 would
        // come out as 270 the other way round.
        if (part.sweepAngle >= 0)
            cairo_arc(m_cr, 0, 0, 1, a0, a1);
        else
            cairo_arc_negative(m_cr, 0, 0, 1, a0, a1);
        cairo_restore(m_cr);
    }
}

void Canvas::FillPath(const GraphicsPath& path, Color color) {
    if (path.IsEmpty()) return;
    TracePath(path, 0);
    SetColor(m_cr, color);
    cairo_fill(m_cr);
}

void Canvas::DrawPath(const GraphicsPath& path, float width, Color color) {
    if (path.IsEmpty() || width <= 0) return;
    // The half pixel puts the stroke on pixel centres, as in DrawLine; FillPath passes 0 because a
    // fill has no pen to centre.
    TracePath(path, 0.5);
    SetColor(m_cr, color);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(m_cr);
}

// Fades what is already drawn towards white, as if it had been painted on white at alphaPercent.
// 40 lays white over it with alpha 255 * 60 / 100 = 153; 100 changes nothing, and values outside 0
// to 100 are clamped.
void Canvas::PaintAlphaVeil(const RectF& rect, int alphaPercent) {
    int alpha = std::max(0, std::min(100, alphaPercent));
    if (alpha == 100) return;
    FillRect(rect, MakeArgb(static_cast<uint8_t>(std::lround(255.0 * (100 - alpha) / 100.0)), 255, 255, 255));
}

// Finds or builds the shaped text. A negative width means no limit. The layout belongs to the
// thread's cache, so callers use it before asking for another.
PangoLayout* Canvas::Layout(const StdString& text, const Font& font, float width, float height,
                            const TextFormat& format) const {
    detail::ThreadFontMap();
    // Everything that decides how the text is shaped and broken: the key of
    // this thread's laid-out texts.
    int widthUnits = -1, heightUnits = -1;
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    bool ellipsize = false;
    // Unwrapped text without an ellipsis gets no width, so its lines run on and DrawText aligns
    // the block. It also keeps one cache entry whatever the box size.
    if (width >= 0 && !(format.noWrap && !format.endEllipsis)) {
        widthUnits = PangoUnits(width);
        if (format.horizontal == TextAlign::kCenter)
            alignment = PANGO_ALIGN_CENTER;
        else if (format.horizontal == TextAlign::kFar)
            alignment = PANGO_ALIGN_RIGHT;
        if (format.endEllipsis) {
            ellipsize = true;
            // One line per paragraph without wrapping, else as many as fit.
            heightUnits = format.noWrap ? -1 : PangoUnits(height);
        }
    }
    std::string utf8 = TextForLayout(text);
    std::string key = utf8;
    // TextForLayout leaves no NUL in the text, so this one marks for certain where the text ends
    // and the font key begins.
    key.push_back('\0');
    key += font.LayoutKey();
    // Large enough: each size has at most ten digits, the alignment and the ellipsis flag one
    // each, plus four bars and the NUL. Centred text 100 pixels wide without ellipsis ends in
    // "|102400|-1|1|0".
    char tail[48];
    snprintf(tail, sizeof tail, "|%d|%d|%d|%d", widthUnits, heightUnits, static_cast<int>(alignment),
             ellipsize ? 1 : 0);
    key += tail;
    // Runs inside Get, before it returns, so capturing the locals by reference is sound. Any new
    // setting made here that can differ between calls must also go into the key.
    return TheLayoutCache().Get(m_cr, key, [&](PangoLayout* layout) {
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        pango_layout_set_font_description(layout, font.Native());
        PangoAttrList* attrs = pango_attr_list_new();
        // An attribute made without a range covers the whole text, and the list takes ownership of
        // it.
        if (font.IsUnderline()) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.IsStrikeOut()) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        if (font.PrefersChinese())
            pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string("zh-cn")));
        // A word broken for want of room breaks between two characters, as
        // the system's text does, without a hyphen of its own.
        pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list.
        pango_attr_list_unref(attrs);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, widthUnits);
        pango_layout_set_alignment(layout, alignment);
        pango_layout_set_ellipsize(layout, ellipsize ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        // Pango heeds the height only when it ellipsizes; a negative one counts lines per
        // paragraph, so -1 allows one.
        pango_layout_set_height(layout, heightUnits);
    });
}

// Measures the logical box, line height included, not the ink. Both sides round up, 1025 units to
// 2 pixels, so a box of that size has room for the text. A negative maxWidth measures without
// wrapping.
SizeF Canvas::MeasureText(const StdString& text, const Font& font, float maxWidth) const {
    PangoLayout* layout = Layout(text, font, maxWidth, -1, TextFormat());
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return SizeF{static_cast<float>(std::ceil(static_cast<double>(logical.width) / PANGO_SCALE)),
                 static_cast<float>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE))};
}

// Counts the characters pango finds no glyph for, laid out without a width since line breaks do
// not matter here.
int Canvas::UnknownGlyphs(const StdString& text, const Font& font) const {
    return pango_layout_get_unknown_glyphs_count(Layout(text, font, -1, -1, TextFormat()));
}

void Canvas::DrawText(const StdString& text, const Font& font, Color color, const RectF& layout,
                      const TextFormat& format) {
    if (text.IsEmpty() || layout.width <= 0 || layout.height <= 0) return;
    PangoLayout* pl = Layout(text, font, layout.width, layout.height, format);
    PangoRectangle ink, logical;
    pango_layout_get_extents(pl, &ink, &logical);
    double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    double x = layout.x;
    // Without a layout width pango aligns nothing: the block is placed here.
    if (pango_layout_get_width(pl) < 0) x += AlignOffset(format.horizontal, layout.width - textWidth);
    // Pango has no vertical alignment, so that is done here in every case. Text taller than the
    // box gets a negative offset when centred or far, and the clip below cuts what sticks out.
    double y = layout.y + AlignOffset(format.vertical, layout.height - textHeight);
    // Cut to the layout rectangle, unless every inked pixel lies inside it.
    const double inkLeft = x + static_cast<double>(ink.x) / PANGO_SCALE;
    // Ink is tested, not the logical box, because glyphs can reach beyond their logical extents.
    const double inkTop = y + static_cast<double>(ink.y) / PANGO_SCALE;
    const bool clip = inkLeft < layout.x || inkTop < layout.y ||
                      inkLeft + static_cast<double>(ink.width) / PANGO_SCALE > layout.x + layout.width ||
                      inkTop + static_cast<double>(ink.height) / PANGO_SCALE > layout.y + layout.height;
    // The restore at the end takes back both the clip and the grey antialiasing, so later shapes
    // are drawn hard-edged again.
    cairo_save(m_cr);
    if (clip) {
        cairo_rectangle(m_cr, layout.x, layout.y, layout.width, layout.height);
        cairo_clip(m_cr);
    }
    SetColor(m_cr, color);
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_GRAY);
    cairo_move_to(m_cr, x, y);
    pango_cairo_show_layout(m_cr, pl);
    cairo_restore(m_cr);
}

// Gives the colour with straight alpha, undoing the premultiplied form of the surface; points
// outside the canvas give 0.
Color Canvas::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride) +
                                                    static_cast<size_t>(x) * 4);
    uint32_t a = p >> 24;
    // A fully transparent pixel has no colour left to recover, and the division below would be by
    // zero.
    if (a == 0) return 0;
    // Adding half the alpha rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128.
    auto un = [a](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
    return MakeArgb(static_cast<uint8_t>(a), un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

// Copies the pixels into a separate image, so later drawing does not change it. They are written
// with straight alpha, as GetPixel gives them, in rows of exactly width * 4 bytes. If the image
// comes out null it is returned that way, so the caller has to check IsNull.
std::unique_ptr<Image> Canvas::Snapshot() const {
    auto image = std::make_unique<Image>(m_width, m_height);
    if (image->IsNull()) return image;
    uint8_t* bits = image->Bits();
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            Color c = GetPixel(x, y);
            uint8_t* p = bits + (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
            p[0] = BlueOf(c);
            p[1] = GreenOf(c);
            p[2] = RedOf(c);
            p[3] = AlphaOf(c);
        }
    }
    return image;
}

// For measuring text where no canvas is at hand. One per thread, like the layout cache it uses,
// and const, so that it serves for measuring rather than drawing.
const Canvas& MeasuringCanvas() {
    thread_local const Canvas canvas(1, 1);
    return canvas;
}

}  // namespace gui
