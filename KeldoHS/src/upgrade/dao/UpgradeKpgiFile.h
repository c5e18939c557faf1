// Package lists (".kpgi" files): documentation packages named by product
// and version, optionally by document id and version, instead of the
// packages themselves. The download code keeps them in "kpgies/" under the
// root folder.
//
// Format: one "key=value" line each, keys "Product", "Version", "DocID",
// "DocVer" and "Custom" (exact case); every line decoded on its own, as
// UTF-8 when it is well-formed UTF-8, else as GBK. A leading "Custom" line
// names the list; an entry is a "Product" line followed by its "Version"
// line, then optionally "DocID" and, after it, "DocVer".
#pragma once

#include <string>
#include <vector>

#include "utils/core/StdString.h"

struct KpgiPackageEntry {
    StdString strProduct;
    StdString strVersion;
    StdString strDocId;
    StdString strDocVersion;
};

class UpgradeKpgiFile {
public:
    // One file at a time. False, with empty results, when the extension is
    // not exactly "kpgi", the file cannot be opened or no line counts; true
    // otherwise, also when no entry could be built.
    static bool LoadFromFile(const std::string& path, std::vector<KpgiPackageEntry>& entries, StdString& custom);
    // Root folder + "kpgies/", created when missing.
    static std::string GetKpgiFolder();
};
