// The command line of FolderTextTool, callable from the tests.
#pragma once

#include <string>
#include <vector>

namespace folder_text_tool {

// The record's fields: split at every ";", empty pieces dropped.
std::vector<std::string> SplitRecord(const std::string& record);
// One run over the arguments after the program name (the record, then the
// verb as the last); returns the exit code.
int Run(const std::vector<std::string>& args);

}  // namespace folder_text_tool
