#include "utils/RegeditUtils.h"

#include "utils/RegUtils.h"

StdString RegeditUtils::GetRegValue(plat::RegRoot root, const StdString& subKey, const StdString& name) {
    return ReadRegString(root, subKey, name);
}

std::string GetParentDir(const std::string& path) {
    std::string p = path;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}
