// An area of pixels made of rectangles: window shapes (SetWindowRgn),
// update regions and clips. A value type; every operation changes this
// region only.
#pragma once

#include <vector>

#include "platform/gui/GuiTypes.h"

struct _cairo_region;

namespace gui {

class Region {
public:
    Region();  // empty
    explicit Region(const Rect& rect);
    ~Region();
    Region(const Region& other);
    Region& operator=(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(Region&& other) noexcept;

    // The system's round rectangle: pixels [left, right) x [top, bottom)
    // with each corner cut by a quarter ellipse of ellipseWidth x
    // ellipseHeight.
    static Region RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

    bool IsEmpty() const;
    bool Contains(Point p) const;
    Rect Bounds() const;
    std::vector<Rect> Rects() const;
    bool operator==(const Region& other) const;

    void Union(const Rect& rect);
    void Union(const Region& other);
    void Intersect(const Rect& rect);
    void Intersect(const Region& other);
    void Subtract(const Rect& rect);
    void Subtract(const Region& other);
    void Xor(const Region& other);
    void Offset(int dx, int dy);
    void Clear();

    // The cairo region (for the layer's own painting code).
    _cairo_region* Native() const { return m_region; }

private:
    _cairo_region* m_region;
};

// The system's CreateRoundRectRgn: corners of ellipseWidth x ellipseHeight
// (taken as positive, at most the rectangle's size). As the system's, the
// region leaves out the rectangle's last column and row
// ([left, right - 1) x [top, bottom - 1)), so (0, 0, w, h, 7, 7) on a w x h
// window cuts one pixel off its right and bottom edges; corners under 2
// pixels give the whole rectangle.
Region CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

}  // namespace gui
