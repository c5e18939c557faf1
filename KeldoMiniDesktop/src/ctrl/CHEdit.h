// The desktop dialog's flat edit box: a window class of its own over the
// layer's "Edit" (its procedure kept for everything else), with its text
// and background colours (black on white at first) and a one-pixel grey
// frame over its edge, as the window layer has no frame to draw in. While
// disabled or read-only it shows the system's grey text on the button face.
//
// The colours reach the box through its parent: the edit asks the dialog
// (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC), and the dialog hands the question
// back to the control (DlgUtils::ReflectCtlColor), which answers it here.
//
// Named apart from the toolkit's controls of the same names (the shell's
// library is linked into the same program).
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace deskctrl {

class CHEdit {
public:
    static constexpr char16_t kClassName[] = u"CHEdit";
    // Colours are Windows colour values (0x00BBGGRR).
    static constexpr uint32_t kFrameColor = 0xA7A7A7;
    static constexpr uint32_t kDefaultText = 0x000000;
    static constexpr uint32_t kDefaultBackground = 0xFFFFFF;

    // The class over "Edit"; true also when it was registered before, false
    // when "Edit" cannot be found.
    static bool RegisterWindowClass();
    // The colours of one box (kept until it goes).
    static void SetColors(gui::WindowHandle box, uint32_t text, uint32_t background);
};

}  // namespace deskctrl
