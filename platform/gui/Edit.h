// The single-line edit box, window class "Edit" (registered by the layer,
// found with GetClassInfo, so a class of its own can take over its
// procedure and call it for what it leaves).
//
// It keeps its text (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH; the title
// given at creation is the first text), a caret and a selection: the mouse
// selects (a double click a word), Shift with Left, Right, Home and End
// extends, Backspace and Delete erase, Ctrl+C, Ctrl+X and Ctrl+V (and
// WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR) go through the X clipboard
// (Clipboard.h). EM_LIMITTEXT caps the text in UTF-16 units (typing past it
// is refused with EN_MAXTEXT; the default is 32767), ES_READONLY or
// EM_SETREADONLY refuse every change of the user, EM_SETMARGINS sets the
// left and right margins, and a text wider than the box scrolls with the
// caret. ES_PASSWORD shows one "●" per character and refuses copy and
// cut, so the text never reaches the clipboard. ES_NUMBER takes only the
// digits 0 to 9 (a paste holding anything else is refused). Disabled, it
// shows its text grey on the read-only background. The X input method's spot
// follows the caret while the box has the focus.
//
// ES_MULTILINE makes it a box of word-wrapped lines (broken at blanks, a
// word wider than the box at the character that no longer fits, and at
// every line feed): the wheel, Up, Down, Page Up and Page Down, and with
// Ctrl Home and End, move through them, and WS_VSCROLL adds a scroll bar at
// the right (a click above or below its thumb moves a page). Selection and
// Ctrl+C work as in one line.
//
// A change of the text sends the parent EN_UPDATE (before it is shown) and
// EN_CHANGE (after) as WM_COMMAND: the code in the high word of wParam, the
// box's id (GWLP_ID) in the low word, the box in lParam. EN_SETFOCUS and
// EN_KILLFOCUS follow the focus.
//
// Before each paint it asks its parent for its colours (WM_CTLCOLOREDIT, or
// WM_CTLCOLORSTATIC while read-only or disabled, Messages.h), and after
// painting it sends itself WM_NCPAINT with its canvas, so that a class over
// this one can draw a frame over its edge.
#pragma once

#include "platform/gui/Window.h"

namespace gui {

constexpr char16_t kEditClassName[] = u"Edit";
constexpr char16_t kPasswordChar = u'\u25CF';  // ●
constexpr int kEditDefaultLimit = 32767;

namespace detail {
// The class record the window layer registers at its first class lookup.
WindowClass EditClass();
}  // namespace detail

}  // namespace gui
