/*
 * Holds a set of pixels in a cairo region and gives it value semantics: each Region owns one
 * cairo_region_t, copies duplicate it and the destructor releases it. Once a constructor has
 * finished, m_region points to a region, an empty one if need be, and the methods pass it to cairo
 * without a null check. The edits work in place, while RoundRect builds its shape by uniting one
 * strip per pixel row.
 */
#include "platform/gui/Region.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace gui {

namespace {
// Turns edges into origin and size, so (2, 3, 10, 8) becomes x 2, y 3, width 8, height 5. Callers
// test IsEmpty first.
cairo_rectangle_int_t ToCairo(const Rect& r) {
    return cairo_rectangle_int_t{r.left, r.top, r.Width(), r.Height()};
}
}  // namespace

Region::Region() : m_region(cairo_region_create()) {}

Region::Region(const Rect& rect) : m_region(nullptr) {
    if (rect.IsEmpty()) {
        m_region = cairo_region_create();
    } else {
        cairo_rectangle_int_t r = ToCairo(rect);
        m_region = cairo_region_create_rectangle(&r);
    }
}

Region::~Region() {
    if (m_region) cairo_region_destroy(m_region);
}

Region::Region(const Region& other) : m_region(cairo_region_copy(other.m_region)) {}

Region& Region::operator=(const Region& other) {
    if (this != &other) {
        // The copy is made before the old region is destroyed, and the self check avoids a
        // needless copy.
        cairo_region_t* copy = cairo_region_copy(other.m_region);
        cairo_region_destroy(m_region);
        m_region = copy;
    }
    return *this;
}

// The source gets a fresh empty region in place of the one taken, so it can still be used and
// destroyed like any other.
Region::Region(Region&& other) noexcept : m_region(other.m_region) {
    other.m_region = cairo_region_create();
}

// After the swap the source holds this object's former region and releases it in its own
// destructor; moving onto itself changes nothing.
Region& Region::operator=(Region&& other) noexcept {
    std::swap(m_region, other.m_region);
    return *this;
}

Region Region::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    Region out;
    if (right <= left || bottom <= top) return out;
    int w = right - left;
    int h = bottom - top;
    // Corner radii, never more than half the rectangle.
    double rx = std::min(std::abs(ellipseWidth), w) / 2.0;
    double ry = std::min(std::abs(ellipseHeight), h) / 2.0;
    // A radius under 0.5 means an ellipse side of 0, which has no corner to cut.
    if (rx < 0.5 || ry < 0.5) {
        out.Union(Rect{left, top, right, bottom});
        return out;
    }
    // Row by row: a pixel row y (centre y + 0.5) inside a corner band loses
    // the pixels whose centres lie outside the corner's ellipse.
    for (int y = 0; y < h; ++y) {
        // Take a 10 x 10 rectangle with a 4 x 4 ellipse, so rx = ry = 2. Row 0 has dy = 1.5, t =
        // 0.4375 and dx about 1.32, giving inset ceil(0.18) = 1 and the strip [1, 9). Row 1 has dy
        // = 0.5 and inset 0, so it stays whole.
        double cy = y + 0.5;
        double dy = 0;
        if (cy < ry)
            dy = ry - cy;
        else if (cy > h - ry)
            dy = cy - (h - ry);
        int inset = 0;
        if (dy > 0) {
            double t = 1.0 - (dy * dy) / (ry * ry);
            double dx = t > 0 ? rx * std::sqrt(t) : 0;
            // Pixels whose centre x + 0.5 is at least rx - dx from the edge stay.
            inset = static_cast<int>(std::ceil(rx - dx - 0.5));
            if (inset < 0) inset = 0;
        }
        // The insets from both sides meet, so no pixel of this row is left.
        if (2 * inset >= w) continue;
        out.Union(Rect{left + inset, top + y, right - inset, top + y + 1});
    }
    return out;
}

bool Region::IsEmpty() const {
    return cairo_region_is_empty(m_region);
}

bool Region::Contains(Point p) const {
    return cairo_region_contains_point(m_region, p.x, p.y);
}

Rect Region::Bounds() const {
    cairo_rectangle_int_t r;
    cairo_region_get_extents(m_region, &r);
    return Rect::FromXYWH(r.x, r.y, r.width, r.height);
}

std::vector<Rect> Region::Rects() const {
    std::vector<Rect> out;
    int n = cairo_region_num_rectangles(m_region);
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(m_region, i, &r);
        out.push_back(Rect::FromXYWH(r.x, r.y, r.width, r.height));
    }
    return out;
}

bool Region::operator==(const Region& other) const {
    return cairo_region_equal(m_region, other.m_region);
}

void Region::Union(const Rect& rect) {
    if (rect.IsEmpty()) return;
    cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_union_rectangle(m_region, &r);
}

void Region::Union(const Region& other) {
    cairo_region_union(m_region, other.m_region);
}

void Region::Intersect(const Rect& rect) {
    // Nothing intersected with an area leaves nothing, whereas Union and Subtract can ignore an
    // empty rectangle.
    if (rect.IsEmpty()) {
        Clear();
        return;
    }
    cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_intersect_rectangle(m_region, &r);
}

void Region::Intersect(const Region& other) {
    cairo_region_intersect(m_region, other.m_region);
}

void Region::Subtract(const Rect& rect) {
    if (rect.IsEmpty()) return;
    cairo_rectangle_int_t r = ToCairo(rect);
    cairo_region_subtract_rectangle(m_region, &r);
}

void Region::Subtract(const Region& other) {
    cairo_region_subtract(m_region, other.m_region);
}

void Region::Xor(const Region& other) {
    cairo_region_xor(m_region, other.m_region);
}

void Region::Offset(int dx, int dy) {
    cairo_region_translate(m_region, dx, dy);
}

void Region::Clear() {
    cairo_region_destroy(m_region);
    m_region = cairo_region_create();
}

Region CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int ew = std::min(std::abs(ellipseWidth), right - left);
    int eh = std::min(std::abs(ellipseHeight), bottom - top);
    // Sides of at least 2 here also mean a rectangle at least 2 pixels wide and high, so RoundRect
    // still gets a non-empty one after its last column and row are taken off.
    if (ew < 2 || eh < 2) return Region(Rect{left, top, right, bottom});
    return Region::RoundRect(left, top, right - 1, bottom - 1, ew, eh);
}

}  // namespace gui
