// Narrow-path file and folder helpers. Paths are narrow system text (UTF-8)
// with "/" separators.
#pragma once

#include <string>

class HFile {
public:
    // Creates the folder and every missing parent; true when it exists after.
    static bool CreateDirs(const std::string& path);
};
