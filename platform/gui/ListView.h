// The list view control, window class "SysListView32" (registered by the
// layer), in the report form of one column: one item a row, each with its
// text and, with the extended style LVS_EX_CHECKBOXES, a check box before
// it (the item's state image: 1 unchecked, 2 checked, in the bits of
// LVIS_STATEIMAGEMASK). A header row with the column's text stands above
// the rows unless LVS_NOCOLUMNHEADER; WS_BORDER draws a one-pixel frame.
//
// Input: a click on an item's box turns its check over; a click on an item
// selects it and gives it the focus mark; Up, Down, Home and End move the
// focus mark (and the selection) and Space turns the focused item's check
// over. When the rows do not fit, a vertical scroll bar stands at the
// right: its arrows scroll a row, the track a page, the thumb drags, and
// the mouse wheel scrolls three rows a notch.
//
// Every change of an item's state (check, selection, focus), by the user
// or by LVM_SETITEMSTATE, sends the parent WM_NOTIFY with LVN_ITEMCHANGED
// (an NmListView, uChanged LVIF_STATE, the old and the new state). The
// scene dump tells the number of items, the first row shown, the checked
// items and the selected one.
#pragma once

#include <cstdint>

#include "platform/gui/Messages.h"
#include "platform/gui/Window.h"

namespace gui {

constexpr char16_t kListViewClassName[] = u"SysListView32";

constexpr uint32_t LVS_REPORT = 0x0001;
constexpr uint32_t LVS_SINGLESEL = 0x0004;
constexpr uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr uint32_t LVS_NOCOLUMNHEADER = 0x4000;

constexpr uint32_t LVS_EX_CHECKBOXES = 0x0004;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x0020;

constexpr uint32_t LVIF_TEXT = 0x0001;
constexpr uint32_t LVIF_STATE = 0x0008;
constexpr uint32_t LVIS_FOCUSED = 0x0001;
constexpr uint32_t LVIS_SELECTED = 0x0002;
constexpr uint32_t LVIS_STATEIMAGEMASK = 0xF000;
constexpr uint32_t INDEXTOSTATEIMAGEMASK(uint32_t index) { return index << 12; }

constexpr uint32_t LVCF_FMT = 0x0001;
constexpr uint32_t LVCF_WIDTH = 0x0002;
constexpr uint32_t LVCF_TEXT = 0x0004;
constexpr int LVSCW_AUTOSIZE = -1;             // the width of the widest item
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;  // that or the header's text, whichever is wider

constexpr uint32_t LVM_GETITEMCOUNT = 0x1004;
constexpr uint32_t LVM_DELETEALLITEMS = 0x1009;
constexpr uint32_t LVM_GETITEMRECT = 0x100E;  // wParam: item; lParam: Rect* (client coordinates of its row)
constexpr uint32_t LVM_ENSUREVISIBLE = 0x1013;  // wParam: item
constexpr uint32_t LVM_SCROLL = 0x1014;  // lParam: pixels down (whole rows)
constexpr uint32_t LVM_GETCOLUMNWIDTH = 0x101D;
constexpr uint32_t LVM_SETCOLUMNWIDTH = 0x101E;  // wParam: 0; lParam: pixels or LVSCW_*
constexpr uint32_t LVM_GETTOPINDEX = 0x1027;
constexpr uint32_t LVM_GETCOUNTPERPAGE = 0x1028;
constexpr uint32_t LVM_SETITEMSTATE = 0x102B;  // wParam: item (-1 every item); lParam: LvItem* (state, stateMask)
constexpr uint32_t LVM_GETITEMSTATE = 0x102C;  // wParam: item; lParam: the mask; answer: the state
constexpr uint32_t LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;  // wParam: mask (0 all); lParam: styles; answer: the old
constexpr uint32_t LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;
constexpr uint32_t LVM_INSERTITEM = 0x104D;    // lParam: LvItem*; answer: its index, -1
constexpr uint32_t LVM_INSERTCOLUMN = 0x1061;  // wParam: index; lParam: LvColumn*; answer: its index, -1
constexpr uint32_t LVM_GETITEMTEXT = 0x1073;   // wParam: item; lParam: LvItem* (pszText, cchTextMax); answer: units
constexpr uint32_t LVM_SETITEMTEXT = 0x1074;

constexpr int LVN_ITEMCHANGED = -101;

// An item as the messages give and take it.
struct LvItem {
    uint32_t mask = 0;  // LVIF_*
    int iItem = 0;
    int iSubItem = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    char16_t* pszText = nullptr;  // a text to insert, or the buffer of LVM_GETITEMTEXT
    int cchTextMax = 0;
};

struct LvColumn {
    uint32_t mask = 0;  // LVCF_*
    int fmt = 0;
    int cx = 0;
    const char16_t* pszText = nullptr;
};

struct NmListView {
    NmHdr hdr;
    int iItem = -1;
    int iSubItem = 0;
    uint32_t uNewState = 0;
    uint32_t uOldState = 0;
    uint32_t uChanged = 0;
    Point ptAction;
    int64_t lParam = 0;
};

// The check of an item of the list view (the state image 2).
bool ListView_GetCheckState(WindowHandle list, int item);
void ListView_SetCheckState(WindowHandle list, int item, bool checked);

namespace detail {
// The class record the window layer registers at its first class lookup.
WindowClass ListViewClass();
}  // namespace detail

}  // namespace gui
