// The base configuration file userdata/baseconfig.xml, the form in which
// the shell's switches travel with a cloud backup. Not kept yet: the
// export and the import both fail.
#pragma once

#include <string>

// Writes the file before a backup; false (no path) while it is not kept.
bool WriteBaseConfig(std::string* path);
// Takes the switches back from baseconfig.xml of the folder after a
// recovery; false when they were not saved.
bool ReadBaseConfig(const std::string& folder);
