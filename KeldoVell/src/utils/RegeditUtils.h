// The shell's registry writes, over the user's registry store.
#pragma once

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

class RegeditUtils {
public:
    static bool SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name, const StdString& value);
    static bool DeleteRegKeyTree(plat::RegRoot root, const StdString& subKey);
};
