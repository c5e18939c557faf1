// Whether an index folder can be searched.
#pragma once

#include <string>

namespace searchcore {

// True when the folder holds a segments file and CLucene opens a reader on
// it, whatever segments.gen says (CLucene itself takes the newest segments
// file it finds). False when there is no segments file. A segments file CLucene
// cannot read, or a segment it names that is missing, throws CLucene's error.
bool IsIndexRight(const std::string& path);

}  // namespace searchcore
