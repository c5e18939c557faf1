// The MD5 digest of a byte string as lower-case hexadecimal text (32
// characters), as the navigation files and the library comparison record it.
#pragma once

#include <cstddef>
#include <string>

class MD5 {
public:
    // Fills digest with the text; length bytes from data (data may be null
    // when length is 0).
    static void GetStringMD5(const void* data, size_t length, std::string& digest);
    static std::string GetStringMD5(const std::string& bytes);
    // The digest text of a file read piece by piece; false (digest empty)
    // when it is not a regular file or cannot be read.
    static bool GetFileMD5(const std::string& path, std::string& digest);
};
