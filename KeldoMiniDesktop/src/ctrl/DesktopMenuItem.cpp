/*
 * Builds menu entries: the label is looked up by its key and up to three icons are loaded, a null
 * pointer standing for each one that cannot be had.
 */
#include "KeldoMiniDesktop/src/ctrl/DesktopMenuItem.h"

#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "platform/gui/Image.h"
#include "utils/HFile.h"

// Defaulted here, where gui::Image is complete: the header only declares it, and unique_ptr needs
// the full type to delete the icons.
DesktopMenuItem::~DesktopMenuItem() = default;

namespace {
// An empty name, a missing file and an icon that does not load all give null, so callers need test
// only the pointer.
std::unique_ptr<gui::Image> LoadMenuIcon(const std::string& folder, const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string path = HFile::AppendSlash(folder) + name;
    if (!HFile::IsFileExist(path)) return nullptr;
    std::unique_ptr<gui::Image> icon = gui::LoadIconImageAt(path, 0);
    if (!icon || icon->IsNull()) return nullptr;
    return icon;
}
}  // namespace

DesktopMenuText::DesktopMenuText(int32_t commandId, const StdString& textKey, const std::string& iconFolder,
                                 const std::string& normalIcon, const std::string& selectedIcon,
                                 const std::string& disabledIcon) {
    m_nCommandId = commandId;
    SetTextKey(textKey);
    m_pIcon = LoadMenuIcon(iconFolder, normalIcon);
    m_pIconSelected = LoadMenuIcon(iconFolder, selectedIcon);
    m_pIconDisabled = LoadMenuIcon(iconFolder, disabledIcon);
}

void DesktopMenuText::SetTextKey(const StdString& textKey) {
    m_strText = ResourceD::GetInstance()->GetString(textKey);
}
