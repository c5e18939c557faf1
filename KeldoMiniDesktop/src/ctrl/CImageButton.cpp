/*
 * Draws a button from up to three pictures and an optional text, and reports clicks to the parent
 * window. The state of each button lives in a map keyed by window handle: the setters and
 * ImageButtonProc change it, PaintImageButton reads it, and changes that show end in an
 * invalidation instead of direct drawing. The map is per thread, so the setters must run on the
 * button's own thread.
 */
#include "KeldoMiniDesktop/src/ctrl/CImageButton.h"

#include <cstring>
#include <map>
#include <memory>

#include "KeldoMiniDesktop/src/utils/HfontUtils.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"

namespace deskctrl {

namespace {

struct ImageButtonState {
    // Copies of the caller's pictures with pure black made transparent.
    std::unique_ptr<gui::Image> hover;
    std::unique_ptr<gui::Image> normal;
    std::unique_ptr<gui::Image> disabled;
    // Separate from the window's own enabled state; painting shows the button as enabled only when
    // both are true.
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    // The cursor to put back when the mouse leaves.
    const gui::Cursor* previousCursor = nullptr;
    // Borrowed from WM_SETFONT, so the sender must keep it alive while the button uses it. Null
    // selects the shared default font.
    const gui::Font* font = nullptr;
};

thread_local std::map<gui::WindowHandle, ImageButtonState> t_imageButtons;
thread_local std::unique_ptr<gui::Font> t_imageButtonFont;

// The picture with every pure black pixel (0x000000) cleared, as the
// system's transparent copy leaves them out.
std::unique_ptr<gui::Image> BlackTransparentCopy(const gui::Image* source) {
    if (!source || source->IsNull()) return nullptr;
    auto copy = std::make_unique<gui::Image>(source->Width(), source->Height());
    if (copy->IsNull()) return nullptr;
    copy->SetPremultiplied(source->IsPremultiplied());
    const uint8_t* from = source->ConstBits();
    uint8_t* to = copy->Bits();
    // Whole rows are copied, padding included, which relies on images of equal width having the
    // same pitch.
    const size_t bytes = static_cast<size_t>(source->Pitch()) * static_cast<size_t>(source->Height());
    std::memcpy(to, from, bytes);
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, to + i, 4);
        // The mask ignores the top byte: 0xFF000000 is cleared, while 0xFF000001 is kept.
        if ((pixel & 0x00FFFFFFu) == 0) std::memset(to + i, 0, 4);
    }
    return copy;
}

void PaintImageButton(gui::WindowHandle hwnd, ImageButtonState& s) {
    gui::PaintStruct ps;
    gui::Canvas* g = gui::BeginPaint(hwnd, &ps);
    if (!g) return;
    gui::Rect rc;
    gui::GetClientRect(hwnd, &rc);
    // What lies behind the pictures' transparent parts is the parent's.
    gui::DrawParentBackground(hwnd, g);
    const bool enabled = s.enabled && gui::IsWindowEnabled(hwnd);
    // The disabled picture wins over hovering. With no picture for the state, the parent's
    // background stays visible.
    const gui::Image* picture = enabled ? (s.hovered ? s.hover.get() : s.normal.get()) : s.disabled.get();
    if (picture) g->DrawImage(*picture, gui::RectF(rc));
    const StdString text = gui::GetWindowText(hwnd);
    if (!text.IsEmpty()) {
        // The default font is made on first need and then shared by the thread's buttons that were
        // given none.
        if (!s.font && !t_imageButtonFont) t_imageButtonFont = HfontUtils::CreateUiFont();
        gui::TextFormat format;
        format.horizontal = gui::TextAlign::kCenter;
        format.vertical = gui::TextAlign::kCenter;
        format.noWrap = true;
        g->DrawText(text, s.font ? *s.font : *t_imageButtonFont, gui::MakeArgb(255, 0, 0, 0), gui::RectF(rc), format);
    }
    gui::EndPaint(hwnd, &ps);
}

void ImageButtonClicked(gui::WindowHandle hwnd) {
    const int id = gui::GetDlgCtrlID(hwnd);
    gui::SendMessage(gui::GetParent(hwnd), gui::WM_COMMAND, gui::MakeWParam(static_cast<unsigned>(id), gui::BN_CLICKED),
                     static_cast<int64_t>(hwnd));
}

int64_t ImageButtonProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    // The first message creates the entry. The reference stays valid while other buttons come and
    // go, because std::map does not move its elements.
    ImageButtonState& s = t_imageButtons[hwnd];
    const gui::Point p{gui::GetXLParam(lParam), gui::GetYLParam(lParam)};
    switch (message) {
        // Reported as erased, since painting begins with the parent's background anyway; a
        // separate erase could flicker.
        case gui::WM_ERASEBKGND: return 1;
        case gui::WM_PAINT: PaintImageButton(hwnd, s); return 0;
        case gui::WM_SETFONT:
            s.font = reinterpret_cast<const gui::Font*>(static_cast<uintptr_t>(wParam));
            if (lParam) gui::InvalidateRect(hwnd, nullptr, false);
            return 0;
        case gui::WM_GETFONT: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(s.font));
        case gui::WM_SETTEXT: {
            // The new text must be stored first, because painting reads it back from the window.
            const int64_t r = gui::DefWindowProc(hwnd, message, wParam, lParam);
            gui::InvalidateRect(hwnd, nullptr, false);
            return r;
        }
        case gui::WM_MOUSEMOVE: {
            // A leave request is used up once it fires, so it is renewed with each move; the
            // cursor and the repaint are handled only on entering.
            gui::TrackMouseEventInfo track;
            track.flags = gui::TME_LEAVE;
            track.hwnd = hwnd;
            gui::TrackMouseEvent(track);
            if (!s.hovered) {
                s.hovered = true;
                s.previousCursor = gui::SetCursor(gui::LoadCursor(gui::IDC_HAND));
                gui::InvalidateRect(hwnd, nullptr, false);
            }
            return 0;
        }
        case gui::WM_MOUSELEAVE:
            s.hovered = false;
            if (s.previousCursor) gui::SetCursor(s.previousCursor);
            s.previousCursor = nullptr;
            gui::InvalidateRect(hwnd, nullptr, false);
            return 0;
        case gui::WM_SETCURSOR: gui::SetCursor(gui::LoadCursor(gui::IDC_HAND)); return 1;
        case gui::WM_LBUTTONDOWN:
            if (!s.enabled) return 0;
            s.pressed = true;
            gui::SetFocus(hwnd);
            // With the capture held, a release outside the button still arrives here and can end
            // the press.
            gui::SetCapture(hwnd);
            return 0;
        case gui::WM_LBUTTONUP: {
            if (!s.enabled) return 0;
            // Read before the capture is released: that sends WM_CAPTURECHANGED, which clears the
            // flag, and the click would be lost.
            const bool pressed = s.pressed;
            s.pressed = false;
            if (gui::GetCapture() == hwnd) gui::ReleaseCapture();
            gui::Rect rc;
            gui::GetClientRect(hwnd, &rc);
            // A press inside an 80 by 24 button released at (90, 10) is no click. This call comes
            // last because the parent may destroy the button while handling it, which would leave
            // s dangling.
            if (pressed && rc.Contains(p)) ImageButtonClicked(hwnd);
            return 0;
        }
        // Losing the capture to another window cancels the press.
        case gui::WM_CAPTURECHANGED: s.pressed = false; return 0;
        // This ends the life of s, so nothing may use it afterwards.
        case gui::WM_NCDESTROY: t_imageButtons.erase(hwnd); return 0;
        default: return gui::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

bool CImageButton::RegisterWindowClass() {
    gui::WindowClass cls;
    cls.name = StdString(kClassName);
    cls.proc = &ImageButtonProc;
    return gui::RegisterClass(cls) != gui::RegisterResult::kInvalid;
}

void CImageButton::SetImages(gui::WindowHandle button, const gui::Image* hover, const gui::Image* normal,
                             const gui::Image* disabled) {
    ImageButtonState& s = t_imageButtons[button];
    s.hover = BlackTransparentCopy(hover);
    s.normal = BlackTransparentCopy(normal);
    s.disabled = BlackTransparentCopy(disabled);
    gui::InvalidateRect(button, nullptr, false);
}

void CImageButton::SetEnabled(gui::WindowHandle button, bool enabled) {
    // The window itself stays enabled, so hovering is still tracked while presses are ignored.
    t_imageButtons[button].enabled = enabled;
    gui::InvalidateRect(button, nullptr, false);
}

bool CImageButton::IsHovered(gui::WindowHandle button) {
    // An unknown handle answers false and gets no entry.
    auto it = t_imageButtons.find(button);
    return it != t_imageButtons.end() && it->second.hovered;
}

}  // namespace deskctrl
