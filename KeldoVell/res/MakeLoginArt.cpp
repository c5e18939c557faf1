// Draws the login dialog's own pictures at build time, with cairo (and
// giflib for the wait animation): the background without and with the
// proxy panel, the close button, the login button as shown, busy and under
// the mouse, the proxy panel's arrows, the check boxes, the message icon and
// the wait animation (a ring of dots, 12 frames of 80 ms).
//
//     MakeLoginArt FOLDER   writes login_*.png and login_wait.gif
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/art/CairoArt.h"
#include "tools/art/GifArt.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using art::CheckBox;
using art::Hex;
using art::Rgb;
using art::RoundedRect;
using art::Source;

// The dialog: its width and its heights without and with the proxy panel,
// one pixel less than the window (the system's dialog adds it).
constexpr int kWidth = 499;
constexpr int kHeight = 289;
constexpr int kProxyHeight = 419;
constexpr int kHeader = 44;
constexpr int kFooterTop = 250;

using Drawing = std::function<void(cairo_t*)>;

bool Save(const std::string& path, int width, int height, const Drawing& draw) {
    return art::WritePng("MakeLoginArt", path, width, height, draw);
}

// The program's mark: an open book in a circle.
void Mark(cairo_t* cr, double cx, double cy) {
    cairo_arc(cr, cx, cy, 13, 0, 2 * kPi);
    Source(cr, Hex(0xFFFFFF), 0.18);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Source(cr, Hex(0xFFFFFF));
    for (int side : {-1, 1}) {
        cairo_move_to(cr, cx, cy - 4);
        cairo_curve_to(cr, cx + side * 3, cy - 6.5, cx + side * 6, cy - 6.5, cx + side * 8, cy - 5);
        cairo_line_to(cr, cx + side * 8, cy + 6);
        cairo_curve_to(cr, cx + side * 6, cy + 4.5, cx + side * 3, cy + 4.5, cx, cy + 7);
        cairo_close_path(cr);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, cx, cy - 4);
    cairo_line_to(cr, cx, cy + 7);
    cairo_stroke(cr);
}

void Background(cairo_t* cr, int height, bool proxy) {
    // The body.
    Source(cr, Hex(0xFFFFFF));
    cairo_paint(cr);
    // The header, a soft gradient with a light sheen.
    cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, 0, kHeader);
    cairo_pattern_add_color_stop_rgb(band, 0, 0x4A / 255.0, 0x80 / 255.0, 0xC8 / 255.0);
    cairo_pattern_add_color_stop_rgb(band, 1, 0x2E / 255.0, 0x5F / 255.0, 0xA8 / 255.0);
    cairo_rectangle(cr, 0, 0, kWidth, kHeader);
    cairo_set_source(cr, band);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    cairo_move_to(cr, 0, kHeader);
    cairo_curve_to(cr, kWidth * 0.35, kHeader - 18, kWidth * 0.7, kHeader - 30, kWidth, kHeader - 22);
    cairo_line_to(cr, kWidth, 0);
    cairo_line_to(cr, 0, 0);
    cairo_close_path(cr);
    Source(cr, Hex(0xFFFFFF), 0.07);
    cairo_fill(cr);
    Mark(cr, 30, kHeader / 2.0);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17);
    Source(cr, Hex(0xFFFFFF));
    cairo_move_to(cr, 52, kHeader / 2.0 + 6);
    cairo_show_text(cr, "Keldo Vell");
    // Below the header, a thin light line.
    cairo_rectangle(cr, 0, kHeader, kWidth, 1);
    Source(cr, Hex(0xD5E1F0));
    cairo_fill(cr);
    // The footer with the network links (and the proxy panel).
    const double footer = (proxy ? kProxyHeight : height) - kFooterTop;
    cairo_rectangle(cr, 0, kFooterTop, kWidth, footer);
    Source(cr, Hex(0xF3F6FA));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kFooterTop, kWidth, 1);
    Source(cr, Hex(0xE2E7EE));
    cairo_fill(cr);
    if (proxy) {
        // The proxy panel under the links: a framed white card.
        RoundedRect(cr, 12.5, 286.5, kWidth - 25, 126, 4);
        Source(cr, Hex(0xFFFFFF));
        cairo_fill_preserve(cr);
        Source(cr, Hex(0xDCE3EC));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // The window's edge.
    cairo_rectangle(cr, 0.5, 0.5, kWidth - 1, height - 1);
    Source(cr, Hex(0x3C6FB5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void CloseButton(cairo_t* cr) {
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Source(cr, Hex(0xFFFFFF));
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, 12, 12);
    cairo_move_to(cr, 12, 4);
    cairo_line_to(cr, 4, 12);
    cairo_stroke(cr);
}

void Button(cairo_t* cr, unsigned int top, unsigned int bottom, unsigned int edge) {
    constexpr double w = 234, h = 32;
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    const Rgb a = Hex(top), b = Hex(bottom);
    cairo_pattern_add_color_stop_rgb(fill, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, b.r, b.g, b.b);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    Source(cr, Hex(edge));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The sheen of the upper half.
    RoundedRect(cr, 1.5, 1.5, w - 3, h / 2 - 1, 3);
    Source(cr, Hex(0xFFFFFF), 0.12);
    cairo_fill(cr);
}

void Arrow(cairo_t* cr, bool open) {
    Source(cr, Hex(0x4A6A94));
    if (open) {
        cairo_move_to(cr, 1.5, 3.5);
        cairo_line_to(cr, 10.5, 3.5);
        cairo_line_to(cr, 6, 9);
    } else {
        cairo_move_to(cr, 3.5, 1.5);
        cairo_line_to(cr, 9, 6);
        cairo_line_to(cr, 3.5, 10.5);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void MessageIcon(cairo_t* cr) {
    cairo_arc(cr, 8, 8, 7, 0, 2 * kPi);
    Source(cr, Hex(0xF29C1F));
    cairo_fill(cr);
    Source(cr, Hex(0xFFFFFF));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 8, 4);
    cairo_line_to(cr, 8, 8.8);
    cairo_stroke(cr);
    cairo_arc(cr, 8, 11.6, 1.1, 0, 2 * kPi);
    cairo_fill(cr);
}

// One frame of the ring: twelve dots, the one at step brightest.
void WaitFrame(cairo_t* cr, int step) {
    Source(cr, Hex(0xFFFFFF));
    cairo_paint(cr);
    for (int i = 0; i < 12; ++i) {
        const double angle = 2 * kPi * i / 12 - kPi / 2;
        const int age = (step - i + 12) % 12;
        const double alpha = age < 6 ? 1.0 - age * 0.15 : 0.18;
        cairo_arc(cr, 8 + 5.6 * cos(angle), 8 + 5.6 * sin(angle), 1.35, 0, 2 * kPi);
        Source(cr, Hex(0x3C6FB5), alpha);
        cairo_fill(cr);
    }
}

// The animation as a looping GIF over white, in shades of the dots' blue.
bool SaveWait(const std::string& path) {
    return art::WriteGifAnimation("MakeLoginArt", path, 16, 16, 12, 8, Hex(0x3C6FB5), WaitFrame);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: MakeLoginArt FOLDER\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    ok = Save(dir + "login_back.png", kWidth, kHeight, [](cairo_t* cr) { Background(cr, kHeight, false); }) && ok;
    ok = Save(dir + "login_back_proxy.png", kWidth, kProxyHeight,
              [](cairo_t* cr) { Background(cr, kProxyHeight, true); }) &&
         ok;
    ok = Save(dir + "login_close.png", 16, 16, CloseButton) && ok;
    ok = Save(dir + "login_button.png", 234, 32, [](cairo_t* cr) { Button(cr, 0x4F8BDA, 0x2E66B8, 0x2A5DA6); }) && ok;
    ok = Save(dir + "login_button_busy.png", 234, 32, [](cairo_t* cr) { Button(cr, 0x9DB2CE, 0x7E96B6, 0x7389A8); }) &&
         ok;
    ok = Save(dir + "login_button_hover.png", 234, 32, [](cairo_t* cr) { Button(cr, 0x62A0EC, 0x3B78CC, 0x3369B6); }) &&
         ok;
    ok = Save(dir + "login_net_closed.png", 12, 12, [](cairo_t* cr) { Arrow(cr, false); }) && ok;
    ok = Save(dir + "login_net_open.png", 12, 12, [](cairo_t* cr) { Arrow(cr, true); }) && ok;
    ok = Save(dir + "login_check_on.png", 13, 13, [](cairo_t* cr) { CheckBox(cr, true); }) && ok;
    ok = Save(dir + "login_check_off.png", 13, 13, [](cairo_t* cr) { CheckBox(cr, false); }) && ok;
    ok = Save(dir + "login_message.png", 16, 16, MessageIcon) && ok;
    ok = SaveWait(dir + "login_wait.gif") && ok;
    return ok ? 0 : 1;
}
