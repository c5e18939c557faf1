// Canvas: the drawing surface the toolkit paints with, over cairo and
// pango. It draws on a window's back buffer (BeginPaint) or offscreen on a
// picture of its own. As in the system's graphics, a rectangle [x, x + w)
// covers pixels x to x + w - 1 and a one-pixel line at a whole coordinate
// covers that one row or column. Text is always laid out as plain text,
// never as markup.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

struct _cairo;
struct _cairo_surface;
struct _PangoLayout;

namespace gui {

class Font;
class GraphicsPath;
class Image;
class Region;

enum class TextAlign { kNear, kCenter, kFar };

struct TextFormat {
    TextAlign horizontal = TextAlign::kNear;
    TextAlign vertical = TextAlign::kNear;
    // Lines break only at line feeds (the system's no-wrap flag 0x1000).
    bool noWrap = false;
    // A text that does not fit ends in "…" in its last line that fits.
    bool endEllipsis = false;
};

// How DrawImage colours a picture: as stored, or through the grey colour
// matrix (each colour channel becomes 0.3 red + 0.59 green + 0.11 blue,
// alpha stays).
enum class ImageColors { kAsStored, kGrey };

// How DrawImage fills its target from a source rectangle.
enum class ImageWrap {
    kClamp,  // the source rectangle is stretched over the target
    kTile,   // a source rectangle running past the picture repeats it
};

class Canvas {
public:
    // An offscreen canvas of its own, transparent black at first.
    Canvas(int width, int height);
    // A canvas on a cairo image surface of someone else (a back buffer),
    // with drawing kept inside baseClip (null: the whole surface).
    Canvas(_cairo_surface* target, const Region* baseClip);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Clear(Color color);  // the whole canvas inside the base clip, replacing what was there
    void FillRect(const RectF& rect, Color color);
    // A line of that width centred on the segment from a to b, butt ends.
    void DrawLine(PointF a, PointF b, float width, Color color);
    void DrawRectangle(const RectF& rect, float width, Color color);

    // The picture at its natural size with its top-left corner at x, y.
    void DrawImage(const Image& image, float x, float y);
    // The whole picture stretched onto the target.
    void DrawImage(const Image& image, const RectF& target);
    // A source rectangle of the picture onto the target.
    void DrawImage(const Image& image, const RectF& target, const RectF& source, ImageWrap wrap);
    // The whole picture stretched onto the target at an opacity of 0 to 1
    // (its own alpha multiplied by it), coloured as asked.
    void DrawImage(const Image& image, const RectF& target, float opacity, ImageColors colors);

    // A path's figures filled (every figure, closed or not, as filled
    // figures close), or stroked with a line of that width centred on them.
    // As with lines, a one-pixel stroke at a whole coordinate covers that
    // pixel row or column.
    void FillPath(const GraphicsPath& path, Color color);
    void DrawPath(const GraphicsPath& path, float width, Color color);

    // Clips: SetClip replaces the clip (always inside the base clip),
    // ResetClip goes back to the base clip.
    void SetClip(const RectF& rect);
    void SetClip(const Region& region);
    void IntersectClip(const RectF& rect);
    void ResetClip();

    // The alpha veil of a control with an alpha of alphaPercent (0 to 100):
    // opaque white at 1 - alphaPercent / 100 over the rectangle, so 100
    // leaves it as it is and 0 covers it with white.
    void PaintAlphaVeil(const RectF& rect, int alphaPercent);

    // Width and height of the laid-out text, rounded up; maxWidth < 0 lays
    // it out on unlimited lines, otherwise it wraps at words within that
    // width. Leading and trailing blanks count.
    SizeF MeasureText(const StdString& text, const Font& font, float maxWidth = -1) const;
    // The text in the layout rectangle, aligned both ways, clipped to it.
    void DrawText(const StdString& text, const Font& font, Color color, const RectF& layout,
                  const TextFormat& format = TextFormat());

    // Characters of the text that no face of the font's fallbacks has (shown
    // as boxes); 0 when every one has a glyph.
    int UnknownGlyphs(const StdString& text, const Font& font) const;

    // 0xAARRGGBB of a pixel (colour no longer multiplied by alpha); 0
    // outside.
    Color GetPixel(int x, int y) const;
    // The canvas's pixels as a picture of its own.
    std::unique_ptr<Image> Snapshot() const;

    // The cairo context, for the layer's own painting code.
    _cairo* Native() const { return m_cr; }

private:
    void ApplyClip(const Region* region, const RectF* rect);
    void PaintSurface(_cairo_surface* surface, int width, int height, const RectF& target, const RectF& source,
                      ImageWrap wrap, double opacity);
    void TracePath(const GraphicsPath& path, double offset);
    _PangoLayout* Layout(const StdString& text, const Font& font, float width, float height,
                         const TextFormat& format) const;

    _cairo_surface* m_surface = nullptr;
    _cairo* m_cr = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<Region> m_baseClip;
};

// A 1 x 1 canvas of this thread for measuring texts, made at its first use:
// the controls measure on each layout and paint.
const Canvas& MeasuringCanvas();

}  // namespace gui
