// The account-data stamp that ties KeldoWisp's stored account data to the
// user's registry: one decimal text kept twice, in a file and in a registry
// value under HKEY_CURRENT_USER. When the two differ the stored data came
// from elsewhere (another user's copy, a restored folder) and is dropped.
// An empty path, sub-key or value name makes its operations do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

class ComparionStampDAO {
public:
    ComparionStampDAO() = default;
    ComparionStampDAO(std::string filePath, StdString subKey, StdString valueName)
        : m_file(std::move(filePath)), m_subKey(std::move(subKey)), m_valueName(std::move(valueName)) {}

    // The value's text; empty when a name is missing.
    std::string ReadRegStamp() const;
    // The trimmed non-empty lines of the file joined; empty without a file.
    std::string ReadFileStamp() const;
    void WriteRegStamp(int64_t stamp) const;
    // Logs "Write::open file:[%s] failed." when the file cannot be written.
    void WriteFileStamp(int64_t stamp) const;
    // An empty registry text, then the file deleted.
    void Clear() const;

private:
    std::string m_file;
    StdString m_subKey;
    StdString m_valueName;
};
