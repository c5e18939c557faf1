#include "KeldoVell/src/utils/CopyDataMap.h"

void ParseCopyDataMap(const std::string&, CopyDataMap&) {}

StdString GetMapValue(const CopyDataMap&, const std::string&) {
    return StdString();
}
