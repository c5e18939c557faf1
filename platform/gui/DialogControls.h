// The standard controls of dialogs, registered by the window layer (found
// with GetClassInfo like every class):
//
// "Static" (kStaticClassName): a text (its window text; WM_SETTEXT shows a
// new one) in the font WM_SETFONT gave (8-point "MS Shell Dlg" without),
// black (grey while disabled) on kDialogBackground, or in the colours its
// parent answers to WM_CTLCOLORSTATIC before each paint (Messages.h; a
// transparent static shows its parent's picture behind the text, and with
// WS_EX_TRANSPARENT follows each repaint of it). The mouse's input over it
// goes to its parent (HTTRANSPARENT) unless it has SS_NOTIFY. SS_LEFT, SS_CENTER and
// SS_RIGHT wrap at words, SS_LEFTNOWORDWRAP and SS_SIMPLE keep one line;
// SS_CENTERIMAGE centres the text vertically, SS_ENDELLIPSIS ends a text
// that does not fit in "…"; "&" marks the next character (dropped, "&&" is
// "&") unless SS_NOPREFIX. SS_ICON shows an icon instead: the icon resource
// its text names ("#<id>", from the module of the control's instance) at
// SM_CXICON x SM_CYICON, the control sized to it (SS_REALSIZECONTROL
// stretches the icon over the control and SS_CENTERIMAGE centres it, both
// keeping the control's size); STM_SETICON shows another picture (kept by
// the caller) and answers the one before.
//
// "msctls_progress32" (kProgressClassName): a progress bar with a range
// (0 to 100 at first), a position (0) and a step (10), drawn as a 1-pixel
// border (kProgressBorder) around the background (kProgressBack) of which
// the part MulDiv(position - low, inner width, high - low) from the left
// (from the bottom with PBS_VERTICAL) is the bar (kProgressBarColor).
// Positions are kept inside the range.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"

namespace gui {

constexpr char16_t kStaticClassName[] = u"Static";
constexpr char16_t kProgressClassName[] = u"msctls_progress32";

// Static styles.
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_ICON = 0x0003;
constexpr uint32_t SS_SIMPLE = 0x000B;
constexpr uint32_t SS_LEFTNOWORDWRAP = 0x000C;
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_REALSIZECONTROL = 0x0040;
constexpr uint32_t SS_NOPREFIX = 0x0080;
constexpr uint32_t SS_NOTIFY = 0x0100;  // the static takes the mouse's input (else its parent does)
constexpr uint32_t SS_CENTERIMAGE = 0x0200;
constexpr uint32_t SS_ENDELLIPSIS = 0x4000;

constexpr uint32_t STM_SETICON = 0x0170;  // wParam: const Image* (kept by the caller); answer: the one before
constexpr uint32_t STM_GETICON = 0x0171;

// Progress bar messages; ranges and positions as the system's.
constexpr uint32_t PBM_SETRANGE = WM_USER + 1;    // lParam: low | high << 16 (16 bits); answer: the old range so
constexpr uint32_t PBM_SETPOS = WM_USER + 2;      // wParam: the position; answer: the old one
constexpr uint32_t PBM_DELTAPOS = WM_USER + 3;    // wParam: added to the position; answer: the old one
constexpr uint32_t PBM_SETSTEP = WM_USER + 4;     // wParam: the step; answer: the old one
constexpr uint32_t PBM_STEPIT = WM_USER + 5;      // one step, past the high end round again; answer: the old position
constexpr uint32_t PBM_SETRANGE32 = WM_USER + 6;  // wParam: low; lParam: high; answer: the old range as PBM_SETRANGE's
constexpr uint32_t PBM_GETRANGE = WM_USER + 7;    // wParam: 1 low, 0 high (the answer); lParam: PBRange* or null
constexpr uint32_t PBM_GETPOS = WM_USER + 8;
constexpr uint32_t PBM_SETBARCOLOR = WM_USER + 9;  // lParam: 0x00BBGGRR or CLR_DEFAULT; answer: the old one
constexpr uint32_t PBM_SETBKCOLOR = 0x2001;        // the same for the background
constexpr uint32_t PBS_SMOOTH = 0x01;
constexpr uint32_t PBS_VERTICAL = 0x04;
constexpr uint32_t CLR_DEFAULT = 0xFF000000;

struct PBRange {
    int low = 0;
    int high = 0;
};

constexpr Color kProgressBorder = MakeArgb(255, 188, 188, 188);
constexpr Color kProgressBack = MakeArgb(255, 230, 230, 230);
constexpr Color kProgressBarColor = MakeArgb(255, 6, 176, 37);

namespace detail {
// The class records the window layer registers at its first class lookup.
WindowClass StaticClass();
WindowClass ProgressClass();
// The record of a control's class: its name, procedure and class style,
// with the arrow cursor.
WindowClass ControlClass(const char16_t* name, WndProc proc, uint32_t style = 0);
// The colours (and font) the control's parent answers to
// WM_CTLCOLORSTATIC, the given text colour on kDialogBackground when it
// answers nothing.
CtlColorStatic AskStaticColors(WindowHandle control, Color text);
// The same question of another colour message (WM_CTLCOLOREDIT) with its
// own defaults, which stand when the parent answers nothing.
CtlColorStatic AskControlColors(WindowHandle control, uint32_t message, Color text, Color background);
// The text a control shows of its window text: "&x" shows x, "&&" "&".
std::u16string WithoutPrefixes(const std::u16string& text);
// A control's notification to its parent: WM_COMMAND with the control's id
// and the code, lParam the control (nothing without a parent).
void NotifyParent(WindowHandle control, unsigned code);
}  // namespace detail

}  // namespace gui
