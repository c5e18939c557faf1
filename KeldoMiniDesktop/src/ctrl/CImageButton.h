// The desktop dialog's picture button, a window class of its own: the
// hover, normal or disabled picture (none at first) stretched over the
// button with pure black transparent, and its text over it centred on one
// line. The mouse over it makes it hovered (repainted) and shows the hand
// cursor, the one before coming back as the mouse leaves. It takes clicks
// only while enabled: a press and release over it send the parent
// WM_COMMAND with BN_CLICKED and the button's id.
//
// The button keeps copies of the pictures it is given (pure black cleared);
// the caller's own may go at any time.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace gui {
class Image;
class Font;
}  // namespace gui

namespace deskctrl {

class CImageButton {
public:
    static constexpr char16_t kClassName[] = u"CImageButton";

    static bool RegisterWindowClass();
    static void SetImages(gui::WindowHandle button, const gui::Image* hover, const gui::Image* normal,
                          const gui::Image* disabled);
    // The enabled flag of the button (the window stays enabled, so that the
    // mouse still reaches it; a disabled button ignores clicks).
    static void SetEnabled(gui::WindowHandle button, bool enabled);
    static bool IsHovered(gui::WindowHandle button);
};

}  // namespace deskctrl
