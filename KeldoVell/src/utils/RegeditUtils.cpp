#include "KeldoVell/src/utils/RegeditUtils.h"

#include <cerrno>

#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kRegeditSource = "src/utils/RegeditUtils.cpp";
// The number of HKEY_CURRENT_USER, which the failure line names.
constexpr unsigned long long kCurrentUserRoot = 0x80000001ULL;
}  // namespace

void RegeditUtils::SetRegValue(const StdString& subKey, const StdString& valueName, const StdString& value,
                               plat::RegistryStore& store) {
    if (!store.CreateKey(plat::RegRoot::kCurrentUser, subKey)) {
        Log::Write(Log::kWarning, kRegeditSource, __LINE__, "Unable to Set RegValue: [%llu %s %s %s %d]", kCurrentUserRoot,
                   SysText(subKey).c_str(), SysText(valueName).c_str(), SysText(value).c_str(), errno);
        return;
    }
    // As the value is stored without checking its result.
    store.SetString(plat::RegRoot::kCurrentUser, subKey, valueName, value);
}

void RegeditUtils::DeleteRegKeyTree(plat::RegRoot root, const StdString& path, plat::RegistryStore& store) {
    // The store deletes a key with its whole tree at once.
    if (store.KeyExists(root, path)) {
        store.DeleteKey(root, path);
        return;
    }
    StdString slashed(path);
    slashed.ReplaceAll(u"/", u"\\");
    const int last = slashed.ReverseFind(u'\\');
    const StdString key = last < 0 ? StdString() : slashed.SubString(0, last);
    const StdString name = last < 0 ? slashed : slashed.SubString(last + 1);
    store.DeleteValue(root, key, name);
}
