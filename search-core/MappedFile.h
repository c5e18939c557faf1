// A whole index file mapped for reading (index files are written once and
// only ever replaced whole, never cut short under a reader), unmapped when
// the last holder lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace searchcore {

struct MappedFile {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();
};

// The open file fd of length bytes mapped whole; null when it is empty or
// the system does not map it. The descriptor stays the caller's.
std::shared_ptr<MappedFile> MapWholeFile(int fd, int64_t length);
// The same for the file at path; null when it cannot be opened either.
std::shared_ptr<MappedFile> MapWholeFile(const std::string& path);

}  // namespace searchcore
