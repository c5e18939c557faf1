/*
 * Turns invalidated areas into pixels on the screen. Invalidate gathers areas in w->update; a
 * WM_PAINT handler then calls BeginPaint, which takes that region over, draws on the canvas and
 * calls EndPaint, which passes the area to CopyToWindow for the X window. Between paints the
 * picture stays in w->back, which DrawParentBackground and SaveWindowPicture also read, but only
 * once backPainted is set. This state hangs on the WindowObject and is touched without a lock, so
 * InvalidateRect posts a message when the window is not local.
 */
#include "platform/gui/Paint.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <cstring>

#include "platform/gui/GuiThread.h"
#include "platform/gui/MessageLoop.h"
#include "platform/gui/Region.h"
#include "utils/core/Log.h"

namespace gui {

using namespace detail;

namespace detail {

// Does nothing while the size still fits. On a change w->back is replaced and its old surface
// released, so a copy of that pointer must not be kept across this call.
void EnsureBackBuffer(WindowObject* w) {
    int width = std::max(1, w->rect.Width()), height = std::max(1, w->rect.Height());
    if (w->back && cairo_image_surface_get_width(w->back) == width && cairo_image_surface_get_height(w->back) == height)
        return;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (w->back) {
        // What was painted stays where it was; the new area waits for a paint.
        cairo_t* cr = cairo_create(fresh);
        // SOURCE copies alpha unchanged. When 100 pixels grow to 150, the 50 new ones lie outside
        // the old picture and stay transparent black.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, w->back, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(w->back);
    }
    w->back = fresh;
    // Cairo does not notice that the X window was resized; with the old size it would cut off
    // drawing in the new area.
    if (w->xsurface) cairo_xlib_surface_set_size(w->xsurface, width, height);
}

void DropBackBuffer(WindowObject* w) {
    // The canvas goes first because it draws on the surface released next.
    w->paintCanvas.reset();
    if (w->back) cairo_surface_destroy(w->back);
    w->back = nullptr;
    w->backPainted = false;
}

// Clipped to the client area, so an area wholly outside it changes nothing, not even the erase
// flag. Once set, erase stays until BeginPaint takes it or ValidateRect leaves nothing to paint.
void Invalidate(WindowObject* w, const Region* area, bool erase) {
    Rect client{0, 0, w->rect.Width(), w->rect.Height()};
    Region add = area ? *area : Region(client);
    add.Intersect(client);
    if (add.IsEmpty()) return;
    if (!w->update) w->update = Region();
    w->update->Union(add);
    w->erase = w->erase || erase;
}

namespace {

// Pixels whose alpha (times the window's constant alpha) is 0 leave the
// shape of a layered window on a screen without compositing.
Region OpaqueArea(cairo_surface_t* s, uint8_t constantAlpha) {
    Region out;
    if (constantAlpha == 0) return out;
    cairo_surface_flush(s);
    int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Neighbouring rows with equal runs form one band, which keeps the number of unions small. If
    // rows 10 to 19 show pixels 5 to 24 and the others none, row 20 differs and closes the band as
    // the single rectangle {5, 10, 25, 20}.
    std::vector<std::pair<int, int>> runs, previous;
    int bandTop = 0;
    auto flush = [&](int bottom) {
        for (const auto& r : previous) out.Union(Rect{r.first, bandTop, r.second, bottom});
    };
    for (int y = 0; y < height; ++y) {
        runs.clear();
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        int start = -1;
        for (int x = 0; x < width; ++x) {
            unsigned a = row[x] >> 24;
            // Integer division drops faint pixels: with a constant alpha of 128, alpha 1 gives 128
            // / 255 = 0 (hidden) and alpha 2 gives 256 / 255 = 1 (shown).
            bool shown = a * constantAlpha / 255 != 0;
            if (shown && start < 0) start = x;
            if (!shown && start >= 0) {
                runs.emplace_back(start, x);
                start = -1;
            }
        }
        if (start >= 0) runs.emplace_back(start, width);
        if (y == 0 || runs != previous) {
            if (y > 0) flush(y);
            previous = runs;
            bandTop = y;
        }
    }
    // The last band has no differing row after it to close it.
    flush(height);
    return out;
}

// Opaque pixels of the key colour become transparent black.
void KeyOut(cairo_surface_t* s, uint32_t key) {
    // The pixels are changed behind cairo's back: pending drawing must land first, and the surface
    // is marked dirty afterwards. A half-transparent pixel of the key colour does not match and
    // stays.
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x)
            if (row[x] == (0xFF000000u | key)) row[x] = 0;
    }
    cairo_surface_mark_dirty(s);
}

}  // namespace

void CopyToWindow(ThreadState* ts, WindowObject* w, const Region& area) {
    X11* x = ts->x.get();
    if (!x || !w->xwin || !w->back || area.IsEmpty()) return;
    int width = std::max(1, w->rect.Width()), height = std::max(1, w->rect.Height());
    if (!w->xsurface) {
        w->xsurface = cairo_xlib_surface_create(x->dpy, w->xwin, w->argb ? x->argbVisual : x->visual, width, height);
        // A reference of its own keeps the device alive after this surface is gone.
        if (!x->cairoDevice) x->cairoDevice = cairo_device_reference(cairo_surface_get_device(w->xsurface));
    }
    bool layered = (w->exStyle.load() & WS_EX_LAYERED) != 0;
    // Changes the back buffer itself, and must come before OpaqueArea so that keyed pixels, now of
    // alpha 0, drop out of the shape.
    if (layered && w->hasColorKey) KeyOut(w->back, w->colorKey);
    if (layered && !w->argb) {
        w->alphaShape = OpaqueArea(w->back, w->layeredAlpha);
        w->alphaShaped = true;
        ApplyShape(ts, w);
    }
    cairo_t* cr = cairo_create(w->xsurface);
    for (const Rect& r : area.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (w->argb && !layered) {
        // A window without alpha of its own on a visual with alpha is opaque.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (layered && w->argb && w->layeredAlpha != 255) {
        // Scaled by the constant alpha over nothing (a source with a mask
        // would keep part of what was there).
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, w->back, 0, 0);
        cairo_paint_with_alpha(cr, w->layeredAlpha / 255.0);
    } else {
        cairo_set_source_surface(cr, w->back, 0, 0);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(w->xsurface);
}

}  // namespace detail

bool InvalidateRect(WindowHandle hwnd, const Rect* rect, bool erase) {
    WindowObject* w = Local(hwnd);
    if (!w) {
        // Another thread's window: its own loop applies it.
        uint64_t packed = 0;
        if (rect) {
            // Each edge takes 16 bits, so it must fit a signed 16-bit value. The cast through
            // uint16_t stops a negative edge from spreading into its neighbours: {-1, 2, 300, 40}
            // packs to 0x0028012C0002FFFF.
            auto u = [](int v) { return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(v))); };
            packed = u(rect->left) | (u(rect->top) << 16) | (u(rect->right) << 32) | (u(rect->bottom) << 48);
        }
        // Bit 0 carries erase, bit 1 says there was no rectangle: a null rect with erase sends 3.
        return PostToWindow(hwnd, kInvalidateMessage, packed, (erase ? 1 : 0) | (rect ? 0 : 2));
    }
    if (rect) {
        Region area(*rect);
        Invalidate(w, &area, erase);
    } else {
        Invalidate(w, nullptr, erase);
    }
    return true;
}

bool InvalidateRgn(WindowHandle hwnd, const Region* region, bool erase) {
    WindowObject* w = Owned(hwnd, "InvalidateRgn");
    if (!w) return false;
    Invalidate(w, region, erase);
    return true;
}

bool ValidateRect(WindowHandle hwnd, const Rect* rect) {
    WindowObject* w = Owned(hwnd, "ValidateRect");
    if (!w) return false;
    if (!w->update) return true;
    if (rect)
        w->update->Subtract(*rect);
    else
        w->update.reset();
    // An emptied region counts as no region, and only then is the pending erase dropped; a partial
    // validation keeps it.
    if (w->update && w->update->IsEmpty()) w->update.reset();
    if (!w->update) w->erase = false;
    return true;
}

bool GetUpdateRect(WindowHandle hwnd, Rect* rect) {
    WindowObject* w = Local(hwnd);
    if (!w || !w->update || w->update->IsEmpty()) {
        if (rect) *rect = Rect{};
        return false;
    }
    if (rect) *rect = w->update->Bounds();
    return true;
}

// Calls the window procedure directly, so the paint is over on return. A window that is not
// visible keeps its update region, and the answer is still true.
bool UpdateWindow(WindowHandle hwnd) {
    WindowObject* w = Owned(hwnd, "UpdateWindow");
    if (!w) return false;
    if (w->update && !w->update->IsEmpty() && VisibleChain(w)) CallProc(hwnd, WM_PAINT, 0, 0);
    return true;
}

Canvas* BeginPaint(WindowHandle hwnd, PaintStruct* paint) {
    WindowObject* w = Owned(hwnd, "BeginPaint");
    if (!w || !paint) return nullptr;
    Region area = w->update ? *w->update : Region();
    bool erase = w->erase;
    // Taken over before any drawing, so an invalidation made during the paint collects for the
    // next one. This also happens before the empty-size return, so an empty window keeps no
    // pending region.
    w->update.reset();
    w->erase = false;
    if (w->rect.IsEmpty()) return nullptr;
    EnsureBackBuffer(w);
    // Like a fresh bitmap: the area starts transparent black.
    {
        cairo_t* cr = cairo_create(w->back);
        for (const Rect& r : area.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    w->paintCanvas = std::make_unique<Canvas>(w->back, &area);
    w->paintArea = area;
    paint->canvas = w->paintCanvas.get();
    paint->rcPaint = area.Bounds();
    paint->erase = erase;
    if (erase) {
        // A nonzero answer means the handler erased the background; 0 leaves paint->erase set for
        // the WM_PAINT code.
        int64_t erased =
            CallProc(hwnd, WM_ERASEBKGND, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(paint->canvas)), 0);
        paint->erase = erased == 0;
        // The handler may have destroyed the window, so the old pointer must not be used before
        // this lookup.
        w = Local(hwnd);
        if (!w) return nullptr;
    }
    return paint->canvas;
}

bool EndPaint(WindowHandle hwnd, const PaintStruct* paint) {
    WindowObject* w = Owned(hwnd, "EndPaint");
    if (!w || !paint || !w->paintCanvas) return false;
    w->paintCanvas.reset();
    w->backPainted = true;
    // The area saved by BeginPaint, not w->update, which may already hold newer invalidations.
    Region area = w->paintArea;
    w->paintArea.Clear();
    // A layered window shows its whole picture each time (its shape may
    // change with any pixel).
    if (w->exStyle.load() & WS_EX_LAYERED) area = Region(Rect{0, 0, w->rect.Width(), w->rect.Height()});
    CopyToWindow(State(), w, area);
    // Transparent children show the new picture behind them.
    for (WindowHandle c : w->children) {
        WindowObject* child = Local(c);
        if (!child || !(child->exStyle.load() & WS_EX_TRANSPARENT)) continue;
        // The child's rect is in the parent's coordinates. With area {0, 0, 100, 100} and a child
        // at {80, 90, 200, 120}, the overlap {80, 90, 100, 100} becomes {0, 0, 20, 10} in the
        // child. It is only marked here; the child paints later.
        Region under = area;
        under.Intersect(child->rect);
        if (under.IsEmpty()) continue;
        under.Offset(-child->rect.left, -child->rect.top);
        Invalidate(child, &under, false);
    }
    return true;
}

bool DrawParentBackground(WindowHandle child, Canvas* canvas) {
    WindowObject* w = Owned(child, "DrawParentBackground");
    if (!w || !canvas) return false;
    WindowObject* parent = Local(w->parent.load());
    if (!parent || !parent->back || !parent->backPainted) return false;
    cairo_t* cr = canvas->Native();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Shifts the parent's picture so that the child's origin meets its own place: for a child at
    // (30, 40), its pixel (0, 0) shows the parent's (30, 40).
    cairo_set_source_surface(cr, parent->back, -w->rect.left, -w->rect.top);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

bool SaveWindowPicture(WindowHandle hwnd, const std::string& path) {
    WindowObject* w = Owned(hwnd, "SaveWindowPicture");
    if (!w || !w->back || !w->backPainted) return false;
    cairo_surface_flush(w->back);
    if (w->exStyle.load() & WS_EX_LAYERED)
        return cairo_surface_write_to_png(w->back, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(w->back),
                                                       cairo_image_surface_get_height(w->back));
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, w->back, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(flat, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(flat);
    return ok;
}

}  // namespace gui
