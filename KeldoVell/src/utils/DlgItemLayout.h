// Placing and sizing the controls of the shell's dialogs: positions in the
// dialog's client coordinates, sizes in pixels. Every move repaints the
// control; an id the dialog has no control of does nothing (and reads 0).
#pragma once

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

// The height and width of the control's window rectangle.
int GetDlgItemHeight(gui::WindowHandle dialog, int id);
int GetDlgItemWidth(gui::WindowHandle dialog, int id);
// The control's top-left corner in the dialog's client coordinates.
gui::Point GetDlgItemPos(gui::WindowHandle dialog, int id);
// To (x, y), its size kept.
void MoveDlgItem(gui::WindowHandle dialog, int id, int x, int y);
// Its size, its position kept.
void SetDlgItemSize(gui::WindowHandle dialog, int id, int width, int height);
void SetDlgItemWidth(gui::WindowHandle dialog, int id, int width);
// Its height to 20 pixels, position and width kept.
void ResetDlgItemHeight(gui::WindowHandle dialog, int id);
// Its width to the width of the text in "微软雅黑" of 12 pixels (the
// pages' text font), plus 20 for the box of a check box or radio button
// (style bit 0x2 or any bit of 0x9), plus extra.
void FitDlgItemWidthToText(gui::WindowHandle dialog, int id, const StdString& text, int extra);

// The height ResetDlgItemHeight gives.
constexpr int kDlgItemLineHeight = 20;
