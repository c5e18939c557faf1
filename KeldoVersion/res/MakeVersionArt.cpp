// Draws the update window's pictures at build time with cairo, as PNG
// files at the sizes the window lays itself out by:
//
//   background.png  518 x 368  white body, a blue band of 39 pixels at the
//                              top and a thin blue frame
//   close.png        12 x 12   the close cross, grey
//   close_hot.png    12 x 12   the close cross, white
//   banner.png      516 x 327  light blue artwork (a document with an upward
//                              arrow) over a white lower part
//   button.png       70 x 28   light grey button with a grey border
//   button_hot.png   70 x 28   the button under the mouse, light blue
//   bar_head.png      4 x 27   the bar's leading edge, mostly transparent
//   bar_fill.png    488 x 27   the filled bar, blue
//   bar_track.png   500 x 27   the empty bar, light grey
//   icon16.png, icon32.png     the program's icon: an upward arrow in a
//                              blue circle
//
//     MakeVersionArt OUTPUT_FOLDER
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/art/CairoArt.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetHex(cairo_t* cr, unsigned v, double alpha = 1) {
    const art::Rgb c = art::Hex(v);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

bool Write(const std::string& path, int w, int h, const std::function<void(cairo_t*)>& draw) {
    return art::WritePng("MakeVersionArt", path, w, h, draw);
}

constexpr unsigned kBlue = 0x0175BA;
constexpr unsigned kBand = 0x1A86CF;

void Background(cairo_t* cr) {
    SetHex(cr, 0xFFFFFF);
    cairo_paint(cr);
    SetHex(cr, kBand);
    cairo_rectangle(cr, 0, 0, 518, 39);
    cairo_fill(cr);
    SetHex(cr, kBlue);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, 517, 367);
    cairo_stroke(cr);
}

void Cross(cairo_t* cr, unsigned color) {
    SetHex(cr, color);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 2, 2);
    cairo_line_to(cr, 10, 10);
    cairo_move_to(cr, 10, 2);
    cairo_line_to(cr, 2, 10);
    cairo_stroke(cr);
}

// The upper part is the artwork's light blue; everything from the hint
// down stays white.
void Banner(cairo_t* cr) {
    constexpr double kSky = 140;
    SetHex(cr, 0xFFFFFF);
    cairo_paint(cr);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kSky);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0xE4 / 255.0, 0xF2 / 255.0, 0xFD / 255.0);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0xC9 / 255.0, 0xE5 / 255.0, 0xFA / 255.0);
    cairo_rectangle(cr, 0, 0, 516, kSky);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // Soft hills along the lower edge of the sky.
    SetHex(cr, 0xFFFFFF, 0.55);
    cairo_move_to(cr, 0, kSky);
    cairo_curve_to(cr, 120, kSky - 34, 260, kSky - 4, 516, kSky - 30);
    cairo_line_to(cr, 516, kSky);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The product: a document with folded corner and text lines.
    const double dx = 200, dy = 22, dw = 78, dh = 96;
    SetHex(cr, 0x000000, 0.08);
    art::RoundedRect(cr, dx + 3, dy + 4, dw, dh, 6);
    cairo_fill(cr);
    SetHex(cr, 0xFFFFFF);
    art::RoundedRect(cr, dx, dy, dw, dh, 6);
    cairo_fill_preserve(cr);
    SetHex(cr, 0x7FB7E3);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    SetHex(cr, 0xA9CDEB);
    for (int i = 0; i < 5; ++i) {
        cairo_rectangle(cr, dx + 14, dy + 22 + i * 13, i == 4 ? 30 : 50, 4);
        cairo_fill(cr);
    }
    // The upward arrow in a circle beside it.
    const double ax = 300, ay = 78, ar = 30;
    cairo_arc(cr, ax, ay, ar, 0, 2 * kPi);
    SetHex(cr, kBand);
    cairo_fill(cr);
    SetHex(cr, 0xFFFFFF);
    cairo_move_to(cr, ax, ay - 19);
    cairo_line_to(cr, ax + 15, ay - 2);
    cairo_line_to(cr, ax + 6, ay - 2);
    cairo_line_to(cr, ax + 6, ay + 17);
    cairo_line_to(cr, ax - 6, ay + 17);
    cairo_line_to(cr, ax - 6, ay - 2);
    cairo_line_to(cr, ax - 15, ay - 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Button(cairo_t* cr, unsigned top, unsigned bottom, unsigned edge) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 28);
    cairo_pattern_add_color_stop_rgb(fill, 0, ((top >> 16) & 0xFF) / 255.0, ((top >> 8) & 0xFF) / 255.0,
                                     (top & 0xFF) / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, ((bottom >> 16) & 0xFF) / 255.0, ((bottom >> 8) & 0xFF) / 255.0,
                                     (bottom & 0xFF) / 255.0);
    art::RoundedRect(cr, 0.5, 0.5, 69, 27, 3);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    SetHex(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The bars: a strip of 27 pixels with a one-pixel edge above and below.
// The fill's first two and last three columns are the frame's grey, the
// caps the window leaves uncovered at either end of the track.
void BarFill(cairo_t* cr) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 27);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0x4C / 255.0, 0xB2 / 255.0, 0xF5 / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0x0B / 255.0, 0x7B / 255.0, 0xD0 / 255.0);
    cairo_rectangle(cr, 0, 0, 488, 27);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    SetHex(cr, 0x0A6FB5);
    cairo_rectangle(cr, 0, 0, 488, 1);
    cairo_rectangle(cr, 0, 26, 488, 1);
    cairo_fill(cr);
    SetHex(cr, 0xC3CAD3);
    cairo_rectangle(cr, 0, 0, 2, 27);
    cairo_rectangle(cr, 485, 0, 3, 27);
    cairo_fill(cr);
}

void BarTrack(cairo_t* cr) {
    SetHex(cr, 0xEEF0F3);
    cairo_paint(cr);
    SetHex(cr, 0xC3CAD3);
    cairo_rectangle(cr, 0, 0, 500, 1);
    cairo_rectangle(cr, 0, 26, 500, 1);
    cairo_fill(cr);
}

// A light seam at the fill's leading edge; transparent above and below.
void BarHead(cairo_t* cr) {
    SetHex(cr, 0xFFFFFF, 0.7);
    cairo_rectangle(cr, 1, 3, 2, 21);
    cairo_fill(cr);
}

void Icon(cairo_t* cr, int size) {
    const double s = size / 32.0;
    cairo_scale(cr, s, s);
    cairo_arc(cr, 16, 16, 15, 0, 2 * kPi);
    SetHex(cr, kBand);
    cairo_fill(cr);
    SetHex(cr, 0xFFFFFF);
    const double xs[] = {16, 25, 20, 20, 12, 12, 7};
    const double ys[] = {5, 15, 15, 26, 26, 15, 15};
    cairo_move_to(cr, xs[0], ys[0]);
    for (int i = 1; i < 7; ++i) cairo_line_to(cr, xs[i], ys[i]);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeVersionArt OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    bool ok = Write(out + "background.png", 518, 368, Background);
    ok &= Write(out + "close.png", 12, 12, [](cairo_t* cr) { Cross(cr, 0xB4BEC8); });
    ok &= Write(out + "close_hot.png", 12, 12, [](cairo_t* cr) { Cross(cr, 0xFFFFFF); });
    ok &= Write(out + "banner.png", 516, 327, Banner);
    ok &= Write(out + "button.png", 70, 28, [](cairo_t* cr) { Button(cr, 0xFBFBFC, 0xE9ECEF, 0xA9B0B8); });
    ok &= Write(out + "button_hot.png", 70, 28, [](cairo_t* cr) { Button(cr, 0xEAF5FE, 0xCDE7FB, 0x4E9BDB); });
    ok &= Write(out + "bar_head.png", 4, 27, BarHead);
    ok &= Write(out + "bar_fill.png", 488, 27, BarFill);
    ok &= Write(out + "bar_track.png", 500, 27, BarTrack);
    ok &= Write(out + "icon16.png", 16, 16, [](cairo_t* cr) { Icon(cr, 16); });
    ok &= Write(out + "icon32.png", 32, 32, [](cairo_t* cr) { Icon(cr, 32); });
    return ok ? 0 : 1;
}
