// Draws the pictures of the settings window and its pages and of the update
// check window at build time, with cairo: the settings window's title bar,
// close button, navigation marks, buttons and background, the path page's
// browse button as shown and under the mouse, the basic page's help mark,
// and the update check window's background, title bar, mark, close button
// (and under the mouse) and confirm button (and under the mouse).
//
//     MakeSettingsArt FOLDER   writes settings_*.png and check_*.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/art/CairoArt.h"

namespace {

using art::Hex;
using art::Rgb;
using art::RoundedRect;
using art::Source;

constexpr double kPi = 3.14159265358979323846;
// The update check window and its title bar.
constexpr int kCheckWidth = 301;
constexpr int kCheckHeight = 150;
constexpr int kTitleHeight = 40;

bool Save(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    return art::WritePng("MakeSettingsArt", path, width, height, draw);
}

// A button face: a soft vertical gradient inside a one-pixel frame.
void Face(cairo_t* cr, int w, int h, Rgb top, Rgb bottom, Rgb frame) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, bottom.r, bottom.g, bottom.b);
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    Source(cr, frame);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A question mark in a blue disc.
void HelpMark(cairo_t* cr, double cx, double cy, double radius) {
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    Source(cr, Hex(0x2D7FD3));
    cairo_fill(cr);
    Source(cr, Hex(0xFFFFFF));
    cairo_set_line_width(cr, radius * 0.28);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, cx, cy - radius * 0.22, radius * 0.36, kPi * 1.05, kPi * 2.3);
    cairo_line_to(cr, cx, cy + radius * 0.2);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy + radius * 0.55, radius * 0.14, 0, 2 * kPi);
    cairo_fill(cr);
}

// The windows' blue title bar, darker towards its foot.
void TitleBar(cairo_t* cr, int w, int h) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.11, 0.45, 0.76);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.06, 0.37, 0.65);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

void Cross(cairo_t* cr, double size, Rgb colour) {
    Source(cr, colour);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double m = size * 0.28;
    cairo_move_to(cr, m, m);
    cairo_line_to(cr, size - m, size - m);
    cairo_move_to(cr, size - m, m);
    cairo_line_to(cr, m, size - m);
    cairo_stroke(cr);
}

}  // namespace

// The settings window's width and its title bar's height.
constexpr int kSettingsWidth = 860;
constexpr int kSettingsTitleHeight = 32;

// The about box's size: its dialog's 178 x 150 units at the shell's font.
constexpr int kAboutWidth = 356;
constexpr int kAboutHeight = 300;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeSettingsArt FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    // The browse button (202) and under the mouse (203); the page writes
    // its text over it.
    ok &= Save(dir + "settings_browse.png", 76, 24,
               [](cairo_t* cr) { Face(cr, 76, 24, Hex(0xFDFDFD), Hex(0xE6E6E6), Hex(0xADADAD)); });
    ok &= Save(dir + "settings_browse_hot.png", 76, 24,
               [](cairo_t* cr) { Face(cr, 76, 24, Hex(0xEAF4FD), Hex(0xCCE4F7), Hex(0x0078D7)); });
    // The help mark beside the address choice (1805).
    ok &= Save(dir + "settings_help.png", 16, 16, [](cairo_t* cr) { HelpMark(cr, 8, 8, 7.5); });
    // The update check window: background (228), title bar (222), its mark
    // (223), close button (224) and under the mouse (225), confirm button
    // (226) and under the mouse (227).
    ok &= Save(dir + "check_back.png", kCheckWidth, kCheckHeight, [](cairo_t* cr) {
        Source(cr, Hex(0xFFFFFF));
        cairo_paint(cr);
        cairo_pattern_t* shade = cairo_pattern_create_linear(0, kTitleHeight, 0, kCheckHeight);
        cairo_pattern_add_color_stop_rgb(shade, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(shade, 1, 0.93, 0.96, 0.99);
        cairo_rectangle(cr, 0, kTitleHeight, kCheckWidth, kCheckHeight - kTitleHeight);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
    });
    ok &= Save(dir + "check_title.png", kCheckWidth, kTitleHeight,
               [](cairo_t* cr) { TitleBar(cr, kCheckWidth, kTitleHeight); });
    // The body (223) inside the one-pixel edge, under the title bar.
    ok &= Save(dir + "check_mark.png", kCheckWidth - 2, kCheckHeight - kTitleHeight,
               [](cairo_t* cr) {
                   cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, kCheckHeight - kTitleHeight);
                   cairo_pattern_add_color_stop_rgb(shade, 0, 1, 1, 1);
                   cairo_pattern_add_color_stop_rgb(shade, 1, 0.93, 0.96, 0.99);
                   cairo_rectangle(cr, 0, 0, kCheckWidth - 2, kCheckHeight - kTitleHeight);
                   cairo_set_source(cr, shade);
                   cairo_fill(cr);
                   cairo_pattern_destroy(shade);
               });
    ok &= Save(dir + "check_close.png", 12, 12, [](cairo_t* cr) { Cross(cr, 12, Hex(0xFFFFFF)); });
    ok &= Save(dir + "check_close_hot.png", 12, 12, [](cairo_t* cr) {
        cairo_arc(cr, 6, 6, 6, 0, 2 * kPi);
        Source(cr, Hex(0xFFFFFF), 0.35);
        cairo_fill(cr);
        Cross(cr, 12, Hex(0xFFFFFF));
    });
    ok &= Save(dir + "check_confirm.png", 70, 28,
               [](cairo_t* cr) { Face(cr, 70, 28, Hex(0xFDFDFD), Hex(0xE6E6E6), Hex(0xADADAD)); });
    ok &= Save(dir + "check_confirm_hot.png", 70, 28,
               [](cairo_t* cr) { Face(cr, 70, 28, Hex(0xEAF4FD), Hex(0xCCE4F7), Hex(0x0078D7)); });
    // The about box: background (3201), close button (3102), logo (3202).
    ok &= Save(dir + "about_back.png", kAboutWidth, kAboutHeight, [](cairo_t* cr) {
        Source(cr, Hex(0xFFFFFF));
        cairo_paint(cr);
        cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 28);
        cairo_pattern_add_color_stop_rgb(fill, 0, 0.11, 0.45, 0.76);
        cairo_pattern_add_color_stop_rgb(fill, 1, 0.06, 0.37, 0.65);
        cairo_rectangle(cr, 0, 0, kAboutWidth, 28);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        cairo_pattern_destroy(fill);
    });
    ok &= Save(dir + "about_close.png", 16, 16, [](cairo_t* cr) { Cross(cr, 16, Hex(0xFFFFFF)); });
    ok &= Save(dir + "about_logo.png", 64, 64, [](cairo_t* cr) {
        art::RoundedRect(cr, 2, 2, 60, 60, 10);
        Source(cr, Hex(0x1E6FD9));
        cairo_fill(cr);
        cairo_set_line_width(cr, 5);
        Source(cr, Hex(0xFFFFFF));
        cairo_move_to(cr, 20, 16);
        cairo_line_to(cr, 20, 48);
        cairo_move_to(cr, 44, 16);
        cairo_line_to(cr, 24, 32);
        cairo_line_to(cr, 44, 48);
        cairo_stroke(cr);
    });
    // The settings window: title bar (3001), close button (3002), the
    // selected navigation item's marker (3005) and background (214), the
    // button as shown (3006), Apply disabled (3007) and under the mouse
    // (200), the window's background (213). The navigation strip's
    // background (3003) is a JPEG of MakeVellArt.
    ok &= Save(dir + "settings_title.png", kSettingsWidth, kSettingsTitleHeight,
               [](cairo_t* cr) { TitleBar(cr, kSettingsWidth, kSettingsTitleHeight); });
    ok &= Save(dir + "settings_close.png", 28, 22, [](cairo_t* cr) {
        cairo_translate(cr, 6, 3);
        Cross(cr, 16, Hex(0xFFFFFF));
    });
    ok &= Save(dir + "settings_navi_mark.png", 6, 10, [](cairo_t* cr) {
        cairo_move_to(cr, 6, 0);
        cairo_line_to(cr, 0, 5);
        cairo_line_to(cr, 6, 10);
        cairo_close_path(cr);
        Source(cr, Hex(0x1C73C2));
        cairo_fill(cr);
    });
    ok &= Save(dir + "settings_navi_selected.png", 150, 30, [](cairo_t* cr) {
        Source(cr, Hex(0xFFFFFF));
        cairo_paint(cr);
        cairo_rectangle(cr, 0, 0, 3, 30);
        Source(cr, Hex(0x1C73C2));
        cairo_fill(cr);
    });
    ok &= Save(dir + "settings_button.png", 72, 26,
               [](cairo_t* cr) { Face(cr, 72, 26, Hex(0xFDFDFD), Hex(0xE6E6E6), Hex(0xADADAD)); });
    ok &= Save(dir + "settings_button_disabled.png", 72, 26,
               [](cairo_t* cr) { Face(cr, 72, 26, Hex(0xF4F4F4), Hex(0xF4F4F4), Hex(0xD5D5D5)); });
    ok &= Save(dir + "settings_button_hot.png", 72, 26,
               [](cairo_t* cr) { Face(cr, 72, 26, Hex(0xEAF4FD), Hex(0xCCE4F7), Hex(0x0078D7)); });
    ok &= Save(dir + "settings_back.png", 16, 16, [](cairo_t* cr) {
        Source(cr, Hex(0xF7F9FC));
        cairo_paint(cr);
    });
    return ok ? 0 : 1;
}
