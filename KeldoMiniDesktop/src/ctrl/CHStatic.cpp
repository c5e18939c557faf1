/*
 * Gives the plain label a text colour through a window procedure placed over the standard class.
 * SetTextColor records the colour under the window handle, HStaticProc hands it out when the
 * parent reflects the colour question, and the entry goes with the window. The map is per thread,
 * so the colour must be set on the label's own thread.
 */
#include "KeldoMiniDesktop/src/ctrl/CHStatic.h"

#include <map>

#include "KeldoMiniDesktop/src/dlg/DlgUtils.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Paint.h"
#include "platform/gui/Window.h"
#include "ui/RgbToColorRef.h"

namespace deskctrl {

namespace {

thread_local std::map<gui::WindowHandle, uint32_t> t_hStaticColors;
gui::WndProc g_hStaticBaseProc = nullptr;

int64_t HStaticProc(gui::WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case DlgUtils::kReflectedCtlColorStatic: {
            auto* colors = reinterpret_cast<gui::CtlColorStatic*>(static_cast<uintptr_t>(wParam));
            if (!colors) return 0;
            // Looked up with find, so a label without a colour adds no entry.
            auto it = t_hStaticColors.find(hwnd);
            colors->text = RgbToColorRef(it != t_hStaticColors.end() ? it->second : 0);
            colors->transparent = true;
            return 1;
        }
        case gui::WM_NCDESTROY: t_hStaticColors.erase(hwnd); break;
        default: break;
    }
    return gui::CallWindowProc(g_hStaticBaseProc, hwnd, message, wParam, lParam);
}

}  // namespace

bool CHStatic::RegisterWindowClass() {
    return DlgUtils::RegisterOverClass(gui::kStaticClassName, kClassName, &HStaticProc, &g_hStaticBaseProc);
}

void CHStatic::SetTextColor(gui::WindowHandle label, uint32_t color) {
    t_hStaticColors[label] = color;
    // Erasing is asked for because transparent text would otherwise be drawn over the old text.
    gui::InvalidateRect(label, nullptr, true);
}

}  // namespace deskctrl
