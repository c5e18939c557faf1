// The button control, window class "Button" (registered by the layer), in
// three kinds by the low four bits of its style:
// - BS_PUSHBUTTON / BS_DEFPUSHBUTTON: a raised face with its text centred;
// - BS_CHECKBOX / BS_AUTOCHECKBOX: a 13-pixel box at the left, vertically
//   centred, and its text 17 pixels in; the automatic kind turns its check
//   over itself before it tells the parent, the plain kind leaves that to
//   the parent (BM_SETCHECK);
// - BS_RADIOBUTTON / BS_AUTORADIOBUTTON: as the check boxes with a round
//   mark; a click on the automatic kind checks it and clears the other
//   automatic radio buttons of its group (the siblings from the nearest
//   one with WS_GROUP before it up to the next with WS_GROUP);
// - BS_GROUPBOX: a frame with its text at the top left, which takes no
//   input and covers nothing: its window is only its frame and text
//   (a window region), so the controls inside it and the parent's picture
//   show through.
// A click (the left button pressed and released over the button, or the
// Space key pressed and released while it has the focus) sends the parent
// WM_COMMAND with BN_CLICKED (the code in the high word of wParam, the id
// in the low word, the button in lParam); a press takes the focus. Disabled,
// it shows grey and takes no input. Check boxes and group boxes ask their
// parent for their colours and font with WM_CTLCOLORSTATIC, as statics do
// (Messages.h); push buttons draw in the dialog's colours. WM_SETFONT gives
// the font (8-point "MS Shell Dlg" without). The scene dump tells a check
// box's state ("checked" or "unchecked").
#pragma once

#include <cstdint>

#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"

namespace gui {

constexpr char16_t kButtonClassName[] = u"Button";

constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_TYPEMASK = 0xF;

constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;  // wParam: BST_*
constexpr uint32_t BM_CLICK = 0x00F5;     // a click as the user's
constexpr uint64_t BST_UNCHECKED = 0;
constexpr uint64_t BST_CHECKED = 1;

// The style that starts a group of radio buttons.
constexpr uint32_t WS_GROUP = 0x00020000;

// The check box of that id in the dialog; false when there is none.
bool CheckDlgButton(WindowHandle dialog, int id, uint64_t check);
// BST_CHECKED or BST_UNCHECKED; BST_UNCHECKED when there is none.
uint64_t IsDlgButtonChecked(WindowHandle dialog, int id);

class Canvas;

namespace detail {
// The class record the window layer registers at its first class lookup.
WindowClass ButtonClass();
// A 13-pixel check box as check boxes and list views show it.
void DrawCheckBox(Canvas* canvas, const Rect& box, bool checked, bool enabled, bool pressed = false);
}  // namespace detail

}  // namespace gui
