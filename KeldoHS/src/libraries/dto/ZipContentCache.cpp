#include "libraries/dto/ZipContentCache.h"

bool tagZipContentKey::operator<(const tagZipContentKey& o) const {
    if (nDirIndex != o.nDirIndex) return nDirIndex < o.nDirIndex;
    // std::string compares as unsigned bytes.
    return lpFileName < o.lpFileName;
}
