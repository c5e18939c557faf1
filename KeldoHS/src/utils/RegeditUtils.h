// The registry calls of the shell, its registration program KeldoWispReg
// and the download assistant, over the user's registry store: the shell's
// values under HKEY_CURRENT_USER\Software\Keldo\KeldoVell and the Run value
// of the start with the session (which the registry store keeps as an
// autostart entry), a value read as text, and the folder of a program path
// kept in a value.
#pragma once

#include <string>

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
    // The value as narrow text of at most 4096 bytes, widened; empty when the
    // key or the value is missing (the user's registry store).
    static StdString GetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name);
};

// The folder of a path: trailing separators removed, then the text up to
// and including the last "/" (or "\", as a Windows-form path written into
// the registry has it); empty when the path holds none.
std::string GetParentDir(const std::string& path);
