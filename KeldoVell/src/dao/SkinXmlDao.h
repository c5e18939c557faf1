// The current skin's skin.xml: the pictures it names for the shell's
// windows and the shell's text colour. Every query reads the file again,
// so a change of skin needs no notice. A skin can come from a download:
// the pictures it names must lie inside its own folder.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

class SkinXmlDao {
public:
    static SkinXmlDao* GetInstance();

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

private:
    // <program folder><current skin folder>.
    static std::string SkinFolder();
};
