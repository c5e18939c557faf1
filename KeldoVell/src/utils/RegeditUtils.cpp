#include "KeldoVell/src/utils/RegeditUtils.h"

bool RegeditUtils::SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name,
                               const StdString& value) {
    return plat::RegistryStore::Default().SetString(root, subKey, name, value);
}

bool RegeditUtils::DeleteRegKeyTree(plat::RegRoot root, const StdString& subKey) {
    return plat::RegistryStore::Default().DeleteKey(root, subKey);
}
