// The shell's registry writes: its values under
// HKEY_CURRENT_USER\Software\Keldo\KeldoVell and the Run value of the start
// with the session (which the registry store keeps as an autostart entry).
// Neither operation reports to its caller; only a key that cannot be made
// is logged.
#pragma once

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class RegeditUtils {
public:
    // The string value under HKEY_CURRENT_USER\subKey, the key made with
    // every missing parent.
    static void SetRegValue(const StdString& subKey, const StdString& valueName, const StdString& value,
                            plat::RegistryStore& store = plat::RegistryStore::Default());
    // The key with everything below it; when no such key exists, the value
    // the path names ("/" read as "\", the value name after the last "\").
    static void DeleteRegKeyTree(plat::RegRoot root, const StdString& path,
                                 plat::RegistryStore& store = plat::RegistryStore::Default());
};
