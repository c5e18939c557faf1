// Draws the settings page's pictures at build time with cairo, as PNG
// files: the push button (normal, hover, disabled; its corners are kept
// when the page stretches it to a button's width) and the check box
// (unchecked and checked, each also under the mouse).
//
//     MakeHSDllArt OUTPUT_FOLDER   writes button_normal.png button_hover.png
//                                  button_disabled.png check_off.png
//                                  check_off_hover.png check_on.png
//                                  check_on_hover.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(unsigned v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A rounded box filled top to bottom from one colour to another, with a
// one-pixel edge.
void Box(cairo_t* cr, int w, int h, double radius, Rgb top, Rgb bottom, Rgb edge) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, bottom.r, bottom.g, bottom.b);
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, edge.r, edge.g, edge.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_pattern_destroy(fill);
}

void CheckMark(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 3.5, 7.2);
    cairo_line_to(cr, 6, 9.7);
    cairo_line_to(cr, 10.6, 4.3);
    cairo_stroke(cr);
}

template <class Draw>
bool Write(const std::string& path, int w, int h, Draw draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) fprintf(stderr, "MakeHSDllArt: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeHSDllArt OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    constexpr int kButtonW = 75, kButtonH = 20, kCheck = 14;
    bool ok = true;
    ok &= Write(out + "button_normal.png", kButtonW, kButtonH, [](cairo_t* cr) {
        Box(cr, kButtonW, kButtonH, 3, Hex(0xFDFEFF), Hex(0xE4EAF2), Hex(0xA3B2C6));
    });
    ok &= Write(out + "button_hover.png", kButtonW, kButtonH, [](cairo_t* cr) {
        Box(cr, kButtonW, kButtonH, 3, Hex(0xF0F6FF), Hex(0xCFE0F8), Hex(0x4E86D4));
    });
    ok &= Write(out + "button_disabled.png", kButtonW, kButtonH, [](cairo_t* cr) {
        Box(cr, kButtonW, kButtonH, 3, Hex(0xF6F7F9), Hex(0xF0F2F5), Hex(0xD2D8E0));
    });
    ok &= Write(out + "check_off.png", kCheck, kCheck, [](cairo_t* cr) {
        Box(cr, kCheck, kCheck, 2, Hex(0xFFFFFF), Hex(0xF3F5F8), Hex(0x8C9AAE));
    });
    ok &= Write(out + "check_off_hover.png", kCheck, kCheck, [](cairo_t* cr) {
        Box(cr, kCheck, kCheck, 2, Hex(0xFFFFFF), Hex(0xE6F0FD), Hex(0x3879D9));
    });
    ok &= Write(out + "check_on.png", kCheck, kCheck, [](cairo_t* cr) {
        Box(cr, kCheck, kCheck, 2, Hex(0x4A8BE6), Hex(0x2F6FCC), Hex(0x2A62B6));
        CheckMark(cr);
    });
    ok &= Write(out + "check_on_hover.png", kCheck, kCheck, [](cairo_t* cr) {
        Box(cr, kCheck, kCheck, 2, Hex(0x3C7DDA), Hex(0x235FB8), Hex(0x1D4F9C));
        CheckMark(cr);
    });
    return ok ? 0 : 1;
}
