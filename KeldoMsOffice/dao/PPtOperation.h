// A presentation as slide images ("html": slide1.png, ... in the output's
// ".imgs" folder); other types are not converted.
#pragma once

#include <string>

class PPtOperation {
public:
    static bool SaveAs(const std::string& path, const std::string& output, const std::string& type);
};
