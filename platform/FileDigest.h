// A file's digest by an OpenSSL algorithm name ("MD5", "SHA256"), read
// piece by piece, as raw bytes.
#pragma once

#include <string>

namespace plat {

// False (digest empty) when the path is no regular file, cannot be read or
// the algorithm is unknown.
bool DigestFile(const std::string& path, const char* algorithm, std::string& digest);

}  // namespace plat
