// Draws the default skin's pictures of the tray menu, the yes/no prompt and
// the network prompt at build time, with cairo: the menu items' icons
// (16 x 16) in their three states (as shown, under the mouse, greyed out),
// the desktop item's two pictures for the small and the large desktop, the
// buttons' icons, the login line's figure, the prompts' close button and the
// network prompt's check box (13 x 13, checked and not), and the plug-in
// manager's pictures (its window buttons, the type and tab marks, the
// plug-in and tab icons, the operation buttons, the failure mark), and the
// cloud backup window's (its tabs, check boxes, buttons, direction, idle,
// progress and result pictures).
//
//     MakeSkinArt SKIN_FOLDER   writes traymenures/img/*.png, img/*.png,
//                               pluginmgr/img/*.png and cloudbackup/newimg/,
//                               cloudbackup/img/*.png
//     MakeSkinArt --miniature FILE RRGGBB
//                               a downloadable skin's miniature
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "tools/art/CairoArt.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using art::CheckBox;
using art::Hex;
using art::RoundedRect;
using art::Rgb;

// The three states of an icon.
const Rgb kNormal = Hex(0x4A6A94);
const Rgb kHover = Hex(0x1E6FD9);
const Rgb kDisabled = Hex(0xC4CAD2);

using Drawing = std::function<void(cairo_t*, Rgb)>;

bool Save(const std::string& path, int width, int height, const Drawing& draw, Rgb color) {
    return art::WritePng("MakeSkinArt", path, width, height, [&](cairo_t* cr) {
        cairo_set_line_width(cr, 1.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgb(cr, color.r, color.g, color.b);
        draw(cr, color);
    });
}

void Arrow(cairo_t* cr, double x, double top, double bottom, bool up) {
    const double tip = up ? top : bottom;
    const double dir = up ? 1 : -1;
    cairo_move_to(cr, x, bottom);
    cairo_line_to(cr, x, top);
    cairo_move_to(cr, x - 3, tip + 3 * dir);
    cairo_line_to(cr, x, tip);
    cairo_line_to(cr, x + 3, tip + 3 * dir);
    cairo_stroke(cr);
}

void Cloud(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 5.0, 9.5, 2.6, kPi * 0.5, kPi * 1.5);
    cairo_arc(cr, 8.2, 6.6, 3.6, kPi * 1.1, kPi * 1.95);
    cairo_arc(cr, 12.0, 9.6, 2.5, kPi * 1.5, kPi * 0.5);
    cairo_close_path(cr);
}

// ---- the items' icons, 16 x 16 ----

void Upgrade(cairo_t* cr, Rgb) {
    cairo_arc(cr, 8, 8, 6.3, 0, 2 * kPi);
    cairo_stroke(cr);
    Arrow(cr, 8, 4.6, 11.4, true);
}

void Library(cairo_t* cr, Rgb) {
    // A book, an arrow up on its page.
    RoundedRect(cr, 3.2, 2.2, 9.6, 11.6, 1.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 5.4, 2.4);
    cairo_line_to(cr, 5.4, 13.6);
    cairo_stroke(cr);
    Arrow(cr, 9.3, 5.0, 11.0, true);
}

void Download(cairo_t* cr, Rgb) {
    Cloud(cr);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_set_line_width(cr, 1.6);
    Arrow(cr, 8.2, 8.0, 14.6, false);
    cairo_restore(cr);
}

void Backup(cairo_t* cr, Rgb) {
    Cloud(cr);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_set_line_width(cr, 1.6);
    Arrow(cr, 8.2, 8.0, 14.6, true);
    cairo_restore(cr);
}

void Guide(cairo_t* cr, Rgb) {
    cairo_move_to(cr, 4, 14.2);
    cairo_line_to(cr, 4, 1.8);
    cairo_stroke(cr);
    cairo_move_to(cr, 4.6, 2.4);
    cairo_line_to(cr, 13, 5.2);
    cairo_line_to(cr, 4.6, 8.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Settings(cairo_t* cr, Rgb) {
    // A gear: eight teeth round a wheel with a hole.
    for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_rotate(cr, i * kPi / 4);
        cairo_rectangle(cr, -1.3, -7.2, 2.6, 3.0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_arc(cr, 8, 8, 5.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 8, 8, 2.1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void Home(cairo_t* cr, Rgb) {
    cairo_move_to(cr, 1.8, 8.2);
    cairo_line_to(cr, 8, 2.2);
    cairo_line_to(cr, 14.2, 8.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 3.8, 7.0);
    cairo_line_to(cr, 3.8, 13.6);
    cairo_line_to(cr, 12.2, 13.6);
    cairo_line_to(cr, 12.2, 7.0);
    cairo_stroke(cr);
    cairo_rectangle(cr, 6.6, 9.4, 2.8, 4.2);
    cairo_fill(cr);
}

void Monitor(cairo_t* cr, Rgb) {
    RoundedRect(cr, 1.8, 2.4, 12.4, 8.6, 1.0);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 11.2);
    cairo_line_to(cr, 8, 13.4);
    cairo_move_to(cr, 5.0, 13.6);
    cairo_line_to(cr, 11.0, 13.6);
    cairo_stroke(cr);
}

void MiniMode(cairo_t* cr, Rgb) {
    // The small desktop: a little panel in a corner of the screen.
    RoundedRect(cr, 1.8, 1.8, 12.4, 12.4, 1.2);
    cairo_stroke(cr);
    cairo_rectangle(cr, 8.4, 4.2, 3.6, 7.6);
    cairo_fill(cr);
}

void FullScreen(cairo_t* cr, Rgb) {
    // The large desktop: the whole screen, four corners reaching out.
    const double k = 4.6;
    cairo_move_to(cr, 2, 2 + k);
    cairo_line_to(cr, 2, 2);
    cairo_line_to(cr, 2 + k, 2);
    cairo_move_to(cr, 14 - k, 2);
    cairo_line_to(cr, 14, 2);
    cairo_line_to(cr, 14, 2 + k);
    cairo_move_to(cr, 14, 14 - k);
    cairo_line_to(cr, 14, 14);
    cairo_line_to(cr, 14 - k, 14);
    cairo_move_to(cr, 2 + k, 14);
    cairo_line_to(cr, 2, 14);
    cairo_line_to(cr, 2, 14 - k);
    cairo_stroke(cr);
    cairo_rectangle(cr, 5.4, 5.4, 5.2, 5.2);
    cairo_fill(cr);
}

// ---- the buttons' icons, 16 x 16 ----

void Feedback(cairo_t* cr, Rgb) {
    RoundedRect(cr, 1.8, 3.4, 12.4, 9.2, 1.0);
    cairo_stroke(cr);
    cairo_move_to(cr, 2.4, 4.2);
    cairo_line_to(cr, 8, 8.8);
    cairo_line_to(cr, 13.6, 4.2);
    cairo_stroke(cr);
}

void About(cairo_t* cr, Rgb) {
    cairo_arc(cr, 8, 8, 6.3, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, 8, 4.9, 1.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 8, 7.2);
    cairo_line_to(cr, 8, 11.6);
    cairo_stroke(cr);
}

void Help(cairo_t* cr, Rgb) {
    cairo_arc(cr, 8, 8, 6.3, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, 8, 6.3, 2.2, kPi * 1.05, kPi * 2.35);
    cairo_line_to(cr, 8, 9.4);
    cairo_stroke(cr);
    cairo_arc(cr, 8, 11.7, 0.95, 0, 2 * kPi);
    cairo_fill(cr);
}

void Exit(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, 8, 8.6, 5.6, -kPi * 0.3, kPi * 1.3);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 1.8);
    cairo_line_to(cr, 8, 7.8);
    cairo_stroke(cr);
}

// ---- the login line's figure, 24 x 24 ----

void User(cairo_t* cr, Rgb color) {
    cairo_arc(cr, 12, 12, 11.5, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.86, 0.90, 0.96);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_arc(cr, 12, 9.2, 4.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_arc(cr, 12, 12, 11.5, 0, 2 * kPi);
    cairo_clip(cr);
    cairo_arc(cr, 12, 22.6, 8.2, kPi, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- the prompt's close button, 16 x 16 ----

void Close(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, 12, 12);
    cairo_move_to(cr, 12, 4);
    cairo_line_to(cr, 4, 12);
    cairo_stroke(cr);
}

// ---- the network prompt's check box, 13 x 13 ----

void CheckBoxOn(cairo_t* cr, Rgb) {
    CheckBox(cr, true);
}

void CheckBoxOff(cairo_t* cr, Rgb) {
    CheckBox(cr, false);
}

// ---- the plug-in manager ----

// The window buttons, white on the caption's blue, 28 x 28.
void WindowMin(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 9, 18);
    cairo_line_to(cr, 19, 18);
    cairo_stroke(cr);
}

void WindowMax(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.4);
    cairo_rectangle(cr, 9.5, 9.5, 9, 9);
    cairo_stroke(cr);
}

void WindowReset(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.4);
    cairo_rectangle(cr, 8.5, 11.5, 8, 8);
    cairo_move_to(cr, 11.5, 11.5);
    cairo_line_to(cr, 11.5, 8.5);
    cairo_line_to(cr, 19.5, 8.5);
    cairo_line_to(cr, 19.5, 16.5);
    cairo_line_to(cr, 16.5, 16.5);
    cairo_stroke(cr);
}

void WindowClose(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 9, 9);
    cairo_line_to(cr, 19, 19);
    cairo_move_to(cr, 19, 9);
    cairo_line_to(cr, 9, 19);
    cairo_stroke(cr);
}

// The selected type's mark: a bar and a small arrow under the label, 120 x 34.
void TypeArrow(cairo_t* cr, Rgb color) {
    cairo_rectangle(cr, 10, 30, 100, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_move_to(cr, 54, 30);
    cairo_line_to(cr, 60, 24);
    cairo_line_to(cr, 66, 30);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The selected tab's background, 160 x 36.
void TabSelected(cairo_t* cr, Rgb) {
    cairo_rectangle(cr, 0, 0, 160, 36);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, 3, 36);
    cairo_fill(cr);
}

// All applications: four tiles, 20 x 20.
void AllTabs(cairo_t* cr, Rgb) {
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            RoundedRect(cr, 2 + column * 9, 2 + row * 9, 7, 7, 1.5);
            cairo_fill(cr);
        }
}

// A plug-in without its own icon, 48 x 48.
void DefaultPlugin(cairo_t* cr, Rgb) {
    RoundedRect(cr, 4, 4, 40, 40, 8);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 24, 14, 4, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_rectangle(cr, 14, 20, 20, 16);
    cairo_fill(cr);
}

// The operation buttons, 70 x 22, in the colour of their action.
void OperationButton(cairo_t* cr, Rgb) {
    RoundedRect(cr, 0.5, 0.5, 69, 21, 3);
    cairo_fill(cr);
}

// The failure notice's mark, 40 x 40.
void Failure(cairo_t* cr, Rgb) {
    cairo_arc(cr, 20, 20, 17, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3.4);
    cairo_move_to(cr, 20, 10);
    cairo_line_to(cr, 20, 23);
    cairo_stroke(cr);
    cairo_arc(cr, 20, 29, 2, 0, 2 * kPi);
    cairo_fill(cr);
}

// The search box, 202 x 26: white in a frame of the colour.
void SearchBox(cairo_t* cr, Rgb color) {
    cairo_rectangle(cr, 0, 0, 202, 26);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, 201, 25);
    cairo_stroke(cr);
}

// The mark of a plug-in new in the catalogue, 30 x 14.
void NewMark(cairo_t* cr, Rgb) {
    RoundedRect(cr, 0.5, 0.5, 29, 13, 3);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "NEW", &extents);
    cairo_move_to(cr, 15 - extents.width / 2 - extents.x_bearing, 7 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, "NEW");
}

// The first-use tip's close button, 14 x 14.
void TipsClose(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, 3.5, 3.5);
    cairo_line_to(cr, 10.5, 10.5);
    cairo_move_to(cr, 10.5, 3.5);
    cairo_line_to(cr, 3.5, 10.5);
    cairo_stroke(cr);
}

void MakeDir(const std::string& path) {
    mkdir(path.c_str(), 0755);
}

// ---- the cloud backup window ----

// A tab of the window, 190 x 34: the selected one white with a blue line
// under it, the other light grey.
void TabSelectedCloud(cairo_t* cr, Rgb color) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_rectangle(cr, 0, 31, 190, 3);
    cairo_fill(cr);
}

void TabDefaultCloud(cairo_t* cr, Rgb) {
    cairo_set_source_rgb(cr, 0xE9 / 255.0, 0xEE / 255.0, 0xF4 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0xCF / 255.0, 0xD7 / 255.0, 0xE2 / 255.0);
    cairo_rectangle(cr, 0, 33, 190, 1);
    cairo_fill(cr);
}

// The direction pictures, 56 x 40: a box and a cloud with an arrow
// between them, up to the cloud or down from it (the same for both
// languages in this skin).
void Direction(cairo_t* cr, Rgb color, bool up) {
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, 1.6);
    RoundedRect(cr, 3, 22, 16, 14, 2);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 32, 2);
    cairo_scale(cr, 1.4, 1.4);
    Cloud(cr);
    cairo_restore(cr);
    cairo_stroke(cr);
    if (up) {
        cairo_move_to(cr, 19, 26);
        cairo_line_to(cr, 34, 16);
        cairo_move_to(cr, 29, 15);
        cairo_line_to(cr, 34, 16);
        cairo_line_to(cr, 32, 21);
    } else {
        cairo_move_to(cr, 34, 16);
        cairo_line_to(cr, 19, 26);
        cairo_move_to(cr, 20, 21);
        cairo_line_to(cr, 19, 26);
        cairo_line_to(cr, 24, 27);
    }
    cairo_stroke(cr);
}

void BackupUp(cairo_t* cr, Rgb color) { Direction(cr, color, true); }
void RecoverUp(cairo_t* cr, Rgb color) { Direction(cr, color, false); }

// A button, 80 x 28, filled with the colour.
void CloudButton(cairo_t* cr, Rgb color) {
    RoundedRect(cr, 0.5, 0.5, 79, 27, 3);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_fill(cr);
}

// The cancel button: light, with a grey frame.
void CloudCancelButton(cairo_t* cr, Rgb) {
    RoundedRect(cr, 0.5, 0.5, 79, 27, 3);
    cairo_set_source_rgb(cr, 0xF3 / 255.0, 0xF6 / 255.0, 0xFA / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0xB8 / 255.0, 0xC2 / 255.0, 0xCF / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The module check boxes greyed out, 13 x 13.
void CheckBoxDisabled(cairo_t* cr, Rgb color, bool checked) {
    RoundedRect(cr, 0.5, 0.5, 12, 12, 2);
    cairo_set_source_rgb(cr, 0xEE / 255.0, 0xF0 / 255.0, 0xF3 / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!checked) return;
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 3.2, 6.6);
    cairo_line_to(cr, 5.4, 8.9);
    cairo_line_to(cr, 9.8, 4.0);
    cairo_stroke(cr);
}

void CheckBoxSelectedDisabled(cairo_t* cr, Rgb color) { CheckBoxDisabled(cr, color, true); }
void CheckBoxPlainDisabled(cairo_t* cr, Rgb color) { CheckBoxDisabled(cr, color, false); }

// The drop-down arrow, 26 x 26.
void DropDown(cairo_t* cr, Rgb color) {
    cairo_set_source_rgb(cr, 0xF3 / 255.0, 0xF6 / 255.0, 0xFA / 255.0);
    cairo_rectangle(cr, 0, 0, 26, 26);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_move_to(cr, 8, 11);
    cairo_line_to(cr, 18, 11);
    cairo_line_to(cr, 13, 16);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The idle pictures, 60 x 48: the cloud and the computer.
void CloudEmpty(cairo_t* cr, Rgb) {
    cairo_save(cr);
    cairo_translate(cr, 6, 4);
    cairo_scale(cr, 3, 3);
    Cloud(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void LocalEmpty(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 2);
    RoundedRect(cr, 8, 6, 44, 28, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 30, 34);
    cairo_line_to(cr, 30, 40);
    cairo_move_to(cr, 20, 42);
    cairo_line_to(cr, 40, 42);
    cairo_stroke(cr);
}

// The dotted line between them, 120 x 8.
void DottedLine(cairo_t* cr, Rgb) {
    for (int x = 2; x < 120; x += 8) {
        cairo_arc(cr, x, 4, 1.6, 0, 2 * kPi);
        cairo_fill(cr);
    }
}

// The progress arrow, 60 x 40.
void ProgressArrow(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 6, 20);
    cairo_line_to(cr, 50, 20);
    cairo_stroke(cr);
    cairo_move_to(cr, 56, 20);
    cairo_line_to(cr, 44, 11);
    cairo_line_to(cr, 44, 29);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The warning shown while the disclaimer is not agreed, 180 or 153 x 22:
// a light yellow bubble with an exclamation mark.
void TipsBubble(cairo_t* cr, Rgb color, double width) {
    RoundedRect(cr, 0.5, 0.5, width - 1, 21, 3);
    cairo_set_source_rgb(cr, 1, 0.97, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 11, 6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 10, 7, 2, 5);
    cairo_rectangle(cr, 10, 13.5, 2, 2);
    cairo_fill(cr);
}

void Tips(cairo_t* cr, Rgb color) { TipsBubble(cr, color, 180); }
void TipsEn(cairo_t* cr, Rgb color) { TipsBubble(cr, color, 153); }

// The result marks, 20 x 24: a tick and a cross in a circle.
void SuccessMark(cairo_t* cr, Rgb) {
    cairo_arc(cr, 10, 12, 8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 6, 12);
    cairo_line_to(cr, 9, 15);
    cairo_line_to(cr, 14, 9);
    cairo_stroke(cr);
}

void FailedMark(cairo_t* cr, Rgb) {
    cairo_arc(cr, 10, 12, 8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 7, 9);
    cairo_line_to(cr, 13, 15);
    cairo_move_to(cr, 13, 9);
    cairo_line_to(cr, 7, 15);
    cairo_stroke(cr);
}

// The delete icon of a list item, 16 x 16: a bin.
void DeleteBin(cairo_t* cr, Rgb) {
    cairo_set_line_width(cr, 1.4);
    cairo_move_to(cr, 3, 4.5);
    cairo_line_to(cr, 13, 4.5);
    cairo_move_to(cr, 6.5, 4.5);
    cairo_line_to(cr, 6.5, 2.5);
    cairo_line_to(cr, 9.5, 2.5);
    cairo_line_to(cr, 9.5, 4.5);
    cairo_stroke(cr);
    cairo_rectangle(cr, 4.5, 5.5, 7, 8);
    cairo_stroke(cr);
}

}  // namespace

// The miniature of a skin offered for download: its colour as a title band
// over a light window, 155 x 90.
bool Miniature(const std::string& path, unsigned colour) {
    return art::WritePng("MakeSkinArt", path, 155, 90, [colour](cairo_t* cr) {
        const Rgb band = Hex(colour);
        cairo_set_source_rgb(cr, 0.96, 0.97, 0.98);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, band.r, band.g, band.b);
        cairo_rectangle(cr, 0, 0, 155, 22);
        cairo_fill(cr);
        cairo_rectangle(cr, 10, 32, 40, 48);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.8, 0.82, 0.85);
        for (int i = 0; i < 4; ++i) {
            cairo_rectangle(cr, 60, 34 + 12 * i, 85, 6);
            cairo_fill(cr);
        }
    });
}

int main(int argc, char** argv) {
    // MakeSkinArt --miniature FILE RRGGBB: one miniature.
    if (argc == 4 && std::string(argv[1]) == "--miniature")
        return Miniature(argv[2], static_cast<unsigned>(strtoul(argv[3], nullptr, 16))) ? 0 : 1;
    if (argc != 2) {
        fprintf(stderr, "usage: MakeSkinArt SKIN_FOLDER | --miniature FILE RRGGBB\n");
        return 2;
    }
    const std::string skin = std::string(argv[1]) + "/";
    MakeDir(skin);
    MakeDir(skin + "traymenures");
    const std::string menu = skin + "traymenures/img/";
    MakeDir(menu);
    MakeDir(skin + "img");
    bool ok = true;
    // The items: as shown, under the mouse, greyed out.
    const struct {
        const char* name;
        void (*draw)(cairo_t*, Rgb);
    } items[] = {{"upgrade", Upgrade}, {"library", Library}, {"download", Download}, {"backup", Backup},
                 {"guide", Guide},     {"settings", Settings}, {"home", Home},       {"desktop", Monitor}};
    for (const auto& item : items) {
        ok = Save(menu + item.name + ".png", 16, 16, item.draw, kNormal) && ok;
        ok = Save(menu + item.name + "_hover.png", 16, 16, item.draw, kHover) && ok;
        ok = Save(menu + item.name + "_disabled.png", 16, 16, item.draw, kDisabled) && ok;
    }
    // The desktop item's pictures of the two desktops.
    ok = Save(menu + "mini_mode.png", 16, 16, MiniMode, kNormal) && ok;
    ok = Save(menu + "mini_mode_hover.png", 16, 16, MiniMode, kHover) && ok;
    ok = Save(menu + "full_screen.png", 16, 16, FullScreen, kNormal) && ok;
    ok = Save(menu + "full_screen_hover.png", 16, 16, FullScreen, kHover) && ok;
    const struct {
        const char* name;
        void (*draw)(cairo_t*, Rgb);
    } buttons[] = {{"feedback", Feedback}, {"about", About}, {"help", Help}, {"exit", Exit}};
    for (const auto& button : buttons) {
        ok = Save(menu + button.name + ".png", 16, 16, button.draw, kNormal) && ok;
        ok = Save(menu + button.name + "_hover.png", 16, 16, button.draw, kHover) && ok;
    }
    ok = Save(menu + "user.png", 24, 24, User, kNormal) && ok;
    ok = Save(skin + "img/close.png", 16, 16, Close, Hex(0xFFFFFF)) && ok;
    ok = Save(skin + "img/close_hover.png", 16, 16, Close, Hex(0xFFD9D9)) && ok;
    ok = Save(skin + "img/check_box_selected.png", 13, 13, CheckBoxOn, kNormal) && ok;
    ok = Save(skin + "img/check_box_normal.png", 13, 13, CheckBoxOff, kNormal) && ok;
    // The plug-in manager.
    MakeDir(skin + "pluginmgr");
    const std::string manager = skin + "pluginmgr/img/";
    MakeDir(manager);
    const Rgb white = Hex(0xFFFFFF), blue = Hex(0x2F66AD);
    ok = Save(manager + "min.png", 28, 28, WindowMin, white) && ok;
    ok = Save(manager + "max.png", 28, 28, WindowMax, white) && ok;
    ok = Save(manager + "reset.png", 28, 28, WindowReset, white) && ok;
    ok = Save(manager + "close.png", 28, 28, WindowClose, white) && ok;
    ok = Save(manager + "arrowdown.png", 120, 34, TypeArrow, blue) && ok;
    ok = Save(manager + "select_bg.png", 160, 36, TabSelected, blue) && ok;
    ok = Save(manager + "alltab.png", 20, 20, AllTabs, blue) && ok;
    ok = Save(manager + "default.png", 48, 48, DefaultPlugin, Hex(0x7A9CC6)) && ok;
    ok = Save(manager + "add.png", 70, 22, OperationButton, Hex(0x3C9A5F)) && ok;
    ok = Save(manager + "delete.png", 70, 22, OperationButton, Hex(0xC9514B)) && ok;
    ok = Save(manager + "upgrade.png", 70, 22, OperationButton, Hex(0xED6D1F)) && ok;
    ok = Save(manager + "cancel.png", 70, 22, OperationButton, Hex(0x8C99AB)) && ok;
    ok = Save(manager + "error.png", 40, 40, Failure, Hex(0xD9534F)) && ok;
    ok = Save(manager + "tipsclose.png", 14, 14, TipsClose, Hex(0x8A6D10)) && ok;
    ok = Save(manager + "new.png", 30, 14, NewMark, Hex(0xED6D1F)) && ok;
    ok = Save(manager + "searchinput.png", 202, 26, SearchBox, Hex(0xB8C7DA)) && ok;
    // The cloud backup window's pictures, under its own folder.
    MakeDir(skin + "cloudbackup");
    const std::string cloudNew = skin + "cloudbackup/newimg/";
    const std::string cloudImg = skin + "cloudbackup/img/";
    MakeDir(cloudNew);
    MakeDir(cloudImg);
    const Rgb cloudBlue = Hex(0x3C6FB5), grey = Hex(0xB3B3B3);
    ok = Save(cloudNew + "checkbox_selected.png", 13, 13, CheckBoxOn, kNormal) && ok;
    ok = Save(cloudNew + "checkbox.png", 13, 13, CheckBoxOff, kNormal) && ok;
    ok = Save(cloudNew + "backup_selected.png", 190, 34, TabSelectedCloud, cloudBlue) && ok;
    ok = Save(cloudNew + "recovery_selected.png", 190, 34, TabSelectedCloud, cloudBlue) && ok;
    ok = Save(cloudNew + "backup_default.png", 190, 34, TabDefaultCloud, cloudBlue) && ok;
    ok = Save(cloudNew + "recovery_default.png", 190, 34, TabDefaultCloud, cloudBlue) && ok;
    ok = Save(cloudNew + "backup_up_pic_cn.png", 56, 40, BackupUp, cloudBlue) && ok;
    ok = Save(cloudNew + "backup_up_pic_en.png", 56, 40, BackupUp, cloudBlue) && ok;
    ok = Save(cloudNew + "recover_up_pic_cn.png", 56, 40, RecoverUp, cloudBlue) && ok;
    ok = Save(cloudNew + "recover_up_pic_en.png", 56, 40, RecoverUp, cloudBlue) && ok;
    ok = Save(cloudNew + "btn_enable.png", 80, 28, CloudButton, cloudBlue) && ok;
    ok = Save(cloudNew + "btn_disable.png", 80, 28, CloudButton, grey) && ok;
    ok = Save(cloudNew + "btn_cancel.png", 80, 28, CloudCancelButton, grey) && ok;
    ok = Save(cloudImg + "check_box_selected_disabled.png", 13, 13, CheckBoxSelectedDisabled, grey) && ok;
    ok = Save(cloudImg + "check_box_disabled.png", 13, 13, CheckBoxPlainDisabled, grey) && ok;
    ok = Save(cloudImg + "dropdown.png", 26, 26, DropDown, kNormal) && ok;
    ok = Save(cloudImg + "dropdown_disabled.png", 26, 26, DropDown, kDisabled) && ok;
    ok = Save(cloudImg + "cloud_empty.png", 60, 48, CloudEmpty, Hex(0x9DB3D1)) && ok;
    ok = Save(cloudImg + "local_empty.png", 60, 48, LocalEmpty, Hex(0x9DB3D1)) && ok;
    ok = Save(cloudImg + "line.png", 120, 8, DottedLine, Hex(0xC4CAD2)) && ok;
    ok = Save(cloudImg + "arrow.png", 60, 40, ProgressArrow, cloudBlue) && ok;
    ok = Save(cloudImg + "tips.png", 180, 22, Tips, Hex(0xE0A800)) && ok;
    ok = Save(cloudImg + "tips-en.png", 153, 22, TipsEn, Hex(0xE0A800)) && ok;
    ok = Save(cloudImg + "success.png", 20, 24, SuccessMark, Hex(0x2E8B57)) && ok;
    ok = Save(cloudImg + "failed.png", 20, 24, FailedMark, Hex(0xC9514B)) && ok;
    ok = Save(cloudImg + "delete.png", 16, 16, DeleteBin, Hex(0x8C99AB)) && ok;
    ok = Save(cloudImg + "close.png", 16, 16, Close, Hex(0xFFFFFF)) && ok;
    ok = Save(cloudImg + "close_hover.png", 16, 16, Close, Hex(0xFFD9D9)) && ok;
    ok = Save(cloudImg + "close_dark.png", 16, 16, Close, Hex(0x4A6A94)) && ok;
    return ok ? 0 : 1;
}
