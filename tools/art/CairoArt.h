// What the drawing programs that make pictures at build time share
// (the res/Make*Art.cpp programs): colours written as 0xRRGGBB and set as
// the source, the path of a box with rounded corners and the shell's check
// box.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace art {

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(unsigned v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

inline void Source(cairo_t* cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// A closed sub-path; the caller fills or strokes it.
inline void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The check box of the shell's login dialog and network prompt, 13 x 13,
// checked (a white tick on blue) or not (white in a grey frame).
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

// A picture of w x h pixels, drawn by draw on a clear surface, written as
// a PNG file; false, with a line naming the program on the standard error,
// when it cannot be written.
inline bool WritePng(const char* program, const std::string& path, int w, int h,
                     const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    return ok;
}

}  // namespace art
