// What the shell's picture programs (MakeSkinArt, MakeLoginArt) draw alike,
// with cairo: colours, the rounded rectangle, and the check box that the
// login dialog and the network prompt show (13 x 13, checked and not).
#pragma once

#include <cairo.h>

namespace art {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

inline Rgb Hex(unsigned int v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

inline void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

inline void CheckBox(cairo_t* cr, bool checked) {
    RoundedRect(cr, 0.5, 0.5, 12, 12, 2);
    if (checked) {
        cairo_set_source_rgb(cr, 0x3C / 255.0, 0x6F / 255.0, 0xB5 / 255.0);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 3.2, 6.6);
        cairo_line_to(cr, 5.4, 8.9);
        cairo_line_to(cr, 9.8, 4.0);
        cairo_stroke(cr);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0x8C / 255.0, 0x99 / 255.0, 0xAB / 255.0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

}  // namespace art
