// The combo box, window class "ComboBox" (registered by the layer), in two
// forms: CBS_DROPDOWN, an "Edit" box of its own (id kComboEditId) to type
// in beside a button that drops the list down, and CBS_DROPDOWNLIST, the
// selected item only, where a click anywhere or F4 drops the list and the
// arrow keys choose. CBS_SORT keeps the items in code-unit order.
//
// The list is a window of its own (class "ComboLBox", a pop-up that never
// takes the focus) under the box, at least as wide as the box
// (CB_SETDROPPEDWIDTH widens it); a click on an item chooses it, a click
// anywhere else or the focus leaving the box closes it. While it is down the arrow keys move its mark,
// Return chooses the marked item and Escape closes it unchanged (the box
// then wants every key of a dialog). The selection-field height (CB_SETITEMHEIGHT with
// wParam -1) makes the box that height plus 4 (its border); the items' height
// is wParam 0's.
//
// The parent gets WM_COMMAND (the code in the high word of wParam, the box's
// id in the low word, the box in lParam): CBN_SELCHANGE when the user chose
// an item (in the dropped-down form also the one chosen before, in the list
// form only another one), CBN_EDITCHANGE when the user changed
// the text of the edit box (not for CB_SETCURSEL or WM_SETTEXT),
// CBN_DROPDOWN and CBN_CLOSEUP around the list. WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH are the edit box's text (the dropped-down form) or the
// selected item's (the list form). Disabled, the box and its edit box show
// grey and take no input.
#pragma once

#include <cstdint>

#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"

namespace gui {

constexpr char16_t kComboBoxClassName[] = u"ComboBox";
constexpr char16_t kComboListClassName[] = u"ComboLBox";
constexpr int kComboEditId = 1001;

constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_SORT = 0x0100;

constexpr int64_t CB_ERR = -1;
constexpr uint32_t CB_LIMITTEXT = 0x0141;       // wParam: units of the edit box (0: the largest)
constexpr uint32_t CB_ADDSTRING = 0x0143;       // lParam: const char16_t*; answer: its index
constexpr uint32_t CB_DELETESTRING = 0x0144;    // wParam: index; answer: the count left, CB_ERR
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;       // CB_ERR when none
constexpr uint32_t CB_GETLBTEXT = 0x0148;       // wParam: index; lParam: char16_t* of GETLBTEXTLEN + 1
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;    // wParam: index (-1 the end); lParam: text
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SELECTSTRING = 0x014D;    // wParam: the item before the first looked at (-1: all); lParam:
                                                // the text an item begins with, letter case aside; answer: its index, CB_ERR
constexpr uint32_t CB_SETCURSEL = 0x014E;       // wParam: index, -1 none; answer: it, CB_ERR for -1 or past the end
constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;    // wParam: shown
constexpr uint32_t CB_SETITEMHEIGHT = 0x0153;   // wParam: -1 the selection field, 0 the items; lParam: pixels
constexpr uint32_t CB_GETITEMHEIGHT = 0x0154;
constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
constexpr uint32_t CB_SETDROPPEDWIDTH = 0x0160;  // wParam: pixels; answer: the width in force
constexpr uint32_t CB_GETDROPPEDWIDTH = 0x015F;

constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned CBN_EDITCHANGE = 5;
constexpr unsigned CBN_DROPDOWN = 7;
constexpr unsigned CBN_CLOSEUP = 8;

namespace detail {
// The class records the window layer registers at its first class lookup.
WindowClass ComboBoxClass();
WindowClass ComboListClass();
}  // namespace detail

}  // namespace gui
