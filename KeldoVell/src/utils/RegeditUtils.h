// The shell's registry writes, over the user's registry store; the
// registration program of the download assistant (KeldoWispReg) writes
// through them as well.
#pragma once

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class RegeditUtils {
public:
    // Creates the key as needed and stores the text as a string value (an
    // empty name: the key's default value). A failure is logged as the
    // Warning "Unable to Set RegValue: [root key path value error]", with
    // the root as its Windows number, and stores nothing.
    static bool SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name, const StdString& value);
    static bool DeleteRegKeyTree(plat::RegRoot root, const StdString& subKey);
};
