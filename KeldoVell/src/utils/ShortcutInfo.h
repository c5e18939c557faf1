// The record behind the desktop launcher and its registry mark, filled by
// its user (the desktop shortcut switch) in this order: the launcher's file
// name with a leading "/" (the system's ".lnk" name: its ".lnk" ending
// becomes ".desktop", the Desktop Entry the desktop folder holds), the
// registry root and sub-key of the mark, and the mark's text, which is the
// sub-key's default value.
#pragma once

#include <string>

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class GlobalFun;

class ShortcutInfo {
public:
    ShortcutInfo(const std::string& fileName, plat::RegRoot root, const StdString& subKey, const StdString& value,
                 plat::RegistryStore& registry = plat::RegistryStore::Default());

    // The launcher of the running program (target its file, working folder
    // its folder, description its file) in the user's desktop folder
    // (plat::GetDesktopFolder); false for a name of 260 bytes or more, or
    // when the launcher cannot be written.
    bool CreateDesktopShortcut(const GlobalFun& program);
    bool CreateDesktopShortcut();
    // Deletes the launcher; a missing file is no failure.
    void DeleteDesktopShortcut();
    // The mark: the value text as the sub-key's default value.
    void WriteRegistry();
    // Deletes the sub-key with everything below it.
    void DeleteRegistry();

    // The desktop folder + the file name in its Desktop Entry form; empty
    // for a name of 260 bytes or more.
    std::string GetShortcutPath() const;

    static constexpr size_t kMaxFileName = 260;

    std::string m_strFileName;
    plat::RegRoot m_root;
    StdString m_strSubKey;
    StdString m_strValue;

private:
    plat::RegistryStore& m_registry;
};
