// What a run of the upgrade program's update knows once the seed offers a
// newer version: names and versions, the expected size, and where the
// package is downloaded to (narrow paths, "/" separators).
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

struct UpgradeInfo {
    StdString m_strName;
    StdString m_strNewVersion;
    StdString m_strLocalVersion;
    StdString m_strDesc;
    int64_t m_nLength = 0;
    std::string m_strFilePath;
    std::string m_strFolder;
};
