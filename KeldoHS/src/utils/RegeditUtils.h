// The registry calls the download assistant shares with the shell's
// registry writes: a value read as text, and the folder of a program path
// kept in a value.
#pragma once

#include <string>

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class RegeditUtils {
public:
    // The value as narrow text of at most 4096 bytes, widened; empty when the
    // key or the value is missing (the user's registry store).
    static StdString GetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name);
};

// The folder of a path: trailing separators removed, then the text up to
// and including the last "/" (or "\", as a Windows-form path written into
// the registry has it); empty when the path holds none.
std::string GetParentDir(const std::string& path);
