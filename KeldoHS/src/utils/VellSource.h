// The installation source of VellSource.xml (for example "enterprise"),
// which the server and the shell both read.
#pragma once

#include <string>

// from/source of folder + "VellSource.xml" into source; false, with an Info
// line naming what is missing, when the file, its root, the element or the
// attribute is not there (source is then left as it was). logSource: the
// source file the lines name (null: this one).
bool ReadVellSource(const std::string& folder, std::string& source, const char* logSource = nullptr);
