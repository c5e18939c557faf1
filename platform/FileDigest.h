// A file's digest by an OpenSSL algorithm name ("MD5", "SHA256"), read
// piece by piece, as raw bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace plat {

// False (digest empty) when the path is no regular file, cannot be read or
// the algorithm is unknown.
bool DigestFile(const std::string& path, const char* algorithm, std::string& digest);
// Reads the open descriptor from where it stands to its end and digests
// what it read; each piece also goes to take (when given), so that a copy
// and its digest come from the same read. False (digest empty) on a read
// error, an unknown algorithm, or when take answered false.
bool DigestDescriptor(int fd, const char* algorithm, std::string& digest,
                      const std::function<bool(const char*, size_t)>& take = nullptr);
// The digest of bytes held in memory.
bool DigestBytes(const std::string& bytes, const char* algorithm, std::string& digest);

}  // namespace plat
