#include "KeldoVell/src/utils/RegeditUtils.h"

#include <cerrno>

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kRegeditUtilsSource = "utils/RegeditUtils";

// The root keys' numbers, as the registry's own log lines name them.
unsigned long long RootKeyNumber(plat::RegRoot root) {
    switch (root) {
        case plat::RegRoot::kClassesRoot: return 0x80000000ull;
        case plat::RegRoot::kCurrentUser: return 0x80000001ull;
        case plat::RegRoot::kLocalMachine: return 0x80000002ull;
    }
    return 0;
}
}  // namespace

bool RegeditUtils::SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name,
                               const StdString& value) {
    errno = 0;
    if (plat::RegistryStore::Default().SetString(root, subKey, name, value)) return true;
    const int error = errno;
    Log::Write(Log::kWarning, kRegeditUtilsSource, __LINE__, "Unable to Set RegValue: [%llu %s %s %s %d]",
               RootKeyNumber(root), SysText(subKey).c_str(), SysText(name).c_str(), SysText(value).c_str(), error);
    return false;
}

bool RegeditUtils::DeleteRegKeyTree(plat::RegRoot root, const StdString& subKey) {
    return plat::RegistryStore::Default().DeleteKey(root, subKey);
}
