// The converter's entry: five items (program, verb, source, output, type).
// Word and spreadsheet documents become an HTML view with its pictures in a
// folder beside it; presentations become a folder of slide images. The
// outcome is told only by the files left; the exit code is always 0.
#pragma once

#include <string>
#include <vector>

namespace keldo_ms_office {

// Runs the conversion the items ask for; anything else does nothing.
void Run(const std::vector<std::string>& items);

// Ends this program's group (the office suite it started included) when
// the program that started it ends.
void WatchParent();

}  // namespace keldo_ms_office
