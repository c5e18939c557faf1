// A figure of arcs and the lines between them, as the system's graphics
// paths build rounded shapes: each arc is joined to the figure's last point
// by a straight line, and a closed figure ends with a line back to its
// start. Canvas fills and strokes it.
#pragma once

#include <vector>

#include "platform/gui/GuiTypes.h"

namespace gui {

class GraphicsPath {
public:
    // An arc of the ellipse inside the rectangle (x, y, width, height), from
    // startAngle through sweepAngle degrees, both measured clockwise from the
    // positive x axis (y grows downwards). An ellipse without area adds
    // nothing, as the system's path refuses it.
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
    // Ends the figure with a line to its first point; the next arc starts a
    // new figure.
    void CloseFigure();
    bool IsEmpty() const { return m_parts.empty(); }

    struct Part {
        bool close = false;
        RectF ellipse;
        float startAngle = 0;
        float sweepAngle = 0;
    };
    const std::vector<Part>& Parts() const { return m_parts; }

private:
    std::vector<Part> m_parts;
};

}  // namespace gui
