// The shell's picture and font helpers: pictures compiled into a module as
// resources, loaded ready for alpha blending, and the fonts of its dialogs
// with the Simplified Chinese character set every shell font uses.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Font.h"
#include "platform/gui/Image.h"
#include "platform/gui/Messages.h"
#include "utils/core/StdString.h"

class ImageUtils {
public:
    // Loads resource id of the type (callers use u"PNG") from the module
    // into image; with premultiply, colour is multiplied by alpha. A
    // missing resource logs and leaves image as it was; the caller tests
    // whether it holds a picture.
    static void LoadImageFromRes(const char16_t* type, gui::Image& image, gui::ModuleInstance module, uint32_t id,
                                 bool premultiply);
    // The resource as a picture of its own, loaded as above; null when it
    // is missing or does not decode.
    static std::unique_ptr<gui::Image> LoadResImage(const char16_t* type, gui::ModuleInstance module, uint32_t id,
                                                    bool premultiply);
    // A skin's picture file, as it stands, when there is one and it decodes;
    // else LoadResImage's picture.
    static std::unique_ptr<gui::Image> LoadSkinOrResImage(const StdString& file, const char16_t* type,
                                                          gui::ModuleInstance module, uint32_t id, bool premultiply);
};

// The description of the last font made, made again only when height,
// weight or face differ: the given height and weight, character set 134,
// pitch and family 3, the face cut to 31 units, everything else 0.
gui::LogFont MakeLogFont(int weight, int height, const StdString& face);
// The font of MakeLogFont's description; the caller owns it.
std::unique_ptr<gui::Font> CreateGdiFont(int weight, int height, const StdString& face);
// An underlined font of the height and nothing else set (the default face
// and character set), for link-like texts.
std::unique_ptr<gui::Font> CreateUnderlineFont(int height);
