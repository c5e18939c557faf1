// Draws the settings page's pictures at build time with cairo, as PNG
// files: the push button (normal, hover, disabled; its corners are kept
// when the page stretches it to a button's width), the check box
// (unchecked and checked, each also under the mouse) and the interval
// list's arrow (and its disabled look).
//
//     MakeHSDllArt OUTPUT_FOLDER   writes button_normal.png button_hover.png
//                                  button_disabled.png check_off.png
//                                  check_off_hover.png check_on.png
//                                  check_on_hover.png combo_arrow.png
//                                  combo_arrow_disabled.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "tools/art/CairoArt.h"

namespace {

using art::Hex;
using art::RoundedRect;
using art::Rgb;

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

bool Write(const std::string& path, int w, int h, const std::function<void(cairo_t*)>& draw) {
    return art::WritePng("MakeHSDllArt", path, w, h, draw);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeHSDllArt OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    constexpr int kButtonW = 75, kButtonH = 20, kCheck = 14, kArrowW = 9, kArrowH = 5;
    struct Box3 {
        const char* name;
        unsigned top, bottom, edge;
    };
    const Box3 buttons[] = {{"button_normal", 0xFDFEFF, 0xE4EAF2, 0xA3B2C6},
                            {"button_hover", 0xF0F6FF, 0xCFE0F8, 0x4E86D4},
                            {"button_disabled", 0xF6F7F9, 0xF0F2F5, 0xD2D8E0}};
    const Box3 checks[] = {{"check_off", 0xFFFFFF, 0xF3F5F8, 0x8C9AAE},
                           {"check_off_hover", 0xFFFFFF, 0xE6F0FD, 0x3879D9},
                           {"check_on", 0x4A8BE6, 0x2F6FCC, 0x2A62B6},
                           {"check_on_hover", 0x3C7DDA, 0x235FB8, 0x1D4F9C}};
    bool ok = true;
    for (const Box3& b : buttons)
        ok &= Write(out + b.name + ".png", kButtonW, kButtonH,
                    [&b](cairo_t* cr) { Box(cr, kButtonW, kButtonH, 3, Hex(b.top), Hex(b.bottom), Hex(b.edge)); });
    for (const Box3& b : checks)
        ok &= Write(out + b.name + ".png", kCheck, kCheck, [&b](cairo_t* cr) {
            Box(cr, kCheck, kCheck, 2, Hex(b.top), Hex(b.bottom), Hex(b.edge));
            if (std::string(b.name).rfind("check_on", 0) == 0) CheckMark(cr);
        });
    // The drop-down arrow of the interval list, and its look while the list
    // is disabled.
    for (const auto& [name, color] : {std::pair<const char*, unsigned>{"combo_arrow", 0x5B6678},
                                      std::pair<const char*, unsigned>{"combo_arrow_disabled", 0xB4BAC4}})
        ok &= Write(out + name + ".png", kArrowW, kArrowH, [color = color](cairo_t* cr) {
            const Rgb c = Hex(color);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, kArrowW, 0);
            cairo_line_to(cr, kArrowW / 2.0, kArrowH);
            cairo_close_path(cr);
            cairo_fill(cr);
        });
    return ok ? 0 : 1;
}
