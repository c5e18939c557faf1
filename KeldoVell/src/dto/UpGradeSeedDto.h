// One parsed seed document of the outside upgrade program: the first child
// of the root whose "name" is "upgrade" describes the package offered. The
// package is only used once its size, MD5 digest and detached signature
// (base64 Ed25519 over its SHA-256, "signature") all match.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

class UpGradeSeedDto {
public:
    StdString m_strName;
    StdString m_strDesc;
    StdString m_strVersion;
    std::string m_strZipName;
    std::string m_strUrl;
    std::string m_strMd5;
    int64_t m_nLength = 0;
    // Empty when the seed carries none (the package then never checks).
    std::string m_strSignature;

    // Fills seed from the seed text (read within the XML bounds); false,
    // logged, when it does not parse or lacks a required attribute.
    static bool Parse(const std::string& text, UpGradeSeedDto& seed);
};
