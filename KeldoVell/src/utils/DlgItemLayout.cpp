#include "KeldoVell/src/utils/DlgItemLayout.h"

#include <memory>

#include "platform/gui/Canvas.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Window.h"
#include "ui/ImageUtils.h"

namespace {

// The control's rectangle in the dialog's client coordinates; false for
// an id without control.
bool DlgItemScreenToClientRect(gui::WindowHandle dialog, int id, gui::WindowHandle* control, gui::Rect* rect) {
    *control = gui::GetDlgItem(dialog, id);
    if (!*control || !gui::GetWindowRect(*control, rect)) return false;
    gui::Point origin{0, 0};
    gui::ClientToScreen(dialog, &origin);
    *rect = rect->Offset(-origin.x, -origin.y);
    return true;
}

// The control at the rectangle (dialog client coordinates), repainted.
void PlaceDlgItem(gui::WindowHandle control, const gui::Rect& r) {
    gui::MoveWindow(control, r.left, r.top, r.Width(), r.Height(), true);
}

}  // namespace

int GetDlgItemHeight(gui::WindowHandle dialog, int id) {
    gui::WindowHandle control = 0;
    gui::Rect r;
    return DlgItemScreenToClientRect(dialog, id, &control, &r) ? r.Height() : 0;
}

int GetDlgItemWidth(gui::WindowHandle dialog, int id) {
    gui::WindowHandle control = 0;
    gui::Rect r;
    return DlgItemScreenToClientRect(dialog, id, &control, &r) ? r.Width() : 0;
}

gui::Point GetDlgItemPos(gui::WindowHandle dialog, int id) {
    gui::WindowHandle control = 0;
    gui::Rect r;
    if (!DlgItemScreenToClientRect(dialog, id, &control, &r)) return gui::Point{};
    return gui::Point{r.left, r.top};
}

void MoveDlgItem(gui::WindowHandle dialog, int id, int x, int y) {
    gui::WindowHandle control = 0;
    gui::Rect r;
    if (DlgItemScreenToClientRect(dialog, id, &control, &r)) PlaceDlgItem(control, r.Offset(x - r.left, y - r.top));
}

void SetDlgItemSize(gui::WindowHandle dialog, int id, int width, int height) {
    gui::WindowHandle control = 0;
    gui::Rect r;
    if (DlgItemScreenToClientRect(dialog, id, &control, &r)) PlaceDlgItem(control, gui::Rect::FromXYWH(r.left, r.top, width, height));
}

void SetDlgItemWidth(gui::WindowHandle dialog, int id, int width) {
    SetDlgItemSize(dialog, id, width, GetDlgItemHeight(dialog, id));
}

void ResetDlgItemHeight(gui::WindowHandle dialog, int id) {
    SetDlgItemSize(dialog, id, GetDlgItemWidth(dialog, id), kDlgItemLineHeight);
}

void FitDlgItemWidthToText(gui::WindowHandle dialog, int id, const StdString& text, int extra) {
    gui::WindowHandle control = gui::GetDlgItem(dialog, id);
    if (!control) return;
    // The 12 pixels of the pages' own text font (a character height), so that a
    // fitted text is not cut where the control draws it.
    std::unique_ptr<gui::Font> font = CreateGdiFont(0, -12, u"微软雅黑");
    int width = static_cast<int>(gui::MeasuringCanvas().MeasureText(text, *font).width);
    const uint32_t style = gui::GetWindowStyle(control);
    // Check boxes and radio buttons: room for the box.
    if ((style & 0x2) || (style & 0x9)) width += 20;
    SetDlgItemWidth(dialog, id, width + extra);
}
