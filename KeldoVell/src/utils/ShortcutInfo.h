// The desktop launcher of the running program and its registry mark, as
// the settings switch them (SwitchDesktopShortcut). The settings' own
// registration code, which fills and keeps this record, is not here yet:
// ForDesktop gives the record the shell uses.
#pragma once

#include <string>

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class ShortcutInfo {
public:
    // "/Keldo Vell.desktop", HKEY_CURRENT_USER\Software\Keldo\KeldoVell\Shortcut, "1",
    // the mark in the store.
    static ShortcutInfo ForDesktop(plat::RegistryStore& store = plat::RegistryStore::Default());

    // The launcher of the running program on the desktop; false when the
    // name is too long or the launcher cannot be written.
    bool CreateDesktopShortcut();
    // Deletes desktop folder + file name; a missing file is no failure.
    void DeleteDesktopShortcut();
    // The mark: the value text as the sub-key's default value.
    void WriteRegistry();
    void DeleteRegistry();

    std::string m_strFileName;  // with a leading "/"
    plat::RegRoot m_root = plat::RegRoot::kCurrentUser;
    StdString m_strSubKey;
    StdString m_strValue;
    plat::RegistryStore* m_pRegistry = nullptr;
};
