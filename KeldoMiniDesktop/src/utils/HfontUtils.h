// The fonts of the desktop's windows: the menu's plain font, and the UI
// font of the boxes, dialogs and titles ("微软雅黑" when the installation
// has it, else the desktop's own sans face).
#pragma once

#include <memory>

#include "platform/gui/Font.h"
#include "platform/gui/GuiTypes.h"

class HfontUtils {
public:
    // Height 14, normal weight, no face (the layer's default face).
    static std::unique_ptr<gui::Font> CreateDefaultFont();
    // The UI font at height -12.
    static std::unique_ptr<gui::Font> CreateUiFont();
    // The UI font's description for the height, made again only for
    // another height or after CheckUiFontInstalled.
    static gui::LogFont GetUiLogFont(int height);
    // Asked once at the start of the desktop window: "微软雅黑" counts as
    // installed when fontconfig resolves it (a face of that name or the
    // installation's fallback for it), as the toolkit decides.
    static void CheckUiFontInstalled(gui::WindowHandle window);
    static bool IsUiFontInstalled();
};
