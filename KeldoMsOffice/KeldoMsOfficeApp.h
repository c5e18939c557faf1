// The converter's entry: five items (program, verb, source, output, type).
// The verb picks the application (Word, Excel, PowerPoint); it opens a
// working copy of the source placed beside the output, never the source.
// The outcome is told only by the files left; the exit code is always 0.
#pragma once

#include <string>
#include <vector>

namespace keldo_ms_office {

// Runs the conversion the items ask for; anything else does nothing.
void Run(const std::vector<std::string>& items);

// The working copy: the source's file name with the time in milliseconds
// before its last ".", in the output's folder. False (source untouched)
// for a name without such a "."; else true, also when the copy failed
// (logged), and source names the copy.
bool GetCopyFilePath(std::string& source, const std::string& output);

}  // namespace keldo_ms_office
