#include "utils/RegeditUtils.h"

#include <cerrno>

#include "utils/RegUtils.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {
const char* const kRegeditSource = "src/utils/RegeditUtils.cpp";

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

bool RegeditUtils::SetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& valueName,
                               const StdString& value, plat::RegistryStore& store) {
    errno = 0;
    if (store.CreateKey(root, subKey) && store.SetString(root, subKey, valueName, value)) return true;
    const int error = errno;
    Log::Write(Log::kWarning, kRegeditSource, __LINE__, "Unable to Set RegValue: [%llu %s %s %s %d]", RootKeyNumber(root),
               SysText(subKey).c_str(), SysText(valueName).c_str(), SysText(value).c_str(), error);
    return false;
}

bool RegeditUtils::SetRegValue(const StdString& subKey, const StdString& valueName, const StdString& value,
                               plat::RegistryStore& store) {
    return SetRegValue(plat::RegRoot::kCurrentUser, subKey, valueName, value, store);
}

bool RegeditUtils::DeleteRegKeyTree(plat::RegRoot root, const StdString& path, plat::RegistryStore& store) {
    // The store deletes a key with its whole tree at once.
    if (store.KeyExists(root, path)) return store.DeleteKey(root, path);
    StdString slashed(path);
    slashed.ReplaceAll(u"/", u"\\");
    const int last = slashed.ReverseFind(u'\\');
    const StdString key = last < 0 ? StdString() : slashed.SubString(0, last);
    const StdString name = last < 0 ? slashed : slashed.SubString(last + 1);
    return store.DeleteValue(root, key, name);
}

StdString RegeditUtils::GetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name) {
    return ReadRegString(root, subKey, name);
}

std::string GetParentDir(const std::string& path) {
    std::string p = path;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}
