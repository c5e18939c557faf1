// Draws KeldoWisp's pictures at build time with cairo: the window icon at
// 16, 32 and 48 pixels, and every picture of the skin's img/ folder (the
// caption and its buttons, the list tabs, the command bar, the task items'
// buttons and progress bar, the scroll bar, the tips panel, the inputs and
// buttons of the new-task window, the empty-list pictures, the search
// panes' selects, close button, wait animation and error sign;
// giflib for the animation). One blue theme:
// white glyphs on the caption, blue glyphs on the light list.
//
//     MakeWispArt SKIN_IMG_FOLDER ICON_FOLDER
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/art/CairoArt.h"
#include "tools/art/GifArt.h"

namespace {

using art::Hex;
using art::RoundedRect;
using art::Rgb;

// The palette shared by the pictures. SetColor hands the three components straight to cairo, which
// expects them between 0 and 1. Shades used in just a few places are written as Hex values where
// they are drawn, so a change of theme has to touch those too.
const Rgb kBlue = Hex(0x2a7fd4);
const Rgb kDeepBlue = Hex(0x1c62b5);
const Rgb kGrey = Hex(0x9aa6b3);
const Rgb kDark = Hex(0x5b6b7c);
const Rgb kWhite = Hex(0xffffff);
const Rgb kRed = Hex(0xe0475b);
const Rgb kGreen = Hex(0x35a55c);

// The skin's img/ folder. main sets it before anything is drawn; Picture falls back on it when no
// folder is given, and the wait animation builds its path from it.
std::string g_folder;
// Counts pictures that could not be written. Drawing goes on after a failure, so one run attempts
// the whole set, and main turns a count above zero into exit status 1.
int g_failures = 0;

// Replaces the context's current source, a gradient included. The colour stays in force over later
// strokes and fills until the next call, and the glyphs rely on that.
void SetColor(cairo_t* c, Rgb color, double alpha = 1.0) {
    cairo_set_source_rgba(c, color.r, color.g, color.b, alpha);
}

// A picture of the size, drawn by the function and written as PNG.
void Picture(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw,
             const std::string& folder = std::string()) {
    // An empty folder means the skin folder; the window icons pass their own.
    const std::string path = (folder.empty() ? g_folder : folder) + "/" + name;
    if (!art::WritePng("MakeWispArt", path, w, h, [&](cairo_t* c) {
            // Round caps and joins are set before draw runs, so the glyphs need not ask for them.
            // A cap lengthens an open line by half its width at both ends: a bar from 7 to 17 with
            // width 1.8 covers 6.1 to 17.9. Leave that room at the picture's edges.
            cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
            draw(c);
        }))
        ++g_failures;
}

// Covers the whole surface without needing a path, so it belongs before the glyph. With an alpha
// below 1 it blends with what is already there.
void Fill(cairo_t* c, Rgb color, double alpha = 1.0) {
    SetColor(c, color, alpha);
    cairo_paint(c);
}

// A white field of w x h with a one-pixel border of the colour (inputs and
// selects).
void FieldBox(cairo_t* c, double w, double h, Rgb border) {
    SetColor(c, kWhite);
    // The half-pixel inset keeps the border sharp: a line of width 1 centred on 0.5 covers exactly
    // the pixels from 0 to 1, and for w = 200 the right edge at 199.5 covers 199 to 200.
    RoundedRect(c, 0.5, 0.5, w - 1, h - 1, 2);
    // The path must be preserved here, because a plain cairo_fill clears it and the border stroke
    // below would have nothing to draw.
    cairo_fill_preserve(c);
    SetColor(c, border);
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
}

// ---- glyphs, drawn into a square of side s at (x, y) ----

void ArrowDown(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    // Positions are fractions of s, so one shape serves a tab (s = 22) as well as an empty-list
    // picture (s = 61). The line width is in pixels and does not scale with s, so the caller has
    // to choose one that suits the size.
    SetColor(c, color);
    cairo_set_line_width(c, width);
    cairo_move_to(c, x + s / 2, y + s * 0.18);
    cairo_line_to(c, x + s / 2, y + s * 0.62);
    cairo_move_to(c, x + s * 0.3, y + s * 0.44);
    // The head is a separate subpath whose tip, at 0.64, lies just below the shaft's end at 0.62,
    // so the shaft's cap does not stick out of the tip.
    cairo_line_to(c, x + s / 2, y + s * 0.64);
    cairo_line_to(c, x + s * 0.7, y + s * 0.44);
    cairo_stroke(c);
    // The tray line under the arrow. The stroke above has emptied the path, so this starts afresh.
    cairo_move_to(c, x + s * 0.22, y + s * 0.8);
    cairo_line_to(c, x + s * 0.78, y + s * 0.8);
    cairo_stroke(c);
}

void Check(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    SetColor(c, color);
    cairo_set_line_width(c, width);
    // The ring has radius 0.36 of s around the middle, and the tick stays inside it. The ring
    // comes with the glyph wherever it is used: at (3, 3) with s = 10 it has radius 3.6 around (8,
    // 8).
    cairo_arc(c, x + s / 2, y + s / 2, s * 0.36, 0, 2 * M_PI);
    cairo_stroke(c);
    cairo_move_to(c, x + s * 0.32, y + s * 0.52);
    cairo_line_to(c, x + s * 0.45, y + s * 0.65);
    cairo_line_to(c, x + s * 0.69, y + s * 0.38);
    cairo_stroke(c);
}

// Drawn as three strokes: the lid with its handle, the body, and two ribs. The body is left open
// at the top, 0.04 of s below the lid, and narrows from 0.46 of s to 0.36, which is why the ribs
// lean inwards as they go down.
void Bin(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    SetColor(c, color);
    cairo_set_line_width(c, width);
    cairo_move_to(c, x + s * 0.2, y + s * 0.28);
    cairo_line_to(c, x + s * 0.8, y + s * 0.28);
    cairo_move_to(c, x + s * 0.4, y + s * 0.28);
    cairo_line_to(c, x + s * 0.43, y + s * 0.17);
    cairo_line_to(c, x + s * 0.57, y + s * 0.17);
    cairo_line_to(c, x + s * 0.6, y + s * 0.28);
    cairo_stroke(c);
    cairo_move_to(c, x + s * 0.27, y + s * 0.32);
    cairo_line_to(c, x + s * 0.32, y + s * 0.84);
    cairo_line_to(c, x + s * 0.68, y + s * 0.84);
    cairo_line_to(c, x + s * 0.73, y + s * 0.32);
    cairo_stroke(c);
    cairo_move_to(c, x + s * 0.44, y + s * 0.42);
    cairo_line_to(c, x + s * 0.45, y + s * 0.74);
    cairo_move_to(c, x + s * 0.56, y + s * 0.42);
    cairo_line_to(c, x + s * 0.55, y + s * 0.74);
    cairo_stroke(c);
}

void Folder(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    SetColor(c, color);
    cairo_set_line_width(c, width);
    // The back of the folder with its tab, an open line that ends where the front panel begins.
    cairo_move_to(c, x + s * 0.14, y + s * 0.78);
    cairo_line_to(c, x + s * 0.14, y + s * 0.26);
    cairo_line_to(c, x + s * 0.4, y + s * 0.26);
    cairo_line_to(c, x + s * 0.48, y + s * 0.34);
    cairo_line_to(c, x + s * 0.82, y + s * 0.34);
    cairo_line_to(c, x + s * 0.82, y + s * 0.44);
    cairo_move_to(c, x + s * 0.14, y + s * 0.78);
    cairo_line_to(c, x + s * 0.26, y + s * 0.46);
    cairo_line_to(c, x + s * 0.9, y + s * 0.46);
    cairo_line_to(c, x + s * 0.78, y + s * 0.78);
    // Closes only the subpath begun by the last cairo_move_to, which is the front panel; the back
    // stays open. Both are then drawn by the one stroke.
    cairo_close_path(c);
    cairo_stroke(c);
}

void Document(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    SetColor(c, color);
    cairo_set_line_width(c, width);
    cairo_move_to(c, x + s * 0.26, y + s * 0.14);
    cairo_line_to(c, x + s * 0.58, y + s * 0.14);
    cairo_line_to(c, x + s * 0.76, y + s * 0.32);
    cairo_line_to(c, x + s * 0.76, y + s * 0.86);
    cairo_line_to(c, x + s * 0.26, y + s * 0.86);
    // The outline must be closed before the next cairo_move_to. Afterwards a close would act on
    // the folded corner or a text line instead.
    cairo_close_path(c);
    cairo_move_to(c, x + s * 0.58, y + s * 0.14);
    cairo_line_to(c, x + s * 0.58, y + s * 0.32);
    cairo_line_to(c, x + s * 0.76, y + s * 0.32);
    cairo_move_to(c, x + s * 0.36, y + s * 0.52);
    cairo_line_to(c, x + s * 0.66, y + s * 0.52);
    cairo_move_to(c, x + s * 0.36, y + s * 0.68);
    cairo_line_to(c, x + s * 0.66, y + s * 0.68);
    cairo_stroke(c);
}

void Globe(cairo_t* c, double x, double y, double s, Rgb color, double width) {
    SetColor(c, color);
    cairo_set_line_width(c, width);
    const double cx = x + s / 2, cy = y + s / 2, r = s * 0.38;
    cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
    // Stroking here also empties the path. Otherwise the next arc would be joined to this circle
    // by a straight line, since cairo_arc connects to an existing current point.
    cairo_stroke(c);
    cairo_save(c);
    cairo_translate(c, cx, cy);
    // Squeezes the circle into the meridian's ellipse: for s = 20, r is 7.6 and the ellipse is
    // 3.42 wide to either side.
    cairo_scale(c, 0.45, 1.0);
    cairo_arc(c, 0, 0, r, 0, 2 * M_PI);
    // The scale is undone before the stroke. The path keeps its squeezed shape, but the pen is
    // round again; stroked under the scale, the line would be thinner at the sides than at top and
    // bottom.
    cairo_restore(c);
    cairo_stroke(c);
    cairo_move_to(c, cx - r, cy);
    cairo_line_to(c, cx + r, cy);
    cairo_stroke(c);
}

// A round button: a circle outline and the glyph.
void RoundButton(cairo_t* c, double s, Rgb ring, bool filled, const std::function<void(cairo_t*, Rgb)>& glyph) {
    // The glyph is told its colour, white on a filled disc and the ring's own on an outline, so
    // one glyph serves both looks. The glyphs used here have fixed coordinates around (11, 11),
    // which is the centre only when s is 22.
    if (filled) {
        SetColor(c, ring);
        cairo_arc(c, s / 2, s / 2, s / 2 - 1, 0, 2 * M_PI);
        cairo_fill(c);
        glyph(c, kWhite);
    } else {
        SetColor(c, ring);
        cairo_set_line_width(c, 1.4);
        // The radius leaves room for the line: with s = 22 it is 9.8, and half of the 1.4 width
        // takes the ring to 10.5, inside the picture's 11.
        cairo_arc(c, s / 2, s / 2, s / 2 - 1.2, 0, 2 * M_PI);
        cairo_stroke(c);
        glyph(c, ring);
    }
}

// Fixed coordinates for a 22-pixel button. The bars cover 7.5 to 9.7 and 12.3 to 14.5, evenly
// placed about x = 11, and 6.5 to 15.5 downwards, centred on 11 as well.
void PauseGlyph(cairo_t* c, Rgb color) {
    SetColor(c, color);
    cairo_rectangle(c, 7.5, 6.5, 2.2, 9);
    cairo_rectangle(c, 12.3, 6.5, 2.2, 9);
    cairo_fill(c);
}

// The triangle reaches from 8.6 to 15.4, so its box is centred right of 11, but its centre of
// gravity is at x = (8.6 + 15.4 + 8.6) / 3, about 10.9. That is what makes it look centred in the
// ring.
void PlayGlyph(cairo_t* c, Rgb color) {
    SetColor(c, color);
    cairo_move_to(c, 8.6, 6.2);
    cairo_line_to(c, 15.4, 11);
    cairo_line_to(c, 8.6, 15.8);
    cairo_close_path(c);
    cairo_fill(c);
}

void AgainGlyph(cairo_t* c, Rgb color) {
    SetColor(c, color);
    cairo_set_line_width(c, 1.6);
    // Angles grow clockwise because y points down. The arc runs from -63 to 252 degrees, 315
    // degrees in all, and leaves a gap of 45 degrees at the top. The filled arrowhead below sits
    // on its starting end, near (13.1, 6.9).
    cairo_arc(c, 11, 11, 4.6, -M_PI * 0.35, M_PI * 1.4);
    cairo_stroke(c);
    cairo_move_to(c, 13.2, 4.6);
    cairo_line_to(c, 15.6, 7.4);
    cairo_line_to(c, 12.0, 8.2);
    cairo_close_path(c);
    cairo_fill(c);
}

// Two diagonals between 7.8 and 14.2, centred on (11, 11) like the other glyphs for the 22-pixel
// round buttons.
void CrossGlyph(cairo_t* c, Rgb color) {
    SetColor(c, color);
    cairo_set_line_width(c, 1.6);
    cairo_move_to(c, 7.8, 7.8);
    cairo_line_to(c, 14.2, 14.2);
    cairo_move_to(c, 14.2, 7.8);
    cairo_line_to(c, 7.8, 14.2);
    cairo_stroke(c);
}

// The program's mark: a blue rounded square, a white arrow into a tray.
void Mark(cairo_t* c, double s) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.25, 0.62, 0.97);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.09, 0.40, 0.76);
    RoundedRect(c, s * 0.04, s * 0.04, s * 0.92, s * 0.92, s * 0.2);
    // The context takes its own reference to the pattern, so the one created above must still be
    // released below, once, or it leaks.
    cairo_set_source(c, g);
    cairo_fill(c);
    cairo_pattern_destroy(g);
    // The line grows with the icon: 1.44 at 16 pixels, 2.88 at 32 and 4.32 at 48. The floor of 1.4
    // takes effect only below a size of about 15.6.
    ArrowDown(c, s * 0.1, s * 0.08, s * 0.8, kWhite, std::max(1.4, s * 0.09));
}

// A list tab of the left column: its state's ground and the glyph.
void Tab(const std::string& name, const std::function<void(cairo_t*, double, double, double, Rgb, double)>& glyph,
         int kind) {
    Picture(name, 154, 44, [&](cairo_t* c) {
        // kind 0 is the selected tab, 1 the unselected and 2 the one under the mouse; any value
        // other than 0 and 1 gets the hover ground.
        if (kind == 0) {
            Fill(c, kBlue);
            SetColor(c, kDeepBlue);
            cairo_rectangle(c, 0, 0, 4, 44);
            cairo_fill(c);
            // The glyph's square of 22 starts at y = 11, which centres it in the height of 44. It
            // ends at x = 42, and the space to its right stays plain.
            glyph(c, 20, 11, 22, kWhite, 1.7);
        } else {
            Fill(c, kind == 1 ? Hex(0xeef3f9) : Hex(0xdde9f6));
            glyph(c, 20, 11, 22, kind == 1 ? kDark : kBlue, 1.7);
        }
    });
}

// A flat text button of the given width and height.
void TextButton(const std::string& name, int w, int h, Rgb top, Rgb bottom, Rgb border) {
    Picture(name, w, h, [&](cairo_t* c) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
        cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
        RoundedRect(c, 0.5, 0.5, w - 1, h - 1, 3);
        cairo_set_source(c, g);
        cairo_fill_preserve(c);
        // Releasing the pattern here is fine although the path is still in use: the context holds
        // its own reference until SetColor replaces the source for the border.
        cairo_pattern_destroy(g);
        SetColor(c, border);
        cairo_set_line_width(c, 1);
        cairo_stroke(c);
    });
}

// The settings window: its radios and check boxes (each with the larger
// step of its click animation), the tab headers, the repair button, the
// Scan button's active look; the sort menu's mark.
void DrawSettingsArt() {
    auto radio = [](const char* name, int size, bool selected) {
        Picture(name, size, size, [size, selected](cairo_t* c) {
            const double m = size / 2.0;
            SetColor(c, kWhite);
            // For size 14 the radius is 5.5, and the outline of width 1.2 reaches 6.1, within the
            // 7 available.
            cairo_arc(c, m, m, m - 1.5, 0, 2 * M_PI);
            cairo_fill_preserve(c);
            SetColor(c, selected ? kBlue : Hex(0x9fb0c3));
            cairo_set_line_width(c, 1.2);
            cairo_stroke(c);
            // An unselected radio ends with its outline. For a selected one the source is still
            // the blue of the outline, so the dot needs no colour of its own; its radius is 7 /
            // 2.4, about 2.9.
            if (!selected) return;
            cairo_arc(c, m, m, m / 2.4, 0, 2 * M_PI);
            cairo_fill(c);
        });
    };
    radio("radio.png", 14, false);
    radio("radio_selected.png", 14, true);
    radio("radio_selected_big.png", 14, true);
    auto check = [](const char* name, bool on, double grow) {
        Picture(name, 16, 16, [on, grow](cairo_t* c) {
            SetColor(c, on ? kBlue : kWhite);
            // grow pushes the box out on all four sides. At 0 it lies between 1.5 and 14.5; at 1
            // between 0.5 and 15.5, where the border just reaches the edge of the 16-pixel
            // picture. A larger value would be cut off.
            RoundedRect(c, 1.5 - grow, 1.5 - grow, 13 + 2 * grow, 13 + 2 * grow, 2);
            cairo_fill_preserve(c);
            SetColor(c, on ? kDeepBlue : Hex(0x9fb0c3));
            cairo_set_line_width(c, 1);
            cairo_stroke(c);
            if (on) Check(c, 3, 3, 10, kWhite, 2);
        });
    };
    check("icon_message_list.png", false, 0);
    check("icon_message_list_big.png", false, 1);
    check("icon_message_list_selected.png", true, 0);
    check("icon_message_list_selected_big.png", true, 1);
    // The three grounds of a tab header are plain colour without any text, and they share one size
    // so that they can replace one another.
    Picture("setting_basic_click.png", 130, 36, [](cairo_t* c) { Fill(c, kBlue); });
    Picture("setting_basic_unclicked.png", 130, 36, [](cairo_t* c) { Fill(c, Hex(0xeef2f6)); });
    Picture("setting_basic_hover.png", 130, 36, [](cairo_t* c) { Fill(c, Hex(0xd6e6f7)); });
    TextButton("right_selected.png", 90, 22, Hex(0x3c95ee), Hex(0x1f74cc), Hex(0x1a66b6));
    TextButton("scan_hover.png", 64, 26, Hex(0xffffff), Hex(0xd6e6f7), Hex(0x3c95ee));
    Picture("sortselect.png", 16, 16, [](cairo_t* c) { Check(c, 3, 3, 10, kBlue, 2); });
}

// The search and resource panes (their radios are the settings window's):
// the selects, the close button of the search tab, the wait animation and
// the error sign.
void DrawSearchArt() {
    Picture("close_square_seclect.png", 16, 16, [](cairo_t* c) {
        SetColor(c, Hex(0x5b7fa8));
        RoundedRect(c, 1.5, 1.5, 13, 13, 2);
        cairo_set_line_width(c, 1);
        // The box must be stroked before the width changes. Cairo applies the width in force at
        // the time of the stroke to the whole path, so a single stroke at the end would draw box
        // and cross alike.
        cairo_stroke(c);
        cairo_set_line_width(c, 1.4);
        cairo_move_to(c, 5.2, 5.2);
        cairo_line_to(c, 10.8, 10.8);
        cairo_move_to(c, 10.8, 5.2);
        cairo_line_to(c, 5.2, 10.8);
        cairo_stroke(c);
    });
    // A select: its left five columns, one plain column stretched, then the
    // arrow part at its right.
    for (bool focus : {false, true}) {
        Picture(focus ? "select_focus.png" : "select.png", 30, 30, [focus](cairo_t* c) {
            FieldBox(c, 30, 30, focus ? Hex(0x3d8ee5) : Hex(0xb7c6d8));
            SetColor(c, kDark);
            // The arrow covers x from 16 to 24, which leaves the columns between the left border
            // and x = 16 plain for stretching. Moving it left would bring it towards the stretched
            // column. Its height, 12.5 to 17.5, is centred on 15.
            cairo_move_to(c, 16, 12.5);
            cairo_line_to(c, 24, 12.5);
            cairo_line_to(c, 20, 17.5);
            cairo_close_path(c);
            cairo_fill(c);
        });
    }
    Picture("error.png", 40, 40, [](cairo_t* c) {
        SetColor(c, kRed);
        cairo_arc(c, 20, 20, 17, 0, 2 * M_PI);
        cairo_fill(c);
        SetColor(c, kWhite);
        cairo_set_line_width(c, 3.2);
        // With its round caps the bar really spans 8.4 to 24.6, which keeps it clear of the dot
        // below, whose top is at 27.
        cairo_move_to(c, 20, 10);
        cairo_line_to(c, 20, 23);
        cairo_stroke(c);
        cairo_arc(c, 20, 29, 2, 0, 2 * M_PI);
        cairo_fill(c);
    });
    // Twelve dots on a ring, the brightest one going round.
    if (!art::WriteGifAnimation("MakeWispArt", g_folder + "/waiting.gif", 40, 40, 12, 8, kBlue,
                                [](cairo_t* c, int step) {
                                    for (int i = 0; i < 12; ++i) {
                                        // The quarter turn taken off puts dot 0 at the top; higher
                                        // numbers follow clockwise.
                                        const double angle = 2 * M_PI * i / 12 - M_PI / 2;
                                        // How many steps ago the bright spot was at this dot.
                                        // Adding 12 keeps the remainder from going negative: at
                                        // step 2, dot 11 gives (2 - 11 + 12) % 12 = 3.
                                        const int age = (step - i + 12) % 12;
                                        // The tail fades by 0.15 a step, from 1.0 at age 0 to 0.25
                                        // at age 5. Older dots stay at 0.18, so the whole ring
                                        // remains visible.
                                        SetColor(c, kBlue, age < 6 ? 1.0 - age * 0.15 : 0.18);
                                        cairo_arc(c, 20 + 13 * cos(angle), 20 + 13 * sin(angle), 3, 0, 2 * M_PI);
                                        cairo_fill(c);
                                    }
                                }))
        ++g_failures;
}

// Goes through the skin area by area and finishes with the settings and search pictures. The local
// tables pair file names with glyph functions that take their colour as an argument, so the looks
// of a button share one shape.
void DrawSkin() {
    // The caption.
    Picture("captionbg.png", 4, 62, [](cairo_t* c) {
        // The gradient runs only downwards, so the picture's four columns are alike and it can be
        // widened without a visible seam.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 62);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.56, 0.92);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.11, 0.42, 0.78);
        cairo_set_source(c, g);
        cairo_paint(c);
        cairo_pattern_destroy(g);
    });
    Picture("logo.png", 38, 38, [](cairo_t* c) {
        SetColor(c, kWhite, 0.95);
        RoundedRect(c, 1, 1, 36, 36, 8);
        cairo_fill(c);
        ArrowDown(c, 4, 3, 30, kBlue, 3.2);
    });
    Picture("tab_sel.png", 96, 30, [](cairo_t* c) {
        SetColor(c, kWhite);
        // Only the upper corners are rounded. The first arc starts at (0, 5) and ends at (5, 0),
        // the second goes from (91, 0) to (96, 5); the lower corners stay square and meet the
        // bottom edge.
        cairo_move_to(c, 0, 30);
        cairo_line_to(c, 0, 5);
        cairo_arc(c, 5, 5, 5, M_PI, 1.5 * M_PI);
        cairo_line_to(c, 91, 0);
        cairo_arc(c, 91, 5, 5, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(c, 96, 30);
        cairo_close_path(c);
        cairo_fill(c);
    });
    for (int hover = 0; hover < 2; ++hover) {
        const std::string tail = hover ? "_hover.png" : ".png";
        // Draws nothing for the normal look. For the hover look it leaves the source at 22% white,
        // so a button must set its own colour after calling it.
        auto ground = [hover](cairo_t* c) {
            if (!hover) return;
            SetColor(c, kWhite, 0.22);
            RoundedRect(c, 1, 1, 22, 22, 4);
            cairo_fill(c);
        };
        Picture("btn_min" + tail, 24, 24, [&](cairo_t* c) {
            ground(c);
            SetColor(c, kWhite);
            cairo_set_line_width(c, 1.8);
            cairo_move_to(c, 7, 13);
            cairo_line_to(c, 17, 13);
            cairo_stroke(c);
        });
        Picture("btn_close" + tail, 24, 24, [&](cairo_t* c) {
            // The close button has a red ground of its own under the mouse in place of the shared
            // pale one.
            if (hover) {
                SetColor(c, kRed);
                RoundedRect(c, 1, 1, 22, 22, 4);
                cairo_fill(c);
            }
            SetColor(c, kWhite);
            cairo_set_line_width(c, 1.8);
            cairo_move_to(c, 8, 8);
            cairo_line_to(c, 16, 16);
            cairo_move_to(c, 16, 8);
            cairo_line_to(c, 8, 16);
            cairo_stroke(c);
        });
        Picture("btn_skin" + tail, 24, 24, [&](cairo_t* c) {
            ground(c);
            SetColor(c, kWhite);
            cairo_set_line_width(c, 1.5);
            cairo_move_to(c, 9, 6);
            cairo_line_to(c, 5.5, 8.5);
            cairo_line_to(c, 7, 11.5);
            cairo_line_to(c, 8.5, 10.8);
            cairo_line_to(c, 8.5, 18);
            cairo_line_to(c, 15.5, 18);
            cairo_line_to(c, 15.5, 10.8);
            cairo_line_to(c, 17, 11.5);
            cairo_line_to(c, 18.5, 8.5);
            cairo_line_to(c, 15, 6);
            // The neckline of the shirt, from (15, 6) back to (9, 6). Both control points are at y
            // = 8, so the curve dips to 7.5 at its middle.
            cairo_curve_to(c, 14, 8, 10, 8, 9, 6);
            cairo_close_path(c);
            cairo_stroke(c);
        });
        Picture("btn_menu" + tail, 24, 24, [&](cairo_t* c) {
            ground(c);
            SetColor(c, kWhite);
            cairo_set_line_width(c, 1.6);
            for (double y : {8.0, 12.0, 16.0}) {
                cairo_move_to(c, 7, y);
                cairo_line_to(c, 17, y);
            }
            cairo_stroke(c);
        });
    }

    // The list tabs of the left column.
    const struct {
        const char* name;
        std::function<void(cairo_t*, double, double, double, Rgb, double)> glyph;
    } tabs[] = {{"downloading", ArrowDown}, {"finished", Check}, {"dustbin", Bin}};
    // A row supplies the stem of three file names, and the tail has to match the kind passed to
    // Tab: 0 for _sel, 1 for _unselect, 2 for _hover.
    for (const auto& t : tabs) {
        Tab(std::string(t.name) + "_sel.png", t.glyph, 0);
        Tab(std::string(t.name) + "_unselect.png", t.glyph, 1);
        Tab(std::string(t.name) + "_hover.png", t.glyph, 2);
    }

    // The command bar.
    Picture("bannerbg.png", 4, 35, [](cairo_t* c) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 35);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.985, 0.99, 1.0);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.93, 0.95, 0.975);
        cairo_set_source(c, g);
        cairo_paint(c);
        cairo_pattern_destroy(g);
        SetColor(c, Hex(0xd3dce7));
        // Covers exactly the last pixel row, 34 to 35, as a line under the bar. It is painted
        // after the gradient, which would otherwise hide it.
        cairo_rectangle(c, 0, 34, 4, 1);
        cairo_fill(c);
    });
    Picture("divider.png", 2, 16, [](cairo_t* c) {
        // A grey column beside a white one, which reads as an engraved line.
        SetColor(c, Hex(0xcbd5e1));
        cairo_rectangle(c, 0, 0, 1, 16);
        cairo_fill(c);
        SetColor(c, kWhite);
        cairo_rectangle(c, 1, 0, 1, 16);
        cairo_fill(c);
    });
    Picture("add.png", 12, 16, [](cairo_t* c) {
        SetColor(c, kBlue);
        cairo_set_line_width(c, 2);
        // A line of width 2 centred on x = 6 fills the pixels 5 to 7 exactly and stays sharp. The
        // horizontal bar with its caps spans 0 to 12, the full width of the picture, so there is
        // no room for a thicker or longer one.
        cairo_move_to(c, 6, 3);
        cairo_line_to(c, 6, 13);
        cairo_move_to(c, 1, 8);
        cairo_line_to(c, 11, 8);
        cairo_stroke(c);
    });
    Picture("setting.png", 12, 16, [](cairo_t* c) {
        SetColor(c, kBlue);
        cairo_set_line_width(c, 1.6);
        cairo_arc(c, 6, 8, 2, 0, 2 * M_PI);
        cairo_stroke(c);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            // Eight teeth, 45 degrees apart, from radius 3.4 to 5.2. The cap adds half of 1.6, so
            // a tooth ends at 6.0, exactly half the picture's width.
            cairo_move_to(c, 6 + 3.4 * std::cos(a), 8 + 3.4 * std::sin(a));
            cairo_line_to(c, 6 + 5.2 * std::cos(a), 8 + 5.2 * std::sin(a));
        }
        cairo_stroke(c);
    });
    Picture("sort.png", 25, 22, [](cairo_t* c) {
        SetColor(c, kDark);
        cairo_set_line_width(c, 1.5);
        cairo_move_to(c, 8, 5);
        cairo_line_to(c, 8, 17);
        cairo_move_to(c, 5, 8);
        cairo_line_to(c, 8, 5);
        cairo_line_to(c, 11, 8);
        cairo_move_to(c, 16, 5);
        cairo_line_to(c, 16, 17);
        cairo_move_to(c, 13, 14);
        cairo_line_to(c, 16, 17);
        cairo_line_to(c, 19, 14);
        cairo_stroke(c);
    });
    // The order of the rows matters: listBarButtons below takes these glyphs by index, 0 to 3. A
    // row inserted or moved here would put the wrong glyph in its pictures.
    const struct {
        const char* name;
        std::function<void(cairo_t*, Rgb)> glyph;
    } barButtons[] = {
        {"bar_start", [](cairo_t* c, Rgb color) {
             SetColor(c, color);
             cairo_move_to(c, 9, 6);
             cairo_line_to(c, 17, 11);
             cairo_line_to(c, 9, 16);
             cairo_close_path(c);
             cairo_fill(c);
         }},
        {"bar_pause", [](cairo_t* c, Rgb color) {
             SetColor(c, color);
             cairo_rectangle(c, 8, 6, 2.6, 10);
             cairo_rectangle(c, 13.4, 6, 2.6, 10);
             cairo_fill(c);
         }},
        {"bar_delete", [](cairo_t* c, Rgb color) { Bin(c, 2, 0, 20, color, 1.4); }},
        {"bar_folder", [](cairo_t* c, Rgb color) { Folder(c, 2, 0, 21, color, 1.4); }},
    };
    for (const auto& b : barButtons) {
        Picture(std::string(b.name) + ".png", 24, 22, [&](cairo_t* c) { b.glyph(c, kDark); });
        Picture(std::string(b.name) + "_hover.png", 24, 22, [&](cairo_t* c) {
            SetColor(c, Hex(0xd6e6f7));
            // The highlight has to be drawn before the glyph, or it would cover it.
            RoundedRect(c, 0.5, 0.5, 23, 21, 3);
            cairo_fill(c);
            b.glyph(c, kBlue);
        });
    }
    // The images the list bars take as the selection changes: the normal
    // look and the grey one of a disabled button (the bars' own names).
    const struct {
        const char* normal;
        const char* grey;
        std::function<void(cairo_t*, Rgb)> glyph;
    } listBarButtons[] = {
        {"start.png", "start_grey.png", barButtons[0].glyph},
        {"pause1.png", "pause_gey.png", barButtons[1].glyph},
        {"del1.png", "del_grey.png", barButtons[2].glyph},
        // folder.png, the items' own, serves the bar too.
        {nullptr, "folder_grey.png", barButtons[3].glyph},
        {"revert.png", "revert_grey.png", AgainGlyph},
        {"openfile.png", "openfile_grey.png", [](cairo_t* c, Rgb color) { Document(c, 2, 0, 21, color, 1.4); }},
    };
    for (const auto& b : listBarButtons) {
        // A row without a normal picture has a null name, and building a std::string from null is
        // undefined, so the test must come first.
        if (b.normal) Picture(b.normal, 24, 22, [&](cairo_t* c) { b.glyph(c, kBlue); });
        Picture(b.grey, 24, 22, [&](cairo_t* c) { b.glyph(c, Hex(0xc2cad3)); });
    }
    // The delete confirmation's check box, set and clear.
    Picture("check_box.png", 16, 16, [](cairo_t* c) {
        SetColor(c, kWhite);
        RoundedRect(c, 1.5, 1.5, 13, 13, 2);
        cairo_fill_preserve(c);
        SetColor(c, Hex(0x9fb0c3));
        cairo_set_line_width(c, 1);
        cairo_stroke(c);
    });
    Picture("chk_del.png", 16, 16, [](cairo_t* c) {
        SetColor(c, kBlue);
        RoundedRect(c, 1.5, 1.5, 13, 13, 2);
        cairo_fill(c);
        SetColor(c, kWhite);
        cairo_set_line_width(c, 1.8);
        // The tick is drawn directly, since Check would bring its ring along into the box.
        cairo_move_to(c, 4.5, 8.2);
        cairo_line_to(c, 7, 10.8);
        cairo_line_to(c, 11.6, 5.4);
        cairo_stroke(c);
    });
    // The glyph's square is 16 wide in a picture of 12, hence the start at -2. The lid then runs
    // from 1.2 to 10.8, and with its caps still fits.
    Picture("clearblack.png", 12, 16, [](cairo_t* c) { Bin(c, -2, 0, 16, kGrey, 1.3); });
    Picture("clear.png", 12, 16, [](cairo_t* c) { Bin(c, -2, 0, 16, kBlue, 1.3); });

    // The task items.
    Picture("filetype.png", 40, 40, [](cairo_t* c) {
        SetColor(c, kWhite);
        cairo_move_to(c, 7, 2);
        cairo_line_to(c, 25, 2);
        cairo_line_to(c, 34, 11);
        cairo_line_to(c, 34, 38);
        cairo_line_to(c, 7, 38);
        cairo_close_path(c);
        cairo_fill_preserve(c);
        SetColor(c, Hex(0xa9b8c9));
        cairo_set_line_width(c, 1.2);
        cairo_stroke(c);
        // The folded corner is filled after the outline and so covers the inner half of the line
        // along the cut.
        SetColor(c, Hex(0xdfe7f0));
        cairo_move_to(c, 25, 2);
        cairo_line_to(c, 25, 11);
        cairo_line_to(c, 34, 11);
        cairo_close_path(c);
        cairo_fill(c);
        SetColor(c, kBlue);
        // The blue band starts at x = 3, four pixels outside the page's left edge at 7, and ends
        // at 27. The white arrow at x = 15 is centred on the band, not on the page.
        RoundedRect(c, 3, 21, 24, 11, 2);
        cairo_fill(c);
        SetColor(c, kWhite);
        cairo_set_line_width(c, 1.4);
        cairo_move_to(c, 15, 23);
        cairo_line_to(c, 15, 29);
        cairo_move_to(c, 12, 26.5);
        cairo_line_to(c, 15, 29.5);
        cairo_line_to(c, 18, 26.5);
        cairo_stroke(c);
    });
    // The three parts of the progress bar are flat colour at the same size, so they line up and
    // can be stretched freely.
    Picture("progressfront.png", 4, 2, [](cairo_t* c) { Fill(c, Hex(0x2f8ceb)); });
    Picture("progressfrontdisable.png", 4, 2, [](cairo_t* c) { Fill(c, Hex(0xb3bdc8)); });
    Picture("progressbg.png", 4, 2, [](cairo_t* c) { Fill(c, Hex(0xdfe6ee)); });
    const struct {
        const char* name;
        std::function<void(cairo_t*, Rgb)> glyph;
    } itemButtons[] = {{"pause", PauseGlyph}, {"continue", PlayGlyph}, {"redownload", AgainGlyph}};
    for (const auto& b : itemButtons) {
        // The normal look is a blue outline with a blue glyph; the hover look below is a blue disc
        // with a white one.
        Picture(std::string(b.name) + ".png", 22, 22, [&](cairo_t* c) { RoundButton(c, 22, kBlue, false, b.glyph); });
        Picture(std::string(b.name) + "_hover.png", 22, 22, [&](cairo_t* c) { RoundButton(c, 22, kBlue, true, b.glyph); });
    }
    Picture("delete.png", 22, 22, [](cairo_t* c) { RoundButton(c, 22, Hex(0x8c99a8), false, CrossGlyph); });
    // Unlike the other item buttons, this one also changes its colour under the mouse, from grey
    // to red.
    Picture("delete_hover.png", 22, 22, [](cairo_t* c) { RoundButton(c, 22, kRed, true, CrossGlyph); });
    Picture("delete_disable.png", 22, 22, [](cairo_t* c) { RoundButton(c, 22, Hex(0xd3d9e0), false, CrossGlyph); });
    Picture("file.png", 22, 22, [](cairo_t* c) { Document(c, 1, 1, 20, kBlue, 1.4); });
    Picture("file_grey.png", 22, 22, [](cairo_t* c) { Document(c, 1, 1, 20, Hex(0xc2cad3), 1.4); });
    Picture("folder.png", 22, 22, [](cairo_t* c) { Folder(c, 1, 1, 20, kBlue, 1.4); });
    Picture("online.png", 20, 20, [](cairo_t* c) { Globe(c, 0, 0, 20, kBlue, 1.3); });
    Picture("restore.png", 22, 22, [](cairo_t* c) { RoundButton(c, 22, kGreen, false, AgainGlyph); });
    // The three status dots differ only in colour. Radius 5 around (6, 6) leaves a margin of one
    // pixel for the smoothed edge.
    Picture("statusdone.png", 12, 12, [](cairo_t* c) {
        SetColor(c, kGreen);
        cairo_arc(c, 6, 6, 5, 0, 2 * M_PI);
        cairo_fill(c);
    });
    Picture("statusfailed.png", 12, 12, [](cairo_t* c) {
        SetColor(c, kRed);
        cairo_arc(c, 6, 6, 5, 0, 2 * M_PI);
        cairo_fill(c);
    });
    Picture("statusdoing.png", 12, 12, [](cairo_t* c) {
        SetColor(c, kBlue);
        cairo_arc(c, 6, 6, 5, 0, 2 * M_PI);
        cairo_fill(c);
    });

    // The scroll bar: 10 pixels wide.
    Picture("track.png", 10, 4, [](cairo_t* c) {
        Fill(c, Hex(0xf1f4f8));
    });
    Picture("arrow_up.png", 10, 10, [](cairo_t* c) {
        // The same ground as track.png; change them together, or the arrows will stand out from
        // the track.
        Fill(c, Hex(0xf1f4f8));
        SetColor(c, kGrey);
        cairo_move_to(c, 2, 7);
        cairo_line_to(c, 5, 3.5);
        cairo_line_to(c, 8, 7);
        cairo_close_path(c);
        cairo_fill(c);
    });
    Picture("arrow_down.png", 10, 10, [](cairo_t* c) {
        Fill(c, Hex(0xf1f4f8));
        SetColor(c, kGrey);
        cairo_move_to(c, 2, 3);
        cairo_line_to(c, 5, 6.5);
        cairo_line_to(c, 8, 3);
        cairo_close_path(c);
        cairo_fill(c);
    });
    Picture("slider.png", 10, 4, [](cairo_t* c) {
        SetColor(c, Hex(0xc6d0dc));
        // Only x from 2 to 8 is painted. The two columns at either side are left alone, which
        // makes the slider narrower than the 10-pixel bar.
        cairo_rectangle(c, 2, 0, 6, 4);
        cairo_fill(c);
    });
    Picture("slider_mark.png", 4, 5, [](cairo_t* c) {
        SetColor(c, Hex(0x9fadbd));
        // Three ridges at 0, 2 and 4, one pixel high with one-pixel gaps, which uses up the height
        // of 5. They are gathered into one path and filled together.
        for (double y : {0.0, 2.0, 4.0}) cairo_rectangle(c, 0, y, 4, 1);
        cairo_fill(c);
    });

    // The tips panel and the buttons of the new-task window.
    TextButton("tipbtn.png", 76, 24, Hex(0x3c95ee), Hex(0x1f74cc), Hex(0x1a66b6));
    TextButton("button.png", 82, 28, Hex(0x3c95ee), Hex(0x1f74cc), Hex(0x1a66b6));
    // Same size and border as button.png with a lighter gradient, so the button brightens under
    // the mouse without shifting.
    TextButton("button_hover.png", 82, 28, Hex(0x55a6f5), Hex(0x2a82d8), Hex(0x1a66b6));
    TextButton("button_grey.png", 82, 28, Hex(0xffffff), Hex(0xeef2f6), Hex(0xb8c4d1));
    TextButton("button_grey_hover.png", 82, 28, Hex(0xffffff), Hex(0xe2e9f1), Hex(0x9fb0c3));
    // Its hover picture, scan_hover.png, is drawn in DrawSettingsArt; keep the two sizes equal.
    TextButton("scan.png", 64, 26, Hex(0xffffff), Hex(0xeef2f6), Hex(0xb8c4d1));
    // The border colours of the two input pictures are those of the selects in DrawSearchArt, for
    // the normal and the focused look. Change them together to keep the fields alike.
    Picture("input.png", 200, 26, [](cairo_t* c) { FieldBox(c, 200, 26, Hex(0xb7c6d8)); });
    Picture("input_focus.png", 200, 26, [](cairo_t* c) { FieldBox(c, 200, 26, Hex(0x3d8ee5)); });
    Picture("tip_warn.png", 14, 14, [](cairo_t* c) {
        SetColor(c, kRed);
        cairo_arc(c, 7, 7, 6, 0, 2 * M_PI);
        cairo_fill(c);
        SetColor(c, kWhite);
        // Filled rectangles get no round caps, so the gap between the bar's end at 8.2 and the
        // dot's start at 9.4 stays open even at this size. Both are centred on x = 7.
        cairo_rectangle(c, 6.2, 3.2, 1.6, 5);
        cairo_rectangle(c, 6.2, 9.4, 1.6, 1.6);
        cairo_fill(c);
    });
    Picture("tip_close.png", 16, 16, [](cairo_t* c) {
        SetColor(c, kDark);
        cairo_set_line_width(c, 1.4);
        cairo_move_to(c, 4.5, 4.5);
        cairo_line_to(c, 11.5, 11.5);
        cairo_move_to(c, 11.5, 4.5);
        cairo_line_to(c, 4.5, 11.5);
        cairo_stroke(c);
    });
    Picture("tipsicon.png", 24, 24, [](cairo_t* c) {
        SetColor(c, kBlue);
        cairo_arc(c, 12, 12, 10, 0, 2 * M_PI);
        cairo_fill(c);
        SetColor(c, kWhite);
        // The dot of the letter i spans 5.9 to 9.1 and the stem starts at 10.5. Both are centred
        // on x = 12, the stem covering 10.6 to 13.4.
        cairo_arc(c, 12, 7.5, 1.6, 0, 2 * M_PI);
        cairo_fill(c);
        cairo_rectangle(c, 10.6, 10.5, 2.8, 7.5);
        cairo_fill(c);
    });

    // The empty lists.
    Picture("newdownloading.png", 95, 95, [](cairo_t* c) {
        SetColor(c, Hex(0xe6eef7));
        cairo_arc(c, 47.5, 47.5, 46, 0, 2 * M_PI);
        cairo_fill(c);
        // A square of 61 starting at x = 17 is centred on 47.5, the middle of the disc. The arrow
        // is set two pixels higher than a centred square would be, as is the bin below.
        ArrowDown(c, 17, 15, 61, Hex(0xa7bfd9), 5);
    });
    Picture("doneempty.png", 95, 95, [](cairo_t* c) {
        SetColor(c, Hex(0xe6eef7));
        cairo_arc(c, 47.5, 47.5, 46, 0, 2 * M_PI);
        cairo_fill(c);
        // Starts at 17 in both directions, because the ring of this glyph must share the disc's
        // centre at (47.5, 47.5); any offset would show.
        Check(c, 17, 17, 61, Hex(0xa7bfd9), 5);
    });
    Picture("nodust.png", 95, 95, [](cairo_t* c) {
        SetColor(c, Hex(0xe6eef7));
        cairo_arc(c, 47.5, 47.5, 46, 0, 2 * M_PI);
        cairo_fill(c);
        Bin(c, 17, 15, 61, Hex(0xa7bfd9), 4);
    });
    DrawSettingsArt();
    DrawSearchArt();
}

}  // namespace

// Exit status 2 means wrong arguments, with nothing drawn; 1 means at least one picture could not
// be written; 0 means none failed.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: MakeWispArt SKIN_IMG_FOLDER ICON_FOLDER\n");
        return 2;
    }
    // Must come before DrawSkin, since the paths are built from it as the pictures are drawn;
    // while it is empty they would start at the root folder.
    g_folder = argv[1];
    DrawSkin();
    // Writes icon16.png, icon32.png and icon48.png. The icon folder is passed explicitly; an empty
    // second argument would make Picture fall back on the skin folder.
    for (int size : {16, 32, 48})
        Picture("icon" + std::to_string(size) + ".png", size, size, [size](cairo_t* c) { Mark(c, size); }, argv[2]);
    // Pictures written before or after a failed one are left in place.
    return g_failures ? 1 : 0;
}
