// The paint cycle. Invalidations collect into the window's update region;
// the loop makes one WM_PAINT for all that collected before it gets to the
// window. BeginPaint gives a Canvas on the window's back buffer (a 32-bit
// image of the client area, kept between paints) clipped to the update
// region, which it clears to transparent black and validates; EndPaint
// copies what was painted to the window. Exposures of the window are
// answered from the back buffer without a new paint.
#pragma once

#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/GuiTypes.h"

namespace gui {

class Region;

struct PaintStruct {
    Canvas* canvas = nullptr;  // valid until EndPaint
    Rect rcPaint;              // bounds of the update region
    bool erase = false;        // an invalidation asked for WM_ERASEBKGND
};

// A null rectangle invalidates the whole client area.
bool InvalidateRect(WindowHandle hwnd, const Rect* rect, bool erase);
bool InvalidateRgn(WindowHandle hwnd, const Region* region, bool erase);
bool ValidateRect(WindowHandle hwnd, const Rect* rect);
// The bounds of the update region; false when it is empty.
bool GetUpdateRect(WindowHandle hwnd, Rect* rect);
// Sends WM_PAINT now when the update region is not empty.
bool UpdateWindow(WindowHandle hwnd);

// Null when the window is not this thread's or its client area is empty.
Canvas* BeginPaint(WindowHandle hwnd, PaintStruct* paint);
bool EndPaint(WindowHandle hwnd, const PaintStruct* paint);

// The picture the parent of a child window last painted under the child,
// drawn into the child's canvas: what a transparent control shows behind
// itself. A parent's paint repaints its WS_EX_TRANSPARENT children where it
// painted, so they show its new picture. False for a window without parent
// or a parent that has not painted yet.
bool DrawParentBackground(WindowHandle child, Canvas* canvas);

// What the window shows (its back buffer, before a region cuts it) as a
// PNG file: over black as the screen shows an ordinary window, with its
// alpha for a layered one. False before its first paint or when the file
// cannot be written. For tests and people (uidemo --screenshot).
bool SaveWindowPicture(WindowHandle hwnd, const std::string& path);

}  // namespace gui
