// The shell's registry writes, over the user's registry store: its values
// under HKEY_CURRENT_USER\Software\Keldo\KeldoVell and the Run value of the
// start with the session (which the registry store keeps as an autostart
// entry). The registration program of the download assistant
// (KeldoWispReg) writes through them as well.
#pragma once

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class RegeditUtils {
public:
    // The string value under root\subKey (an empty name: the key's default
    // value), the key made with every missing parent. A failure is logged
    // as the Warning "Unable to Set RegValue: [root key name value error]",
    // with the root as its Windows number, and stores nothing.
    static bool SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& valueName,
                            const StdString& value, plat::RegistryStore& store = plat::RegistryStore::Default());
    // The same under HKEY_CURRENT_USER, where the shell keeps its values.
    static bool SetRegValue(const StdString& subKey, const StdString& valueName, const StdString& value,
                            plat::RegistryStore& store = plat::RegistryStore::Default());
    // The key with everything below it; when no such key exists, the value
    // the path names ("/" read as "\", the value name after the last "\").
    // False when nothing was there to delete.
    static bool DeleteRegKeyTree(plat::RegRoot root, const StdString& path,
                                 plat::RegistryStore& store = plat::RegistryStore::Default());
};
