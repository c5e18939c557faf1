// The entries of the desktop's owner-drawn menus: DesktopMenuItem is the
// record a menu row hands its menu (as the row's item data), and
// DesktopMenuText, the only kind built, is an entry with a label and the
// icons of its three states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "utils/core/StdString.h"

namespace gui {
class Image;
}

class DesktopMenuItem {
public:
    virtual ~DesktopMenuItem();

    int32_t m_nCommandId = 0;
    // An entry without label: as wide as it is high.
    bool m_bPictureOnly = false;
    StdString m_strText;
    // Loaded from .ico files at their natural size, drawn at 14 x 14.
    std::unique_ptr<gui::Image> m_pIcon;
    std::unique_ptr<gui::Image> m_pIconSelected;
    std::unique_ptr<gui::Image> m_pIconDisabled;
    int32_t m_nIconBox = 16;
};

class DesktopMenuText : public DesktopMenuItem {
public:
    // The label is the desktop text of the key; each icon a file of the
    // folder (an empty name: none). A missing icon file leaves that icon out.
    DesktopMenuText(int32_t commandId, const StdString& textKey, const std::string& iconFolder,
                    const std::string& normalIcon, const std::string& selectedIcon, const std::string& disabledIcon);
    // The label of another key (the icon mode's entry follows its mode).
    void SetTextKey(const StdString& textKey);
};
