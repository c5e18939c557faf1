// The desktop dialog's label: a "Static" of a class of its own, drawn
// transparent over its parent's picture in its text colour (black at
// first). Like CHEdit it answers the colour question its parent hands back.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace deskctrl {

class CHStatic {
public:
    static constexpr char16_t kClassName[] = u"CHStatic";

    static bool RegisterWindowClass();
    // The text colour (a Windows colour value, 0x00BBGGRR).
    static void SetTextColor(gui::WindowHandle label, uint32_t color);
};

}  // namespace deskctrl
