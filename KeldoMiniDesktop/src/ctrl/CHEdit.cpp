/*
 * Puts a window procedure over the standard edit class so that each box has its own colours and a
 * thin frame. SetColors stores a pair under the window handle, HEditProc hands it out when the
 * parent reflects the colour question, and the entry goes with the window. RegisterWindowClass
 * must come first, as it supplies the base procedure that gets the remaining messages.
 */
#include "KeldoMiniDesktop/src/ctrl/CHEdit.h"

#include <map>

#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Paint.h"
#include "platform/gui/SystemValues.h"
#include "platform/gui/Window.h"
#include "ui/RgbToColorRef.h"

namespace deskctrl {

namespace {

struct HEditColors {
    uint32_t text = CHEdit::kDefaultText;
    uint32_t background = CHEdit::kDefaultBackground;
};

// One map per thread, so SetColors must be called on the thread that runs the box's window
// procedure.
thread_local std::map<gui::WindowHandle, HEditColors> t_hEditColors;
gui::WndProc g_hEditBaseProc = nullptr;

int64_t HEditProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case DlgUtils::kReflectedCtlColorEdit:
        case DlgUtils::kReflectedCtlColorStatic: {
            // wParam points to the structure to fill in; 1 tells the sender that it was filled, 0
            // that it was not.
            auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
            if (!colors) return 0;
            const bool grey =
                !gui::IsWindowEnabled(hwnd) || (gui::GetWindowLongPtr(hwnd, gui::GWL_STYLE) & gui::ES_READONLY);
            if (grey) {
                colors->text = gui::GetSysColor(gui::COLOR_GRAYTEXT);
                colors->background = gui::GetSysColor(gui::COLOR_BTNFACE);
            } else {
                // A box whose colours were never set gets its entry here, with the default black
                // on white.
                const HEditColors own = t_hEditColors[hwnd];
                colors->text = RgbToColorRef(own.text);
                colors->background = RgbToColorRef(own.background);
            }
            return 1;
        }
        case gui::WM_NCPAINT: {
            // The frame over the box's edge.
            auto* canvas = reinterpret_cast<gui::Canvas*>(static_cast<uintptr_t>(wParam));
            gui::Rect rc;
            if (!canvas || !gui::GetClientRect(hwnd, &rc) || rc.IsEmpty()) return 0;
            // A box of 100 by 20 gives 0.5, 0.5, 99 and 19: the half pixel centres the one-pixel
            // line on the outermost pixels.
            canvas->DrawRectangle(
                gui::RectF{0.5f, 0.5f, static_cast<float>(rc.Width()) - 1.0f, static_cast<float>(rc.Height()) - 1.0f},
                1.0f, RgbToColorRef(CHEdit::kFrameColor));
            return 0;
        }
        // Without this a later window given the same handle would inherit the colours.
        case gui::WM_NCDESTROY: t_hEditColors.erase(hwnd); break;
        default: break;
    }
    return gui::CallWindowProc(g_hEditBaseProc, hwnd, message, wParam, lParam);
}

}  // namespace

bool CHEdit::RegisterWindowClass() {
    return DlgUtils::RegisterOverClass(gui::kEditClassName, kClassName, &HEditProc, &g_hEditBaseProc);
}

void CHEdit::SetColors(gui::WindowHandle box, uint32_t text, uint32_t background) {
    t_hEditColors[box] = HEditColors{text, background};
    gui::InvalidateRect(box, nullptr, false);
}

}  // namespace deskctrl
