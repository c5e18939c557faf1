// The current skin's skin.xml: the pictures it names for the shell's
// windows and the shell's text colour. Every query reads the file again,
// so a change of skin needs no notice. A skin can come from a download:
// the pictures it names must lie inside its own folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/GuiTypes.h"
#include "utils/core/StdString.h"

class SkinConfigDao;

class SkinXmlDao {
public:
    static SkinXmlDao* GetInstance();
    // One over the skin configuration given (tests make their own); the
    // shell's own when null.
    explicit SkinXmlDao(const SkinConfigDao* config = nullptr) : m_pConfig(config) {}

    // The picture of the first element named item (depth first): its "name"
    // attribute under the current skin's folder; empty when skin.xml cannot
    // be loaded, has no such element, or names a file outside the folder.
    StdString GetItemName(const std::string& item) const;
    // The "color" attribute ("#RRGGBB") of the element KeldoVell as red +
    // green * 256 + blue * 65536; 0 when anything is missing.
    uint32_t GetColor() const;
    // That attribute, trimmed; empty when missing.
    std::string GetColorText() const;
    // The colour of such a text (0 for a text that is none).
    static uint32_t ColorOfText(const std::string& text);
    // Such a colour value (red in the low byte) as an opaque colour to draw.
    static gui::Color ToGuiColor(uint32_t value) {
        return gui::MakeArgb(255, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
                             static_cast<uint8_t>((value >> 16) & 0xFF));
    }

private:
    // <program folder><current skin folder>.
    std::string SkinFolder() const;

    const SkinConfigDao* m_pConfig = nullptr;
};
