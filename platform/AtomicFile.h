// The one way the system replaces a file it keeps (registries, archives,
// lists, configuration): write a temporary file in the same folder, flush it
// to disk, rename it over the old one. A crash leaves the old file or the
// new one, never half of one.
#pragma once

#include <string>

// Replaces path with data. The folder must exist. False (errno set) on any
// failure; the old file is then untouched and no temporary file is left.
bool WriteFileAtomic(const std::string& path, const std::string& data);
